#include "browse/ContactGrid.h"
#include "spreadsheet/SpreadsheetWindow.h"
#include "store/DbQuery.h"
#include "support/MainWindowFixture.h"
#include "support/WorkbookReader.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

const QString kTitle = QStringLiteral("我的最新通讯录");
const QString kNoExcel =
    QStringLiteral("系统检测到此机器没有安装EXCEL！如果需要导出功能，请先安装EXCEL2000或以上版本！");
const QString kNoPrinter = QStringLiteral("  没有安装打印机，本软件无法对页面进行设置！打印时请自行进行页面设置！  ");
const QString kSaveQuestion = QStringLiteral("是否保存对“Book1”的更改？");
const QString kProposedName = QStringLiteral("Tellaro (2026-12-12).xlsx");
const QStringList kGridHeaders{"序号", "姓名", "性别", "手机号码1", "家庭电话", "办公电话", "小灵通", "QQ", "电子邮箱"};
const QStringList kFieldHeaders{"xinxi.id", "姓名",   "性别", "手机号码1", "家庭电话", "办公电话",
                                "手机号码2", "小灵通", "传真", "MSN",      "QQ",       "通信地址",
                                "电子邮箱", "个人主页", "生日", "备注",     "类型",     "修改日期"};
enum Answer { Save = 0, DontSave = 1, Cancel = 2 };

// The cursor on top at a given moment: 'w' hourglass, 'a' arrow, 'n' none set.
char cursorNow()
{
    const QCursor *c = QApplication::overrideCursor();
    return !c ? 'n' : c->shape() == Qt::WaitCursor ? 'w' : c->shape() == Qt::ArrowCursor ? 'a' : '?';
}

// The save dialog double, noting the cursor over it while it is open; it can leave an
// event waiting when it closes.
struct CursorNotingDialog : FakeSaveDialog {
    char cursor = 0;
    std::function<void()> eventAfterClosing;
    std::optional<QString> ask(QWidget *parent, const QString &proposed, const QString &f,
                               const QString &suffix) override
    {
        cursor = cursorNow();
        if (eventAfterClosing)
            QMetaObject::invokeMethod(qApp, eventAfterClosing, Qt::QueuedConnection);
        return FakeSaveDialog::ask(parent, proposed, f, suffix);
    }
};

// The workbook windows that are open now.
QList<SpreadsheetWindow *> openWorkbookWindows()
{
    QList<SpreadsheetWindow *> open;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<SpreadsheetWindow *>(w); window && window->isVisible())
            open << window;
    return open;
}

// The main window on a temporary database (also the working folder), exporting through
// the program's in-process spreadsheet; every box notes the cursor over it. A printer is
// installed unless the test removes it.
struct ExportWindow : MainWindowFixture {
    QTemporaryDir out; // where workbooks are saved
    std::shared_ptr<CursorNotingDialog> dialog = std::make_shared<CursorNotingDialog>();
    QString cursors;
    const QString previousFolder = QDir::currentPath();

    ExportWindow()
    {
        services.saveDialog = dialog;
        services.printers->list = {QStringLiteral("HP LaserJet")};
    }
    ~ExportWindow()
    {
        // A workbook window left open would answer the next test's close of its main window.
        messages().onShow = nullptr;
        messages().answers = QList<int>(8, DontSave);
        SpreadsheetWindow::closeAll();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(previousFolder);
    }

    MainWindow &start()
    {
        QDir::setCurrent(db.dir());
        MainWindowFixture::start();
        messages().onShow = [this](const MessageRequest &) { cursors += QLatin1Char(cursorNow()); };
        return *window;
    }

    RecordingSpreadsheetFactory &excel() const { return *recordingSpreadsheets(); }
    ContactGrid *grid() const { return control<ContactGrid>(QStringLiteral("DBGrid1")); }
    QComboBox *printerBox() const { return control<QComboBox>(QStringLiteral("ComboBox1")); }
    QString titleOf(int logical) const { return grid()->model()->headerData(logical, Qt::Horizontal).toString(); }
    // A click on a column's title, as the user sorts, at a point `along` its width.
    void clickTitle(int logical, double along) const
    {
        QHeaderView *titles = grid()->horizontalHeader();
        const QPoint at(titles->sectionViewportPosition(logical) + int(titles->sectionSize(logical) * along),
                        titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
    }
    // The export to a shown workbook, from the system menu; to a file, from the button.
    void exportShown() const { trigger(QStringLiteral("N2")); }
    void exportFile() const { click(QStringLiteral("Button_Print")); }

    QString path(const QString &name) const { return out.filePath(name); }
    QStringList savedFiles() const
    {
        return QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// Three contacts: a number kept as text with its leading zero, a formula-like text, a
// date-time with a time, one at midnight and one without value, an empty phone field.
void addContacts(TempDatabase &db)
{
    db.addContact(1, QStringLiteral("张伟"), 1, QStringLiteral("13912345678"), QStringLiteral("zw@example.com"),
                  QStringLiteral("2026-03-05 09:07:08"));
    db.addContact(2, QStringLiteral("李娜"), 4, {}, {}, QStringLiteral("2026-01-01 00:00:00"));
    db.addContact(3, QStringLiteral("王芳"), 0);
    db.exec(QStringLiteral("UPDATE xinxi SET 家庭电话='0105551234', QQ='=1+2' WHERE id=1"));
    db.exec(QStringLiteral("UPDATE xinxi SET 家庭电话=NULL, 修改日期=NULL WHERE id=3"));
}


QJsonArray rowsJson(const QList<QStringList> &rows)
{
    QJsonArray out;
    for (const QStringList &row : rows)
        out.append(QJsonArray::fromStringList(row));
    return out;
}

enum class Page { None, Shown, File };

// The layout both exports share, and the page setup each gives (or none without printer).
void checkLayout(const QJsonObject &file, const QString &title, const QList<QStringList> &rows, Page page)
{
    QCOMPARE(file["values"].toArray(), rowsJson(QList<QStringList>{{title}} + rows));
    QCOMPARE(file["maxRow"].toInt(), int(rows.size()) + 1); // the last row with a cell
    const QJsonObject cells = file["cells"].toObject();
    const QJsonObject a1 = cells["A1"].toObject();
    QCOMPARE(a1["font"].toString(), QStringLiteral("宋体"));
    QCOMPARE(a1["size"].toDouble(), 14.0);
    QVERIFY(a1["bold"].toBool());
    QCOMPARE(a1["vertical"].toString(), QStringLiteral("center"));
    for (const char *cell : {"A1", "F1", "L1"})
        QCOMPARE(cells[cell].toObject()["horizontal"].toString(), QStringLiteral("centerContinuous"));
    QVERIFY(!cells.contains("M1"));
    const QJsonObject heights = file["rowHeights"].toObject();
    QCOMPARE(heights["1"].toDouble(), 26.0);
    QCOMPARE(heights["2"].toDouble(), 18.0);
    QCOMPARE(file["defaultRowHeight"].toDouble(), 13.0);

    for (int c = 0; c < rows.value(0).size(); ++c) {
        const QString column(QChar('A' + c));
        const QJsonObject header = cells[column + "2"].toObject();
        QCOMPARE(header["font"].toString(), QStringLiteral("宋体"));
        QCOMPARE(header["size"].toDouble(), 9.0);
        QVERIFY(header["bold"].toBool());
        QCOMPARE(header["color"].toString(), QStringLiteral("FF0000FF")); // blue
        QCOMPARE(header["type"].toString(), QStringLiteral("s"));
    }
    for (int r = 1; r < rows.size(); ++r) {
        const QJsonObject data = cells[QStringLiteral("A%1").arg(r + 2)].toObject();
        QCOMPARE(data["font"].toString(), QStringLiteral("宋体"));
        QCOMPARE(data["size"].toDouble(), 9.0);
        QVERIFY(!data["bold"].toBool());
        QVERIFY(data["color"].isNull());
        QCOMPARE(data["vertical"].toString(), QStringLiteral("center"));
        QCOMPARE(data["type"].toString(), QStringLiteral("s")); // numbers stay text
        QVERIFY(!heights.contains(QString::number(r + 2)));     // the sheet's 13 points
    }

    const QJsonObject footer = file["footer"].toObject();
    const QJsonObject margins = file["margins"].toObject();
    const bool printer = page != Page::None;
    QCOMPARE(footer["left"].toString(), printer ? QStringLiteral("制表/审核：Varnel") : QString());
    QCOMPARE(footer["center"].toString(), printer ? QStringLiteral("保存日期：2026-12-12") : QString());
    QCOMPARE(footer["right"].toString(), printer ? QStringLiteral("第 &P 页，共 &N 页") : QString());
    QCOMPARE(file["orientation"].toString() == QStringLiteral("landscape"), printer);
    QCOMPARE(file["paperSize"].toInt(), printer ? 9 : 0);
    QCOMPARE(file["horizontalCentered"].toBool(), printer);
    const bool shown = page == Page::Shown; // margins in inches, 72 points each
    QCOMPARE(margins["header"].toDouble(), shown ? 37.142857142857146 / 72 : 0.3);
    QCOMPARE(margins["top"].toDouble(), shown ? 62.857142857142854 / 72 : 0.75);
    QCOMPARE(margins["bottom"].toDouble(), shown ? 60.0 / 72 : 0.75);
    QCOMPARE(margins["left"].toDouble(), shown ? 54.285714285714285 / 72 : 0.7);
    QCOMPARE(margins["right"].toDouble(), shown ? 54.285714285714285 / 72 : 0.7);
    QCOMPARE(margins["footer"].toDouble(), 0.3);
}

using Arrange = std::function<void(ExportWindow &)>;

// Moves 所属类型 to the front and sorts by 姓名 descending with two title clicks on the
// shown window.
void moveAndSort(ExportWindow &w)
{
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    w.grid()->horizontalHeader()->moveSection(9, 0);
    // Two clicks apart from each other, not one double-click.
    w.clickTitle(1, 0.3);
    w.clickTitle(1, 0.7);
}

// The grid stands on the list's last row, the list after it: where the export's walk ends.
void checkWalkEnded(ExportWindow &w)
{
    QVERIFY(w.list().eof());
    QCOMPARE(w.grid()->currentIndex().row(), w.list().recordCount() - 1);
}

// The box that follows an export in which fields were cut, with its lines of contacts.
QString cutNotice(const QStringList &contacts)
{
    return QStringLiteral("以下联系人有字段超过了单元格能容纳的 32767 个字符，表格中只有这些字段的前 32767 个字符：\n")
           + contacts.join(QLatin1Char('\n'));
}

// Gives contact `id` a text in a column, straight in the file.
void setText(TempDatabase &db, int id, const QString &column, const QString &text)
{
    db.exec(QStringLiteral("UPDATE xinxi SET %1='%2' WHERE id=%3").arg(column, text).arg(id));
}

// Exports the list, shown (the user saves at the spreadsheet's question) or to a file,
// into `fileName` in the output folder, and reads the file back.
void exportAndRead(ExportWindow &w, bool toFile, const QString &fileName, QJsonObject &file)
{
    w.dialog->answer = w.path(fileName);
    w.messages().answers = {0, 0}; // OK to any box, 保存 at the question
    toFile ? w.exportFile() : w.exportShown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(w.savedFiles(), QStringList{fileName}); // no temporary file left
    readBack(w.path(fileName), file);
}

} // namespace

class ExportTest : public QObject {
    Q_OBJECT

private slots:
    void shownWorkbookHasTheGridsLayout_data()
    {
        QTest::addColumn<bool>("contacts");
        QTest::addColumn<bool>("printer");
        QTest::addColumn<Arrange>("arrange");
        // Expected rows from row 2 on; "<姓名>" and "<类型>" stand for those titles as they stand.
        QTest::addColumn<QList<QStringList>>("rows");
        const Arrange asBuilt = [](ExportWindow &) {};
        const QList<QStringList> listed{kGridHeaders,
                                        {"1", "张伟", "男", "13912345678", "0105551234", "", "", "=1+2", "zw@example.com"},
                                        {"2", "李娜", "男"},
                                        {"3", "王芳", "男"}};
        QTest::newRow("filled list") << true << true << asBuilt << listed;
        QTest::newRow("no printer") << true << false << asBuilt << listed;
        QTest::newRow("empty list") << false << true << asBuilt << QList<QStringList>{kGridHeaders};
        QTest::newRow("one column shown")
            << true << true << Arrange([](ExportWindow &w) {
                   for (int c = 0; c < 10; ++c)
                       if (c != 1)
                           w.grid()->horizontalHeader()->hideSection(c);
               })
            << QList<QStringList>{}; // the title row alone; row 2 keeps its format
        QTest::newRow("moved and sorted")
            << true << true << Arrange(moveAndSort)
            << QList<QStringList>{{"<类型>", "序号", "<姓名>", "性别", "手机号码1", "家庭电话", "办公电话", "小灵通", "QQ"},
                                  {"大学同学", "1", "张伟", "男", "13912345678", "0105551234", "", "", "=1+2"},
                                  {"未分类", "3", "王芳", "男"},
                                  {"朋友", "2", "李娜", "男"}};
    }

    void shownWorkbookHasTheGridsLayout()
    {
        QFETCH(bool, contacts);
        QFETCH(bool, printer);
        QFETCH(Arrange, arrange);
        QFETCH(QList<QStringList>, rows);
        ExportWindow w;
        if (contacts)
            addContacts(w.db);
        if (!printer)
            w.services.printers->list.clear();
        w.start();
        arrange(w);
        for (QStringList &row : rows)
            for (QString &cell : row)
                cell.replace(QStringLiteral("<类型>"), w.titleOf(9)).replace(QStringLiteral("<姓名>"), w.titleOf(1));
        if (QTest::currentDataTag() == QByteArray("moved and sorted"))
            QVERIFY2(w.titleOf(1) != QStringLiteral("姓名"), "sorting marks the title");
        // The user answers the spreadsheet's save question with 保存 and picks a file.
        QStringList seen;
        w.messages().onShow = [&](const MessageRequest &r) {
            const auto app = w.excel().lastCreated();
            seen << QStringLiteral("%1 %2 %3").arg(r.text).arg(QChar(cursorNow())).arg(int(app && app->visible()));
        };
        w.dialog->answer = w.path(QStringLiteral("shown.xlsx"));

        w.exportShown();

        const QString question = kSaveQuestion + QStringLiteral(" n 1");
        const QStringList expected = printer ? QStringList{question} : QStringList{kNoPrinter + " w 0", question};
        QCOMPARE(seen, expected);
        const MessageRequest &asked = w.messages().last();
        QCOMPARE(asked.caption, kTitle);
        QCOMPARE(asked.buttons, QStringList({"保存", "不保存", "取消"}));
        if (!printer) {
            const MessageRequest &warning = w.messages().shown.first();
            QCOMPARE(warning.kind, MessageKind::ApplicationBox);
            QCOMPARE(warning.caption, QStringLiteral("警告"));
            QCOMPARE(warning.icon, MessageIcon::None);
            QCOMPARE(warning.buttons, QStringList{"OK"});
        }
        QCOMPARE(cursorNow(), 'n');
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed window
        QVERIFY(!w.excel().lastCreated()); // quit and released
        QVERIFY(openWorkbookWindows().isEmpty());
        QCOMPARE(w.excel().settings().sheetsInNewWorkbook, 1);
        checkWalkEnded(w);

        QJsonObject file;
        readBack(w.dialog->answer.value(), file);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(file["sheets"].toArray(), QJsonArray({"DBGrid1", "Sheet2", "Sheet3"}));
        checkLayout(file, kTitle, rows, printer ? Page::Shown : Page::None);
    }

    void shownWorkbookFollowsTheUsersAnswer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("不保存") << int(DontSave);
        QTest::newRow("取消") << int(Cancel);
    }

    void shownWorkbookFollowsTheUsersAnswer()
    {
        QFETCH(int, answer);
        ExportWindow w;
        addContacts(w.db);
        w.start();
        w.messages().answers = {answer};

        w.exportShown();

        QCOMPARE(w.messages().texts(), QStringList{kSaveQuestion});
        QCOMPARE(w.cursors, QStringLiteral("n"));
        QCOMPARE(cursorNow(), 'n');
        QVERIFY(w.savedFiles().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto app = w.excel().lastCreated();
        QCOMPARE(bool(app), answer == Cancel);
        if (!app)
            return;
        // Kept: the filled workbook stays in its window under the user's control.
        QPointer<SpreadsheetWindow> window = app->window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(openWorkbookWindows(), QList<SpreadsheetWindow *>{window.data()});
        QCOMPARE(app->caption(), kTitle);
        QCOMPARE(app->activeSheet().name(), QStringLiteral("DBGrid1"));
        QCOMPARE(app->activeSheet().value(3, 2), QStringLiteral("张伟"));
        w.messages().answers = {DontSave};
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
    }

    // A workbook kept open keeps the main window open: closing the main window first asks
    // the workbook's save question again, and 取消 there keeps both.
    void closingTheMainWindowAsksAboutAKeptWorkbook_data()
    {
        QTest::addColumn<QString>("closedBy");
        QTest::addColumn<int>("answer");
        QTest::newRow("window closed, 取消") << "window" << int(Cancel);
        QTest::newRow("window closed, 不保存") << "window" << int(DontSave);
        QTest::newRow("退出 button, 取消") << "exitButton" << int(Cancel);
        QTest::newRow("退出 button, 不保存") << "exitButton" << int(DontSave);
    }

    void closingTheMainWindowAsksAboutAKeptWorkbook()
    {
        QFETCH(QString, closedBy);
        QFETCH(int, answer);
        ExportWindow w;
        addContacts(w.db);
        MainWindow &main = w.start();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QSignalSpy closed(&main, &MainWindow::closed);
        // Kept at the export's question, then again when its own window is closed.
        w.messages().answers = {Cancel, Cancel};
        w.exportShown();
        QPointer<SpreadsheetWindow> workbook = w.excel().lastCreated()->window();
        QVERIFY(workbook);
        QVERIFY(!workbook->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(workbook && workbook->isVisible());
        QCOMPARE(w.messages().texts(), QStringList({kSaveQuestion, kSaveQuestion}));
        QVERIFY(w.savedFiles().isEmpty());

        w.messages().answers = {answer};
        if (closedBy == "window")
            main.close();
        else
            w.click(closedBy);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(w.messages().texts(), QStringList({kSaveQuestion, kSaveQuestion, kSaveQuestion}));
        QCOMPARE(w.messages().last().buttons, QStringList({"保存", "不保存", "取消"}));
        const bool kept = answer == Cancel;
        QCOMPARE(bool(workbook), kept);
        QCOMPARE(kept && workbook->isVisible(), kept);
        QCOMPARE(main.isVisible(), kept);
        QCOMPARE(closed.count(), kept ? 0 : 1);
        // Kept open, the main window goes on as before: its list shown, the clipboard as it was.
        if (kept) {
            QVERIFY(w.list().isOpen());
            QCOMPARE(w.grid()->model()->rowCount(), 3);
        }
        QCOMPARE(w.services.clipboard->cleared, !kept && closedBy == "exitButton" ? 1 : 0);
        QVERIFY(w.savedFiles().isEmpty());
        QCOMPARE(cursorNow(), 'n');
        if (!kept)
            QVERIFY(!w.excel().lastCreated());
    }

    // Each menu entry and the button start their export: the shown one ends at the
    // spreadsheet's save question, the one to a file at the file dialog.
    void everyEntryStartsItsExport_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<bool>("toFile");
        QTest::newRow("系统 → 导出到Excel") << "N2" << "N1" << false;
        QTest::newRow("导出 menu → 显示Excel") << "Excel1" << "PopupMenu2" << false;
        QTest::newRow("系统 → 导出到文件") << "N3" << "N1" << true;
        QTest::newRow("导出 menu → 不显示Excel") << "Excel2" << "PopupMenu2" << true;
        QTest::newRow("导出 button") << "Button_Print" << "" << true;
    }

    void everyEntryStartsItsExport()
    {
        QFETCH(QString, entry);
        QFETCH(QString, menu);
        QFETCH(bool, toFile);
        ExportWindow w;
        addContacts(w.db);
        w.start();
        w.messages().answers = {DontSave};
        w.dialog->answer.reset();

        if (menu.isEmpty()) {
            w.click(entry);
        } else {
            QAction *action = w.action(entry);
            QVERIFY(action);
            const QObjectList holders = action->associatedObjects();
            QVERIFY2(std::any_of(holders.begin(), holders.end(),
                                 [&](QObject *o) { return qobject_cast<QMenu *>(o) && o->objectName() == menu; }),
                     qPrintable(entry + " is not in " + menu));
            action->trigger();
        }

        QCOMPARE(w.dialog->asked, toFile ? 1 : 0);
        QCOMPARE(w.messages().texts(), toFile ? QStringList() : QStringList{kSaveQuestion});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w.excel().lastCreated());
        QVERIFY(w.savedFiles().isEmpty());
        QCOMPARE(cursorNow(), 'n');
    }

    // The hidden printer list holds the printers found by the last export, and nothing
    // when it found none.
    void printerListHoldsTheLastExportsPrinters_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("shown workbook") << false;
        QTest::newRow("file") << true;
    }

    void printerListHoldsTheLastExportsPrinters()
    {
        QFETCH(bool, toFile);
        ExportWindow w;
        addContacts(w.db);
        w.services.printers->list = {QStringLiteral("HP LaserJet"), QStringLiteral("共享打印机")};
        w.start();
        QCOMPARE(w.printerBox()->count(), 0);
        w.messages().answers = {DontSave, DontSave};
        const auto exportOnce = [&] {
            w.dialog->answer = w.path(QStringLiteral("%1.xlsx").arg(w.dialog->asked));
            toFile ? w.exportFile() : w.exportShown();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };

        exportOnce();
        QStringList listed;
        for (int i = 0; i < w.printerBox()->count(); ++i)
            listed << w.printerBox()->itemText(i);
        QCOMPARE(listed, w.services.printers->list);

        w.services.printers->list.clear();
        exportOnce();
        QCOMPARE(w.printerBox()->count(), 0);
        QVERIFY(w.messages().texts().contains(kNoPrinter));
    }

    void fileHoldsTheListsFields_data()
    {
        QTest::addColumn<bool>("contacts");
        QTest::addColumn<bool>("printer");
        QTest::addColumn<Arrange>("arrange");
        QTest::addColumn<bool>("earlierFile");
        // The name the user takes: the proposed one, or another of the older kind.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QList<QStringList>>("rows");
        const Arrange asBuilt = [](ExportWindow &) {};
        const QStringList zhang{"1", "张伟", "男", "13912345678", "0105551234", "", "", "", "", "", "=1+2",
                                "", "zw@example.com", "", "", "", "大学同学", "2026-3-5 9:07:08"};
        const QStringList li{"2", "李娜", "男", "", "", "", "", "", "", "", "", "", "", "", "", "", "朋友", "2026-1-1"};
        const QStringList wang{"3", "王芳", "男", "", "", "", "", "", "", "", "", "", "", "", "", "", "未分类"};
        const QString xls = QStringLiteral("联系人.xls");
        QTest::newRow("filled list, proposed name") << true << true << asBuilt << false << kProposedName
                                                    << QList<QStringList>{kFieldHeaders, zhang, li, wang};
        QTest::newRow("moved and sorted grid") << true << true << Arrange(moveAndSort) << false << xls
                                               << QList<QStringList>{kFieldHeaders, zhang, wang, li};
        QTest::newRow("no printer") << true << false << asBuilt << false << xls
                                    << QList<QStringList>{kFieldHeaders, zhang, li, wang};
        QTest::newRow("empty list") << false << true << asBuilt << false << kProposedName
                                    << QList<QStringList>{kFieldHeaders};
        QTest::newRow("existing file replaced") << true << true << asBuilt << true << xls
                                                << QList<QStringList>{kFieldHeaders, zhang, li, wang};
        QTest::newRow("existing proposed file replaced") << true << true << asBuilt << true << kProposedName
                                                         << QList<QStringList>{kFieldHeaders, zhang, li, wang};
    }

    void fileHoldsTheListsFields()
    {
        QFETCH(bool, contacts);
        QFETCH(bool, printer);
        QFETCH(Arrange, arrange);
        QFETCH(bool, earlierFile);
        QFETCH(QString, fileName);
        QFETCH(QList<QStringList>, rows);
        ExportWindow w;
        if (contacts)
            addContacts(w.db);
        if (!printer)
            w.services.printers->list.clear();
        w.start();
        arrange(w);
        const QString path = w.path(fileName);
        if (earlierFile) {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier file");
        }
        w.dialog->answer = path;
        // An event waiting when the dialog closes runs once during the export, before saving.
        QString duringExport;
        w.dialog->eventAfterClosing = [&] {
            const auto app = w.excel().lastCreated();
            duringExport = QStringLiteral("%1 workbooks, %2").arg(app ? app->workbooks().count() : 0).arg(QChar(cursorNow()));
            if (app)
                duringExport += app->activeWorkbook().saved() ? QStringLiteral(", nothing written") : QString();
        };

        w.trigger(QStringLiteral("N3"));

        QCOMPARE(duringExport, QStringLiteral("2 workbooks, w, nothing written"));
        QCOMPARE(w.dialog->asked, 1);
        QCOMPARE(w.dialog->cursor, 'a'); // the user's pointer over the dialog
        QCOMPARE(w.messages().texts(), printer ? QStringList() : QStringList{kNoPrinter});
        QCOMPARE(w.cursors, printer ? QString() : QStringLiteral("w"));
        QCOMPARE(cursorNow(), 'n');
        QVERIFY(!w.excel().lastCreated());
        QCOMPARE(w.savedFiles(), QStringList{fileName}); // no temporary file left
        checkWalkEnded(w);

        QJsonObject file;
        readBack(path, file);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(file["sheets"].toArray(), QJsonArray({"Sheet1", "Sheet2", "Sheet3"}));
        checkLayout(file, kTitle + QStringLiteral(" (2026-12-12)"), rows, printer ? Page::File : Page::None);
    }

    // The dialog proposes a workbook of today, of the current kind, and offers the older
    // kind too; the date is the day of the export.
    void fileDialogProposesTodaysWorkbook_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("12 December") << QDateTime(QDate(2026, 12, 12), QTime(15, 30, 45)) << kProposedName;
        QTest::newRow("a day of one digit, at midnight")
            << QDateTime(QDate(2027, 3, 5), QTime(0, 0)) << QStringLiteral("Tellaro (2027-3-5).xlsx");
    }

    void fileDialogProposesTodaysWorkbook()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, proposed);
        ExportWindow w;
        addContacts(w.db);
        w.services.clock->time = now;
        w.start();
        w.dialog->answer.reset();

        w.exportFile();

        QCOMPARE(w.dialog->asked, 1);
        QCOMPARE(w.dialog->proposedName, proposed);
        QCOMPARE(w.dialog->filter, QStringLiteral("Excel 工作簿 (*.xlsx);;Excel文件 (*.xls)"));
        QCOMPARE(w.dialog->defaultSuffix, QStringLiteral("xlsx"));
        QCOMPARE(w.dialog->cursor, 'a');
    }

    void cancelledDialogWritesNothing()
    {
        ExportWindow w;
        addContacts(w.db);
        w.start();
        w.dialog->answer.reset();

        w.exportFile();

        QCOMPARE(w.dialog->asked, 1);
        QVERIFY(w.messages().shown.isEmpty());
        QVERIFY(w.savedFiles().isEmpty());
        QVERIFY(!w.excel().lastCreated());
        QCOMPARE(w.printerBox()->count(), 0); // the export ended before the printers
        QCOMPARE(cursorNow(), 'n');
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<bool>("fileExport");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cursorAtBox");
        const int warning = int(MessageKind::ApplicationBox), report = int(MessageKind::ErrorReport);
        // Without spreadsheet the shown export restores the cursor first; the file export
        // warns under the hourglass of its handler.
        QTest::newRow("no spreadsheet, shown") << false << "no spreadsheet" << warning << kNoExcel << "n";
        QTest::newRow("no spreadsheet, file") << true << "no spreadsheet" << warning << kNoExcel << "w";
        QTest::newRow("list cannot open, shown") << false << "no statement" << report << "SQL" << "n";
        QTest::newRow("list cannot open, file") << true << "no statement" << report << "SQL" << "n";
        QTest::newRow("a folder chosen") << true << "folder chosen" << report << "已经有同名的文件夹" << "n";
    }

    void failuresAreReported()
    {
        QFETCH(bool, fileExport);
        QFETCH(QString, cause);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, cursorAtBox);
        ExportWindow w;
        addContacts(w.db);
        const auto missing = std::make_shared<UnavailableSpreadsheetFactory>();
        const bool saving = cause == "folder chosen";
        // Only a save needs a spreadsheet that starts; the others show whether one was tried.
        if (!saving)
            w.spreadsheets = missing;
        w.start();
        if (cause == "no statement") {
            w.list().close();
            w.list().clearSql();
        }
        if (cause == "folder chosen") {
            QVERIFY(QDir(w.out.path()).mkdir(QStringLiteral("folder")));
            w.dialog->answer = w.path(QStringLiteral("folder"));
        }

        fileExport ? w.exportFile() : w.exportShown();

        QCOMPARE(w.messages().shown.size(), 1);
        const MessageRequest &box = w.messages().last();
        QCOMPARE(int(box.kind), kind);
        if (box.kind == MessageKind::ApplicationBox) {
            QCOMPARE(box.text, text);
            QCOMPARE(box.caption, QStringLiteral("警告"));
            QCOMPARE(box.icon, MessageIcon::None);
            QCOMPARE(box.buttons, QStringList{"OK"});
        } else {
            QVERIFY2(box.text.contains(text), qPrintable(box.text));
            if (saving)
                QVERIFY2(box.text.contains(QDir::toNativeSeparators(*w.dialog->answer)), qPrintable(box.text));
            QCOMPARE(box.caption, QStringLiteral("Tellaro"));
        }
        QCOMPARE(w.cursors, cursorAtBox);
        QCOMPARE(cursorNow(), 'n');
        QCOMPARE(w.dialog->asked, saving ? 1 : 0);
        if (saving)
            QVERIFY(!w.excel().lastCreated()); // the spreadsheet is released after the failed save
        else
            QCOMPARE(missing->attempts, cause == "no spreadsheet" ? 1 : 0); // never started before the list opens
        QCOMPARE(w.savedFiles(), QStringList());
    }

    // A field longer than a cell holds (32767 characters, counted in UTF-16 code units) is
    // cut at that limit, never inside a surrogate pair; every contact is exported and a
    // box after the export names the contact. 家庭电话 is exported by both.
    void overlongFieldIsCutAtTheCellLimit_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kept"); // UTF-16 code units in the cell
        const QString pair = QString::fromUcs4(U"\U0001F600");
        const QString x32766(32766, QLatin1Char('x'));
        for (const bool toFile : {true, false}) {
            const char *to = toFile ? "file" : "shown";
            QTest::addRow("at the limit, %s", to) << toFile << x32766 + "y" << 32767;
            QTest::addRow("one over, %s", to) << toFile << x32766 + "yz" << 32767;
            QTest::addRow("pair across the limit, %s", to) << toFile << x32766 + pair + "z" << 32766;
            QTest::addRow("pair ending at the limit, %s", to) << toFile << x32766.left(32765) + pair + "z" << 32767;
            // 20 000 characters, 40 000 code units.
            QTest::addRow("pairs only, %s", to) << toFile << pair.repeated(20000) << 32766;
        }
        QTest::addRow("40 000 characters in a file, over an earlier file")
            << true << QString(40000, QChar(0x6587)) << 32767;
    }

    void overlongFieldIsCutAtTheCellLimit()
    {
        QFETCH(bool, toFile);
        QFETCH(QString, text);
        QFETCH(int, kept);
        ExportWindow w;
        addContacts(w.db);
        setText(w.db, 2, QStringLiteral("家庭电话"), text);
        w.start();
        if (QByteArray(QTest::currentDataTag()).contains("earlier")) {
            QFile earlier(w.path(QStringLiteral("out.xlsx")));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("the earlier workbook");
        }

        QJsonObject file;
        exportAndRead(w, toFile, QStringLiteral("out.xlsx"), file);
        if (QTest::currentTestFailed())
            return;

        const bool cut = kept < text.size();
        QStringList boxes = cut ? QStringList{cutNotice({QStringLiteral("序号 2  李娜：家庭电话")})} : QStringList();
        if (!toFile)
            boxes << kSaveQuestion; // the box comes before the question, with the workbook shown
        QCOMPARE(w.messages().texts(), boxes);
        if (cut) {
            const MessageRequest &box = w.messages().shown.first();
            QCOMPARE(box.kind, MessageKind::ApplicationBox);
            QCOMPARE(box.caption, QStringLiteral("警告"));
            QCOMPARE(box.icon, MessageIcon::Warning);
            QCOMPARE(w.cursors.left(1), QStringLiteral("n")); // not under the hourglass
        }
        const QJsonArray values = file["values"].toArray();
        QCOMPARE(values.size(), 5); // title, headers and the three contacts
        QCOMPARE(values[3].toArray()[1].toString(), QStringLiteral("李娜"));
        const QString cell = values[3].toArray()[4].toString();
        QCOMPARE(cell.size(), kept);
        QVERIFY(cell == text.left(kept)); // QCOMPARE would print 32 767 characters
        QCOMPARE(values[4].toArray()[1].toString(), QStringLiteral("王芳"));
    }

    // Each contact with a field cut is named once, by number and name, with the fields cut
    // in column order; a long name is shortened, and past ten contacts the box counts the
    // rest. The shown workbook has no 备注 column, so nothing is cut there.
    void everyContactWithAFieldCutIsNamed_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("file") << true;
        QTest::newRow("shown") << false;
    }

    void everyContactWithAFieldCutIsNamed()
    {
        QFETCH(bool, toFile);
        ExportWindow w;
        addContacts(w.db);
        const QString over(32768, QLatin1Char('x'));
        setText(w.db, 1, QStringLiteral("备注"), over);
        setText(w.db, 2, QStringLiteral("电子邮箱"), over);
        setText(w.db, 2, QStringLiteral("家庭电话"), over);
        setText(w.db, 3, QStringLiteral("姓名"), QStringLiteral("王芳").repeated(20000));
        for (int id = 4; id <= 13; ++id) {
            w.db.addContact(id, QStringLiteral("联系人%1").arg(id));
            setText(w.db, id, QStringLiteral("手机号码1"), over);
        }
        w.start();

        QJsonObject file;
        exportAndRead(w, toFile, QStringLiteral("out.xlsx"), file);
        if (QTest::currentTestFailed())
            return;

        QStringList named;
        if (toFile)
            named << QStringLiteral("序号 1  张伟：备注");
        named << QStringLiteral("序号 2  李娜：家庭电话、电子邮箱")
              << QStringLiteral("序号 3  %1…：姓名").arg(QStringLiteral("王芳").repeated(10));
        for (int id = 4; named.size() < 10; ++id)
            named << QStringLiteral("序号 %1  联系人%1：手机号码1").arg(id);
        named << QStringLiteral("……另有 %1 个联系人").arg(toFile ? 3 : 2);
        QCOMPARE(w.messages().texts().value(0), cutNotice(named));
        QCOMPARE(file["values"].toArray().size(), 15); // title, headers and 13 contacts
        QCOMPARE(file["values"].toArray()[14].toArray()[1].toString(), QStringLiteral("联系人13"));
    }

    // A NUL character cannot stand in a workbook cell: the rest of the text is kept, the
    // NUL written as U+FFFD, and the contact named.
    void nulCharactersAreReplacedAndNamed()
    {
        ExportWindow w;
        addContacts(w.db);
        w.db.exec(QStringLiteral("UPDATE xinxi SET 通信地址='北京' || char(0) || '海淀' WHERE id=1"));
        w.start();
        QJsonObject file;
        exportAndRead(w, true, QStringLiteral("nul.xlsx"), file);
        if (QTest::currentTestFailed())
            return;
        const QJsonArray first = file["values"].toArray()[2].toArray();
        QCOMPARE(first[0].toString(), QStringLiteral("1"));
        QCOMPARE(first[11].toString(), QStringLiteral("北京\uFFFD海淀"));
        QCOMPARE(w.messages().texts().value(0),
                 QStringLiteral("以下联系人有字段含有表格不能保存的空字符（NUL）：\n序号 1  张伟：通信地址（空字符）\n"
                                "标有“（空字符）”的字段中的空字符在表格中换成了“\uFFFD”。"));
    }
};

QTEST_MAIN(ExportTest)
#include "tst_export.moc"
