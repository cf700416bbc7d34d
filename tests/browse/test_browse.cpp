/*
 * Drives the main window's contact browsing through the Browser fixture: sorting by column titles,
 * painting grid cells, opening a contact by double-click, the row menu, the show-all and count
 * entries, keyword search in its four modes, stored values of unusual types, and the renumbering
 * entries. Each test seeds the temporary database through db before start(), then acts on controls
 * found by object name. It checks the listed rows, the grid's model, the status panels and the
 * message requests the fixture records. Tests that need screen geometry call show() first. Modal
 * windows and menus are inspected through whileModal, which queues its check before opening them.
 */
#include "browse/ContactCellPainter.h"
#include "browse/ContactGrid.h"
#include "contacts/Statements.h"
#include "platform/SystemColors.h"
#include "store/ConnectionString.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The main window on a temporary database, with what the browsing tests look at: the grid,
// the search area and the listed rows.
struct Browser : MainWindowFixture {
    // Every accessor here looks its control up by object name through control<T>, so each call
    // finds whatever widget the window holds now.
    ContactGrid *grid() const { return control<ContactGrid>(QStringLiteral("DBGrid1")); }
    QLineEdit *keyword() const { return control<QLineEdit>(QStringLiteral("seachEdit")); }
    // The search mode buttons: 0 所有, 1 手机/小灵通, 2 电话/传真, 3 姓名/类型.
    QRadioButton *mode(int m) const { return control<QRadioButton>(QStringLiteral("RadioButton%1").arg(m + 1)); }
    // A click on a search mode's round button; true when the mode is then the checked one.
    [[nodiscard]] bool chooseMode(int m) const
    {
        QRadioButton *button = mode(m);
        // The click lands 6 pixels from the left edge, on the round indicator rather than the
        // label. A click that misses leaves another mode checked, and the caller's QVERIFY then
        // fails.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        return button->isChecked();
    }
    void setPanel(int i, const QString &text) const
    {
        // Tests write a marker text here first, so they can see that a later action left the panel
        // untouched.
        control<QLabel>(QStringLiteral("StatusPanel%1").arg(i))->setText(text);
    }

    // Shows the main window (laid out, so titles and rows have their places on screen).
    [[nodiscard]] bool show()
    {
        window->show();
        // Without the wait, the grid may not be laid out yet, and visualRect, header positions and
        // grab() would see no rows.
        return QTest::qWaitForWindowExposed(window.get());
    }

    // One field of the listed rows in their current order, joined by "|".
    QString listed(const QString &field = QStringLiteral("xinxi.id"))
    {
        QStringList out;
        // Rows are read by position, 0 to recordCount()-1, so the result follows the list's
        // current order. For example, ids 9, 2 and 10 listed in that order give "9|2|10", and an
        // empty list gives an empty string.
        const int f = list().fieldIndex(field);
        for (int p = 0; p < list().recordCount(); ++p)
            out << list().textAt(p, f);
        return out.join(QLatin1Char('|'));
    }

    // The grid's titles as shown, and each column's text colour: k black, g green.
    QString titles() const
    {
        QStringList out;
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            out << grid()->model()->headerData(c, Qt::Horizontal).toString();
        return out.join(QLatin1Char('|'));
    }
    QString colours() const
    {
        QString out;
        for (int c = 0; c < grid()->model()->columnCount(); ++c) {
            // Only row 0 is sampled. Black maps to k, (0,128,0) to g and any other colour to ?, so
            // ten black columns give "kkkkkkkkkk".
            const QColor colour = grid()->model()->index(0, c).data(Qt::ForegroundRole).value<QColor>();
            out += colour == QColor(0, 0, 0) ? QLatin1Char('k') : colour == QColor(0, 128, 0) ? QLatin1Char('g') : QLatin1Char('?');
        }
        return out;
    }

    // The middle of a column's title, in the title bar's viewport (the window must be shown).
    QPoint titleCentre(int logical) const
    {
        const QHeaderView *titles = grid()->horizontalHeader();
        // The x is the section's viewport offset plus half its width; the y is half the header's
        // height. Both are only meaningful after show() has laid the header out.
        return {titles->sectionViewportPosition(logical) + titles->sectionSize(logical) / 2, titles->height() / 2};
    }
    void clickTitle(int logical) const
    {
        QTest::mouseClick(grid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, titleCentre(logical));
    }

    void set(int id, const QString &column, const QString &value)
    {
        // Writes one column of one contact directly into the database. The shown callers do this
        // before start(), so the list loads the new value. A WHERE on a repeated id changes every
        // row with that id.
        db.exec(QStringLiteral("UPDATE xinxi SET %1='%2' WHERE id=%3").arg(column, value).arg(id));
    }

    // Runs `open`, which may show a modal window or menu; once it is up, `whileShown` runs and
    // the window is closed. Returns whether it was shown.
    static bool whileModal(const std::function<QWidget *()> &find, const std::function<void()> &open,
                           const std::function<void()> &whileShown = {})
    {
        // Set inside the queued check and returned after open() comes back, so it stays false when
        // nothing was shown.
        bool shown = false;
        // The check is queued before open() because a modal window or menu blocks in its own event
        // loop until closed. The zero timer fires inside that loop, while the window is up.
        QTimer::singleShot(0, [&] {
            QWidget *w = find();
            shown = w && w->isVisible();
            if (shown && whileShown)
                whileShown();
            // Visibility is read again because whileShown may already have closed the window.
            // Closing it here is what lets a blocking open() return.
            if (w && w->isVisible())
                w->close();
        });
        open();
        // If open() showed nothing modal, the queued check has not run yet; processing events runs
        // it here, where it finds the window hidden and leaves shown false.
        QCoreApplication::processEvents();
        return shown;
    }
    bool whileDetailWindowShown(const std::function<void()> &open, const std::function<void()> &whileShown = {})
    {
        // The contact detail window is the secondary window named ProgramForm.
        return whileModal([this] { return secondary(QStringLiteral("ProgramForm")); }, open, whileShown);
    }
};

// A double-click as the mouse makes it: press, release, the double-click, release.
void doubleClick(QWidget *widget, const QPoint &pos)
{
    // The first press and release come before the double-click event, in the order the window
    // system delivers them. Code acting on the first press therefore sees it too.
    QTest::mousePress(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// The titles with no sort mark, as the grid shows them before any title click.
const QString defaultTitles = QStringLiteral("序号|姓名|性别|手机号码1|家庭电话|办公电话|小灵通|QQ|电子邮箱|所属类型");

// Contacts for the search modes: each mode finds a known part of them.
void addSearchContacts(Browser &w)
{
    // The third argument is a category number. Contact 4 below uses 9, which has no category row,
    // so the join in the list statement leaves it out of every result.
    w.db.addContact(1, QStringLiteral("李娜"), 4);
    w.set(1, QStringLiteral("手机号码2"), QStringLiteral("13812340000"));
    w.set(1, QStringLiteral("办公电话"), QStringLiteral("021-5555"));
    w.db.addContact(2, QStringLiteral("王李明"), 3);
    w.set(2, QStringLiteral("小灵通"), QStringLiteral("0571-888"));
    w.set(2, QStringLiteral("传真"), QStringLiteral("010-6234"));
    w.db.addContact(3, QStringLiteral("张伟"), 1, QStringLiteral("13912345678"), QStringLiteral("zw@example.com"));
    w.set(3, QStringLiteral("家庭电话"), QStringLiteral("010-62345678"));
    // No category row: never found.
    w.db.addContact(4, QStringLiteral("陈静"), 9, QStringLiteral("13912345678"));
    // The blank inside the name lets only the keyword " 李" tell this contact from the others that
    // hold 李.
    w.db.addContact(5, QStringLiteral("赵 李强"), 0);
    // No search statement looks in 电子邮箱, so this mailbox text is never found in any mode.
    w.db.addContact(6, QStringLiteral("刘洋"), 1, QString(), QStringLiteral("secretword@example.com"));
    // The double quotes in this name are what the quote-handling rows of searchModes_data expect
    // to find.
    w.db.addContact(7, QStringLiteral("Tom \"Jr\""), 5);
    // Two identical rows.
    for (int copy = 0; copy < 2; ++copy)
        w.db.addContact(8, QStringLiteral("孙丽"), 2, QStringLiteral("13700008888"));
    // Both copies carry id 8, so this one UPDATE gives both the same office phone. The table then
    // holds 9 rows while 8 are listed.
    w.set(8, QStringLiteral("办公电话"), QStringLiteral("0755-8888"));
}

// Contacts for renumbering: a repeated number, a repeated name, one without category row.
void addRenumberContacts(Browser &w)
{
    // Expected results by entry: N39 sorts by name to 阿明 1, 陈静 2, 李娜 3, 李娜 4, 王芳 5, 张伟 6. N40
    // sorts by category (0, 1, 2, 3, 4, 9) to 王芳 1 through 陈静 6. In every case 陈静, with category
    // 9, is not listed.
    w.db.addContact(5, QStringLiteral("张伟"), 1, {}, {}, QStringLiteral("2026-03-01 10:00:00"));
    w.db.addContact(5, QStringLiteral("李娜"), 4, {}, {}, QStringLiteral("2026-01-15 08:00:00"));
    w.db.addContact(9, QStringLiteral("王芳"), 0, {}, {}, QStringLiteral("2026-02-01 00:00:00"));
    w.db.addContact(2, QStringLiteral("陈静"), 9, {}, {}, QStringLiteral("2026-01-01 00:00:00"));
    w.db.addContact(7, QStringLiteral("阿明"), 3, {}, {}, QStringLiteral("2026-04-01 12:00:00"));
    w.db.addContact(1, QStringLiteral("李娜"), 2, {}, {}, QStringLiteral("2026-05-01 00:00:00"));
}

// Three contacts listed in number order 1, 2, 3 as 张三, 李四, 王五.
void addThreeContacts(Browser &w)
{
    w.db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13900000001"));
    w.db.addContact(2, QStringLiteral("李四"), 2, QStringLiteral("13800000002"));
    w.db.addContact(3, QStringLiteral("王五"), 3, QStringLiteral("13700000003"));
}

} // namespace

class BrowseTest : public QObject {
    Q_OBJECT

private slots:
    // ---- sorting by the column titles ----

    void titleClicks_data()
    {
        // Each row gives the logical columns clicked in order, whether 所有 is clicked afterwards,
        // and the expected titles, colours and id order.
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<bool>("showAllAfter");
        QTest::addColumn<QString>("titles");
        QTest::addColumn<QString>("colours");
        QTest::addColumn<QString>("order");
        const QString k10 = QStringLiteral("kkkkkkkkkk");
        // Names in pinyin order: 阿明 9, 李四 2, 王五 10, 张三 1; mobiles ascending: 9, 10, 2, 1.
        QTest::newRow("first click sorts ascending") << QList<int>{1} << false
            << QStringLiteral("序号|姓名 |性别|手机号码1|家庭电话|办公电话|小灵通|QQ|电子邮箱|所属类型") << k10 << "9|2|10|1";
        // Mobiles ascend as 136… (id 9), 137… (id 10), 138… (id 2), 139… (id 1).
        QTest::newRow("first click on another column too") << QList<int>{3} << false
            << QStringLiteral("序号|姓名|性别|手机号码1 |家庭电话|办公电话|小灵通|QQ|电子邮箱|所属类型") << k10 << "9|10|2|1";
        // The second click descends, which reverses the name order to 1|10|2|9 and paints that
        // column green.
        QTest::newRow("second click descends, green") << QList<int>{1, 1} << false
            << QStringLiteral("序号|姓名 ▽|性别|手机号码1|家庭电话|办公电话|小灵通|QQ|电子邮箱|所属类型")
            << "kgkkkkkkkk" << "1|10|2|9";
        QTest::newRow("third click ascends, black again") << QList<int>{1, 1, 1} << false
            << QStringLiteral("序号|姓名 |性别|手机号码1|家庭电话|办公电话|小灵通|QQ|电子邮箱|所属类型") << k10 << "9|2|10|1";
        // The direction is one flag shared by all columns. The first click on 序号 ascends, so the
        // following first click on 姓名 already descends. 序号 keeps its ascending mark.
        QTest::newRow("one flag for all columns") << QList<int>{0, 1} << false
            << QStringLiteral("序号 |姓名 ▽|性别|手机号码1|家庭电话|办公电话|小灵通|QQ|电子邮箱|所属类型")
            << "kgkkkkkkkk" << "1|10|2|9";
        // Ids compare as numbers, so 10 comes before 9; as text the order would be 9|2|10|1.
        QTest::newRow("number column descending, numerically") << QList<int>{0, 0} << false
            << QStringLiteral("序号 ▽|姓名|性别|手机号码1|家庭电话|办公电话|小灵通|QQ|电子邮箱|所属类型")
            << "gkkkkkkkkk" << "10|9|2|1";
        // 所有 reloads in id order, 1|2|9|10, while the titles and colours from the earlier clicks
        // stay.
        QTest::newRow("showing all keeps titles and colours") << QList<int>{0, 1} << true
            << QStringLiteral("序号 |姓名 ▽|性别|手机号码1|家庭电话|办公电话|小灵通|QQ|电子邮箱|所属类型")
            << "kgkkkkkkkk" << "1|2|9|10";
    }

    void titleClicks()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(bool, showAllAfter);
        Browser w;
        w.db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13900000001"));
        w.db.addContact(2, QStringLiteral("李四"), 2, QStringLiteral("13800000002"));
        w.db.addContact(10, QStringLiteral("王五"), 3, QStringLiteral("13700000003"));
        w.db.addContact(9, QStringLiteral("阿明"), 4, QStringLiteral("13600000004"));
        w.start();
        QVERIFY(w.show());
        for (int column : clicks)
            w.clickTitle(column);
        if (showAllAfter)
            w.click(QStringLiteral("allButton"));
        QTEST(w.titles(), "titles");
        QTEST(w.colours(), "colours");
        QTEST(w.listed(), "order");
        // The grid shows the rows in the list's order.
        QCOMPARE(w.grid()->model()->index(0, 0).data().toString(), w.listed().section(QLatin1Char('|'), 0, 0));
        QCOMPARE(w.messages().shown.size(), 0);
    }

    void titleClickOnClosedListDoesNothing()
    {
        Browser w;
        w.db.addContact(1, QStringLiteral("张三"));
        w.db.addContact(2, QStringLiteral("阿明"));
        w.start();
        QVERIFY(w.show());
        // The list is closed under a shown grid; the click on 姓名 must then change neither the
        // titles nor the direction, and raise no message.
        w.list().close();
        w.clickTitle(1);
        QCOMPARE(w.titles(), defaultTitles);
        QCOMPARE(w.messages().shown.size(), 0);
        // Nor did it turn the direction: the next click on an open list still ascends.
        w.click(QStringLiteral("allButton"));
        w.clickTitle(1);
        // 阿明 (id 2) sorts before 张三 (id 1). The ascending mark shows the closed-list click did not
        // flip the shared flag.
        QCOMPARE(w.listed(), QStringLiteral("2|1"));
        QCOMPARE(w.titles().section(QLatin1Char('|'), 1, 1), QStringLiteral("姓名 "));
    }

    // ---- painting ----

    void unselectedCellColours_data()
    {
        QTest::addColumn<int>("contacts");
        QTest::addColumn<bool>("sortedByName");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("mint");
        // Row is a 0-based grid row. rowColor takes the 1-based record number, so odd records are
        // mint and even ones take the tooltip colour. Sorting does not change this, because the
        // colour follows the position in the list.
        QTest::newRow("one contact: mint") << 1 << false << 0 << true;
        QTest::newRow("second record: tooltip colour") << 3 << false << 1 << false;
        QTest::newRow("third record: mint") << 3 << false << 2 << true;
        QTest::newRow("sorted: first record mint") << 3 << true << 0 << true;
        QTest::newRow("sorted: second record tooltip colour") << 3 << true << 1 << false;
    }

    void unselectedCellColours()
    {
        QFETCH(int, contacts);
        QFETCH(int, row);
        QFETCH(bool, mint);
        Browser w;
        const QString names[] = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("阿明")};
        for (int i = 0; i < contacts; ++i)
            w.db.addContact(i + 1, names[i]);
        w.start();
        QVERIFY(w.show());
        QFETCH(bool, sortedByName);
        if (sortedByName)
            w.clickTitle(1);
        ContactGrid *grid = w.grid();
        // One grab of the viewport serves every pixel check below.
        const QImage image = grid->viewport()->grab().toImage();

        // (191,255,223) is the mint fill; the other record colour is infoBackground().
        const QColor expected = mint ? QColor(191, 255, 223) : infoBackground();
        QCOMPARE(ContactCellPainter::rowColor(row + 1), expected);
        // Column 性别 (the current cell stands in column 序号): fill, line under, line right.
        const QRect cell = grid->visualRect(grid->model()->index(row, 2));
        // Sampled 2 pixels in from the right and 1 down, clear of the grid lines.
        QCOMPARE(image.pixelColor(cell.right() - 2, cell.top() + 1), expected);
        QCOMPARE(image.pixelColor(cell.left() + 3, cell.bottom()), QColor(0, 0, 255));
        // The cell's right edge holds the green vertical line, the bottom edge the blue horizontal
        // one.
        QCOMPARE(image.pixelColor(cell.right(), cell.top() + 3), QColor(10, 255, 0));
        // Some text is painted, in the column's colour (black).
        bool text = false;
        // Scans the cell's inner area, 2 pixels in from each side, and stops at the first pixel
        // darker than lightness 80, taken as painted text.
        for (int x = cell.left() + 2; x < cell.right() - 2 && !text; ++x)
            for (int y = cell.top() + 2; y < cell.bottom() - 2 && !text; ++y)
                text = image.pixelColor(x, y).lightness() < 80;
        QVERIFY(text);
    }

    void currentCellKeepsTheGridsColours()
    {
        Browser w;
        w.db.addContact(1, QStringLiteral("张三"));
        w.db.addContact(2, QStringLiteral("李四"));
        w.start();
        QVERIFY(w.show());
        ContactGrid *grid = w.grid();
        // Row 1, column 2 becomes current. That is the second record, so an unselected cell beside
        // it would take the tooltip colour.
        const QModelIndex current = grid->model()->index(1, 2);
        grid->setCurrentIndex(current);
        const QRect cell = grid->visualRect(current);

        // Another control has the focus: the plain window background, no coloured lines.
        w.keyword()->setFocus();
        QImage image = grid->viewport()->grab().toImage();
        // With focus elsewhere, the current cell shows the palette's Base and neither coloured
        // line.
        QCOMPARE(image.pixelColor(cell.right() - 2, cell.top() + 1), grid->palette().color(QPalette::Base));
        QVERIFY(image.pixelColor(cell.left() + 3, cell.bottom()) != QColor(0, 0, 255));
        QVERIFY(image.pixelColor(cell.right(), cell.top() + 3) != QColor(10, 255, 0));

        // The grid has the focus: the selection colour.
        w.window->activateWindow();
        grid->setFocus();
        // The focus case is skipped where the platform keeps keyboard focus from the test window;
        // the unfocused checks above have already run.
        if (!grid->hasFocus())
            QSKIP("this platform gives no keyboard focus");
        image = grid->viewport()->grab().toImage();
        // (the style shades the selection slightly)
        const QColor selected = image.pixelColor(cell.right() - 2, cell.top() + 1);
        const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
        // Each channel may differ from Highlight by less than 32, which leaves room for the
        // style's shading. On failure both colour names are printed.
        QVERIFY2(qAbs(selected.red() - highlight.red()) < 32 && qAbs(selected.green() - highlight.green()) < 32 &&
                     qAbs(selected.blue() - highlight.blue()) < 32,
                 qPrintable(selected.name() + QLatin1Char(' ') + highlight.name()));
        // The cell next to it is still painted as an unselected one.
        const QRect left = grid->visualRect(grid->model()->index(1, 1));
        // Column 1 of the same row is not current, so it keeps the second record's tooltip colour.
        QCOMPARE(image.pixelColor(left.right() - 2, left.top() + 1), infoBackground());
    }

    // ---- opening a contact and the row menu ----

    void doubleClickOnTheRowsOpensTheCurrentContact_data()
    {
        QTest::addColumn<QString>("where");
        // Row -1 stands for a point under the last row, where the current record, the second one,
        // must open.
        QTest::addColumn<int>("row");      // the row double-clicked (-1: below the last one)
        QTest::addColumn<QString>("opened"); // the name the detail window shows
        QTest::newRow("a cell of the first row") << "cell" << 0 << "张三";
        QTest::newRow("a cell of the last row") << "cell" << 2 << "王五";
        QTest::newRow("below the last row: the current one") << "below" << -1 << "李四";
        QTest::newRow("indicator column, first row") << "indicator" << 0 << "张三";
        QTest::newRow("indicator column, last row") << "indicator" << 2 << "王五";
    }

    void doubleClickOnTheRowsOpensTheCurrentContact()
    {
        QFETCH(QString, where);
        QFETCH(int, row);
        QFETCH(QString, opened);
        Browser w;
        addThreeContacts(w);
        w.start();
        QVERIFY(w.show());
        ContactGrid *grid = w.grid();
        // The second row is current before the double-click.
        grid->setCurrentIndex(grid->model()->index(1, 3));
        QCOMPARE(w.list().recNo(), 2);

        QWidget *target = grid->viewport();
        QPoint pos;
        if (where == QLatin1String("cell")) {
            pos = grid->visualRect(grid->model()->index(row, 2)).center();
        } else if (where == QLatin1String("below")) {
            const QRect last = grid->visualRect(grid->model()->index(2, 2));
            pos = QPoint(last.center().x(), last.bottom() + 20);
            // The point must lie inside the viewport yet on no row, so the double-click hits empty
            // grid space.
            QVERIFY(pos.y() < grid->viewport()->height());
            QVERIFY(!grid->indexAt(pos).isValid());
        } else {
            QHeaderView *indicator = grid->verticalHeader();
            target = indicator->viewport();
            // The row's centre in the vertical header, whose sections line up with the grid rows.
            pos = QPoint(indicator->width() / 2,
                         indicator->sectionViewportPosition(row) + indicator->sectionSize(row) / 2);
        }

        QString name, number;
        // addShown starts true, so the check that it is hidden only passes when the queued check
        // actually read the button.
        bool addShown = true, updateShown = false, deleteShown = false, modal = false;
        const bool shown = w.whileDetailWindowShown([&] { doubleClick(target, pos); }, [&] {
            // Everything is read while the modal window is up, because whileModal closes it before
            // returning.
            modal = w.secondary(QStringLiteral("ProgramForm"))->isModal();
            name = w.inWindow<QLineEdit>(QStringLiteral("ProgramForm"), QStringLiteral("Edit_xm"))->text();
            number = w.inWindow<QLineEdit>(QStringLiteral("ProgramForm"), QStringLiteral("Edit_id"))->text();
            addShown = w.inWindow(QStringLiteral("ProgramForm"), QStringLiteral("addButton"))->isVisible();
            updateShown = w.inWindow(QStringLiteral("ProgramForm"), QStringLiteral("updateButton"))->isVisible();
            deleteShown = w.inWindow(QStringLiteral("ProgramForm"), QStringLiteral("delButton"))->isVisible();
        });
        QVERIFY(shown);
        QVERIFY(modal);
        QCOMPARE(name, opened);
        // The detail window shows the contact's number. Row -1 opens the current record, id 2;
        // other rows open ids row + 1.
        QCOMPARE(number, QString::number(row < 0 ? 2 : row + 1));
        // Edit mode: 修改 and 删除 offered, 确认增加数据 not.
        QVERIFY(updateShown && deleteShown);
        QVERIFY(!addShown);
        // A double-click on a row makes that row current; below the rows, the current record stays
        // 2.
        QCOMPARE(w.list().recNo(), row < 0 ? 2 : row + 1);
        QCOMPARE(w.messages().shown.size(), 0);
    }

    void doubleClickOnATitleOnlySorts()
    {
        Browser w;
        addThreeContacts(w);
        w.start();
        QVERIFY(w.show());
        const bool shown = w.whileDetailWindowShown([&] {
            // The double-click sequence holds two presses on the title, so the detail window must
            // not open.
            doubleClick(w.grid()->horizontalHeader()->viewport(), w.titleCentre(1));
        });
        QVERIFY(!shown);
        QVERIFY(w.secondary(QStringLiteral("ProgramForm"))->isHidden());
        // The title shows a sort (ascending or descending, by the clicks it took).
        QVERIFY2(w.titles() != defaultTitles, qPrintable(w.titles()));
        const QString title = w.titles().section(QLatin1Char('|'), 1, 1);
        // Either mark is accepted, since the number of sort toggles depends on how the header
        // handles the double-click.
        QVERIFY2(title == QStringLiteral("姓名 ") || title == QStringLiteral("姓名 ▽"), qPrintable(title));
        QCOMPARE(w.messages().shown.size(), 0);
    }

    void doubleClickOnAnEmptyListOpensNothing()
    {
        Browser w;
        w.start();
        QVERIFY(w.show());
        ContactGrid *grid = w.grid();
        // With no rows, a double-click anywhere in the viewport must neither open the detail
        // window nor raise a message.
        const bool shown = w.whileDetailWindowShown([&] { doubleClick(grid->viewport(), QPoint(40, 40)); });
        QVERIFY(!shown);
        QCOMPARE(w.messages().shown.size(), 0);
    }

    // The row menu: on a row, that row becomes current and its entries act on it; below the
    // last row the entries that change or delete a contact are offered disabled.
    void rightClickOffersTheRowMenu_data()
    {
        QTest::addColumn<int>("row"); // -1: below the last row
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("currentAfter");
        QTest::addColumn<bool>("rowEntriesEnabled");
        QTest::newRow("another row") << 2 << 4 << 3 << true;
        // Columns are logical grid columns; currentAfter is the 1-based record expected current
        // while the menu is up.
        QTest::newRow("the current row, another column") << 0 << 1 << 1 << true;
        QTest::newRow("below the last row") << -1 << 1 << 1 << false;
    }

    void rightClickOffersTheRowMenu()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, currentAfter);
        QFETCH(bool, rowEntriesEnabled);
        Browser w;
        addThreeContacts(w);
        w.start();
        QVERIFY(w.show());
        ContactGrid *grid = w.grid();
        QCOMPARE(w.list().recNo(), 1);
        QCOMPARE(grid->currentIndex().row(), 0);

        const QRect lastRow = grid->visualRect(grid->model()->index(2, column));
        const QPoint pos = row >= 0 ? grid->visualRect(grid->model()->index(row, column)).center()
                                    : QPoint(lastRow.center().x(), lastRow.bottom() + 30);
        // The event goes straight to the viewport, which then opens PopupMenu1 modally.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, grid->viewport()->mapToGlobal(pos));
        int recNoMeanwhile = 0;
        QStringList entries, enabled;
        QMenu *menu = w.window->findChild<QMenu *>(QStringLiteral("PopupMenu1"));
        const bool shown = Browser::whileModal([&]() -> QWidget * { return menu; },
            [&] { QApplication::sendEvent(grid->viewport(), &event); }, [&] {
                recNoMeanwhile = w.list().recNo();
                for (QAction *a : menu->actions())
                    if (a->isVisible() && !a->isSeparator()) {
                        entries << a->objectName();
                        if (a->isEnabled())
                            enabled << a->objectName();
                    }
            });
        QVERIFY(shown);
        QCOMPARE(recNoMeanwhile, currentAfter);
        QCOMPARE(entries, (QStringList{"N18", "N19", "N21", "N23", "N27", "N24", "N25", "N26"}));
        QCOMPARE(enabled.contains(QStringLiteral("N18")), rowEntriesEnabled);
        QCOMPARE(enabled.contains(QStringLiteral("N19")), rowEntriesEnabled);
        // Below the rows, only N18 and N19 are disabled, which leaves 6 of 8.
        QCOMPARE(enabled.size(), rowEntriesEnabled ? 8 : 6);
        QCOMPARE(w.list().recNo(), currentAfter);
        if (row >= 0)
            QCOMPARE(grid->currentIndex(), grid->model()->index(row, column));
        QCOMPARE(w.messages().shown.size(), 0);
        // Once the menu is gone the entries work again from the keyboard's grid row.
        QVERIFY(w.window->findChild<QAction *>(QStringLiteral("N18"))->isEnabled());
    }

    // ---- showing all and the count ----

    void countTexts_data()
    {
        QTest::addColumn<bool>("filled");
        QTest::addColumn<bool>("fromContextMenu");
        QTest::addColumn<QString>("count");
        // Rows: ids 1, 2 and 2 have categories 1, 8 and 0, which exist; id 3 has -1, which has no
        // category row. That leaves 3 listed.
        QTest::newRow("empty list") << false << false << "0";
        QTest::newRow("three listed, one without category") << true << false << "3";
        QTest::newRow("context menu entry") << true << true << "3";
    }

    void countTexts()
    {
        QFETCH(QString, count);
        QFETCH(bool, filled);
        QFETCH(bool, fromContextMenu);
        Browser w;
        if (filled) {
            w.db.addContact(1, QStringLiteral("张三"), 1);
            w.db.addContact(2, QStringLiteral("李四"), 8);
            w.db.addContact(2, QStringLiteral("王五"), 0);
            w.db.addContact(3, QStringLiteral("赵六"), -1);
        }
        w.start();
        QCOMPARE(w.panel(1), QStringLiteral(" 当前数据总数： ") + count);

        QAction *entry = w.action(fromContextMenu ? QStringLiteral("N24") : QStringLiteral("N17"));
        // The keyword is set and the list closed first, to show that the entry replaces the
        // keyword's text and reopens the list.
        w.keyword()->setText(QStringLiteral("李"));
        w.list().close();
        bool markedMeanwhile = false, waitCursorMeanwhile = false;
        // Runs while the count box is up. During the reload the entry must be checked and the wait
        // cursor set.
        w.messages().onShow = [&](const MessageRequest &) {
            markedMeanwhile = entry->isChecked();
            waitCursorMeanwhile = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        };
        entry->trigger();
        QCOMPARE(w.messages().shown.size(), 1);
        const MessageRequest &box = w.messages().last();
        QCOMPARE(box.kind, MessageKind::TypedDialog);
        QCOMPARE(box.caption, QStringLiteral("Information"));
        QCOMPARE(box.icon, MessageIcon::Information);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        // Two blanks come before 条, and the keyword box then shows the same count without the
        // leading blank.
        QCOMPARE(box.text, QStringLiteral("数据库记录数据总数： ") + count + QStringLiteral("  条"));
        QVERIFY(markedMeanwhile);
        QVERIFY(waitCursorMeanwhile);
        QCOMPARE(w.keyword()->text(), QStringLiteral("当前数据总数： ") + count);
        QCOMPARE(w.panel(1), QStringLiteral(" 当前数据总数： ") + count);
        QVERIFY(w.list().isOpen());
        QCOMPARE(w.list().statement(), Statements::list());
        QCOMPARE(w.grid()->model()->rowCount(), count.toInt());
        // Both entries are unchecked and the override cursor is removed once the box is closed.
        QVERIFY(!w.action(QStringLiteral("N17"))->isChecked() && !w.action(QStringLiteral("N24"))->isChecked());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void reloadFailureLeavesTextsAlone()
    {
        Browser w;
        w.db.addContact(1, QStringLiteral("张三"));
        w.start();
        w.keyword()->setText(QStringLiteral("李"));
        // The database is gone from where the connection looks.
        w.book().connection().close();
        // The connection now points at a directory that does not exist, so every reload fails.
        w.book().connection().setConnectionString(ConnectionString::compose(w.db.dir() + QStringLiteral("/gone/")));

        w.trigger(QStringLiteral("N17"));
        w.click(QStringLiteral("allButton"));
        // N17 and 所有 each report one error. The keyword keeps 李, and the panel keeps the count
        // from start().
        QCOMPARE(w.messages().shown.size(), 2);
        for (const MessageRequest &r : w.messages().shown)
            QCOMPARE(r.kind, MessageKind::ErrorReport);
        QCOMPARE(w.keyword()->text(), QStringLiteral("李"));
        QCOMPARE(w.panel(1), QStringLiteral(" 当前数据总数： 1"));
        QVERIFY(!w.list().isOpen());
        QCOMPARE(w.grid()->model()->rowCount(), 0);
        QVERIFY(!w.action(QStringLiteral("N17"))->isChecked());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // ---- keyword search ----

    void searchStatements_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("statement");
        // The list part shared by every statement. Statements are compared character for
        // character, so each blank and its absence matter.
        const QString list = QStringLiteral(
            "xinxi.id,姓名,性别,手机号码1,手机号码2,小灵通,MSN,QQ,家庭电话,办公电话,传真,通信地址,电子邮箱,"
            "个人主页,生日,备注,leixing.类型,修改日期,leixing.id from xinxi,leixing where xinxi.类型=leixing.id");
        QTest::newRow("所有") << 0 << "李" << QStringLiteral(
            "select  @LIST@ and (姓名 like \"%李%\" or 性别 like \"%李%\" or 手机号码1 like \"%李%\" or "
            "手机号码2 like \"%李%\" or 小灵通 like \"%李%\" or MSN like \"%李%\" or QQ like \"%李%\" or "
            "家庭电话 like \"%李%\"  or 办公电话 like \"%李%\"  or 传真 like \"%李%\" or 通信地址 like \"%李%\"  "
            "or 个人主页 like \"%李%\" or 生日 like \"%李%\" or 备注 like \"%李%\"  or leixing.类型 like \"%李%\")"
            "order by xinxi.姓名").replace(QStringLiteral("@LIST@"), list);
        // Modes 0 and 1 select without distinct; modes 2 and 3 add distinct. Mode 0 orders by
        // name, the others by id.
        QTest::newRow("手机/小灵通, blanks kept") << 1 << " 13 " << QStringLiteral(
            "select  @LIST@  and (手机号码1 like \"% 13 %\" or 手机号码2 like \"% 13 %\"or 小灵通 like \"% 13 %\") "
            "order by xinxi.id").replace(QStringLiteral("@LIST@"), list);
        QTest::newRow("电话/传真") << 2 << "010" << QStringLiteral(
            "select distinct @LIST@ and (办公电话 like \"%010%\" or 家庭电话 like \"%010%\" or 传真 like \"%010%\")"
            "order by xinxi.id").replace(QStringLiteral("@LIST@"), list);
        QTest::newRow("姓名/类型") << 3 << "李" << QStringLiteral(
            "select distinct @LIST@ and (姓名 like \"%李%\"  or leixing.类型 like \"%李%\")order by xinxi.id").replace(QStringLiteral("@LIST@"), list);
        // A double quote in the keyword is doubled: a"b becomes a""b inside the "%…%" literal.
        QTest::newRow("double quote doubled") << 3 << "a\"b" << QStringLiteral(
            "select distinct @LIST@ and (姓名 like \"%a\"\"b%\"  or leixing.类型 like \"%a\"\"b%\")order by xinxi.id").replace(QStringLiteral("@LIST@"), list);
    }

    void searchStatements()
    {
        QFETCH(int, mode);
        QFETCH(QString, keyword);
        // The same text is checked twice: once from Statements::search, once as the statement the
        // window's search actually ran.
        QTEST(Statements::search(SearchMode(mode), keyword), "statement");
        Browser w;
        w.start();
        QVERIFY(w.chooseMode(mode));
        w.keyword()->setText(keyword);
        w.click(QStringLiteral("seachButton"));
        QTEST(w.list().statement(), "statement");
        QVERIFY(w.list().isOpen());
    }

    void searchModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("found");
        // Rows refer to addSearchContacts. 李 matches 李娜 (1), 王李明 (2) and 赵 李强 (5); id 4 is never
        // listed.
        QTest::newRow("所有: names, in name order") << 0 << "李" << "1|2|5";
        // By name 刘洋 (6) comes before 张伟 (3); mode 3 orders the same pair by number, 3|6.
        QTest::newRow("所有: category name") << 0 << "大学同学" << "6|3";
        QTest::newRow("所有: e-mail only") << 0 << "secretword" << "";
        // Mode 0 has no distinct, so both copies of id 8 are listed; mode 2, with distinct, lists
        // 8 once.
        QTest::newRow("所有: not distinct") << 0 << "孙丽" << "8|8";
        QTest::newRow("手机/小灵通: both mobiles") << 1 << "1234" << "1|3";
        // % inside the keyword is LIKE's wildcard: 139%5678 matches 13912345678 of id 3. Id 4's
        // identical mobile is not listed.
        QTest::newRow("手机/小灵通: % is a wildcard") << 1 << "139%5678" << "3";
        QTest::newRow("手机/小灵通: PHS") << 1 << "0571" << "2";
        QTest::newRow("手机/小灵通: e-mail only") << 1 << "secretword" << "";
        QTest::newRow("电话/传真: home and fax") << 2 << "010-6" << "2|3";
        QTest::newRow("电话/传真: distinct") << 2 << "8888" << "8";
        QTest::newRow("电话/传真: e-mail only") << 2 << "secretword" << "";
        QTest::newRow("姓名/类型: category name") << 3 << "大学同学" << "3|6";
        QTest::newRow("姓名/类型: names, in number order") << 3 << "李" << "1|2|5";
        QTest::newRow("姓名/类型: leading blank kept") << 3 << " 李" << "5";
        // _ matches one character, so 孙_ finds 孙丽.
        QTest::newRow("姓名/类型: _ is a wildcard") << 3 << "孙_" << "8";
        QTest::newRow("姓名/类型: % finds every listed contact") << 3 << "%" << "1|2|3|5|6|7|8";
        // The ideographic space counts as a keyword: the search runs and finds nothing, with no
        // warning.
        QTest::newRow("姓名/类型: ideographic space is not empty") << 3 << "\u3000" << "";
        QTest::newRow("姓名/类型: e-mail only") << 3 << "secretword" << "";
        // The double quote is doubled in the statement, so it matches the quote in Tom "Jr"
        // literally.
        QTest::newRow("hostile: a double quote") << 3 << "\"" << "7";
        QTest::newRow("hostile: quote inside") << 3 << "m \"J" << "7";
        // After doubling, the whole text stays one LIKE pattern that no contact contains, so these
        // rows find nothing.
        QTest::newRow("hostile: closing the literal") << 3 << "\") or 1=1 or (\"" << "";
        QTest::newRow("hostile: always-true test") << 0 << "%\" or \"1\"=\"1" << "";
        QTest::newRow("hostile: single quote and statement") << 1 << "';delete from xinxi;--" << "";
    }

    void searchModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, keyword);
        QFETCH(QString, found);
        Browser w;
        addSearchContacts(w);
        w.start();
        QVERIFY(w.chooseMode(mode));
        w.keyword()->setText(keyword);
        bool waitCursorMeanwhile = false;
        w.messages().onShow = [&](const MessageRequest &) {
            waitCursorMeanwhile = QApplication::overrideCursor() != nullptr;
        };
        w.click(QStringLiteral("seachButton"));

        // The count is the number of ids in found: "1|2|5" has two bars, so 3; an empty string
        // gives 0.
        const QString count = QString::number(found.isEmpty() ? 0 : found.count(QLatin1Char('|')) + 1);
        QCOMPARE(w.listed(), found);
        QCOMPARE(w.grid()->model()->rowCount(), count.toInt());
        QCOMPARE(w.messages().shown.size(), 1);
        const MessageRequest &box = w.messages().last();
        QCOMPARE(box.kind, MessageKind::TypedDialog);
        QCOMPARE(box.caption, QStringLiteral("Information"));
        QCOMPARE(box.icon, MessageIcon::Information);
        QCOMPARE(box.text, QStringLiteral("查找到数据： ") + count + QStringLiteral("  条"));
        QVERIFY(waitCursorMeanwhile);
        QCOMPARE(w.panel(1), QStringLiteral(" 查找到数据总数： ") + count);
        QCOMPARE(w.keyword()->text(), keyword);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // Still 9 rows, counting both copies of id 8: no keyword changed the table.
        QCOMPARE(w.db.scalar(QStringLiteral("SELECT count(*) FROM xinxi")).toInt(), 9);
    }

    void emptyKeyword_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("warning");
        // Blank or empty keywords get a warning that depends on the mode, owned by the main
        // window. No statement is set, the list stays closed, and the panel keeps its marker.
        QTest::newRow("所有, empty") << 0 << "" << "关键字 不能少！";
        QTest::newRow("手机/小灵通, blanks") << 1 << "   " << "你真的输入正确的 手机/小灵通 了么？";
        QTest::newRow("电话/传真, tab and blanks") << 2 << "\t  " << "输入你要找的 电话/传真号码 呢？";
        QTest::newRow("姓名/类型, blank") << 3 << " " << "你要找的 姓名 呢？";
    }

    void emptyKeyword()
    {
        QFETCH(int, mode);
        QFETCH(QString, keyword);
        Browser w;
        addSearchContacts(w);
        w.start();
        w.setPanel(1, QStringLiteral("before"));
        QVERIFY(w.chooseMode(mode));
        w.keyword()->setText(keyword);
        w.click(QStringLiteral("seachButton"));
        QCOMPARE(w.messages().shown.size(), 1);
        const MessageRequest &box = w.messages().last();
        QCOMPARE(box.kind, MessageKind::OwnedWarning);
        QCOMPARE(box.owner, w.window.get());
        QCOMPARE(box.caption, QStringLiteral("警告"));
        QCOMPARE(box.icon, MessageIcon::Warning);
        QTEST(box.text, "warning");
        QVERIFY(!w.list().isOpen());
        QVERIFY(w.list().statement().isEmpty());
        QCOMPARE(w.grid()->model()->rowCount(), 0);
        QCOMPARE(w.panel(1), QStringLiteral("before"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void searchFailureIsReported()
    {
        Browser w;
        addSearchContacts(w);
        w.start();
        // The category table is dropped after start(), so the list shown at start stays while the
        // search statement fails.
        w.db.exec(QStringLiteral("DROP TABLE leixing"));
        w.keyword()->setText(QStringLiteral("李"));
        w.click(QStringLiteral("seachButton"));
        QCOMPARE(w.messages().shown.size(), 1);
        QCOMPARE(w.messages().last().kind, MessageKind::ErrorReport);
        QVERIFY2(w.messages().last().text.contains(QStringLiteral("leixing")), qPrintable(w.messages().last().text));
        QVERIFY(!w.list().isOpen());
        // The panel keeps the start count: 8 rows listed (ids 1, 2, 3, 5, 6, 7 and both 8s).
        QCOMPARE(w.panel(1), QStringLiteral(" 当前数据总数： 8"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void enterInTheSearchAreaSearches()
    {
        Browser w;
        addSearchContacts(w);
        w.start();
        w.keyword()->setText(QStringLiteral("李"));
        // A letter key in the keyword box does not search.
        QTest::keyClick(w.keyword(), Qt::Key_A);
        QCOMPARE(w.messages().shown.size(), 0);

        w.keyword()->setText(QStringLiteral("大学同学"));
        QVERIFY(w.chooseMode(3));
        // Return in the keyword box searches in the checked mode, 3, so 大学同学 finds ids 3 and 6 in
        // number order.
        QTest::keyClick(w.keyword(), Qt::Key_Return);
        QCOMPARE(w.messages().texts(), QStringList{QStringLiteral("查找到数据： 2  条")});
        QCOMPARE(w.listed(), QStringLiteral("3|6"));

        // On a radio button: the mode checked at that moment.
        QVERIFY(w.chooseMode(0));
        // Enter on button 1 searches with mode 0, which is still checked. The keyword 大学同学
        // therefore gives name order, 6|3.
        QTest::keyClick(w.mode(1), Qt::Key_Enter);
        QCOMPARE(w.messages().shown.size(), 2);
        QCOMPARE(w.listed(), QStringLiteral("6|3"));
    }

    // ---- values another program wrote ----

    // Numbers of any size and texts of any kind, shown as stored, in the grid, in a
    // search's result and after sorting; renumbering writes 1 to N over them.
    void storedValuesAsTheyAre()
    {
        Browser w;
        // Each pair gives an id and a name as SQL expressions. They are written over rows first
        // added with ids 100 to 105.
        const QList<std::pair<QString, QString>> rows{
            {QStringLiteral("5000000000"), QStringLiteral("'大数'")},
            {QStringLiteral("-9223372036854775808"), QStringLiteral("'最小'")},
            {QStringLiteral("'abc'"), QStringLiteral("'文字号'")},
            {QStringLiteral("3"), QStringLiteral("CAST(X'E5BCA000E4B889' AS TEXT)")}, // 张 NUL 三
            {QStringLiteral("4"), QStringLiteral("CAST(X'E69D8EFF' AS TEXT)")},       // 李, a stray byte
            {QStringLiteral("5"), QStringLiteral("replace(hex(zeroblob(1000000)),'00','长')")}};
        for (int i = 0; i < rows.size(); ++i) {
            w.db.addContact(100 + i, QStringLiteral("x"), 1);
            w.db.exec(QStringLiteral("UPDATE xinxi SET id=%1, 姓名=%2 WHERE id=%3").arg(rows[i].first, rows[i].second).arg(100 + i));
        }
        w.start();
        QVERIFY(w.show());
        QCOMPARE(w.messages().shown.size(), 0);
        QAbstractItemModel *grid = w.grid()->model();
        auto shown = [&](int column) {
            QStringList out;
            for (int r = 0; r < grid->rowCount(); ++r) {
                const QString text = grid->index(r, column).data().toString();
                // Texts longer than 20 characters are shown as their first character, ×, and their
                // length.
                out << (text.size() > 20 ? QStringLiteral("%1×%2").arg(text.at(0)).arg(text.size()) : text);
            }
            return out.join(QLatin1Char('|'));
        };
        // At load the rows are in id order: the numbers ascending, then the text id last.
        QCOMPARE(shown(0), QStringLiteral("-9223372036854775808|3|4|5|5000000000|abc"));
        QCOMPARE(shown(1), QStringLiteral("最小|张") + QChar(0) + QStringLiteral("三|李\uFFFD|长×1000000|大数|文字号"));
        QVERIFY(w.grid()->grab().width() > 0); // painted without trouble

        w.clickTitle(0);
        w.clickTitle(0);
        // Two clicks on 序号 descend, which reverses that order.
        QCOMPARE(shown(0), QStringLiteral("abc|5000000000|5|4|3|-9223372036854775808"));

        // Found by the text after the NUL character; its number shown whole.
        QVERIFY(w.chooseMode(3));
        w.keyword()->setText(QStringLiteral("三"));
        w.click(QStringLiteral("seachButton"));
        QCOMPARE(w.messages().texts(), QStringList{QStringLiteral("查找到数据： 1  条")});
        QCOMPARE(w.listed(), QStringLiteral("3"));
        w.keyword()->setText(QStringLiteral("数"));
        w.click(QStringLiteral("seachButton"));
        QCOMPARE(shown(0), QStringLiteral("5000000000"));

        w.click(QStringLiteral("allButton"));
        w.messages().clear();
        // N39 renumbers by name, which replaces every id, the text one included, with 1 to 6.
        w.trigger(QStringLiteral("N39"));
        QCOMPARE(w.messages().shown.size(), 0);
        QCOMPARE(w.db.column(QStringLiteral("SELECT id FROM xinxi ORDER BY id")), QStringLiteral("1|2|3|4|5|6"));
        // The name with the extra byte keeps its stored bytes through renumbering.
        QCOMPARE(w.db.scalar(QStringLiteral("SELECT hex(姓名) FROM xinxi WHERE 姓名 LIKE '李%'")).toString(),
                 QStringLiteral("E69D8EFF"));
    }

    // ---- renumbering ----

    void renumbering_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("listedNumbers");
        QTest::newRow("按姓名, same names next to each other") << "N39" << false
            << "SELECT 姓名 FROM xinxi ORDER BY id" << "阿明|陈静|李娜|李娜|王芳|张伟" << "1|3|4|5|6";
        QTest::newRow("按类型, by category number") << "N40" << false
            << "SELECT 类型 FROM xinxi ORDER BY id" << "0|1|2|3|4|9" << "1|2|3|4|5";
        QTest::newRow("按修改日期") << "N41" << false
            << "SELECT 修改日期 FROM xinxi ORDER BY id"
            << "2026-01-01 00:00:00|2026-01-15 08:00:00|2026-02-01 00:00:00|2026-03-01 10:00:00|"
               "2026-04-01 12:00:00|2026-05-01 00:00:00" << "2|3|4|5|6";
        // On an empty table the pass raises no message and leaves no ids.
        QTest::newRow("empty table") << "N39" << true << "SELECT 姓名 FROM xinxi ORDER BY id" << "" << "";
    }

    void renumbering()
    {
        QFETCH(bool, empty);
        QFETCH(QString, entry);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        Browser w;
        if (!empty)
            addRenumberContacts(w);
        w.start();
        QAction *clicked = w.action(entry);
        bool markedMeanwhile = false;
        // Reads the entry's check mark at the moment the list reopens, so it shows whether the
        // mark is held through the reload.
        QObject::connect(&w.list(), &DbQuery::opened, w.window.get(), [&] { markedMeanwhile = clicked->isChecked(); });
        const QString panel = w.panel(1);

        clicked->trigger();
        QCOMPARE(w.messages().shown.size(), 0);
        QCOMPARE(w.db.column(check), expected);
        QCOMPARE(w.db.column(QStringLiteral("SELECT id FROM xinxi ORDER BY id")),
                 empty ? QString() : QStringLiteral("1|2|3|4|5|6"));
        QVERIFY(markedMeanwhile);
        QVERIFY(w.list().isOpen());
        QCOMPARE(w.list().statement(), Statements::list());
        QTEST(w.listed(), "listedNumbers");
        // Renumbering leaves panel 1 as it was.
        QCOMPARE(w.panel(1), panel);
        for (const char *name : {"N39", "N40", "N41"})
            QVERIFY2(!w.action(QString::fromLatin1(name))->isChecked(), name);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void renumberingAfterASearchShowsTheSearchAgain()
    {
        Browser w;
        addRenumberContacts(w);
        w.start();
        QVERIFY(w.chooseMode(3));
        w.keyword()->setText(QStringLiteral("李娜"));
        w.click(QStringLiteral("seachButton"));
        const QString search = w.list().statement();
        w.messages().clear();

        // After N40, the two 李娜 rows have ids 3 and 5 by their categories 2 and 4. The search
        // statement is run again rather than the full list.
        w.trigger(QStringLiteral("N40"));
        QCOMPARE(w.messages().shown.size(), 0);
        QCOMPARE(w.list().statement(), search);
        QCOMPARE(w.listed(), QStringLiteral("3|5"));
        QCOMPARE(w.listed(QStringLiteral("类型")), QStringLiteral("中学同学|朋友"));
    }

    void failedPassLeavesEveryNumber()
    {
        Browser w;
        addRenumberContacts(w);
        w.start();
        // Ids are read in rowid order, so the comparison ignores any renumbering.
        const QString before = w.db.column(QStringLiteral("SELECT id FROM xinxi ORDER BY rowid"));
        // The fourth row of the pass cannot be changed.
        w.db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF id ON xinxi WHEN NEW.id = 4 "
                                 "BEGIN SELECT RAISE(ABORT, '记录被锁定'); END"));

        // The trigger aborts the pass at its fourth row. The whole pass must then be undone, with
        // no transaction left open and one error report.
        w.trigger(QStringLiteral("N39"));
        QCOMPARE(w.messages().shown.size(), 1);
        const MessageRequest &report = w.messages().last();
        QCOMPARE(report.kind, MessageKind::ErrorReport);
        QCOMPARE(report.caption, QStringLiteral("Tellaro"));
        QVERIFY2(report.text.contains(QStringLiteral("记录被锁定")), qPrintable(report.text));
        QCOMPARE(w.db.column(QStringLiteral("SELECT id FROM xinxi ORDER BY rowid")), before);
        QVERIFY(!w.action(QStringLiteral("N39"))->isChecked());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(!w.book().connection().inTransaction());

        // The connection is left usable: the next pass goes through.
        w.db.exec(QStringLiteral("DROP TRIGGER refuse"));
        // With the trigger gone the next pass succeeds without a new message, so the count stays
        // at 1.
        w.trigger(QStringLiteral("N39"));
        QCOMPARE(w.messages().shown.size(), 1);
        QCOMPARE(w.db.column(QStringLiteral("SELECT 姓名 FROM xinxi ORDER BY id")),
                 QStringLiteral("阿明|陈静|李娜|李娜|王芳|张伟"));
    }
};

// QTEST_MAIN builds the application object and runs every BrowseTest slot.
QTEST_MAIN(BrowseTest)
#include "test_browse.moc"
