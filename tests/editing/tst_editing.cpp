/*
 * Drives the contact book's detail window through its main window as a user would, using Qt Test:
 * clicks, double-clicks, typed keys, input-method commits and row-menu choices. After each action
 * it checks the widgets, the message boxes recorded by the fixture and the rows stored in the
 * database. The Book fixture seeds two contacts and opens the detail window in add or edit mode.
 * Because that window runs a modal loop, WhenShown queues the checks to run inside it, and
 * STOP_IF_FAILED ends a test whose check failed there. Table cases that only look or type share
 * one Book made in initTestCase; cases that change data build their own.
 */
#include "contacts/Statements.h"
#include "editing/KeyFilter.h"
#include "platform/SystemColors.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Object name under which the fixture finds the detail window among the main window's secondary
// windows. detail(), in() and through them every lookup in the detail window use it.
const QString detailName = QStringLiteral("ProgramForm");

// Runs a function once a widget has been shown, from the event loop that shows it (the
// modal loop of a dialog), so a test can work in a window while it is open.
class WhenShown : public QObject {
public:
    // The filter goes onto the widget at construction, so the watcher must exist before the window
    // is shown; whileOpen creates it before calling the function that opens the window.
    WhenShown(QWidget *widget, std::function<void()> action) : widget_(widget), action_(std::move(action))
    {
        widget_->installEventFilter(this);
    }
    // widget_ is a QPointer, so if the widget was destroyed first it reads null here and removing
    // the filter is skipped.
    ~WhenShown() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }
    // Set by the first Show event only. whileOpen returns it, so a test can tell a window that
    // never appeared from one that did.
    bool fired = false;

protected:
    // Only the first Show event counts; a later show of the same widget does not queue the action
    // again. The zero-delay timer runs the action on the next pass of whatever event loop is
    // running. For a dialog opened with exec that is its modal loop, so the action finds the
    // window already visible and can click in it. Returning false lets the Show event go on to the
    // widget unchanged.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !fired) {
            fired = true;
            QTimer::singleShot(0, this, action_);
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
    // Passed to QTimer::singleShot with this watcher as context object, so if the watcher is
    // destroyed before the timer fires, the action is not called.
    std::function<void()> action_;
};

// The main window on a book of two contacts, 1 张三 (大学同学) and 2 李四 (朋友), with its
// detail window; the detail window is opened the way the user opens it.
struct Book : MainWindowFixture {
    // With withContacts false the book starts empty, for the tests of an empty list. start() is
    // called after the inserts, so the window is built over the two seeded rows.
    explicit Book(bool withContacts = true)
    {
        if (withContacts) {
            db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
            db.addContact(2, QStringLiteral("李四"), 4, QStringLiteral("13800000002"));
        }
        start();
    }

    // qobject_cast yields null when the secondary window is missing or is not a QDialog, which
    // lets QVERIFY(f) in windowLayout catch either case.
    QDialog *detail() const { return qobject_cast<QDialog *>(secondary(detailName)); }
    // Looks up a child of the detail window by object name and type. A miss logs the name and
    // returns null, so the caller's QVERIFY fails with the missing name already in the log.
    template <typename T = QWidget>
    T *in(const QString &name) const
    {
        T *found = inWindow<T>(detailName, name);
        if (!found)
            qWarning("no %s in the detail window", qPrintable(name));
        return found;
    }
    QLineEdit *edit(const QString &name) const { return in<QLineEdit>(name); }
    QPushButton *button(const QString &name) const { return in<QPushButton>(name); }
    // The category box; most add and update cases set it through pickCategory or setCurrentIndex.
    QComboBox *categoryBox() const { return in<QComboBox>(QStringLiteral("ComboBox_lx")); }
    // The grid belongs to the main window, not to the detail window, so it is found with control()
    // instead of in().
    QTableView *grid() const { return control<QTableView>(QStringLiteral("DBGrid1")); }

    // Opens the detail window with `open`; `whileShown` runs while it is open (inside its
    // modal loop), then the window is closed if it still is. Returns whether it was shown.
    bool whileOpen(const std::function<void()> &open, const std::function<void()> &whileShown)
    {
        // The window is fetched before open runs, so the watcher can be installed ahead of its
        // first Show event.
        QDialog *window = detail();
        // The lambda captures by reference because it runs before whileOpen returns: inside open()
        // while the modal loop runs, or in the processEvents call below. Closing afterwards ends
        // the modal loop so open() can return. A whileShown that already closed the window, for
        // example by a successful add or 返回, leaves nothing to close.
        WhenShown watcher(window, [&] {
            whileShown();
            if (window->isVisible())
                window->close();
        });
        // When open() shows the dialog modally, this call comes back only after the window has
        // been closed, either by whileShown or by the closing step in the watcher.
        open();
        // Delivers events still queued after open(), including the watcher's zero-delay timer when
        // the window was shown without a blocking loop of its own.
        QCoreApplication::processEvents();
        // False means the window never received a Show event; the tests of an empty list and of
        // the row menu's delete expect exactly that.
        return watcher.fired;
    }
    // Add mode, by the main window's add button.
    bool adding(const std::function<void()> &whileShown)
    {
        // addbt is the main window's add button; clicking it is the user's way into add mode.
        return whileOpen([this] { click(QStringLiteral("addbt")); }, whileShown);
    }
    // Edit mode for the listed contact with this number, by a double-click on its row.
    bool editing(int id, const std::function<void()> &whileShown)
    {
        // The double-click targets a grid row, so the contact number is first turned into the row
        // that currently lists it.
        const int row = rowOf(id);
        // A contact the current list does not show, for instance after a search that filters it
        // out, logs a warning and counts as not shown, so the caller's QVERIFY fails.
        if (row < 0) {
            qWarning("contact %d is not listed", id);
            return false;
        }
        return whileOpen([&] { doubleClickRow(row); }, whileShown);
    }

    // The grid row of the listed contact with this number; -1 when none.
    int rowOf(int id)
    {
        // Scans every row the list holds and compares the Id field's text with the decimal form of
        // id. The first match wins, so with duplicate numbers only the earliest row is found.
        // Example: rows 1张三 and 2李四 with id 2 give row 1; id 9 gives -1.
        for (int row = 0; row < list().recordCount(); ++row)
            if (book().contactAt(row).text(ContactField::Id) == QString::number(id))
                return row;
        return -1;
    }
    QPoint cellCentre(int row) const
    {
        QTableView *g = grid();
        // logicalIndex(0) is the column shown leftmost, so the click lands in the first visible
        // column even if the header has moved its columns.
        const int column = g->horizontalHeader()->logicalIndex(0);
        // visualRect is in viewport coordinates, which is what the QTest mouse calls below need,
        // since they send their events to the viewport.
        return g->visualRect(g->model()->index(row, column)).center();
    }
    // Mouse events go to the viewport because an item view receives mouse input there, not on the
    // view widget itself.
    void doubleClickRow(int row) { QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cellCentre(row)); }
    void clickRow(int row) { QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cellCentre(row)); }
    // A right-click on a row, and in the row menu that comes up a click on the entry.
    // Returns the name of the menu that came up (empty: none).
    QString chooseFromRowMenu(int row, const QString &entry)
    {
        // Filled from inside the menu's event loop; stays empty when no popup menu is active by
        // the time the timer fires, which callers read as no menu having come up.
        QString shownMenu;
        // Queued before the right-click is sent. If the grid opens its menu with a blocking popup
        // loop, this timer fires inside that loop while the menu is on the screen.
        QTimer::singleShot(0, window.get(), [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            shownMenu = menu->objectName();
            // The entry is clicked only when it belongs to the menu that came up, so an action of
            // some other menu with the same name is never triggered by this helper.
            QAction *chosen = action(entry);
            if (chosen && menu->actions().contains(chosen))
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            // A click on an entry normally closes the menu itself. Closing here covers an entry
            // that was not found, so the popup loop ends and sendEvent can return.
            if (menu->isVisible())
                menu->close();
        });
        const QPoint at = cellCentre(row);
        // The event carries the position in the viewport and the same point in global coordinates,
        // as a real right-click would.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, grid()->viewport()->mapToGlobal(at));
        // sendEvent delivers the event at once; when the grid shows its menu with its own loop,
        // this returns only after that menu has closed.
        QApplication::sendEvent(grid()->viewport(), &rightClick);
        QCoreApplication::processEvents();
        return shownMenu;
    }

    // A search by name, as the user starts it in the search area; the box with the
    // count it finds is forgotten.
    void searchByName(const QString &keyword)
    {
        // RadioButton4 selects the name as what is searched; it is set before the keyword and the
        // button, in the order a user would go.
        control<QRadioButton>(QStringLiteral("RadioButton4"))->setChecked(true);
        control<QLineEdit>(QStringLiteral("seachEdit"))->setText(keyword);
        click(QStringLiteral("seachButton"));
        // The search shows a box with its count. Clearing the recorded boxes keeps that box out of
        // later checks of messages().
        messages().clear();
    }

    // The category as the user chooses it: an entry of the list, or else a text typed
    // over whatever the box holds.
    void pickCategory(const QString &name)
    {
        QComboBox *box = categoryBox();
        // A name that is in the category list is chosen by index, like picking an entry from the
        // drop-down; anything else is typed. Example: 家庭 gives index 3 and is selected, while 同乡
        // is not in the list and is typed, leaving no entry selected.
        const int i = Categories::numberOf(name);
        if (i >= 0) {
            box->setCurrentIndex(i);
            return;
        }
        // Select-all and one Backspace empty the edit through key events rather than setText, as a
        // user would. An empty name stops after this step, leaving the box blank.
        box->lineEdit()->selectAll();
        QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
        // Each character goes as its own key event, with Key_unknown and the character as its
        // text, so a filter that reads the text of key events sees one character at a time.
        for (QChar c : name)
            QTest::sendKeyEvent(QTest::Click, box->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // The rows in insertion order, each as number followed by name. The tests compare it with
    // strings such as "1张三|2李四", so the rows come back joined by a bar.
    QString names() { return db.column(QStringLiteral("select id || 姓名 from xinxi order by rowid")); }
};

// "\b" and "\r" become the Backspace and Return keys; any other string is sent as text keys, one
// per character. Example: "张三" sends two key clicks, each with Key_unknown and one character, so a
// key filter sees 张 and then 三.
void type(QWidget *widget, const QString &key)
{
    if (key == QLatin1String("\b"))
        QTest::keyClick(widget, Qt::Key_Backspace);
    else if (key == QLatin1String("\r"))
        QTest::keyClick(widget, Qt::Key_Return);
    else
        for (QChar c : key)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The text colour from the widget's own palette. Active is the default; windowLayout passes
// Disabled for the number edit, which the user cannot type into.
QColor textColour(const QWidget *w, QPalette::ColorGroup group = QPalette::Active)
{
    return w->palette().color(group, QPalette::Text);
}

// Every item of the box in order, so a whole list can be compared in one QCOMPARE.
QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Ten Chinese characters. gbkLengths checks they count as 20 bytes, the name's limit, so prefixes
// of this string build the filter cases; for example left(9) is 18 bytes.
const QString chinese10 = QStringLiteral("一二三四五六七八九十");

} // namespace

// A check inside a window's modal loop only leaves that loop; the test stops here then.
#define STOP_IF_FAILED()                                                                           \
    do {                                                                                           \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// Qt Test runs the private slots in order. The shared Book is made before the first test and
// destroyed after the last, so a case that uses it must put back what it changes, as keyFilters
// does with the enabled state.
class EditingTest : public QObject {
    Q_OBJECT

    // One book for the table-driven checks that only look at the window or type into it.
    std::unique_ptr<Book> shared_;

private slots:
    // Two contacts and an unopened detail window; cleanupTestCase drops the Book before QTEST_MAIN
    // tears down the application.
    void initTestCase() { shared_ = std::make_unique<Book>(); }
    void cleanupTestCase() { shared_.reset(); }

    // ---- the window ------------------------------------------------------------------

    void inputs_data()
    {
        // One row for each of the eighteen inputs: object name, expected class, caption text,
        // status tip, and whether the input's text and its caption are drawn red.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("redText");
        QTest::addColumn<bool>("redLabel");
        // Common tail of several phone hints; those rows add it to their own first words.
        const QString number = QStringLiteral("，只能输入数字,\"/\",\"-\"，限30字符");
        // The row's name is also the object name of the input it checks.
        auto row = [](const char *name, const char *kind, const QString &label, const QString &hint,
                      bool redText = false, bool redLabel = false) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << label << hint
                                << redText << redLabel;
        };
        row("Edit_xm", "QLineEdit", QStringLiteral("姓名:"), QStringLiteral("姓名必填！限10汉字(20字符)"), true, true);
        row("Edit_sjhm1", "QLineEdit", QStringLiteral("手机号码1:"), QStringLiteral("手机号！只能输入数字,\"/\",\"-\"，限30字符"));
        row("Edit_jtdh", "QLineEdit", QStringLiteral("家庭电话:"), QStringLiteral("家庭电话号码") + number);
        row("Edit_bgdh", "QLineEdit", QStringLiteral("办公电话:"), QStringLiteral("办公电话号码,只能输入数字,\"/\",\"-\"，限30字符"));
        row("Edit_xlt", "QLineEdit", QStringLiteral("小灵通:"), QString());
        row("Edit_cz", "QLineEdit", QStringLiteral("传真:"), QStringLiteral("传真机号码") + number);
        row("Edit_txdz", "QLineEdit", QStringLiteral("通信地址:"), QStringLiteral("通信地址，限25汉字（50字符）"));
        row("Edit_dzyx", "QLineEdit", QStringLiteral("电子邮箱:"), QStringLiteral("双击发送邮件，限25汉字（50字符）"));
        row("Edit_msn", "QLineEdit", QStringLiteral("MSN:"), QStringLiteral("MSN号码哦！限25汉字（50字符）"));
        row("Edit_qq", "QLineEdit", QStringLiteral("QQ:"), QStringLiteral("QQ号码！只能输入数字,\"/\",\"-\"，限30字符"));
        row("Edit_grzy", "QLineEdit", QStringLiteral("个人主页:"), QStringLiteral("双击链接到网站，限25汉字（50字符）"));
        row("Memo_bz", "QPlainTextEdit", QStringLiteral("备注:"), QString());
        row("Edit_id", "QLineEdit", QStringLiteral("序号:"), QStringLiteral("序号，只能输入数字,限10字符"), true, true);
        row("ComboBox_xb", "QComboBox", QStringLiteral("性别:"), QString());
        row("MaskEdit_sr", "QLineEdit", QStringLiteral("生日:"), QString());
        row("DateTimePicker1", "QDateTimeEdit", QStringLiteral("修改日期:"), QStringLiteral("该数据最后修改时间，系统将自动修改"), true);
        row("ComboBox_lx", "QComboBox", QStringLiteral("所属类型:"), QStringLiteral("请选择你需要的类型"), true, true);
        row("Edit_sjhm2", "QLineEdit", QStringLiteral("手机号码2:"), QStringLiteral("手机号！只能输入数字,\"/\",\"-\"，限30字符"));
    }

    // Checks one input against its row: class, parent, caption, accessibility name, hint, colours,
    // and that entering it puts the hint on the main window.
    void inputs()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QFETCH(QString, hint);
        QFETCH(bool, redText);
        QFETCH(bool, redLabel);
        Book &book = *shared_;
        auto *input = book.in(name);
        QVERIFY(input);
        // inherits() takes the class name as a C string, so the kind column is converted to
        // Latin-1 first.
        QVERIFY(input->inherits(kind.toLatin1().constData()));
        // Every input sits directly in GroupBox2, not in some inner container.
        QCOMPARE(input->parentWidget(), book.in(QStringLiteral("GroupBox2")));
        auto *caption = book.in<QLabel>(QStringLiteral("Label_") + name);
        QVERIFY(caption);
        QCOMPARE(caption->text(), label);
        // The caption's buddy is the input. The accessible name is the caption without its final
        // colon: "姓名:" gives "姓名".
        QCOMPARE(caption->buddy(), input);
        QCOMPARE(input->accessibleName(), label.chopped(1));
        QCOMPARE(input->statusTip(), hint);
        QVERIFY(input->toolTip().isEmpty());
        QCOMPARE(input->palette().color(QPalette::Base), infoBackground());
        // Exact pure red and black are compared, so a nearby shade would fail.
        const QColor red(255, 0, 0), black(0, 0, 0);
        QCOMPARE(textColour(input), redText ? red : black);
        QCOMPARE(caption->palette().color(QPalette::WindowText), redLabel ? red : black);

        // The hint is a help text: the main window's first panel shows it on entering.
        if (!hint.isEmpty()) {
            // Only inputs with a hint are entered. sendEvent delivers the enter event straight to
            // the input, so no real pointer position is needed.
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(input, &enter);
            QCOMPARE(book.panel(0), hint);
        }
    }

    // Checks the detail window as built, before any mode is prepared: titles, fixed lists, masks,
    // colours, button places, the layout inside the group box and the tab order.
    void windowLayout()
    {
        Book book;
        QDialog *f = book.detail();
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QStringLiteral("详细资料"));
        auto *group = book.in<QGroupBox>(QStringLiteral("GroupBox2"));
        QCOMPARE(group->title(), QStringLiteral("详细资料(红色为必填)"));
        // The window exists as soon as the main window starts but stays hidden until add or edit
        // mode opens it.
        QVERIFY(f->isHidden());

        QLineEdit *number = book.edit(QStringLiteral("Edit_id"));
        // The number edit is disabled, and its palette's Disabled text colour is red, so the
        // number still shows red although it cannot be typed into.
        QVERIFY(!number->isEnabled());
        QCOMPARE(textColour(number, QPalette::Disabled), QColor(255, 0, 0));
        auto *sex = book.in<QComboBox>(QStringLiteral("ComboBox_xb"));
        QCOMPARE(itemTexts(sex), QStringList({QStringLiteral("男"), QStringLiteral("女")}));
        QCOMPARE(itemTexts(book.categoryBox()),
                 QStringList({QStringLiteral("未分类"), QStringLiteral("大学同学"), QStringLiteral("中学同学"),
                              QStringLiteral("家庭"), QStringLiteral("朋友"), QStringLiteral("单位"),
                              QStringLiteral("其它同学"), QStringLiteral("商务"), QStringLiteral("其他")}));
        // Both combo boxes are editable, which gives them the line edits that pickCategory and the
        // key tests type into.
        QVERIFY(sex->isEditable() && book.categoryBox()->isEditable());
        QLineEdit *birthday = book.edit(QStringLiteral("MaskEdit_sr"));
        // A blank birthday mask shows only its two dashes between blanks. The ten-character limit
        // fits four digits, a dash, two digits, a dash and two digits.
        QCOMPARE(birthday->displayText(), QStringLiteral("    -  -  "));
        QCOMPARE(birthday->maxLength(), 10);
        // The change-date picker uses the current locale's long date format rather than a fixed
        // pattern.
        QCOMPARE(book.in<QDateTimeEdit>(QStringLiteral("DateTimePicker1"))->displayFormat(),
                 QLocale().dateFormat(QLocale::LongFormat));
        // Mail and home page are underlined like links yet start black; linkDoubleClicks shows
        // them turning maroon after a double-click.
        for (const char *name : {"Edit_dzyx", "Edit_grzy"}) {
            QLineEdit *link = book.edit(QString::fromLatin1(name));
            QVERIFY(link->font().underline());
            QCOMPARE(textColour(link), QColor(0, 0, 0));
        }

        // The four buttons are children of the dialog itself, not of the group box, and each has
        // an exact geometry.
        struct Button { const char *name; QString caption; QRect place; };
        for (const Button &b : {Button{"addButton", QStringLiteral("确认增加数据"), QRect(176, 328, 95, 25)},
                                Button{"updateButton", QStringLiteral("修改"), QRect(120, 328, 75, 25)},
                                Button{"delButton", QStringLiteral("删除"), QRect(232, 328, 75, 25)},
                                Button{"Button4", QStringLiteral("返回"), QRect(496, 328, 75, 25)}}) {
            QPushButton *button = book.button(QString::fromLatin1(b.name));
            QVERIFY2(button, b.name);
            QCOMPARE(button->parentWidget(), f);
            QCOMPARE(button->text(), b.caption);
            QCOMPARE(button->geometry(), b.place);
        }

        // Every input and label inside the group box, none over another.
        const QRect inside = group->contentsRect();
        QList<QWidget *> placed;
        // Direct children only, so a combo box's own line edit is not counted as a second widget.
        // Each new widget is checked against all earlier ones, so any overlapping pair fails with
        // both names in the message.
        for (QWidget *w : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(inside.contains(w->geometry()), qPrintable(w->objectName()));
            for (QWidget *other : std::as_const(placed))
                QVERIFY2(!other->geometry().intersects(w->geometry()),
                         qPrintable(other->objectName() + QLatin1String(" / ") + w->objectName()));
            placed << w;
        }
        QCOMPARE(placed.size(), 36); // eighteen inputs and their labels
        // The group box ends above y = 328, where the row of buttons starts.
        QVERIFY(group->geometry().bottom() < 328);

        // Tab order: the inputs in their order, then the buttons.
        QList<QWidget *> order;
        // The expected tab order: the eighteen inputs in the order the user fills them, then the
        // four buttons.
        for (const char *name : {"Edit_xm", "Edit_sjhm1", "Edit_jtdh", "Edit_bgdh", "Edit_xlt", "Edit_cz",
                                 "Edit_txdz", "Edit_dzyx", "Edit_msn", "Edit_qq", "Edit_grzy", "Memo_bz",
                                 "Edit_id", "ComboBox_xb", "MaskEdit_sr", "DateTimePicker1", "ComboBox_lx",
                                 "Edit_sjhm2", "addButton", "updateButton", "delButton", "Button4"})
            order << book.in(QString::fromLatin1(name));
        // in() returns null for a missing name; catching it here keeps the focus walk below from
        // comparing against null.
        QVERIFY(!order.contains(nullptr));
        QList<QWidget *> chain;
        // The focus chain is circular, so walking nextInFocusChain from the first input ends when
        // it comes back to it.
        QWidget *w = order.first();
        do {
            // Widgets with no listed ancestor, such as the dialog or the group box, are skipped.
            // Each listed widget enters the chain once, on its first visit, so the chain records
            // the order in which Tab reaches them.
            QWidget *control = w; // a combo box's own edit stands for the combo box
            while (control && !order.contains(control))
                control = control->parentWidget();
            if (control && !chain.contains(control))
                chain << control;
            w = w->nextInFocusChain();
        } while (w != order.first());
        // The lists match only when Tab reaches all twenty-two listed widgets in exactly this
        // order.
        QCOMPARE(chain, order);
    }

    void addModePreparation()
    {
        Book book;
        // A stored contact whose category number matches no entry.
        book.db.addContact(7, QStringLiteral("无类"), 99); // listed nowhere, so not counted
        // allButton reloads the full list, so the new contact is known to the main window before
        // add mode is prepared.
        book.click(QStringLiteral("allButton"));
        // An edit-mode visit first fills every input from contact 2; the checks below then show
        // that add mode empties them again.
        QVERIFY(book.editing(2, [] {})); // leaves values to be emptied
        // The search leaves one row listed, so the check inside add mode can show that preparing
        // it brings back the full list.
        book.searchByName(QStringLiteral("李四"));
        QCOMPARE(book.list().recordCount(), 1);

        QDialog *f = book.detail();
        const bool shown = book.adding([&] {
            QVERIFY(f->isModal());
            // Opening add mode has put the list back on the full list statement with both seeded
            // contacts, in spite of the search.
            QCOMPARE(book.list().statement(), Statements::list());
            QCOMPARE(book.list().recordCount(), 2);
            QCOMPARE(book.edit(QStringLiteral("Edit_id"))->text(), QStringLiteral("3"));
            for (const char *name : {"Edit_xm", "Edit_sjhm1", "Edit_jtdh", "Edit_bgdh", "Edit_sjhm2", "Edit_xlt",
                                     "Edit_cz", "Edit_msn", "Edit_qq", "Edit_txdz", "Edit_dzyx"})
                QVERIFY2(book.edit(QString::fromLatin1(name))->text().isEmpty(), name);
            QCOMPARE(book.in<QComboBox>(QStringLiteral("ComboBox_xb"))->currentText(), QString());
            // The home page starts with the bare prefix, which linkDoubleClicks treats as nothing
            // to open.
            QCOMPARE(book.edit(QStringLiteral("Edit_grzy"))->text(), QStringLiteral("http://"));
            QCOMPARE(book.edit(QStringLiteral("MaskEdit_sr"))->displayText(), QStringLiteral("    -  -  "));
            QCOMPARE(book.in<QPlainTextEdit>(QStringLiteral("Memo_bz"))->toPlainText(), QString());
            QCOMPARE(book.categoryBox()->currentText(), QString());
            // Index -1 means no entry of the category list is selected; the blank text alone would
            // not show that.
            QCOMPARE(book.categoryBox()->currentIndex(), -1);
            // The same date that dates() finds stored by an add that leaves the picker as it
            // opened.
            QCOMPARE(book.in<QDateTimeEdit>(QStringLiteral("DateTimePicker1"))->date(), QDate(2026, 12, 12));
            // Add mode shows only the add and return buttons; update and delete are hidden.
            QVERIFY(book.button(QStringLiteral("addButton"))->isVisible());
            QVERIFY(book.button(QStringLiteral("Button4"))->isVisible());
            QVERIFY(!book.button(QStringLiteral("updateButton"))->isVisible());
            QVERIFY(!book.button(QStringLiteral("delButton"))->isVisible());
            // A name is typed before 返回 so the check after closing can show that closing keeps the
            // inputs as they were.
            book.edit(QStringLiteral("Edit_xm"))->setText(QStringLiteral("留下"));
            QTest::mouseClick(book.button(QStringLiteral("Button4")), Qt::LeftButton);
            QVERIFY(f->isHidden()); // 返回 closes the window itself
        });
        STOP_IF_FAILED();
        QVERIFY(shown);
        QVERIFY(f->isHidden());
        QCOMPARE(book.edit(QStringLiteral("Edit_xm"))->text(), QStringLiteral("留下")); // closing only hides
        // Leaving with an unsaved name raises no box.
        QCOMPARE(book.messages().shown.size(), 0);
    }

    void editModePreparation()
    {
        Book book;
        // One row with a value in every column: blanks around and inside the name, CR LF in the
        // remarks and category number 3.
        book.db.exec(QStringLiteral(
            "insert into xinxi values(5,' 王 五 ','女','1983-01-05','131','132','133','msn@x','55555',"
            "'010-1','010-2','010-3','北京','w@x.cn','http://w.cn','第一行\r\n第二行',3,'2025-03-04 10:20:30')"));
        book.click(QStringLiteral("allButton"));
        QLineEdit *mail = book.edit(QStringLiteral("Edit_dzyx"));
        mail->setText(QStringLiteral("x"));
        // Outside edit mode, a double-click on the mail edit turns its text maroon; the check
        // inside edit mode shows that opening a contact resets it to black.
        QTest::mouseDClick(mail, Qt::LeftButton); // maroon until the next edit mode
        QCOMPARE(textColour(mail), QColor(128, 0, 0));

        const bool shown = book.editing(5, [&] {
            QCOMPARE(book.edit(QStringLiteral("Edit_id"))->text(), QStringLiteral("5"));
            // Blanks around and inside the stored name come back untouched, not trimmed.
            QCOMPARE(book.edit(QStringLiteral("Edit_xm"))->text(), QStringLiteral(" 王 五 "));
            QCOMPARE(book.in<QComboBox>(QStringLiteral("ComboBox_xb"))->currentText(), QStringLiteral("女"));
            const QList<std::pair<const char *, QString>> texts{
                {"Edit_sjhm1", QStringLiteral("131")},   {"Edit_sjhm2", QStringLiteral("132")},
                {"Edit_xlt", QStringLiteral("133")},     {"Edit_msn", QStringLiteral("msn@x")},
                {"Edit_qq", QStringLiteral("55555")},    {"Edit_jtdh", QStringLiteral("010-1")},
                {"Edit_bgdh", QStringLiteral("010-2")},  {"Edit_cz", QStringLiteral("010-3")},
                {"Edit_txdz", QStringLiteral("北京")},   {"Edit_dzyx", QStringLiteral("w@x.cn")},
                {"Edit_grzy", QStringLiteral("http://w.cn")}, {"MaskEdit_sr", QStringLiteral("1983-01-05")}};
            // displayText is compared so the birthday is checked as its mask shows it.
            for (const auto &[name, text] : texts)
                QCOMPARE(book.edit(QString::fromLatin1(name))->displayText(), text);
            // The stored CR LF shows in the remarks as a single line break.
            QCOMPARE(book.in<QPlainTextEdit>(QStringLiteral("Memo_bz"))->toPlainText(), QStringLiteral("第一行\n第二行"));
            // Category number 3 selects entry 3, whose text is the list's 家庭.
            QCOMPARE(book.categoryBox()->currentIndex(), 3);
            QCOMPARE(book.categoryBox()->currentText(), QStringLiteral("家庭"));
            QCOMPARE(book.in<QDateTimeEdit>(QStringLiteral("DateTimePicker1"))->dateTime(),
                     QDateTime(QDate(2025, 3, 4), QTime(10, 20, 30)));
            QCOMPARE(textColour(mail), QColor(0, 0, 0));
            QVERIFY(book.button(QStringLiteral("updateButton"))->isVisible());
            QVERIFY(book.button(QStringLiteral("delButton"))->isVisible());
            QVERIFY(!book.button(QStringLiteral("addButton"))->isVisible());
        });
        STOP_IF_FAILED();
        QVERIFY(shown);

        // A category renamed in leixing: the entry by number, then the row's name as free text.
        book.db.exec(QStringLiteral("update leixing set 类型='亲戚' where id=3"));
        book.click(QStringLiteral("allButton"));
        // After the rename the entry at index 3 still reads 家庭, so the box shows leixing's name as
        // free text with no entry selected.
        QVERIFY(book.editing(5, [&] {
            QCOMPARE(book.categoryBox()->currentText(), QStringLiteral("亲戚"));
            QCOMPARE(book.categoryBox()->currentIndex(), -1);
        }));
    }

    // A category the nine do not name (the file renamed it) stays as it is when the user
    // changes another field: the update is not refused for it.
    void untouchedRenamedCategoryDoesNotBlockTheUpdate()
    {
        // Contact 2 has category 4, whose leixing name is changed so it no longer matches entry 4
        // of the nine.
        Book book;
        book.db.exec(QStringLiteral("update leixing set 类型='好友' where id=4"));
        book.click(QStringLiteral("allButton"));
        // Boxes from start-up are cleared so only the update's box is compared below.
        book.messages().clear();
        // Only the QQ number is changed; the category text stays the renamed one, which no entry
        // names.
        QVERIFY(book.editing(2, [&] {
            QCOMPARE(book.categoryBox()->currentText(), QStringLiteral("好友"));
            book.edit(QStringLiteral("Edit_qq"))->setText(QStringLiteral("999"));
            QTest::mouseClick(book.button(QStringLiteral("updateButton")), Qt::LeftButton);
        }));
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  成功修改：序号2 - 李四 !   ")});
        // One query returns QQ and category number joined by a slash: 999 was written and the
        // category number is still 4.
        QCOMPARE(book.db.scalar(QStringLiteral("select QQ || '/' || 类型 from xinxi where id=2")).toString(),
                 QStringLiteral("999/4"));
    }

    // Every way the grid opens a contact opens the row it is on: a double-click on a cell
    // or on the indicator column, and 修改此条数据 in the row menu.
    void gridOpensTheRowItIsOn()
    {
        // A third contact is added and listed so the rows opened can be told apart.
        Book book;
        book.db.addContact(3, QStringLiteral("王五"), 3);
        book.click(QStringLiteral("allButton"));
        // Returns number plus name as read while the window is open, or a marker when the window
        // never showed or was not in edit mode, so a failed comparison says which of these went
        // wrong. Example: a double-click on contact 3's row gives "3王五".
        auto shownName = [&](const std::function<void()> &open) {
            QString name;
            const bool shown = book.whileOpen(open, [&] {
                if (!book.button(QStringLiteral("updateButton"))->isVisible())
                    name = QStringLiteral("(not in edit mode)");
                else
                    name = book.edit(QStringLiteral("Edit_id"))->text() + book.edit(QStringLiteral("Edit_xm"))->text();
            });
            return shown ? name : QStringLiteral("(not shown)");
        };
        QCOMPARE(shownName([&] { book.doubleClickRow(book.rowOf(2)); }), QStringLiteral("2李四"));
        QCOMPARE(shownName([&] { book.doubleClickRow(book.rowOf(3)); }), QStringLiteral("3王五"));

        QHeaderView *indicator = book.grid()->verticalHeader();
        const int row = book.rowOf(1);
        // A point in the vertical header: half its width across and two pixels into the section of
        // contact 1's row.
        const QPoint onIndicator(indicator->width() / 2, indicator->sectionViewportPosition(row) + 2);
        QCOMPARE(shownName([&] { QTest::mouseDClick(indicator->viewport(), Qt::LeftButton, {}, onIndicator); }),
                 QStringLiteral("1张三"));

        // The menu of the row right-clicked, while another row is current.
        book.clickRow(book.rowOf(1));
        // Filled with the name of the menu that came up, checked after the window has closed.
        QString menu;
        // Contact 1 is current, yet the menu of contact 3's row opens contact 3, so the
        // right-click moves to that row before its entry acts.
        QCOMPARE(shownName([&] { menu = book.chooseFromRowMenu(book.rowOf(3), QStringLiteral("N18")); }),
                 QStringLiteral("3王五"));
        QCOMPARE(menu, QStringLiteral("PopupMenu1"));
        QCOMPARE(book.action(QStringLiteral("N18"))->text(), QStringLiteral("修改此条数据"));
        // The entry opens the current row; a click moves it.
        book.clickRow(book.rowOf(2));
        // trigger() fires the action without a menu, so it opens the current row, which the click
        // on contact 2's row has just set.
        QCOMPARE(shownName([&] { book.trigger(QStringLiteral("N18")); }), QStringLiteral("2李四"));
        QCOMPARE(book.messages().shown.size(), 0);
        // Opening and closing three times stores nothing: the three contacts are as they were.
        QCOMPARE(book.names(), QStringLiteral("1张三|2李四|3王五"));
    }

    // Mended: without a current row the double-click and 修改此条数据 do nothing, and
    // 删除此条数据 asks nothing.
    void emptyListOpensNothing()
    {
        // An empty book: no rows, so nothing is current.
        Book book(false);
        QCOMPARE(book.list().recordCount(), 0);
        QTableView *grid = book.grid();
        // Point (20, 20) in the empty viewport is on no row. whileOpen returns false because the
        // window never received a Show event.
        QVERIFY(!book.whileOpen([&] { QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, 20)); }, [] {}));
        QVERIFY(!book.whileOpen([&] { book.trigger(QStringLiteral("N18")); }, [] {}));
        // N19 is the row menu's delete; with no current row it neither opens the window nor shows
        // a question.
        QVERIFY(!book.whileOpen([&] { book.trigger(QStringLiteral("N19")); }, [] {}));
        QCOMPARE(book.messages().shown.size(), 0);

        // Emptied while listed: the grid has no row left to open.
        Book emptied;
        emptied.db.exec(QStringLiteral("delete from xinxi"));
        emptied.click(QStringLiteral("allButton"));
        // Row 0 no longer exists, so cellCentre is taken from an invalid index and the
        // double-click hits no row.
        QVERIFY(!emptied.whileOpen([&] { emptied.doubleClickRow(0); }, [] {}));
        QVERIFY(!emptied.whileOpen([&] { emptied.trigger(QStringLiteral("N19")); }, [] {}));
        QCOMPARE(emptied.messages().shown.size(), 0);
        // Nothing was written, so the table stays empty.
        QCOMPARE(emptied.db.scalar(QStringLiteral("select count(*) from xinxi")).toLongLong(), 0);
    }

    // ---- the row menu's delete -------------------------------------------------------

    void deleteFromRowMenu_data()
    {
        QTest::addColumn<int>("answer"); // 0: 是, 1: 否
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("contacts");
        const QString question = QStringLiteral("  确定要删除 序号2 - 李四 吗？  ");
        // 是 deletes 2李四 and shows a second box. The other contact named 李四, under number 3, stays,
        // and 否 leaves all three.
        QTest::newRow("是") << 0 << QStringList{question, QStringLiteral("  序号2 - 李四 已经被删除！ ")}
                           << "1张三|3李四";
        QTest::newRow("否") << 1 << QStringList{question} << "1张三|2李四|3李四";
    }

    // Right-clicks contact 2's row while contact 1's row is current, picks 删除此条数据 and answers the
    // question from the row's data.
    void deleteFromRowMenu()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, boxes);
        QFETCH(QString, contacts);
        Book book;
        // A second 李四 under number 3 shows the delete goes by number and name together, not by
        // name alone.
        book.db.addContact(3, QStringLiteral("李四"), 4); // the same name under another number stays
        book.click(QStringLiteral("allButton"));
        // Contact 1's row is made current so the test shows the menu deletes the row
        // right-clicked, not the current one.
        book.clickRow(book.rowOf(1));
        // One queued answer for the one question the delete asks.
        book.messages().answers = {answer};
        bool detailShownDuringQuestion = true;
        // Records whether the detail window is visible when the question comes up; the delete must
        // not show it.
        book.messages().onShow = [&](const MessageRequest &r) {
            if (r.kind == MessageKind::Question)
                detailShownDuringQuestion = book.detail()->isVisible();
        };

        QString menu;
        // whileOpen is false: the delete never showed the detail window.
        QVERIFY(!book.whileOpen([&] { menu = book.chooseFromRowMenu(book.rowOf(2), QStringLiteral("N19")); }, [] {}));
        QCOMPARE(menu, QStringLiteral("PopupMenu1"));
        QCOMPARE(book.action(QStringLiteral("N19"))->text(), QStringLiteral("删除此条数据"));
        QCOMPARE(book.messages().texts(), boxes);
        QVERIFY(!detailShownDuringQuestion);
        // The first recorded box is the question, whichever answer was given.
        const MessageRequest &asked = book.messages().shown.first();
        QCOMPARE(asked.kind, MessageKind::Question);
        QCOMPARE(asked.caption, QStringLiteral("删除此条数据"));
        QCOMPARE(asked.icon, MessageIcon::Question);
        QCOMPARE(asked.buttons, QStringList({QStringLiteral("是"), QStringLiteral("否")}));
        QCOMPARE(asked.owner, static_cast<QWidget *>(book.window.get()));
        // Only the 是 row has a second box, the plain notice that the contact was deleted.
        if (boxes.size() > 1) {
            const MessageRequest &done = book.messages().last();
            QCOMPARE(done.kind, MessageKind::Plain);
            QCOMPARE(done.caption, QStringLiteral("Tellaro"));
            QCOMPARE(done.icon, MessageIcon::None);
        }
        QCOMPARE(book.names(), contacts);
        // The list is open again and its row count is the number of contacts: "1张三|3李四" has one
        // bar, so two rows.
        QVERIFY(book.list().isOpen());
        QCOMPARE(book.list().recordCount(), contacts.count(u'|') + 1);
        QVERIFY(book.detail()->isHidden());
    }

    // ---- key filters -----------------------------------------------------------------

    void keyFilters_data()
    {
        // Each row gives an input, its text before the key, the key, and whether the key goes in.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        // Twenty-nine and thirty digits sit one short of and at the 30-byte limit of the
        // phone-like fields.
        const QString digits29 = QString(29, u'1'), digits30 = QString(30, u'1');
        // Twenty-five Chinese characters are 50 bytes, the limit of the address, mail, home page
        // and MSN fields.
        const QString chinese25 = chinese10 + chinese10 + chinese10.left(5);
        auto row = [](const QString &name, const char *field, const QString &before, const QString &key, bool accepted) {
            QTest::newRow(qPrintable(name)) << QString::fromLatin1(field) << before << key << accepted;
        };
        row("name: a Chinese character", "Edit_xm", QString(), QStringLiteral("张"), true);
        // Nine Chinese characters make 18 bytes and the letter one more, 19 in all. That is under
        // 20, so one more Chinese character is taken even though the text becomes 21 bytes.
        row("name: 19 bytes take one more", "Edit_xm", chinese10.left(9) + u'a', QStringLiteral("张"), true);
        row("name: ten Chinese are full", "Edit_xm", chinese10, QStringLiteral("张"), false);
        // A full name still takes - and Backspace, which the filter lets through at any length.
        row("name: full takes -", "Edit_xm", chinese10, QStringLiteral("-"), true);
        row("name: full takes Backspace", "Edit_xm", chinese10, QStringLiteral("\b"), true);
        // Twenty ASCII letters count one byte each, 20 bytes, so a further letter is refused.
        row("name: 20 letters are full", "Edit_xm", QString(20, u'a'), QStringLiteral("b"), false);
        // The mobile edit takes digits, / and -; letters, blanks and Chinese characters are
        // refused.
        row("mobile: digit", "Edit_sjhm1", QString(), QStringLiteral("7"), true);
        row("mobile: /", "Edit_sjhm1", QString(), QStringLiteral("/"), true);
        row("mobile: -", "Edit_sjhm1", QString(), QStringLiteral("-"), true);
        row("mobile: letter", "Edit_sjhm1", QString(), QStringLiteral("a"), false);
        row("mobile: blank", "Edit_sjhm1", QString(), QStringLiteral(" "), false);
        row("mobile: Chinese", "Edit_sjhm1", QString(), QStringLiteral("张"), false);
        row("mobile: 29 take a digit", "Edit_sjhm1", digits29, QStringLiteral("7"), true);
        row("mobile: 30 are full", "Edit_sjhm1", digits30, QStringLiteral("7"), false);
        row("mobile: full takes -", "Edit_sjhm1", digits30, QStringLiteral("-"), true);
        // At 30 bytes - still goes in but / is refused, so the two separators are not handled
        // alike.
        row("mobile: full refuses /", "Edit_sjhm1", digits30, QStringLiteral("/"), false);
        row("mobile: full takes Backspace", "Edit_sjhm1", digits30, QStringLiteral("\b"), true);
        // The other phone-like fields share the mobile's rules; each is checked with a letter, a
        // full text and a digit at 29.
        for (const char *field : {"Edit_sjhm2", "Edit_xlt", "Edit_bgdh", "Edit_cz", "Edit_qq"}) {
            row(QLatin1String(field) + QLatin1String(": letter"), field, QString(), QStringLiteral("x"), false);
            row(QLatin1String(field) + QLatin1String(": 30 are full"), field, digits30, QStringLiteral("1"), false);
            row(QLatin1String(field) + QLatin1String(": digit"), field, digits29, QStringLiteral("1"), true);
        }
        // Twenty-four Chinese characters (48 bytes) and a letter make 49 bytes, under 50, so one
        // more Chinese character goes in; twenty-five are full.
        for (const char *field : {"Edit_txdz", "Edit_dzyx", "Edit_grzy", "Edit_msn"}) {
            row(QLatin1String(field) + QLatin1String(": 49 bytes take one more"), field, chinese25.chopped(1) + u'a',
                QStringLiteral("张"), true);
            row(QLatin1String(field) + QLatin1String(": 25 Chinese are full"), field, chinese25, QStringLiteral("a"), false);
            row(QLatin1String(field) + QLatin1String(": full takes -"), field, chinese25, QStringLiteral("-"), true);
        }
        // The home phone has no filter: letters go in, and a digit after 80 others as well.
        row("home phone: letters", "Edit_jtdh", QString(), QStringLiteral("x"), true);
        row("home phone: no limit", "Edit_jtdh", QString(80, u'1'), QStringLiteral("x"), true);
        // The number is given by the program (its edit is disabled); its filter still
        // holds it to digits and ten bytes.
        row("number: digit", "Edit_id", QString(9, u'9'), QStringLiteral("5"), true);
        // Nine digits are 9 bytes and take a tenth; at ten the number is full and a further digit
        // is refused.
        row("number: ten are full", "Edit_id", QString(10, u'9'), QStringLiteral("5"), false);
        row("number: letter", "Edit_id", QString(), QStringLiteral("a"), false);
    }

    // Puts the row's text into the input, sends one key and compares the text with the text before
    // the key or with the typed result.
    void keyFilters()
    {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        // The shared book: the keys only change the input's text, and the next row sets that text
        // again.
        Book &book = *shared_;
        QLineEdit *edit = book.edit(field);
        QVERIFY(edit);
        // A disabled edit takes no keys at all; enabled, it shows what its filter lets through.
        const bool enabled = edit->isEnabled();
        edit->setEnabled(true);
        // setText sends no key events, so the starting text goes in whatever its length.
        edit->setText(before);
        type(edit, key);
        // The enabled state is put back so later cases on the shared book see the window as built.
        edit->setEnabled(enabled);
        // The text expected when the key goes in. Example: thirty ones with - give thirty-one
        // characters ending in -; with Backspace, twenty-nine ones.
        const QString typed = key == QLatin1String("\b") ? before.chopped(1) : before + key;
        QCOMPARE(edit->text(), accepted ? typed : before);
    }

    void gbkLengths()
    {
        // 张 and 三 count two bytes each and a and b one each: 2 + 2 + 1 + 1 = 6.
        QCOMPARE(KeyFilter::gbkLength(QStringLiteral("张三ab")), 6);
        QCOMPARE(KeyFilter::gbkLength(chinese10), 20);
    }

    void inputMethodCharactersAreKeysToo()
    {
        Book book;
        QLineEdit *mobile = book.edit(QStringLiteral("Edit_sjhm1"));
        // A commit string is how an input method hands over finished text; it comes with no key
        // events.
        QInputMethodEvent toMobile;
        toMobile.setCommitString(QStringLiteral("12张3"));
        QCoreApplication::sendEvent(mobile, &toMobile);
        // 张 is dropped and the three digits kept, so each committed character is filtered on its
        // own.
        QCOMPARE(mobile->text(), QStringLiteral("123"));

        QLineEdit *name = book.edit(QStringLiteral("Edit_xm"));
        name->setText(chinese10.left(9));
        // Entry 4 (朋友) is selected so the check below can show the commit to the name emptied it.
        book.categoryBox()->setCurrentIndex(4);
        QInputMethodEvent toName;
        // Nine Chinese characters are 18 bytes, so 张 still fits and brings the name to 20; 三 then
        // finds it full and is dropped.
        toName.setCommitString(QStringLiteral("张三"));
        QCoreApplication::sendEvent(name, &toName);
        QCOMPARE(name->text(), chinese10.left(9) + QStringLiteral("张")); // 20 bytes: full
        QCOMPARE(book.categoryBox()->currentText(), QString());
    }

    // Every key in the name or the number empties the category, a dropped one too; other
    // fields keep it.
    void nameKeysEmptyTheCategory()
    {
        Book book;
        QComboBox *category = book.categoryBox();
        category->setCurrentIndex(4);
        // A digit in the home phone and a refused letter in the mobile edit leave the category as
        // it was.
        type(book.edit(QStringLiteral("Edit_jtdh")), QStringLiteral("1"));
        type(book.edit(QStringLiteral("Edit_sjhm1")), QStringLiteral("x"));
        QCOMPARE(category->currentText(), QStringLiteral("朋友"));
        QLineEdit *name = book.edit(QStringLiteral("Edit_xm"));
        name->setText(chinese10);
        // The name is full at 20 bytes, so the letter is dropped; the category is emptied all the
        // same.
        type(name, QStringLiteral("a"));
        QCOMPARE(name->text(), chinese10);
        QCOMPARE(category->currentText(), QString());
        QCOMPARE(category->currentIndex(), -1);

        // The number's filter empties it as well, for a key it drops at 10 bytes too.
        category->setCurrentIndex(2);
        QLineEdit *number = book.edit(QStringLiteral("Edit_id"));
        // The number edit is enabled so it can receive the key; a disabled edit gets none.
        number->setEnabled(true);
        number->setText(QString(10, u'9'));
        type(number, QStringLiteral("5"));
        QCOMPARE(number->text(), QString(10, u'9'));
        QCOMPARE(category->currentIndex(), -1);
        QCOMPARE(category->currentText(), QString());
    }

    // Any free change of the category text leaves no entry selected.
    void categorySelection()
    {
        Book book;
        QVERIFY(book.editing(2, [&] {
            QComboBox *box = book.categoryBox();
            QCOMPARE(box->currentIndex(), 4); // the list's name is the entry's: it stays selected
            QCOMPARE(box->currentText(), QStringLiteral("朋友"));
            // end(false) moves the cursor to the end without selecting, so the x is appended
            // rather than typed over the text.
            box->lineEdit()->end(false);
            QTest::keyClicks(box->lineEdit(), QStringLiteral("x"));
            QCOMPARE(box->currentText(), QStringLiteral("朋友x"));
            QCOMPARE(box->currentIndex(), -1);
            // Entry 5 is selected first. 其它 is not in the list (其它同学 and 其他 are other entries), so
            // typing it leaves no entry selected.
            box->setCurrentIndex(5);
            book.pickCategory(QStringLiteral("其它"));
            QCOMPARE(box->currentIndex(), -1);
            QCOMPARE(box->currentText(), QStringLiteral("其它"));
        }));
    }

    void enterInEditModeUpdatesOnce()
    {
        Book book;
        QVERIFY(book.editing(1, [&] {
            book.edit(QStringLiteral("Edit_sjhm1"))->setText(QStringLiteral("139"));
            // Return in the name edit sends the update; the window closes after the single success
            // box.
            type(book.edit(QStringLiteral("Edit_xm")), QStringLiteral("\r"));
            QVERIFY(book.detail()->isHidden());
        }));
        STOP_IF_FAILED();
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  成功修改：序号1 - 张三 !   ")});
        QCOMPARE(book.db.scalar(QStringLiteral("select 手机号码1 from xinxi where id=1")).toString(), QStringLiteral("139"));
        // Return goes through the name's key filter, which empties the category just as a typed
        // character does.
        QCOMPARE(book.categoryBox()->currentText(), QString()); // emptied by the Enter in the name

        // Enter in the unfiltered home phone does nothing.
        book.messages().clear();
        QVERIFY(book.editing(1, [&] {
            // The home phone has no filter, so Return there sends nothing and the window stays
            // open.
            type(book.edit(QStringLiteral("Edit_jtdh")), QStringLiteral("\r"));
            QCOMPARE(book.messages().shown.size(), 0);
            QVERIFY(book.detail()->isVisible());
        }));
    }

    // Mended: Enter in add mode adds; it never writes over the contact with the proposed number.
    void enterInAddModeAdds()
    {
        Book book;
        // The listed numbers become 1 and 3, and add mode proposes 3, the number 李四 already holds.
        book.db.exec(QStringLiteral("update xinxi set id=3 where id=2")); // numbers 1 and 3: 3 is proposed
        QVERIFY(book.adding([&] {
            QCOMPARE(book.edit(QStringLiteral("Edit_id"))->text(), QStringLiteral("3"));
            book.edit(QStringLiteral("Edit_xm"))->setText(QStringLiteral("张三"));
            book.pickCategory(QStringLiteral("家庭"));
            // Return in the mobile edit adds. 张三 with 李四's number is refused as existing, the same
            // outcome as lookUpQuirks' row for a known name with another contact's number.
            type(book.edit(QStringLiteral("Edit_sjhm1")), QStringLiteral("\r"));
            QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  这个 序号-姓名 已经存在！  ")});
            QCOMPARE(book.names(), QStringLiteral("1张三|3李四"));
            QVERIFY(book.detail()->isVisible());

            book.messages().clear();
            // The window is still open, so a new name under the same proposed number is tried.
            book.edit(QStringLiteral("Edit_xm"))->setText(QStringLiteral("王五"));
            book.pickCategory(QStringLiteral("家庭"));
            // Return in the address edit adds too. 王五 is stored as a second contact numbered 3,
            // and 3李四 is not written over.
            type(book.edit(QStringLiteral("Edit_txdz")), QStringLiteral("\r"));
            QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  序号3 - 王五 被成功添加！  ")});
            QCOMPARE(book.names(), QStringLiteral("1张三|3李四|3王五"));
            QVERIFY(book.detail()->isHidden());
        }));
    }

    // ---- double-click actions --------------------------------------------------------

    void nameDoubleClickFillsTheSearchEdit()
    {
        Book book;
        const QString statement = book.list().statement();
        // A double-click on the name copies it into the main window's search edit without running
        // the search: the statement is unchanged and no box comes up.
        QVERIFY(book.editing(2, [&] { QTest::mouseDClick(book.edit(QStringLiteral("Edit_xm")), Qt::LeftButton); }));
        QCOMPARE(book.control<QLineEdit>(QStringLiteral("seachEdit"))->text(), QStringLiteral("李四"));
        QCOMPARE(book.list().statement(), statement);
        QCOMPARE(book.messages().shown.size(), 0);
    }

    void linkDoubleClicks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Each row gives the input, its text and the encoded URL expected to be opened.
        QTest::addColumn<QByteArray>("opened"); // empty: nothing is opened
        QTest::newRow("mail") << "Edit_dzyx" << "w@x.cn" << QByteArray("mailto:w@x.cn");
        // ?, = and & in the mail text are percent-encoded in the path, so the whole text stays one
        // mailto address with no query part.
        QTest::newRow("mail with headers stays one address")
            << "Edit_dzyx" << "a@b.cn?cc=c@d.cn&attach=/etc/passwd"
            << QByteArray("mailto:a@b.cn%3Fcc%3Dc@d.cn%26attach%3D%2Fetc%2Fpasswd");
        // The comma is encoded too, so the address is not split into two recipients.
        QTest::newRow("mail with a second recipient") << "Edit_dzyx" << "a@b.cn,c@d.cn" << QByteArray("mailto:a@b.cn%2Cc@d.cn");
        QTest::newRow("empty mail") << "Edit_dzyx" << "" << QByteArray();
        QTest::newRow("web page") << "Edit_grzy" << "http://w.cn/a" << QByteArray("http://w.cn/a");
        // The scheme is compared without regard to case and opened in lower case.
        QTest::newRow("secure web page") << "Edit_grzy" << "HTTPS://w.cn" << QByteArray("https://w.cn");
        // The bare prefix, the file scheme, a local path, other schemes and an empty text open
        // nothing.
        QTest::newRow("bare prefix") << "Edit_grzy" << "http://" << QByteArray();
        QTest::newRow("local file") << "Edit_grzy" << "file:///etc/passwd" << QByteArray();
        QTest::newRow("local path") << "Edit_grzy" << "/usr/bin/xterm" << QByteArray();
        QTest::newRow("other scheme") << "Edit_grzy" << "javascript:alert(1)" << QByteArray();
        QTest::newRow("empty page") << "Edit_grzy" << "" << QByteArray();
    }

    // Double-clicks the mail or home-page edit in edit mode and checks what, if anything, was
    // handed to the shell service, and that no box was shown.
    void linkDoubleClicks()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QByteArray, opened);
        Book book;
        QVERIFY(book.editing(1, [&] {
            QLineEdit *edit = book.edit(field);
            edit->setText(text);
            QTest::mouseDClick(edit, Qt::LeftButton);
            // The text turns maroon after the double-click whether or not anything is opened.
            QCOMPARE(textColour(edit), QColor(128, 0, 0));
        }));
        STOP_IF_FAILED();
        // The shell service's opened list records each URL handed to it for opening.
        const QList<QUrl> &urls = book.services.shell->opened;
        QCOMPARE(urls.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty()) {
            QCOMPARE(urls.first().toEncoded(), opened);
            if (field == QLatin1String("Edit_dzyx")) {
                QVERIFY(!urls.first().hasQuery());
                QCOMPARE(urls.first().path(QUrl::FullyDecoded), text);
            }
        }
        QCOMPARE(book.messages().shown.size(), 0);
    }

    // ---- add, update, delete ---------------------------------------------------------

    void messages_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("engineRefuses");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("staysOpen");
        // Kinds and icons are stored as ints, so the data columns need no enum type registered
        // with the meta-type system.
        const int owned = int(MessageKind::OwnedWarning), app = int(MessageKind::ApplicationBox),
                  typed = int(MessageKind::TypedDialog), plain = int(MessageKind::Plain);
        const int warning = int(MessageIcon::Warning), info = int(MessageIcon::Information),
                  none = int(MessageIcon::None);
        const QString family = QStringLiteral("家庭"), college = QStringLiteral("大学同学");
        // A name of only a blank and a tab counts as empty.
        QTest::newRow("add: name empty") << "add" << " \t" << "3" << family << false << owned << "警告" << warning << "  姓名不能少！  " << true;
        QTest::newRow("add: category empty") << "add" << "王五" << "3" << " " << false << owned << "警告" << warning << "  类型不能少！  " << true;
        // 同乡 is in no entry of the list, so the category counts as missing, just as a blank one
        // does.
        QTest::newRow("add: category not a name") << "add" << "王五" << "3" << "同乡" << false << owned << "警告" << warning << "  类型不能少！  " << true;
        QTest::newRow("add: number empty") << "add" << "王五" << " " << family << false << owned << "警告" << warning << "  序号不能少！  " << true;
        // 张三 under number 1 exists already, so the add shows an application box instead of a
        // warning owned by the window.
        QTest::newRow("add: already there") << "add" << "张三" << "1" << family << false << app << "提示" << info << "  这个 序号-姓名 已经存在！  " << true;
        QTest::newRow("add: added") << "add" << "王五" << "3" << family << false << plain << "Tellaro" << none << "  序号3 - 王五 被成功添加！  " << false;
        // With a blank name the update shows 请选定一个要修改的记录 as a typed dialog.
        QTest::newRow("update: name empty") << "update" << "  " << "1" << college << false << typed << "Warning" << warning << "  请选定一个要修改的记录！  " << true;
        QTest::newRow("update: category not a name") << "update" << "张三" << "1" << "同乡" << false << owned << "警告" << warning << "  类型不能少！  " << true;
        // An empty category passes no entry name, yet the box is 这个记录不存在, the same as for the name
        // 王五 with a valid category in the next row.
        QTest::newRow("update: renamed, category emptied by typing") << "update" << "王五" << "1" << "" << false << typed << "Warning" << warning << "  这个记录不存在！  " << true;
        QTest::newRow("update: not found") << "update" << "王五" << "1" << college << false << typed << "Warning" << warning << "  这个记录不存在！  " << true;
        QTest::newRow("update: written") << "update" << "张三" << "1" << college << false << plain << "Tellaro" << none << "  成功修改：序号1 - 张三 !   " << false;
        // A trigger makes the database refuse the update; the window closes and nothing is
        // written.
        QTest::newRow("update: engine refuses") << "update" << "张三" << "1" << college << true << app << "提示" << info << "系统出错,注意数据输入完整" << false;
        QTest::newRow("delete: name empty") << "delete" << "" << "1" << college << false << typed << "Warning" << warning << "  请选定一个要删除的记录！  " << true;
        // Number 9 lists no contact, so the delete does not find one.
        QTest::newRow("delete: not found") << "delete" << "张三" << "9" << college << false << typed << "Warning" << warning << "  这个记录不存在！  " << true;
        QTest::newRow("delete: deleted") << "delete" << "张三" << "1" << college << false << plain << "Tellaro" << none << "  序号1 - 张三 已经被删除！ " << false;
    }

    void messages()
    {
        QFETCH(QString, operation);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, category);
        QFETCH(bool, engineRefuses);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(QString, text);
        QFETCH(bool, staysOpen);
        Book book;
        // Name and mobile of every row; since every case types 139 into the mobile edit, a written
        // row always changes this column.
        const QString contents = QStringLiteral("select 姓名||手机号码1 from xinxi order by rowid");
        QString before;
        bool waitCursorDuringBox = false;
        auto body = [&] {
            book.edit(QStringLiteral("Edit_xm"))->setText(name);
            book.edit(QStringLiteral("Edit_id"))->setText(number);
            book.pickCategory(category);
            book.edit(QStringLiteral("Edit_sjhm1"))->setText(QStringLiteral("139"));
            // The trigger is created with the window open and the inputs set, just before the
            // click.
            if (engineRefuses)
                book.db.exec(QStringLiteral("create trigger refuse before update on xinxi "
                                            "begin select raise(abort, '拒绝'); end"));
            // The snapshot is taken after the trigger exists and before the click.
            before = book.db.column(contents);

            // Every box comes under the hourglass; the normal cursor is back afterwards.
            book.messages().onShow = [&](const MessageRequest &) {
                waitCursorDuringBox = QApplication::overrideCursor() &&
                                      QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            };
            // The button is chosen by the operation column: add, update or delete.
            const char *button = operation == QLatin1String("add")      ? "addButton"
                                 : operation == QLatin1String("update") ? "updateButton"
                                                                        : "delButton";
            QTest::mouseClick(book.button(QString::fromLatin1(button)), Qt::LeftButton);
            QCOMPARE(book.detail()->isVisible(), staysOpen);
            QVERIFY(book.list().isOpen()); // the list is back after every outcome
        };
        // Add cases run in add mode; update and delete cases run on contact 1 in edit mode.
        QVERIFY(operation == QLatin1String("add") ? book.adding(body) : book.editing(1, body));
        STOP_IF_FAILED();
        QVERIFY(waitCursorDuringBox);
        // No override cursor is left after the operation, whatever its outcome.
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        QCOMPARE(book.messages().shown.size(), 1);
        const MessageRequest &box = book.messages().last();
        QCOMPARE(int(box.kind), kind);
        QCOMPARE(box.caption, caption);
        QCOMPARE(int(box.icon), icon);
        QCOMPARE(box.text, text);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        // Only owned warnings have the detail window as owner; every other kind is shown with no
        // owner.
        QCOMPARE(box.owner, box.kind == MessageKind::OwnedWarning ? static_cast<QWidget *>(book.detail()) : nullptr);
        // A refused operation or one that keeps the window open leaves the rows as they were; any
        // other outcome has added, changed or removed a row.
        if (staysOpen || engineRefuses)
            QCOMPARE(book.db.column(contents), before);
        else
            QVERIFY(book.db.column(contents) != before);
    }

    // While a warning is on the screen the list is closed; it is open again afterwards.
    // The grid shows no rows while the box of a failed look-up is on the screen.
    void listClosedDuringTheOperation_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("update") << QStringLiteral("updateButton");
        QTest::newRow("delete") << QStringLiteral("delButton");
    }
    void listClosedDuringTheOperation()
    {
        QFETCH(QString, button);
        Book book;
        bool openDuringBox = true;
        QVERIFY(book.editing(1, [&] {
            // No contact has this name, so both the update and the delete fail their look-up and
            // show one box.
            book.edit(QStringLiteral("Edit_xm"))->setText(QStringLiteral("无此人"));
            // The hook is set after the name is typed and reads the list's state at the moment the
            // box appears.
            book.messages().onShow = [&](const MessageRequest &) { openDuringBox = book.list().isOpen(); };
            QTest::mouseClick(book.button(button), Qt::LeftButton);
        }));
        QCOMPARE(book.messages().shown.size(), 1);
        QVERIFY(!openDuringBox);
        QVERIFY(book.list().isOpen());
        // Afterwards the list is open again with both contacts.
        QCOMPARE(book.list().recordCount(), 2);
    }

    // An update reopens the list with the statement it holds, a search result included.
    void updateKeepsTheSearch()
    {
        Book book;
        book.searchByName(QStringLiteral("李四"));
        const QString search = book.list().statement();
        // The search statement differs from the full list's, so keeping it can be told from a
        // reload of the full list.
        QVERIFY(search != Statements::list());
        QCOMPARE(book.list().recordCount(), 1);
        QVERIFY(book.editing(2, [&] {
            book.edit(QStringLiteral("Edit_qq"))->setText(QStringLiteral("12345"));
            QTest::mouseClick(book.button(QStringLiteral("updateButton")), Qt::LeftButton);
        }));
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  成功修改：序号2 - 李四 !   ")});
        QCOMPARE(book.list().statement(), search);
        QCOMPARE(book.list().recordCount(), 1);
        // The single row left is contact 2, now holding the new QQ number.
        QCOMPARE(book.book().contactAt(0).text(ContactField::Qq), QStringLiteral("12345"));
    }

    void lookUpQuirks_data()
    {
        QTest::addColumn<QString>("operation");
        // 0 means add mode; any other number is the contact opened in edit mode.
        QTest::addColumn<int>("editing"); // the contact shown in edit mode
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("contacts");
        // The add refuses 张三 under 李四's number, yet adds 王五 under the used number 2 and 张三 under
        // the new number 3.
        QTest::newRow("add: known name, other contact's number")
            << "add" << 0 << "张三" << "2" << "  这个 序号-姓名 已经存在！  " << "1张三|2李四";
        QTest::newRow("add: new name, used number")
            << "add" << 0 << "王五" << "2" << "  序号2 - 王五 被成功添加！  " << "1张三|2李四|2王五";
        QTest::newRow("add: known name, new number")
            << "add" << 0 << "张三" << "3" << "  序号3 - 张三 被成功添加！  " << "1张三|2李四|3张三";
        // Renamed to a name no contact has, the update finds nothing; renamed to 张三, it writes and
        // leaves two contacts named 张三.
        QTest::newRow("update: renamed contact")
            << "update" << 2 << "王五" << "2" << "  这个记录不存在！  " << "1张三|2李四";
        QTest::newRow("update: renamed to another contact's name")
            << "update" << 2 << "张三" << "2" << "  成功修改：序号2 - 张三 !   " << "1张三|2张三";
        // Contact 1's name with contact 2's number matches no row, so nothing is deleted.
        QTest::newRow("delete: name and number of different contacts")
            << "delete" << 1 << "张三" << "2" << "  这个记录不存在！  " << "1张三|2李四";
    }

    void lookUpQuirks()
    {
        QFETCH(QString, operation);
        QFETCH(int, editing);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, message);
        QFETCH(QString, contacts);
        Book book;
        auto body = [&] {
            book.edit(QStringLiteral("Edit_xm"))->setText(name);
            book.edit(QStringLiteral("Edit_id"))->setText(number);
            // A list entry, so the category check passes and the look-up decides the outcome.
            book.pickCategory(QStringLiteral("朋友"));
            const char *button = operation == QLatin1String("add")      ? "addButton"
                                 : operation == QLatin1String("update") ? "updateButton"
                                                                        : "delButton";
            QTest::mouseClick(book.button(QString::fromLatin1(button)), Qt::LeftButton);
        };
        QVERIFY(editing ? book.editing(editing, body) : book.adding(body));
        QCOMPARE(book.messages().texts(), QStringList{message});
        QCOMPARE(book.names(), contacts);
    }

    // The delete removes exactly the rows with that name and number, whatever the name holds.
    void deleteTakesTheNameAsOneValue()
    {
        Book book;
        // A name with double quotes and an or-clause inside, under number 3, with a plain x under
        // the same number.
        book.db.addContact(3, QStringLiteral("x\" or \"1\"=\"1"), 1);
        book.db.addContact(3, QStringLiteral("x"), 1);
        book.click(QStringLiteral("allButton"));
        // rowOf gives the first row numbered 3; the name is then set explicitly, so it does not
        // matter which of the two that row is.
        QVERIFY(book.editing(3, [&] {
            book.edit(QStringLiteral("Edit_xm"))->setText(QStringLiteral("x\" or \"1\"=\"1"));
            QTest::mouseClick(book.button(QStringLiteral("delButton")), Qt::LeftButton);
        }));
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  序号3 - x\" or \"1\"=\"1 已经被删除！ ")});
        // Only the row whose whole name matches is deleted; 3x and the two seeded contacts stay.
        QCOMPARE(book.names(), QStringLiteral("1张三|2李四|3x"));
    }

    void dates()
    {
        Book book;
        // An invalid date leaves the picker as add mode prepared it; a valid one is set before the
        // add.
        auto addNamed = [&](const QString &name, const QDate &picked) {
            return book.adding([&] {
                book.edit(QStringLiteral("Edit_xm"))->setText(name);
                book.pickCategory(QStringLiteral("家庭"));
                if (picked.isValid())
                    book.in<QDateTimeEdit>(QStringLiteral("DateTimePicker1"))->setDate(picked);
                QTest::mouseClick(book.button(QStringLiteral("addButton")), Qt::LeftButton);
            });
        };
        QVERIFY(addNamed(QStringLiteral("王五"), QDate()));
        QCOMPARE(book.db.scalar(QStringLiteral("select 修改日期 from xinxi where 姓名='王五'")).toString(),
                 QStringLiteral("2026-12-12 00:00:00"));

        // The insert stores the picker's date ...
        QVERIFY(addNamed(QStringLiteral("赵六"), QDate(2020, 5, 6)));
        QCOMPARE(book.db.scalar(QStringLiteral("select 修改日期 from xinxi where 姓名='赵六'")).toString(),
                 QStringLiteral("2020-05-06 00:00:00"));

        // ... the update today's date, whatever the picker shows.
        book.services.clock->time = QDateTime(QDate(2027, 1, 2), QTime(8, 9, 10));
        // The update stores the clock's date at midnight: a clock time of 08:09:10 is stored as
        // 00:00:00, and the picker's value is ignored.
        QVERIFY(book.editing(1, [&] {
            book.in<QDateTimeEdit>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2001, 1, 1));
            QTest::mouseClick(book.button(QStringLiteral("updateButton")), Qt::LeftButton);
        }));
        QCOMPARE(book.db.scalar(QStringLiteral("select 修改日期 from xinxi where id=1")).toString(),
                 QStringLiteral("2027-01-02 00:00:00"));
        // Three boxes: two adds and one update.
        QCOMPARE(book.messages().shown.size(), 3);
    }

    // Mended: a 0 typed into the birthday is a 0; an untouched place is a blank.
    void birthdayDigits()
    {
        Book book;
        QVERIFY(book.adding([&] {
            QLineEdit *birthday = book.edit(QStringLiteral("MaskEdit_sr"));
            // The cursor starts at the beginning of the mask, so the digits fill it from the year
            // on.
            birthday->setCursorPosition(0);
            // Six digits fill the year and the month, the mask puts in the dashes, and the day's
            // two places stay blank.
            QTest::keyClicks(birthday, QStringLiteral("198001"));
            QCOMPARE(birthday->displayText(), QStringLiteral("1980-01-  "));
            QTest::keyClicks(birthday, QStringLiteral("05"));
            QCOMPARE(birthday->displayText(), QStringLiteral("1980-01-05"));
            book.edit(QStringLiteral("Edit_xm"))->setText(QStringLiteral("王五"));
            book.pickCategory(QStringLiteral("家庭"));
            QTest::mouseClick(book.button(QStringLiteral("addButton")), Qt::LeftButton);
        }));
        QCOMPARE(book.db.scalar(QStringLiteral("select 生日 from xinxi where 姓名='王五'")).toString(),
                 QStringLiteral("1980-01-05"));
    }

    // Mended: a category text equal to a name selects that entry.
    void categoryTypedAsText()
    {
        Book book;
        QVERIFY(book.adding([&] {
            book.edit(QStringLiteral("Edit_xm"))->setText(QStringLiteral("王五"));
            QComboBox *box = book.categoryBox();
            // Typed text selects no entry while typing, even when it spells an entry's name.
            type(box->lineEdit(), QStringLiteral("商务"));
            QCOMPARE(box->currentText(), QStringLiteral("商务"));
            QCOMPARE(box->currentIndex(), -1);
            QTest::mouseClick(book.button(QStringLiteral("addButton")), Qt::LeftButton);
        }));
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  序号3 - 王五 被成功添加！  ")});
        // The add stores 7, the index of 商务 in the list, and afterwards entry 7 is selected.
        QCOMPARE(book.db.scalar(QStringLiteral("select 类型 from xinxi where 姓名='王五'")).toLongLong(), 7);
        QCOMPARE(book.categoryBox()->currentIndex(), 7);
    }

    // Mended: after an engine error in add or delete the list is open again.
    void engineErrorsReopenTheList_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("add") << "add";
        QTest::newRow("delete") << "delete";
    }

    void engineErrorsReopenTheList()
    {
        QFETCH(QString, operation);
        Book book;
        const bool adding = operation == QLatin1String("add");
        // A trigger aborts every insert or every delete with a message that the error box must
        // show.
        book.db.exec(QStringLiteral("create trigger refuse before %1 on xinxi begin select raise(abort, '文件只读'); end")
                         .arg(adding ? QStringLiteral("insert") : QStringLiteral("delete")));
        auto body = [&] {
            if (adding) {
                book.edit(QStringLiteral("Edit_xm"))->setText(QStringLiteral("王五"));
                book.pickCategory(QStringLiteral("家庭"));
                QTest::mouseClick(book.button(QStringLiteral("addButton")), Qt::LeftButton);
            } else {
                // Edit mode on contact 2 fills the name and number, so the delete reaches the
                // database and meets the trigger.
                QTest::mouseClick(book.button(QStringLiteral("delButton")), Qt::LeftButton);
            }
            QCOMPARE(book.messages().shown.size(), 1);
            // One box, an error report carrying the trigger's message.
            QCOMPARE(book.messages().last().kind, MessageKind::ErrorReport);
            QVERIFY(book.messages().last().text.contains(QStringLiteral("文件只读")));
            // The list is open again with both rows, and the window stays open for another try.
            QVERIFY(book.list().isOpen());
            QCOMPARE(book.list().recordCount(), 2);
            QVERIFY(book.detail()->isVisible());
        };
        QVERIFY(adding ? book.adding(body) : book.editing(2, body));
        // The refused insert or delete has changed nothing.
        QCOMPARE(book.names(), QStringLiteral("1张三|2李四"));
    }

    // All eighteen fields there and back: 50-character texts, blanks around the name,
    // 250-character remarks over several lines.
    void roundTrip()
    {
        Book book;
        auto fifty = [](const QString &seed) {
            QString s;
            while (s.size() < 50)
                s += seed;
            return s.left(50);
        };
        // Two blanks, 46 characters of 欧阳 repeated, two blanks: 50 characters.
        const QString name = QStringLiteral("  ") + fifty(QStringLiteral("欧阳")).left(46) + QStringLiteral("  ");
        // The quoted text has eleven characters, padded with 。 to 18, plus CR LF: 20 per line.
        const QString line = QStringLiteral("有\"引号\"和'单引号'").leftJustified(18, u'。') + QStringLiteral("\r\n");
        // Twelve lines of 20 and ten 尾 make 250, as the next line checks.
        const QString remarks = line.repeated(12) + QString(10, u'尾');
        QCOMPARE(remarks.size(), 250);
        // The remarks edit shows line feeds where the stored text has CR LF.
        const QString remarksAsShown = QString(remarks).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

        struct Field { const char *edit; const char *column; QString value; };
        const QList<Field> texts{
            {"Edit_sjhm1", "手机号码1", fifty(QStringLiteral("1"))}, {"Edit_sjhm2", "手机号码2", fifty(QStringLiteral("2"))},
            {"Edit_xlt", "小灵通", fifty(QStringLiteral("3"))}, {"Edit_msn", "MSN", fifty(QStringLiteral("msn"))},
            {"Edit_qq", "QQ", fifty(QStringLiteral("4"))}, {"Edit_jtdh", "家庭电话", fifty(QStringLiteral("家"))},
            {"Edit_bgdh", "办公电话", fifty(QStringLiteral("5"))}, {"Edit_cz", "传真", fifty(QStringLiteral("6"))},
            {"Edit_txdz", "通信地址", fifty(QStringLiteral("北京路"))}, {"Edit_dzyx", "电子邮箱", fifty(QStringLiteral("m@"))},
            {"Edit_grzy", "个人主页", fifty(QStringLiteral("http://"))}};
        auto *remarksEdit = book.in<QPlainTextEdit>(QStringLiteral("Memo_bz"));
        auto *sex = book.in<QComboBox>(QStringLiteral("ComboBox_xb"));

        QVERIFY(book.adding([&] {
            book.edit(QStringLiteral("Edit_xm"))->setText(name);
            // Index 1 of the sex box is 女.
            sex->setCurrentIndex(1);
            book.edit(QStringLiteral("MaskEdit_sr"))->setText(QStringLiteral("1999-10-20"));
            for (const Field &t : texts)
                book.edit(QString::fromUtf8(t.edit))->setText(t.value);
            remarksEdit->setPlainText(remarksAsShown);
            // Index 8 is the last entry, 其他.
            book.categoryBox()->setCurrentIndex(8);
            book.in<QDateTimeEdit>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2021, 3, 4));
            QTest::mouseClick(book.button(QStringLiteral("addButton")), Qt::LeftButton);
        }));
        STOP_IF_FAILED();
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  序号3 - %1 被成功添加！  ").arg(name)});

        // The column name is quoted because the columns have Chinese names.
        auto stored = [&](const char *column) {
            return book.db.scalar(QStringLiteral("select \"%1\" from xinxi where id=3").arg(QString::fromUtf8(column)));
        };
        QCOMPARE(stored("姓名").toString(), name);
        QCOMPARE(stored("性别").toString(), QStringLiteral("女"));
        QCOMPARE(stored("生日").toString(), QStringLiteral("1999-10-20"));
        for (const Field &t : texts)
            QCOMPARE(stored(t.column).toString(), t.value);
        QCOMPARE(stored("备注").toString(), remarks); // lines end in CR LF
        QCOMPARE(stored("类型").toLongLong(), 8);
        QCOMPARE(stored("修改日期").toString(), QStringLiteral("2021-03-04 00:00:00"));

        // Back into the window, and written again unchanged by an update.
        book.messages().clear();
        // The new contact is number 3 and is opened through its grid row.
        QVERIFY(book.editing(3, [&] {
            QCOMPARE(book.edit(QStringLiteral("Edit_xm"))->text(), name);
            QCOMPARE(sex->currentText(), QStringLiteral("女"));
            QCOMPARE(book.edit(QStringLiteral("MaskEdit_sr"))->displayText(), QStringLiteral("1999-10-20"));
            for (const Field &t : texts)
                QCOMPARE(book.edit(QString::fromUtf8(t.edit))->text(), t.value);
            QCOMPARE(remarksEdit->toPlainText(), remarksAsShown);
            // Twelve line breaks give thirteen blocks, the last holding the ten 尾.
            QCOMPARE(remarksEdit->document()->blockCount(), 13);
            QCOMPARE(book.categoryBox()->currentIndex(), 8);
            QCOMPARE(book.categoryBox()->currentText(), QStringLiteral("其他"));
            QCOMPARE(book.edit(QStringLiteral("Edit_id"))->text(), QStringLiteral("3"));
            // Updated without any change, so every value below must be stored exactly as before.
            QTest::mouseClick(book.button(QStringLiteral("updateButton")), Qt::LeftButton);
        }));
        STOP_IF_FAILED();
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  成功修改：序号3 - %1 !   ").arg(name)});
        QCOMPARE(stored("姓名").toString(), name);
        QCOMPARE(stored("备注").toString(), remarks);
        for (const Field &t : texts)
            QCOMPARE(stored(t.column).toString(), t.value);
        QCOMPARE(stored("类型").toLongLong(), 8);
    }

    // ---- values the window cannot show as they are stored ----

    // 修改 without a change writes back nothing but the date of change: every other column
    // keeps its bytes, whatever another program stored there.
    void untouchedUpdateKeepsEveryByte_data()
    {
        // Each row stores one SQL value into one column of contact 3 before the unchanged update.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("sql");
        QTest::newRow("an ordinary contact (no birthday)") << "性别" << "'男'";
        QTest::newRow("no birthday at all") << "生日" << "NULL";
        QTest::newRow("NUL in the address") << "通信地址" << "CAST(X'41004200' AS TEXT)";
        QTest::newRow("not UTF-8 in the address") << "通信地址" << "CAST(X'E58C97FF' AS TEXT)";
        QTest::newRow("not UTF-8 in the name") << "姓名" << "CAST(X'E78E8BFF' AS TEXT)";
        QTest::newRow("NUL in the name") << "姓名" << "CAST(X'E78E8B00E4BA94' AS TEXT)";
        // zeroblob(36000) gives 36000 zero bytes, hex() makes them 72000 zeros, and replacing each
        // "00" pair leaves 36000 路.
        QTest::newRow("36 000-character address") << "通信地址" << "replace(hex(zeroblob(36000)),'00','路')";
        QTest::newRow("1 000 000-character remarks") << "备注" << "replace(hex(zeroblob(1000000)),'00','注')";
        QTest::newRow("40 000-character sex") << "性别" << "replace(hex(zeroblob(40000)),'00','男')";
        QTest::newRow("40 000-character home page") << "个人主页" << "replace(hex(zeroblob(40000)),'00','w')";
        QTest::newRow("birthday as free text") << "生日" << "'农历三月初五'";
        QTest::newRow("birthday not in the mask's form") << "生日" << "'1983-1-5'";
        QTest::newRow("remarks with bare line breaks") << "备注" << "'a'||char(10)||'b'||char(13)||'c'";
        // Numbers beyond 32 bits, the smallest 64-bit value, and text where a number is expected.
        QTest::newRow("number over 32 bits") << "id" << "5000000000";
        QTest::newRow("smallest 64-bit number") << "id" << "-9223372036854775808";
        QTest::newRow("text as the number") << "id" << "'abc'";
    }

    void untouchedUpdateKeepsEveryByte()
    {
        QFETCH(QString, column);
        QFETCH(QString, sql);
        Book book;
        // Contact 3 alone has category 2, so its row can be found whatever is later stored in its
        // number.
        book.db.addContact(3, QStringLiteral("王五"), 2, QStringLiteral("139"));
        book.db.exec(QStringLiteral("UPDATE xinxi SET \"%1\"=%2 WHERE id=3").arg(column, sql));
        book.click(QStringLiteral("allButton"));
        QString everyColumn;
        // For every column except the date of change, the type and hex of its value. For the name
        // column this adds ||typeof("姓名")||':'||hex("姓名")||'|'.
        for (const ContactFieldInfo &f : ContactFields::all())
            if (f.field != ContactField::Modified)
                everyColumn += QStringLiteral("||typeof(\"%1\")||':'||hex(\"%1\")||'|'").arg(f.column);
        // The leading empty string gives the first || something to join to.
        const QString check = QStringLiteral("SELECT ''%1 FROM xinxi ORDER BY rowid").arg(everyColumn);
        const QString before = book.db.column(check);

        // The row is found by category because rowOf compares with a decimal int, and the number
        // here may be text or too large for an int.
        int row = -1;
        for (int r = 0; r < book.list().recordCount(); ++r)
            if (book.book().contactAt(r).value(ContactField::Category).toInt() == 2)
                row = r;
        QVERIFY(row >= 0);
        QString number, name;
        // The shown number and name are read, then 修改 is clicked with nothing changed.
        QVERIFY(book.whileOpen([&] { book.doubleClickRow(row); }, [&] {
            number = book.edit(QStringLiteral("Edit_id"))->text();
            name = book.edit(QStringLiteral("Edit_xm"))->text();
            QTest::mouseClick(book.button(QStringLiteral("updateButton")), Qt::LeftButton);
        }));
        STOP_IF_FAILED();
        // The number shown in the window is the text of the list's first column for that row.
        QCOMPARE(number, book.list().textAt(row, 0));
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  成功修改：序号%1 - %2 !   ").arg(number, name)});
        QVERIFY(book.db.column(check) == before); // (texts too long to print)
        // The date of change is the one column the update rewrites.
        QCOMPARE(book.db.scalar(QStringLiteral("SELECT 修改日期 FROM xinxi WHERE 类型=2")).toString(),
                 QStringLiteral("2026-12-12 00:00:00"));
    }

    // The edits hold what is stored, however long; the key filters still stop typing.
    void editsHoldLongTexts()
    {
        Book book;
        const QString address(36000, u'路');
        // An address of 36000 and a sex of 33000 characters, both over QLineEdit's default length
        // limit of 32767.
        book.db.exec(QStringLiteral("UPDATE xinxi SET 通信地址='%1', 性别='%2' WHERE id=1").arg(address, QString(33000, u'女')));
        book.click(QStringLiteral("allButton"));
        QVERIFY(book.editing(1, [&] {
            QLineEdit *edit = book.edit(QStringLiteral("Edit_txdz"));
            // The whole address is shown, not cut off at the default limit.
            QCOMPARE(edit->text().size(), 36000);
            // The address's filter refuses the letter at this length; Backspace then takes off one
            // character, so 35999 are stored.
            type(edit, QStringLiteral("x"));
            QCOMPARE(edit->text().size(), 36000);
            type(edit, QStringLiteral("\b"));
            // The sex box shows its whole stored text as well.
            QCOMPARE(book.in<QComboBox>(QStringLiteral("ComboBox_xb"))->currentText().size(), 33000);
            QTest::mouseClick(book.button(QStringLiteral("updateButton")), Qt::LeftButton);
        }));
        STOP_IF_FAILED();
        QCOMPARE(book.messages().shown.size(), 1); // the success, no question: the text was shown whole
        QCOMPARE(book.db.scalar(QStringLiteral("SELECT length(通信地址)||'/'||length(性别) FROM xinxi WHERE id=1")).toString(),
                 QStringLiteral("35999/33000"));
        // Add mode: the usual limit again.
        QVERIFY(book.adding([&] { QCOMPARE(book.edit(QStringLiteral("Edit_txdz"))->maxLength(), 32767); }));
    }

    // A field the window cannot show as stored: the first edit asks whether the stored
    // value may be replaced; leaving it keeps the field as stored.
    void editingWhatCannotBeShownAsksFirst_data()
    {
        // Each row stores a value the window cannot show as it is, types into the input and
        // answers the question with 0 (go on) or 1 (leave it).
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer"); // 0: go on, 1: leave it
        QTest::addColumn<QString>("asked"); // a part of the question
        QTest::addColumn<QString>("storedHex");
        const QString lunar = QStringLiteral("'农历三月初五'");
        // The stored text's UTF-8 bytes as upper-case hex, the form SQLite's hex() returns.
        const QString lunarHex = QString::fromLatin1(QStringLiteral("农历三月初五").toUtf8().toHex().toUpper());
        QTest::newRow("free-text birthday, left") << "生日" << lunar << "MaskEdit_sr" << "1" << 1 << "农历三月初五" << lunarHex;
        // Going on replaces the free text; the typed digits are stored as 1980-01-05.
        QTest::newRow("free-text birthday, replaced") << "生日" << lunar << "MaskEdit_sr" << "19800105" << 0
                                                      << "农历三月初五" << QString::fromLatin1(QByteArray("1980-01-05").toHex().toUpper());
        // Left, the address keeps its stored bytes; replaced, different bytes are stored.
        QTest::newRow("stray byte in the address, left") << "通信地址" << "CAST(X'E58C97FF' AS TEXT)" << "Edit_txdz" << "x" << 1
                                                         << "通信地址" << "E58C97FF";
        QTest::newRow("stray byte in the address, replaced") << "通信地址" << "CAST(X'E58C97FF' AS TEXT)" << "Edit_txdz" << "x" << 0
                                                             << "通信地址" << "E58C97EFBFBD78";
        QTest::newRow("stray byte in the home phone, Backspace left") << "家庭电话" << "CAST(X'3031FF' AS TEXT)" << "Edit_jtdh" << "\b" << 1
                                                                       << "家庭电话" << "3031FF";
        // "↓": the next entry of the list, which no text key announces: asked afterwards.
        QTest::newRow("stray byte in the sex, list entry, left") << "性别" << "CAST(X'E794B7FF' AS TEXT)" << "ComboBox_xb" << "↓" << 1
                                                                 << "性别" << "E794B7FF";
        QTest::newRow("stray byte in the sex, list entry chosen") << "性别" << "CAST(X'E794B7FF' AS TEXT)" << "ComboBox_xb" << "↓" << 0
                                                                  << "性别" << "E794B7";
        QTest::newRow("bare line feeds in the remarks, left") << "备注" << "'a'||char(10)||'b'" << "Memo_bz" << "x" << 1
                                                              << "备注" << "610A62";
    }

    void editingWhatCannotBeShownAsksFirst()
    {
        QFETCH(QString, column);
        QFETCH(QString, sql);
        QFETCH(QString, input);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, asked);
        QFETCH(QString, storedHex);
        Book book;
        // Contact 1 gets the value, so the success text below names 张三.
        book.db.exec(QStringLiteral("UPDATE xinxi SET \"%1\"=%2 WHERE id=1").arg(column, sql));
        book.click(QStringLiteral("allButton"));
        // One answer for the one question the first key raises.
        book.messages().answers = {answer};
        QVERIFY(book.editing(1, [&] {
            QWidget *widget = book.in(input);
            // The birthday's shown text is read before any key so it can be compared once the
            // question is answered with leave.
            const QString shown = book.edit(QStringLiteral("MaskEdit_sr"))->displayText();
            if (input == QLatin1String("MaskEdit_sr")) {
                QCOMPARE(shown, QStringLiteral("农历三月初五")); // shown as it is stored
                // The cursor goes to the start of the mask before typing.
                book.edit(input)->setCursorPosition(0);
            }
            // ↓ moves the sex box to the next entry, a change no text key shows; the question
            // comes after it.
            if (typed == QStringLiteral("↓"))
                QTest::keyClick(widget, Qt::Key_Down);
            else
                type(widget, typed);
            // The question comes once, however many keys follow.
            QCOMPARE(book.messages().shown.size(), 1); // asked once, however many keys
            // Left, the sex box still shows the stored text, drawn with the replacement character.
            if (answer == 1 && input == QLatin1String("ComboBox_xb"))
                QCOMPARE(book.in<QComboBox>(input)->currentText(), QStringLiteral("男\uFFFD"));
            if (answer == 1 && input == QLatin1String("MaskEdit_sr"))
                QCOMPARE(book.edit(input)->displayText(), shown);
            QTest::mouseClick(book.button(QStringLiteral("updateButton")), Qt::LeftButton);
        }));
        STOP_IF_FAILED();
        // Two boxes: the question and the update's success.
        QCOMPARE(book.messages().shown.size(), 2);
        const MessageRequest &question = book.messages().shown.first();
        QCOMPARE(question.kind, MessageKind::Question);
        QVERIFY2(question.text.contains(asked), qPrintable(question.text));
        QCOMPARE(question.owner, static_cast<QWidget *>(book.detail()));
        QCOMPARE(question.buttons.size(), 2);
        QCOMPARE(book.messages().last().text, QStringLiteral("  成功修改：序号1 - 张三 !   "));
        QCOMPARE(book.db.scalar(QStringLiteral("SELECT hex(\"%1\") FROM xinxi WHERE id=1").arg(column)).toString(), storedHex);

        // Shown again, the stored value asks again.
        book.messages().clear();
        // The second visit answers leave. A value that was left asks again, while one that was
        // replaced is now shown as stored and asks nothing: one box or none.
        book.messages().answers = {1};
        QVERIFY(book.editing(1, [&] {
            if (typed == QStringLiteral("↓"))
                QTest::keyClick(book.in(input), Qt::Key_Down);
            else
                type(book.in(input), typed.left(1));
        }));
        QCOMPARE(book.messages().shown.size(), answer == 1 ? 1 : 0);
    }

    // A name with markup in it is text like any other: typed, stored, announced and shown
    // again character for character.
    void markupInANameIsText()
    {
        Book book;
        const QString name = QStringLiteral("<b>王</b>");
        QVERIFY(book.adding([&] {
            // The name is typed key by key, so it goes through the name's filter.
            type(book.edit(QStringLiteral("Edit_xm")), name);
            QCOMPARE(book.edit(QStringLiteral("Edit_xm"))->text(), name);
            book.pickCategory(QStringLiteral("朋友"));
            QTest::mouseClick(book.button(QStringLiteral("addButton")), Qt::LeftButton);
        }));
        STOP_IF_FAILED();
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  序号3 - <b>王</b> 被成功添加！  ")});
        // The success box is plain and its text shows the markup as typed.
        QCOMPARE(book.messages().last().kind, MessageKind::Plain);
        QCOMPARE(book.names(), QStringLiteral("1张三|2李四|3<b>王</b>"));
        QVERIFY(book.editing(3, [&] {
            QLineEdit *shown = book.edit(QStringLiteral("Edit_xm"));
            QCOMPARE(shown->text(), name);
            // Shown again in the name edit, text and display text both equal the stored name.
            QCOMPARE(shown->displayText(), name);
        }));
    }
};

// QTEST_MAIN creates the application object and runs every private slot of EditingTest in order.
QTEST_MAIN(EditingTest)
#include "tst_editing.moc"
