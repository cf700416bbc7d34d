#include "app/MainForm.h"
#include "browse/ContactGrid.h"
#include "browse/ContactListModel.h"
#include "spreadsheet/SpreadsheetFactory.h"
#include "spreadsheet/SpreadsheetWindow.h"
#include "store/DbQuery.h"
#include "support/WorkbookReader.h"
#include "support/TempDatabase.h"
#include "support/TestPlatform.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

const QString kTitle = QStringLiteral("我的最新通讯录");
const QString kNoExcel =
    QStringLiteral("系统检测到此机器没有安装EXCEL！如果需要导出功能，请先安装EXCEL2000或以上版本！");
const QString kNoPrinter = QStringLiteral("  没有安装打印机，本软件无法对页面进行设置！打印时请自行进行页面设置！  ");
const QStringList kGridHeaders{"序号", "姓名", "性别", "手机号码1", "家庭电话", "办公电话", "小灵通", "QQ", "电子邮箱"};
const QStringList kFieldHeaders{"xinxi.id", "姓名",   "性别", "手机号码1", "家庭电话", "办公电话",
                                "手机号码2", "小灵通", "传真", "MSN",      "QQ",       "通信地址",
                                "电子邮箱", "个人主页", "生日", "备注",     "类型",     "修改日期"};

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

// The main window on a temporary database, exporting through the program's in-process
// spreadsheet; every box notes the cursor over it.
struct ExportWindow {
    TestPlatform t;
    TempDatabase db;
    QTemporaryDir out; // where workbooks are saved
    std::shared_ptr<CursorNotingDialog> dialog = std::make_shared<CursorNotingDialog>();
    std::shared_ptr<InProcessSpreadsheetFactory> excel;
    std::unique_ptr<TmainForm> form;
    QString cursors;
    const QString previousFolder = QDir::currentPath();

    ExportWindow()
    {
        t.saveDialog = dialog;
        t.printers->list = {QStringLiteral("HP LaserJet")};
        excel = std::make_shared<InProcessSpreadsheetFactory>(t.messages, t.saveDialog);
    }
    ~ExportWindow()
    {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(previousFolder);
    }

    TmainForm &start(std::shared_ptr<SpreadsheetFactory> factory = {})
    {
        t.programFolder = db.dir();
        QDir::setCurrent(db.dir());
        Platform p = t.platform();
        p.spreadsheets = factory ? factory : excel;
        form = std::make_unique<TmainForm>(p);
        t.messages->clear();
        t.messages->onShow = [this](const MessageRequest &) { cursors += QLatin1Char(cursorNow()); };
        return *form;
    }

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

using Arrange = std::function<void(TmainForm &)>;

// Moves 所属类型 to the front and sorts by 姓名 descending with two title clicks.
void moveAndSort(TmainForm &form)
{
    form.DBGrid1->horizontalHeader()->moveSection(9, 0);
    form.DBGrid1TitleClick(1);
    form.DBGrid1TitleClick(1);
}

QString titleOf(TmainForm &form, int logical)
{
    return form.DBGrid1->listModel()->column(logical).title;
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
        const Arrange asBuilt = [](TmainForm &) {};
        const QList<QStringList> listed{kGridHeaders,
                                        {"1", "张伟", "男", "13912345678", "0105551234", "", "", "=1+2", "zw@example.com"},
                                        {"2", "李娜", "男"},
                                        {"3", "王芳", "男"}};
        QTest::newRow("filled list") << true << true << asBuilt << listed;
        QTest::newRow("no printer") << true << false << asBuilt << listed;
        QTest::newRow("empty list") << false << true << asBuilt << QList<QStringList>{kGridHeaders};
        QTest::newRow("one column shown")
            << true << true << Arrange([](TmainForm &form) {
                   for (int c = 0; c < 10; ++c)
                       if (c != 1)
                           form.DBGrid1->horizontalHeader()->hideSection(c);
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
            w.t.printers->list.clear();
        TmainForm &form = w.start();
        arrange(form);
        for (QStringList &row : rows)
            for (QString &cell : row)
                cell.replace(QStringLiteral("<类型>"), titleOf(form, 9)).replace(QStringLiteral("<姓名>"), titleOf(form, 1));
        if (QTest::currentDataTag() == QByteArray("moved and sorted"))
            QVERIFY2(titleOf(form, 1) != QStringLiteral("姓名"), "sorting marks the title");
        // The user answers the spreadsheet's save question with 保存 and picks a file.
        QStringList seen;
        w.t.messages->onShow = [&](const MessageRequest &r) {
            const auto app = w.excel->lastCreated();
            seen << QStringLiteral("%1 %2 %3").arg(r.text).arg(QChar(cursorNow())).arg(int(app && app->visible()));
        };
        w.dialog->answer = w.path(QStringLiteral("shown.xlsx"));

        form.N2Click();

        const QString question = QStringLiteral("是否保存对“Book1”的更改？ n 1");
        const QStringList expected = printer ? QStringList{question} : QStringList{kNoPrinter + " w 0", question};
        QCOMPARE(seen, expected);
        const MessageRequest &asked = w.t.messages->last();
        QCOMPARE(asked.caption, kTitle);
        QCOMPARE(asked.buttons, QStringList({"保存", "不保存", "取消"}));
        if (!printer) {
            const MessageRequest &warning = w.t.messages->shown.first();
            QCOMPARE(warning.kind, MessageKind::ApplicationBox);
            QCOMPARE(warning.caption, QStringLiteral("警告"));
            QCOMPARE(warning.icon, MessageIcon::None);
            QCOMPARE(warning.buttons, QStringList{"OK"});
        }
        QCOMPARE(cursorNow(), 'n');
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed window
        QVERIFY(!w.excel->lastCreated()); // quit and released
        QCOMPARE(w.excel->settings().sheetsInNewWorkbook, 1);
        QCOMPARE(form.ComboBox1->count(), printer ? 1 : 0);
        // The walk leaves the list at its end, the grid on its last row.
        QVERIFY(form.ADOQuery1->eof());
        QCOMPARE(form.DBGrid1->currentIndex().row(), form.ADOQuery1->recordCount() - 1);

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
        QTest::newRow("不保存") << 1;
        QTest::newRow("取消") << 2;
    }

    void shownWorkbookFollowsTheUsersAnswer()
    {
        QFETCH(int, answer);
        ExportWindow w;
        addContacts(w.db);
        TmainForm &form = w.start();
        w.t.messages->answers = {answer};

        form.N2Click();

        QCOMPARE(w.t.messages->shown.size(), 1);
        QCOMPARE(w.cursors, QStringLiteral("n"));
        QCOMPARE(cursorNow(), 'n');
        QVERIFY(w.savedFiles().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto app = w.excel->lastCreated();
        QCOMPARE(bool(app), answer == 2);
        if (!app)
            return;
        // Kept: the filled workbook stays in its window under the user's control.
        QPointer<SpreadsheetWindow> window = app->window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(app->caption(), kTitle);
        QCOMPARE(app->activeSheet().name(), QStringLiteral("DBGrid1"));
        QCOMPARE(app->activeSheet().value(3, 2), QStringLiteral("张伟"));
        w.t.messages->answers = {1};
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
    }

    void fileHoldsTheListsFields_data()
    {
        QTest::addColumn<bool>("contacts");
        QTest::addColumn<bool>("printer");
        QTest::addColumn<Arrange>("arrange");
        QTest::addColumn<bool>("earlierFile");
        QTest::addColumn<QList<QStringList>>("rows");
        const Arrange asBuilt = [](TmainForm &) {};
        const QStringList zhang{"1", "张伟", "男", "13912345678", "0105551234", "", "", "", "", "", "=1+2",
                                "", "zw@example.com", "", "", "", "大学同学", "2026-3-5 9:07:08"};
        const QStringList li{"2", "李娜", "男", "", "", "", "", "", "", "", "", "", "", "", "", "", "朋友", "2026-1-1"};
        const QStringList wang{"3", "王芳", "男", "", "", "", "", "", "", "", "", "", "", "", "", "", "未分类"};
        QTest::newRow("filled list") << true << true << asBuilt << false
                                     << QList<QStringList>{kFieldHeaders, zhang, li, wang};
        QTest::newRow("moved and sorted grid") << true << true << Arrange(moveAndSort) << false
                                               << QList<QStringList>{kFieldHeaders, zhang, wang, li};
        QTest::newRow("no printer") << true << false << asBuilt << false
                                    << QList<QStringList>{kFieldHeaders, zhang, li, wang};
        QTest::newRow("empty list") << false << true << asBuilt << false << QList<QStringList>{kFieldHeaders};
        QTest::newRow("existing file replaced") << true << true << asBuilt << true
                                                << QList<QStringList>{kFieldHeaders, zhang, li, wang};
    }

    void fileHoldsTheListsFields()
    {
        QFETCH(bool, contacts);
        QFETCH(bool, printer);
        QFETCH(Arrange, arrange);
        QFETCH(bool, earlierFile);
        QFETCH(QList<QStringList>, rows);
        ExportWindow w;
        if (contacts)
            addContacts(w.db);
        if (!printer)
            w.t.printers->list.clear();
        TmainForm &form = w.start();
        arrange(form);
        const QString path = w.path(QStringLiteral("联系人.xls"));
        if (earlierFile) {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier file");
        }
        w.dialog->answer = path;
        // An event waiting when the dialog closes runs once during the export, before saving.
        QString duringExport;
        w.dialog->eventAfterClosing = [&] {
            const auto app = w.excel->lastCreated();
            duringExport = QStringLiteral("%1 workbooks, %2").arg(app ? app->workbooks().count() : 0).arg(QChar(cursorNow()));
            if (app)
                duringExport += app->activeWorkbook().saved() ? QStringLiteral(", nothing written") : QString();
        };

        form.N3Click();

        QCOMPARE(duringExport, QStringLiteral("2 workbooks, w, nothing written"));
        QCOMPARE(w.dialog->asked, 1);
        QCOMPARE(w.dialog->proposedName, QStringLiteral("Tellaro (2026-12-12)"));
        QCOMPARE(w.dialog->filter, QStringLiteral("Excel文件 (*.xls)"));
        QCOMPARE(w.dialog->defaultSuffix, QStringLiteral("xls"));
        QCOMPARE(w.dialog->cursor, 'a'); // the user's pointer over the dialog
        QCOMPARE(w.t.messages->texts(), printer ? QStringList() : QStringList{kNoPrinter});
        QCOMPARE(w.cursors, printer ? QString() : QStringLiteral("w"));
        QCOMPARE(cursorNow(), 'n');
        QVERIFY(!w.excel->lastCreated());
        QCOMPARE(w.savedFiles(), QStringList{QStringLiteral("联系人.xls")}); // no temporary file left
        QVERIFY(form.ADOQuery1->eof());
        QCOMPARE(form.DBGrid1->currentIndex().row(), form.ADOQuery1->recordCount() - 1);

        QJsonObject file;
        readBack(path, file);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(file["sheets"].toArray(), QJsonArray({"Sheet1", "Sheet2", "Sheet3"}));
        checkLayout(file, kTitle + QStringLiteral(" (2026-12-12)"), rows, printer ? Page::File : Page::None);
    }

    void cancelledDialogWritesNothing()
    {
        ExportWindow w;
        addContacts(w.db);
        TmainForm &form = w.start();
        w.dialog->answer.reset();

        form.N3Click();

        QCOMPARE(w.dialog->asked, 1);
        QVERIFY(w.t.messages->shown.isEmpty());
        QVERIFY(w.savedFiles().isEmpty());
        QVERIFY(!w.excel->lastCreated());
        QCOMPARE(form.ComboBox1->count(), 0); // the export ended before the printers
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
        // The earlier file is replaced only by a workbook written whole.
        QTest::newRow("save fails over an earlier file") << true << "text too long" << report << "32767" << "n";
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
        const bool saving = cause == "folder chosen" || cause == "text too long";
        // Only a save needs a spreadsheet that starts; the others show whether one was tried.
        TmainForm &form = saving ? w.start() : w.start(missing);
        if (cause == "no statement") {
            form.ADOQuery1->close();
            form.ADOQuery1->clearSql();
        }
        if (cause == "folder chosen") {
            QVERIFY(QDir(w.out.path()).mkdir(QStringLiteral("folder")));
            w.dialog->answer = w.path(QStringLiteral("folder"));
        }
        const QString earlier = w.path(QStringLiteral("联系人.xls"));
        if (cause == "text too long") {
            w.db.exec(QStringLiteral("UPDATE xinxi SET 备注='%1' WHERE id=2").arg(QString(40000, QLatin1Char('x'))));
            form.allButtonClick();
            QFile file(earlier);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the earlier workbook");
            w.dialog->answer = earlier;
        }

        fileExport ? form.N3Click() : form.N2Click();

        QCOMPARE(w.t.messages->shown.size(), 1);
        const MessageRequest &box = w.t.messages->last();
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
            QVERIFY(!w.excel->lastCreated()); // the spreadsheet is released after the failed save
        else
            QCOMPARE(missing->attempts, cause == "no spreadsheet" ? 1 : 0); // never started before the list opens
        if (cause == "text too long") {
            QCOMPARE(w.savedFiles(), QStringList{QStringLiteral("联系人.xls")}); // no temporary file left
            QFile file(earlier);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("the earlier workbook"));
        } else {
            QCOMPARE(w.savedFiles(), QStringList());
        }
    }
};

QTEST_MAIN(ExportTest)
#include "tst_export.moc"
