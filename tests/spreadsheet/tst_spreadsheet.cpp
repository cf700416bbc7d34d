/*
 * Tests the in-process spreadsheet that the program's factory builds: an object model of
 * application, workbooks, worksheets, ranges, fonts and page setup, the files it saves, and the
 * window that shows a visible workbook. Each test makes an Excel holder whose TestPlatform
 * supplies doubles for message boxes and the save dialog; these answer from queued values and
 * record what was asked. Saved files are checked through readBack, which fills a JSON object with
 * sheets, cells, values, row heights, footer and margins. Forked children together with flock
 * imitate other saves that are running, stopped or killed while they write their hidden temporary
 * files.
 */
#include "platform/Guard.h"
#include "spreadsheet/SpreadsheetFactory.h"
#include "spreadsheet/SpreadsheetWindow.h"
#include "support/WorkbookReader.h"
#include "support/TestPlatform.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTableView>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Used as the caption and as A1's value. The window title, the quit question's caption and the
// read-back A1 are all compared with it.
const QString kTitle = QStringLiteral("我的最新通讯录");
// The footer codes are passed as given and must read back unchanged.
const QString kRightFooter = QStringLiteral("第 &P 页，共 &N 页");

// An application from the program's factory, answering boxes and save dialogs with doubles.
struct Excel {
    // Declared first, so the doubles exist by the time the factory below is built from them.
    TestPlatform platform;
    std::shared_ptr<InProcessSpreadsheetFactory> factory =
        std::make_shared<InProcessSpreadsheetFactory>(platform.messages, platform.saveDialog);
    std::shared_ptr<SpreadsheetApplication> app = factory->create();
};

// The sheet the visible export builds: the whole-sheet format, the title across A1:L1,
// a header row in blue, data rows and the page setup.
void fillLikeTheExport(SpreadsheetApplication &app)
{
    app.workbooks().add();
    // The workbook already exists with three sheets, so this setting leaves it at three. That is
    // why the file reads back as DBGrid1, Sheet2, Sheet3.
    app.setSheetsInNewWorkbook(1);
    app.workbooks(1).worksheets(1).setName(QStringLiteral("DBGrid1"));
    Worksheet &sheet = app.workbooks(1).worksheets(QStringLiteral("DBGrid1"));
    app.setCaption(kTitle);
    sheet.cells().font().setName(QStringLiteral("宋体"));
    sheet.cells().font().setSize(9);
    // readBack shows 2 as a vertical "center" on every cell, and 7 over A1:L1 as
    // "centerContinuous" on each of A1 to L1.
    sheet.cells().setVerticalAlignment(2);
    sheet.cells().setRowHeight(13);
    sheet.range(QStringLiteral("A1")).setValue(kTitle);
    sheet.range(QStringLiteral("A1:L1")).setHorizontalAlignment(7);
    sheet.range(QStringLiteral("1:1")).font().setSize(14);
    sheet.range(QStringLiteral("1:1")).font().setBold(true);
    sheet.range(QStringLiteral("1:1")).setRowHeight(26);
    const QStringList headers{"序号", "姓名", "电话", "备注"};
    for (int c = 1; c <= headers.size(); ++c)
        sheet.setCell(2, c, headers[c - 1]);
    // 0xFF0000 reads back as FF0000FF and shows as Qt::blue in the window.
    app.activeSheet().rows(2).font().setColor(0xFF0000);
    app.activeSheet().rows(2).font().setBold(true);
    app.activeSheet().rows(2).setRowHeight(18);
    // Values shaped like a number, a formula, an empty cell and markup, all of which must stay
    // plain text.
    const QList<QStringList> rows{{"1", "张三", "0105551234", "=1+2"}, {"2", "李四", "", "<a&b>"}};
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 1; c <= rows[r].size(); ++c)
            sheet.setCell(r + 3, c, rows[r][c - 1]);
    PageSetup &page = app.activeSheet().pageSetup();
    page.setLeftFooter(QStringLiteral("制表/审核：Varnel"));
    page.setCenterFooter(QStringLiteral("保存日期：2026/12/12"));
    page.setRightFooter(kRightFooter);
    // Margins are given in points; the file holds them divided by 72.
    page.setHeaderMargin(37.142857142857146);
    page.setTopMargin(62.857142857142854);
    page.setBottomMargin(60.0);
    page.setLeftMargin(54.285714285714285);
    page.setRightMargin(54.285714285714285);
    page.setCenterHorizontally(true);
    page.setOrientation(xl::Landscape);
    page.setPaperSize(xl::PaperA4);
}


QStringList filesIn(const QString &folder)
{
    // Hidden entries are included, and the list is sorted by name so it can be compared with
    // sorted lists.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int openFileCount()
{
    // Counts this process's open descriptors. Comparing the count before and after a save shows
    // any descriptor the save left open.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

void deleteClosedWindows()
{
    // Windows closed with deleteLater go away only when DeferredDelete events are delivered. This
    // sends them without an event loop, so QPointers to those windows become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The temporary files of saves in a folder.
QStringList temporaryFiles(const QString &folder)
{
    // Matches the hidden temporary files that saves write beside their target.
    return QDir(folder).entryList({QStringLiteral(".~tellaro-*.tmp")}, QDir::Files | QDir::Hidden);
}

// Whether someone else holds a lock on the file (tried without waiting).
bool lockedElsewhere(const QString &path)
{
    // A new descriptor is opened, and flock locks belong to each open file. A lock held through
    // another descriptor, even one in this process, therefore counts. A file that cannot be opened
    // counts as not locked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared, non-blocking lock fails with EWOULDBLOCK only while someone holds an exclusive
    // lock. Any other failure counts as not held.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// A child process of this test, killed when it is let go of.
class Child {
public:
    // Runs `work` in a new process, which ends with its result as exit code.
    explicit Child(const std::function<int()> &work)
    {
        // The child gets a copy of the test's memory, workbooks included. _exit ends it without
        // running the test's destructors or exit handlers.
        pid_ = ::fork();
        if (pid_ == 0) {
            // A crash ends the child: the test library's handler would wait for a debugger.
            for (const int number : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE})
                std::signal(number, SIG_DFL);
            ::_exit(work());
        }
    }
    ~Child()
    {
        // Kills and reaps a child that was not reaped yet, so a test that fails early leaves
        // neither a stray process nor a zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Copying is refused because two copies would kill and reap the same process.
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // A non-blocking wait. Once the child is reaped, pid_ is -1 and later calls return false.
    bool running() { return pid_ > 0 && !reaped(WNOHANG); }
    void signal(int number) const
    {
        if (pid_ > 0)
            ::kill(pid_, number);
    }
    // Waits for the end; its exit code, or -1 when it was killed.
    int wait()
    {
        // Blocks until the child ends. A child killed by a signal did not exit, so the result is
        // -1.
        if (pid_ > 0)
            reaped(0);
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    bool reaped(int options)
    {
        // waitpid returns the pid only once the child has changed state. With WNOHANG it returns 0
        // while the child runs.
        if (::waitpid(pid_, &status_, options) != pid_)
            return false;
        // Cleared so the destructor can never signal a number that another process may have taken.
        pid_ = -1;
        return true;
    }

    pid_t pid_ = -1;
    int status_ = -1; // not yet ended
};

// A process that holds a lock on a file, as a running save holds its temporary file,
// until it is let go of.
struct LockHolder {
    // Declared before child, so the pipe exists when the child's code writes to ready[1].
    int ready[2] = {-1, -1};
    bool pipeMade = ::pipe(ready) == 0;
    Child child;
    bool locked = false;

    explicit LockHolder(const QString &path)
        : child([this, name = QFile::encodeName(path)] {
              const int fd = ::open(name.constData(), O_RDONLY);
              // 'y' only when the file opened and the exclusive lock was taken. The lock call
              // waits until it gets the lock.
              const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
              if (::write(ready[1], &held, 1) != 1)
                  return 1;
              // Keeps the lock until the process is killed, by the test or by Child's destructor.
              for (;;)
                  ::pause();
          })
    {
        ::close(ready[1]);
        char held = 0;
        // locked becomes true only after a 'y' arrives, so the lock is known to be held before the
        // test goes on.
        locked = pipeMade && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
};

} // namespace

class TestSpreadsheet : public QObject {
    Q_OBJECT

private slots:
    // Each test's closed windows are deleted before the next test starts.
    void cleanup() { deleteClosedWindows(); }

    void writtenWorkbookReadsBackWithItsLayout()
    {
        Excel excel;
        fillLikeTheExport(*excel.app);
        QTemporaryDir dir;
        // Each '/' in the name becomes '-', so the file lands in dir, and name() returns only the
        // file's name.
        const QString path = dir.filePath(QStringLiteral("Tellaro (2026/12/12).xls").replace('/', '-'));
        Workbook &book = excel.app->activeWorkbook();
        QVERIFY(!book.saved());
        book.saveAs(path);
        QVERIFY(book.saved());
        QCOMPARE(book.name(), QStringLiteral("Tellaro (2026-12-12).xls"));

        QJsonObject file;
        // readBack reports its own failures. Returning then avoids a cascade of failures from an
        // empty object.
        readBack(path, file);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(file["sheets"].toArray(), QJsonArray({"DBGrid1", "Sheet2", "Sheet3"}));
        const QJsonObject cells = file["cells"].toObject();
        const QJsonObject a1 = cells["A1"].toObject();
        QCOMPARE(a1["value"].toString(), kTitle);
        QCOMPARE(a1["font"].toString(), QStringLiteral("宋体"));
        QCOMPARE(a1["size"].toDouble(), 14.0);
        QVERIFY(a1["bold"].toBool());
        QCOMPARE(a1["vertical"].toString(), QStringLiteral("center"));
        for (const char *cell : {"A1", "B1", "L1"})
            QCOMPARE(cells[cell].toObject()["horizontal"].toString(), QStringLiteral("centerContinuous"));
        // The title's centring stops at L, so no M1 cell is written.
        QVERIFY(!cells.contains("M1"));

        const QJsonObject header = cells["B2"].toObject();
        QCOMPARE(header["value"].toString(), QStringLiteral("姓名"));
        QCOMPARE(header["color"].toString(), QStringLiteral("FF0000FF")); // 0xFF0000 in BGR: blue
        QVERIFY(header["bold"].toBool());
        QCOMPARE(header["size"].toDouble(), 9.0);

        const QJsonObject data = cells["B3"].toObject();
        QCOMPARE(data["font"].toString(), QStringLiteral("宋体"));
        QCOMPARE(data["size"].toDouble(), 9.0);
        QVERIFY(!data["bold"].toBool());
        QVERIFY(data["color"].isNull());
        QCOMPARE(data["vertical"].toString(), QStringLiteral("center"));
        // Every value stays text, including ones a spreadsheet would read as a number or formula.
        QCOMPARE(file["values"].toArray()[2].toArray(), QJsonArray({"1", "张三", "0105551234", "=1+2"}));
        QCOMPARE(file["values"].toArray()[3].toArray(), QJsonArray({"2", "李四", "", "<a&b>"}));
        for (const char *cell : {"A3", "C3", "D3"})
            QCOMPARE(cells[cell].toObject()["type"].toString(), QStringLiteral("s"));
        // C4's value is empty, so no cell is written there, although the row still counts.
        QVERIFY(!cells.contains("C4"));
        // One title row, one header row and two data rows.
        QCOMPARE(file["maxRow"].toInt(), 4);

        const QJsonObject heights = file["rowHeights"].toObject();
        QCOMPARE(heights["1"].toDouble(), 26.0);
        QCOMPARE(heights["2"].toDouble(), 18.0);
        // The default argument accepts row 3 either as stored or left out to fall back on the
        // sheet's default height.
        QCOMPARE(heights["3"].toDouble(13.0), 13.0);
        QCOMPARE(file["defaultRowHeight"].toDouble(), 13.0);

        const QJsonObject footer = file["footer"].toObject();
        QCOMPARE(footer["left"].toString(), QStringLiteral("制表/审核：Varnel"));
        QCOMPARE(footer["center"].toString(), QStringLiteral("保存日期：2026/12/12"));
        QCOMPARE(footer["right"].toString(), kRightFooter);
        const QJsonObject margins = file["margins"].toObject();
        // The file keeps inches: 72 points each.
        QCOMPARE(margins["header"].toDouble(), 37.142857142857146 / 72);
        QCOMPARE(margins["top"].toDouble(), 62.857142857142854 / 72);
        QCOMPARE(margins["bottom"].toDouble(), 60.0 / 72);
        QCOMPARE(margins["left"].toDouble(), 54.285714285714285 / 72);
        QCOMPARE(margins["right"].toDouble(), 54.285714285714285 / 72);
        QCOMPARE(margins["footer"].toDouble(), 0.3); // not set: the default
        QCOMPARE(file["orientation"].toString(), QStringLiteral("landscape"));
        // The value the file stores for xl::PaperA4.
        QCOMPARE(file["paperSize"].toInt(), 9);
        QVERIFY(file["horizontalCentered"].toBool());
    }

    // Formats apply in the order they were set, not by how narrow the range is. A later
    // whole-sheet font size replaces the row's and the cell's, and a later row setting replaces
    // its cells' earlier ones.
    void laterFormatsWinOverEarlierOnes()
    {
        Excel excel;
        excel.app->workbooks().add();
        Worksheet &sheet = excel.app->activeSheet();
        sheet.cells().font().setSize(9);
        sheet.rows(1).font().setSize(14);
        sheet.range(QStringLiteral("A1")).font().setSize(20);
        QCOMPARE(sheet.range(QStringLiteral("A1")).font().size(), 20.0);
        QCOMPARE(sheet.range(QStringLiteral("B1")).font().size(), 14.0);
        QCOMPARE(sheet.range(QStringLiteral("A2")).font().size(), 9.0);
        sheet.cells().font().setSize(10); // the whole sheet again: every cell
        QCOMPARE(sheet.range(QStringLiteral("A1")).font().size(), 10.0);
        QCOMPARE(sheet.range(QStringLiteral("B1")).font().size(), 10.0);

        sheet.range(QStringLiteral("2:3")).font().setBold(true);
        // B2:C3 turns bold off inside rows 2 and 3, so D2 stays bold. The row-3 call then makes C3
        // bold again while C2 stays plain.
        sheet.range(QStringLiteral("B2:C3")).font().setBold(false);
        QVERIFY(!sheet.range(QStringLiteral("B2")).font().bold());
        QVERIFY(!sheet.range(QStringLiteral("C3")).font().bold());
        QVERIFY(sheet.range(QStringLiteral("D2")).font().bold());
        sheet.rows(3).font().setBold(true); // the row again: its cells too
        QVERIFY(sheet.range(QStringLiteral("C3")).font().bold());
        QVERIFY(!sheet.range(QStringLiteral("C2")).font().bold());

        sheet.cells().setRowHeight(13);
        sheet.rows(1).setRowHeight(26);
        QCOMPARE(sheet.rowHeight(1), 26.0);
        QCOMPARE(sheet.rowHeight(7), 13.0);
        // A whole-sheet height set later replaces row 1's earlier 26.
        sheet.cells().setRowHeight(20);
        QCOMPARE(sheet.rowHeight(1), 20.0);
    }

    void workbooksAndSheetsFollowTheAutomationMembers()
    {
        Excel excel;
        SpreadsheetApplication &app = *excel.app;
        QVERIFY(!app.visible());
        QCOMPARE(app.workbooks().count(), 0);
        // With no workbook open there is no active sheet, so the call throws.
        QVERIFY_THROWS_EXCEPTION(AppError, app.activeSheet());

        Workbook &first = app.workbooks().add();
        QCOMPARE(first.worksheetCount(), 3); // the default of SheetsInNewWorkbook
        QCOMPARE(first.name(), QStringLiteral("Book1"));
        QVERIFY(first.saved()); // nothing changed yet
        app.setSheetsInNewWorkbook(1);
        QCOMPARE(first.worksheetCount(), 3); // made before the setting
        Workbook &second = app.workbooks().add();
        QCOMPARE(second.worksheetCount(), 1);
        QCOMPARE(&app.activeWorkbook(), &second);
        QCOMPARE(&app.workbooks(1), &first);
        app.setSheetsInNewWorkbook(4);
        // The worksheet template gives one sheet whatever the setting says.
        QCOMPARE(app.workbooks().add(xl::WBATWorksheet).worksheetCount(), 1);
        app.setSheetsInNewWorkbook(1);

        // Sheet names are matched without regard to case.
        QCOMPARE(&first.worksheets(QStringLiteral("sheet2")), &first.worksheets(2));
        QVERIFY_THROWS_EXCEPTION(AppError, first.worksheets(4));
        QVERIFY_THROWS_EXCEPTION(AppError, first.worksheets(QStringLiteral("DBGrid1")));
        // A name that differs only in case from another sheet, or that contains '/', is refused.
        QVERIFY_THROWS_EXCEPTION(AppError, first.worksheets(1).setName(QStringLiteral("SHEET2")));
        QVERIFY_THROWS_EXCEPTION(AppError, first.worksheets(1).setName(QStringLiteral("a/b")));
        // The refused calls left the workbook marked as saved.
        QVERIFY(first.saved());

        // The application's cells are those of the active workbook's first sheet.
        app.activeWorkbook().close(false);
        // After the template workbook closes, the second is active. The application's cells land
        // on its first sheet and mark only it as changed.
        app.setCell(2, 3, QStringLiteral("x"));
        QCOMPARE(app.workbooks(2).worksheets(1).value(2, 3), QStringLiteral("x"));
        QVERIFY(!app.workbooks(2).saved());
        QVERIFY(app.workbooks(1).saved());

        // A closed workbook refuses further use instead of leaving a dangling reference.
        Workbook &closed = app.workbooks(2);
        Worksheet &closedSheet = closed.worksheets(1);
        closed.close(false);
        QCOMPARE(app.workbooks().count(), 1);
        // The reference taken before the close now throws instead of writing.
        QVERIFY_THROWS_EXCEPTION(AppError, closedSheet.setCell(1, 1, QStringLiteral("y")));

        // SheetsInNewWorkbook is the installed program's setting: the next application has it.
        QCOMPARE(excel.factory->create()->sheetsInNewWorkbook(), 1);
    }

    void refusedValuesRaiseErrors_data()
    {
        // Each row is one call the application must refuse with an AppError. The row names give
        // the value at the limit.
        QTest::addColumn<std::function<void(SpreadsheetApplication &)>>("call");
        using App = SpreadsheetApplication;
        QTest::newRow("vertical alignment 9") << std::function([](App &a) { a.cells().setVerticalAlignment(9); });
        QTest::newRow("horizontal alignment 0") << std::function([](App &a) { a.cells().setHorizontalAlignment(0); });
        QTest::newRow("orientation 3") << std::function([](App &a) { a.activeSheet().pageSetup().setOrientation(3); });
        QTest::newRow("paper size 0") << std::function([](App &a) { a.activeSheet().pageSetup().setPaperSize(0); });
        QTest::newRow("negative margin") << std::function([](App &a) { a.activeSheet().pageSetup().setTopMargin(-1); });
        QTest::newRow("row height 500") << std::function([](App &a) { a.rows(1).setRowHeight(500); });
        QTest::newRow("font size 0") << std::function([](App &a) { a.cells().font().setSize(0); });
        QTest::newRow("colour over 0xFFFFFF") << std::function([](App &a) { a.cells().font().setColor(0x1000000); });
        QTest::newRow("address A0") << std::function([](App &a) { a.range(QStringLiteral("A0")); });
        QTest::newRow("address XFE1") << std::function([](App &a) { a.range(QStringLiteral("XFE1")); });
        QTest::newRow("cell (0, 1)") << std::function([](App &a) { a.setCell(0, 1, QStringLiteral("x")); });
        QTest::newRow("Add(3)") << std::function([](App &a) { a.workbooks().add(3); });
        QTest::newRow("SheetsInNewWorkbook 0") << std::function([](App &a) { a.setSheetsInNewWorkbook(0); });
        QTest::newRow("value on the whole sheet") << std::function([](App &a) { a.cells().setValue(QStringLiteral("x")); });
    }

    void refusedValuesRaiseErrors()
    {
        QFETCH(std::function<void(SpreadsheetApplication &)>, call);
        Excel excel;
        // A workbook is added first, so the refused value, not a missing workbook, causes the
        // error.
        excel.app->workbooks().add();
        QVERIFY_THROWS_EXCEPTION(AppError, call(*excel.app));
    }

    void savingReplacesAnExistingFile()
    {
        Excel excel;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("联系人.xls"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier file");
        old.close();

        Workbook &book = excel.app->workbooks().add();
        book.worksheets(1).setCell(1, 1, QStringLiteral("first"));
        // Counted before the first save, so descriptors left by either save are caught.
        const int openFiles = openFileCount();
        book.saveAs(path);
        book.worksheets(1).setCell(1, 1, QStringLiteral("second"));
        QVERIFY(!book.saved());
        book.save(); // to the file of the last saveAs
        QVERIFY(book.saved());
        QCOMPARE(openFileCount(), openFiles); // nothing left open for the two empty sheets

        QJsonObject file;
        readBack(path, file);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(file["values"].toArray()[0].toArray()[0].toString(), QStringLiteral("second"));
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("联系人.xls")}); // no temporary file left
    }

    void failedSaveKeepsTheEarlierFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<std::function<void(Workbook &)>>("spoil");
        QTest::addColumn<QString>("reason");
        // spoil makes the workbook unwritable, or the row's file name makes the path unusable.
        // reason is a piece the error must contain: the cell's address, the limit, or the text for
        // a folder or a missing path.
        QTest::newRow("cell over 32767 characters")
            << "out.xls" << std::function([](Workbook &b) { b.worksheets(1).setCell(5, 2, QString(40000, 'x')); })
            << "B5";
        // 20 000 characters, but 40 000 UTF-16 code units, as the limit counts.
        QTest::newRow("cell over 32767 code units")
            << "out.xls"
            << std::function([](Workbook &b) { b.worksheets(1).setCell(2, 3, QString::fromUcs4(U"\U0001F600").repeated(20000)); })
            << "C2";
        // The limit of 255 characters must be named in the error.
        QTest::newRow("footer over 255 characters")
            << "out.xls"
            << std::function([](Workbook &b) { b.worksheets(1).pageSetup().setCenterFooter(QString(300, 'x')); })
            << "255";
        QTest::newRow("a folder of that name") << "folder" << std::function([](Workbook &) {}) << "文件夹";
        QTest::newRow("no such folder") << "missing/out.xls" << std::function([](Workbook &) {}) << "不存在";
    }

    void failedSaveKeepsTheEarlierFile()
    {
        QFETCH(QString, fileName);
        QFETCH(std::function<void(Workbook &)>, spoil);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Gives the "a folder of that name" row a folder standing at the target path.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QFile earlier(dir.filePath(QStringLiteral("out.xls")));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("the earlier workbook");
        earlier.close();
        // The listing before the save, so any temporary file left behind shows up.
        const QStringList before = filesIn(dir.path());

        Excel excel;
        Workbook &book = excel.app->workbooks().add();
        book.worksheets(1).setCell(1, 1, QStringLiteral("new"));
        spoil(book);
        const QString path = dir.filePath(fileName);
        const int openFiles = openFileCount();
        QString message;
        // A save that does not throw leaves message empty, so the check below fails.
        try {
            book.saveAs(path);
        } catch (const AppError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(path) && message.contains(reason), qPrintable(message));
        QCOMPARE(contents(dir.filePath(QStringLiteral("out.xls"))), QByteArray("the earlier workbook"));
        QCOMPARE(filesIn(dir.path()), before);
        QCOMPARE(openFileCount(), openFiles); // the writer's own temporary files are closed too
        // The workbook keeps its unsaved state and its earlier name after the failed save.
        QVERIFY(!book.saved());
        QCOMPARE(book.name(), QStringLiteral("Book1"));
    }

    // Temporary files that saves left behind, killed while writing, are removed by the
    // next save to their folder; files still locked by a running save, and anything that
    // is not such a file, stay.
    void leftoverTemporaryFilesAreRemoved()
    {
        QTemporaryDir dir, elsewhere;
        const auto make = [&](const QString &name) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("part of a workbook");
        };
        const QString leftover = QStringLiteral(".~tellaro-0000abcd.tmp");
        const QString heldHere = QStringLiteral(".~tellaro-1111abcd.tmp");
        const QString heldByProcess = QStringLiteral(".~tellaro-2222abcd.tmp");
        // Besides the three that match, these names differ from a leftover's: too short, capitals,
        // another name, or an extra suffix. All of them must stay.
        for (const QString &name : {leftover, heldHere, heldByProcess, QStringLiteral(".~tellaro-33.tmp"),
                                    QStringLiteral(".~tellaro-4444ABCD.tmp"), QStringLiteral("notes.tmp"),
                                    QStringLiteral(".~tellaro-5555abcd.tmp.bak")})
            make(name);
        // A folder with a leftover's name must stay.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral(".~tellaro-6666abcd.tmp")));
        const QString linked = elsewhere.filePath(QStringLiteral("kept.txt"));
        QVERIFY(QFile(linked).open(QIODevice::WriteOnly));
        // A link with a leftover's name stays, and so does the file it points to.
        QVERIFY(QFile::link(linked, dir.filePath(QStringLiteral(".~tellaro-7777abcd.tmp"))));
        // Held through a second descriptor of this process and by another process.
        const int here = ::open(QFile::encodeName(dir.filePath(heldHere)).constData(), O_RDONLY | O_CLOEXEC);
        // A lock through a second descriptor of this very process must protect the file like
        // another save's lock does.
        QVERIFY(here >= 0 && ::flock(here, LOCK_EX | LOCK_NB) == 0);
        LockHolder holder(dir.filePath(heldByProcess));
        QVERIFY(holder.locked);
        // Built from the actual listing: everything stays except the leftover, and the saved file
        // is added.
        QStringList expected = filesIn(dir.path());
        expected.removeOne(leftover);
        expected.append(QStringLiteral("out.xlsx"));
        expected.sort();

        Excel excel;
        Workbook &book = excel.app->workbooks().add();
        book.worksheets(1).setCell(1, 1, QStringLiteral("new"));
        book.saveAs(dir.filePath(QStringLiteral("out.xlsx")));
        QCOMPARE(filesIn(dir.path()), expected);
        QVERIFY(QFileInfo::exists(linked));

        // Once their saves are gone, their files are leftovers too.
        ::close(here);
        holder.child.signal(SIGKILL);
        holder.child.wait();
        book.save();
        expected.removeOne(heldHere);
        expected.removeOne(heldByProcess);
        QCOMPARE(filesIn(dir.path()), expected);
    }

    // A save in another process, caught while it writes its temporary file: killed, it
    // leaves the file, which the next save removes; stopped, its file is left alone and
    // it finishes its workbook when it goes on.
    void anotherSavesTemporaryFile_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("killed while writing") << true;
        QTest::newRow("still writing") << false;
    }

    void anotherSavesTemporaryFile()
    {
        QFETCH(bool, killed);
        QTemporaryDir dir;
        Excel excel;
        // Large enough that the save takes a while.
        Workbook &large = excel.app->workbooks().add();
        // 600 000 cells, so the child's save runs long enough to be caught mid-write.
        for (int r = 1; r <= 150000; ++r)
            for (int c = 1; c <= 4; ++c)
                large.worksheets(1).setCell(r, c, QStringLiteral("联系人 %1 的第 %2 项").arg(r).arg(c));
        Workbook &small = excel.app->workbooks().add();
        small.worksheets(1).setCell(1, 1, QStringLiteral("new"));

        const QString largePath = dir.filePath(QStringLiteral("large.xlsx"));
        // The child has its own copy of large and saves it; it exits 0 on success and 1 on an
        // AppError.
        Child save([&] {
            try {
                large.saveAs(largePath);
                return 0;
            } catch (const AppError &) {
                return 1;
            }
        });
        // Caught once its temporary file is there, and locked when it is to go on.
        QString temporary;
        QElapsedTimer waited;
        waited.start();
        // Polls every 200 µs for up to 20 seconds, and stops early if the child ends.
        while (save.running() && waited.elapsed() < 20000) {
            const QStringList found = temporaryFiles(dir.path());
            // Kill as soon as the temporary file appears. Stopping waits until its lock is held,
            // so the stopped save really holds the lock the next save checks.
            if (!found.isEmpty() && (killed || lockedElsewhere(dir.filePath(found.first())))) {
                save.signal(killed ? SIGKILL : SIGSTOP);
                temporary = found.first();
                break;
            }
            QThread::usleep(200);
        }
        QVERIFY2(!temporary.isEmpty(), "the other save was not caught writing");
        if (killed)
            QCOMPARE(save.wait(), -1);
        QCOMPARE(temporaryFiles(dir.path()), QStringList{temporary});

        // This save in the test's process must remove the killed child's file and leave the
        // stopped child's file.
        small.saveAs(dir.filePath(QStringLiteral("small.xlsx")));

        if (killed) {
            QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("small.xlsx")});
        } else {
            QCOMPARE(temporaryFiles(dir.path()), QStringList{temporary});
            // Continued, the child finishes and renames its file into place. An xlsx is a zip
            // archive, which begins with "PK".
            save.signal(SIGCONT);
            QCOMPARE(save.wait(), 0);
            QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("large.xlsx"), QStringLiteral("small.xlsx")}));
            QVERIFY(contents(largePath).startsWith("PK"));
        }
    }

    void theProgramsSpreadsheetStartsHiddenAndEmpty()
    {
        // The real Qt platform is used, so this checks only the starting state and shows nothing.
        const Platform platform = Platform::qt();
        InProcessSpreadsheetFactory factory(platform.messages, platform.saveDialog);
        const auto app = factory.create();
        QVERIFY(!app->visible());
        QCOMPARE(app->workbooks().count(), 0);
    }

    void visibleWindowShowsTheFirstSheet()
    {
        Excel excel;
        fillLikeTheExport(*excel.app);
        excel.app->setVisible(true);
        SpreadsheetWindow *window = excel.app->window();
        QVERIFY(window && window->isVisible());
        // The title is the caption, then " - ", then the workbook's name.
        QCOMPARE(window->windowTitle(), kTitle + QStringLiteral(" - Book1"));
        QTableView *view = window->sheetView(0);
        QVERIFY(view);
        const QAbstractItemModel *model = view->model();
        QCOMPARE(model->index(0, 0).data().toString(), kTitle);
        const QFont title = model->index(0, 0).data(Qt::FontRole).value<QFont>();
        QVERIFY(title.bold());
        QCOMPARE(title.pointSizeF(), 14.0);
        const QFont data = model->index(2, 1).data(Qt::FontRole).value<QFont>();
        QCOMPARE(data.families().value(0), QStringLiteral("宋体"));
        QCOMPARE(data.pointSizeF(), 9.0);
        QVERIFY(!data.bold());
        QCOMPARE(model->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
        QCOMPARE(model->index(2, 1).data().toString(), QStringLiteral("张三"));
        // Points to pixels at the view's dpi, 72 points to the inch. At 96 dpi, 26 points gives
        // 34.67 and rounds to 35.
        const auto pixels = [&](double points) { return qRound(points * view->logicalDpiY() / 72.0); };
        QCOMPARE(view->rowHeight(0), pixels(26));
        QCOMPARE(view->rowHeight(1), pixels(18));
        QCOMPARE(view->rowHeight(2), pixels(13));
        // A to L is 12 columns.
        QCOMPARE(view->columnSpan(0, 0), 12); // the title centred across A1:L1

        // A value written while the window is open shows once events are handled.
        excel.app->setCell(5, 1, QStringLiteral("后来的"));
        // The change reaches the view only once events are delivered.
        QCoreApplication::processEvents();
        QCOMPARE(view->model()->index(4, 0).data().toString(), QStringLiteral("后来的"));
    }

    void quitAsksAboutAnUnsavedWorkbook_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("fileChosen");
        QTest::addColumn<bool>("quits");
        // answer indexes the buttons (0 save, 1 don't save, 2 cancel). fileChosen decides whether
        // the save dialog returns a path. quits is the expected result.
        QTest::newRow("保存") << true << 0 << true << true;
        QTest::newRow("保存, then the file dialog cancelled") << true << 0 << false << false;
        QTest::newRow("不保存") << true << 1 << false << true;
        QTest::newRow("取消") << true << 2 << false << false;
        QTest::newRow("取消 while hidden") << false << 2 << false << false;
    }

    void quitAsksAboutAnUnsavedWorkbook()
    {
        QFETCH(bool, visible);
        QFETCH(int, answer);
        QFETCH(bool, fileChosen);
        QFETCH(bool, quits);
        Excel excel;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Book1.xlsx"));
        // Left unanswered otherwise, which the rows treat as a cancelled dialog.
        if (fileChosen)
            excel.platform.saveDialog->answer = path;
        excel.platform.messages->answers = {answer};
        fillLikeTheExport(*excel.app);
        excel.app->setVisible(visible);
        const QPointer<SpreadsheetWindow> window = excel.app->window();

        excel.app->quit();

        QCOMPARE(excel.platform.messages->shown.size(), 1);
        const MessageRequest &question = excel.platform.messages->last();
        QCOMPARE(question.kind, MessageKind::Question);
        QCOMPARE(question.caption, kTitle);
        QCOMPARE(question.text, QStringLiteral("是否保存对“Book1”的更改？"));
        QCOMPARE(question.buttons, QStringList({"保存", "不保存", "取消"}));
        QCOMPARE(question.owner, static_cast<QWidget *>(window.data()));
        // The save dialog is asked for only when the answer is save.
        QCOMPARE(excel.platform.saveDialog->asked, answer == 0 ? 1 : 0);
        QCOMPARE(excel.app->hasQuit(), quits);
        QCOMPARE(QFile::exists(path), answer == 0 && fileChosen);
        deleteClosedWindows();
        if (quits) {
            // Once quit, the window is deleted and the application refuses further use.
            QVERIFY(!window);
            QVERIFY_THROWS_EXCEPTION(AppError, excel.app->workbooks());
        } else {
            // The workbook stays open in its window, shown even if it was hidden.
            QVERIFY(excel.app->window() && excel.app->window()->isVisible());
            QCOMPARE(excel.app->activeSheet().value(1, 1), kTitle);
        }
        if (QFile::exists(path)) {
            QJsonObject file;
            readBack(path, file);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(file["values"].toArray()[0].toArray()[0].toString(), kTitle);
        }
    }

    void keptWorkbookCanStillBeSavedAndClosed()
    {
        Excel excel;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.xlsx"));
        fillLikeTheExport(*excel.app);
        excel.app->setVisible(true);
        // Two cancels: one for the quit and one for the later close of the window.
        excel.platform.messages->answers = {2, 2};
        excel.app->quit();
        const QPointer<SpreadsheetWindow> window = excel.app->window();
        const std::weak_ptr<SpreadsheetApplication> app = excel.app;
        excel.app.reset(); // the export lets go; the window keeps the application

        window->close(); // 取消 again: the window stays
        deleteClosedWindows();
        QVERIFY(window && window->isVisible());
        QCOMPARE(excel.platform.messages->shown.size(), 2);

        excel.platform.saveDialog->answer = path;
        window->saveAction()->trigger();
        // The dialog proposes the workbook's name without an extension.
        QCOMPARE(excel.platform.saveDialog->proposedName, QStringLiteral("Book1"));
        QVERIFY(QFile::exists(path));
        QVERIFY(app.lock()->activeWorkbook().saved());
        QCOMPARE(window->windowTitle(), kTitle + QStringLiteral(" - kept.xlsx"));

        window->close(); // saved: no question
        QCOMPARE(excel.platform.messages->shown.size(), 2);
        deleteClosedWindows();
        QVERIFY(!window);
        // The window held the last reference, so the application goes with it.
        QVERIFY(app.expired());
    }

    void quitAfterSavingAndClosingAsksNothing()
    {
        // The hidden export: an untouched first workbook, a second one filled, saved, closed.
        Excel excel;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.xls"));
        SpreadsheetApplication &app = *excel.app;
        // The untouched template workbook comes first. The second, with three default sheets, is
        // active, and the application's cells go to its first sheet.
        app.workbooks().add(xl::WBATWorksheet);
        app.workbooks().add();
        app.setVisible(false);
        app.cells().font().setName(QStringLiteral("宋体"));
        app.range(QStringLiteral("A1")).setValue(kTitle);
        app.setCell(3, 2, QStringLiteral("张三"));
        app.activeWorkbook().saveAs(path);
        app.activeWorkbook().close(false);
        // Nothing is asked: the first workbook was never changed and the second is closed.
        app.quit();
        QVERIFY(excel.platform.messages->shown.isEmpty());
        QVERIFY(app.hasQuit());

        QJsonObject file;
        readBack(path, file);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(file["sheets"].toArray(), QJsonArray({"Sheet1", "Sheet2", "Sheet3"}));
        QCOMPARE(file["values"].toArray()[2].toArray()[1].toString(), QStringLiteral("张三"));
    }
};

// A full application object, since these tests make and show windows.
QTEST_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
