/*
 * Tests the main window end to end. This covers start-up beside and away from the contact file, on
 * unusual or hostile files, and as a second copy. It covers the names, places, focus order and
 * hints of the controls, keyboard moves in the search area, how message boxes and status panels
 * show text, and the ways of leaving. Most tests start the window through MainWindowFixture and
 * its recording doubles. build() is used where boxes shown during start-up must stay recorded. The
 * binary is also its own helper process with --hold-marker, and main runs two more suites after
 * this one.
 */
#include "app/MainWindow.h"
#include "contacts/ContactBook.h"
#include "platform/MessageService.h"
#include "spreadsheet/SpreadsheetWindow.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "support/HostileFiles.h"
#include "support/MainWindowFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A second process that holds the single-instance marker until it is killed.
int holdMarker()
{
    // Claims the marker through the real platform, under the program's name. A return of 3 means
    // the claim failed, and nothing is printed.
    Platform p = Platform::qt();
    if (!p.instanceMarker->claim(QStringLiteral("Tellaro")))
        return 3;
    // The parent waits for this line. Flushing sends it at once instead of when the buffer fills.
    std::puts("held");
    std::fflush(stdout);
    // Keeps the claim alive until the parent kills the process, and ends anyway after a minute if
    // it never does.
    QThread::sleep(60);
    return 0;
}

// Builds the main window as the program does, on the fixture's doubles with the program
// in `folder`; unlike start(), the boxes shown while it starts stay recorded.
MainWindow &build(MainWindowFixture &f, const QString &folder)
{
    // The window is built directly on the doubles pointed at this folder. Tests check messages
    // right after, so they see exactly what construction showed.
    f.services.programFolder = folder;
    f.spreadsheets = std::make_shared<RecordingSpreadsheetFactory>(f.services.messages, f.services.saveDialog);
    f.window = std::make_unique<MainWindow>(f.services.platform(), f.spreadsheets);
    return *f.window;
}

// Shows the window and waits until it has the keyboard.
bool showActive(MainWindow &window)
{
    window.show();
    // Exposure and activation are waited for separately. Key clicks and focus checks need the
    // window active.
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

void enter(QWidget *control)
{
    // Sent straight to the control, as when the mouse comes over it. The hint tests read the first
    // panel afterwards.
    QEvent event(QEvent::Enter);
    QApplication::sendEvent(control, &event);
}

// Runs SQL on a file through a plain SQLite connection of its own (making it when missing).
void rawExec(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    // Opened read-write with creation, so a missing file is made. A failure to open or run aborts
    // the whole run with SQLite's message, since the fixture could not be built.
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(path));
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("fixture SQL failed: %s", error);
    sqlite3_close(db);
}

// One column of every row a plain SQLite connection reads from a file, joined by "|".
QString rawColumn(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    QStringList values;
    // Opened read-only, so reading cannot create or change the file. If opening or preparing
    // fails, the result is the error in angle brackets, so a comparison fails and shows the cause.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    else
        values << QStringLiteral("<%1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return values.join(QLatin1Char('|'));
}

// db1.mdb in the folder made from the program's schema, with contacts 1..3.
QString makeContactFile(const QString &folder)
{
    const QString path = folder + QStringLiteral("/db1.mdb");
    // The schema file's path comes from the build. Its SQL is followed by three contacts numbered
    // 1..3 with types 1..3. makeHostileFile alters the file made here.
    QFile schema(QStringLiteral(TELLARO_SCHEMA));
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("cannot read the schema");
    rawExec(path, QString::fromUtf8(schema.readAll())
                      + QStringLiteral("insert into xinxi(id, 姓名, 类型) values(1, '张三', 1), (2, '李四', 2), (3, '王五', 3);"));
    return path;
}

SpreadsheetWindow *shownWorkbookWindow()
{
    // The first visible spreadsheet window among the top-level widgets, or null. An export
    // answered with 取消 leaves one showing.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<SpreadsheetWindow *>(w); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

class AppTest : public QObject {
    Q_OBJECT

    QString startDir_;

private slots:
    // Tests change the working folder to steer start-up. cleanup restores it after each, so no
    // test inherits another's folder.
    void initTestCase() { startDir_ = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startDir_); }

    // --- Start-up -----------------------------------------------------------------------

    void startsAndListsTheContactsBesideTheProgram()
    {
        MainWindowFixture f;
        // Contacts are added out of number order. The grid must still show 张三, number 1, in its
        // first row.
        f.db.addContact(2, QStringLiteral("李四"));
        f.db.addContact(1, QStringLiteral("张三"));
        // With the working folder beside the file, start-up shows no message, opens the list and
        // fills all three panels.
        QDir::setCurrent(f.db.dir());
        f.services.userName->name = QStringLiteral("小王");
        MainWindow &window = build(f, f.db.dir());
        QCOMPARE(f.messages().shown.size(), 0);
        QVERIFY(!window.quitRequested());
        QVERIFY(f.book().isListOpen());
        QCOMPARE(f.book().count(), 2);
        QCOMPARE(f.panel(1), QStringLiteral(" 当前数据总数： 2"));
        QCOMPARE(f.panel(0), QString());
        QCOMPARE(f.panel(2), QStringLiteral("     〖设计：Osterfeld  Varnel〗"));
        QVERIFY(window.windowTitle().contains(QStringLiteral("小王")));
        auto *grid = f.control<QAbstractItemView>(QStringLiteral("DBGrid1"));
        QVERIFY(grid);
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("张三"));
        // The connection string must end its fixed prefix with the path of the file beside the
        // program.
        QVERIFY(f.book().connection().connectionString().startsWith(
            QStringLiteral("provider=Microsoft.Jet.OLEDB.4.0;user ID=Admin;Data Source=") + f.db.dir()
            + QStringLiteral("/db1.mdb;")));
        // Canonical paths are compared, so a symbolic link in the temporary folder's path cannot
        // make one file look like two.
        QCOMPARE(QFileInfo(f.book().fileName()).canonicalFilePath(), QFileInfo(f.db.path()).canonicalFilePath());
    }

    void withoutTheDatabaseShowsTwoErrorsAndAnEmptyWindow()
    {
        QTemporaryDir empty;
        // An empty folder is both working folder and program folder. Start-up must show two
        // stop-icon errors naming the file, open no list and create no file.
        QDir::setCurrent(empty.path());
        MainWindowFixture f;
        MainWindow &window = build(f, empty.path());
        QCOMPARE(f.messages().shown.size(), 2);
        for (const MessageRequest &r : f.messages().shown) {
            QCOMPARE(r.kind, MessageKind::ErrorReport);
            QCOMPARE(r.caption, QStringLiteral("Tellaro"));
            QCOMPARE(r.icon, MessageIcon::Stop);
            QVERIFY2(r.text.contains(QStringLiteral("db1.mdb")), qPrintable(r.text));
            QVERIFY(!r.text.contains(QStringLiteral("947")));
        }
        QCOMPARE(f.panel(1), QStringLiteral("测试2"));
        QCOMPARE(f.panel(2), QStringLiteral("     〖设计：Osterfeld  Varnel〗"));
        QVERIFY(!f.book().isListOpen());
        QCOMPARE(f.control<QAbstractItemView>(QStringLiteral("DBGrid1"))->model()->rowCount(), 0);
        QVERIFY(window.windowTitle().contains(QStringLiteral("tester")));
        QVERIFY(!QFile::exists(empty.filePath(QStringLiteral("db1.mdb"))));
        // A later reload tries again and reports the same kind of error.
        f.click(QStringLiteral("allButton"));
        QCOMPARE(f.messages().shown.size(), 3);
        QCOMPARE(f.messages().last().kind, MessageKind::ErrorReport);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void anotherWorkingFolderGivesOneErrorThenTheFullList()
    {
        MainWindowFixture f;
        f.db.addContact(1, QStringLiteral("张三"));
        QTemporaryDir elsewhere;
        // With the working folder elsewhere, there is one error first, then the list still opens
        // from the program's folder and counts its one contact.
        QDir::setCurrent(elsewhere.path());
        build(f, f.db.dir());
        QCOMPARE(f.messages().shown.size(), 1);
        QCOMPARE(f.messages().last().kind, MessageKind::ErrorReport);
        QVERIFY(f.book().isListOpen());
        QCOMPARE(f.panel(1), QStringLiteral(" 当前数据总数： 1"));
    }

    // Files that are unusual or hostile, beside the program and in the working folder as at
    // the usual start: no crash, a clear message naming the file and the cause, nothing
    // changed; a file that holds the contact tables is listed.
    void startsOnUnusualFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // in every start-up message; none when empty
        QTest::addColumn<int>("listed");       // -1: no list
        // The WAL row holds a fourth contact only in the log, so listing 4 shows the log was read.
        // Cases that cannot be read list nothing and name the cause.
        QTest::newRow("0-byte db1.mdb") << "empty" << "中找不到表 xinxi" << -1;
        QTest::newRow("directory named db1.mdb") << "directory" << "是文件夹，不是数据库文件" << -1;
        QTest::newRow("read-only file") << "read-only file" << "" << 3;
        QTest::newRow("read-only folder") << "read-only folder" << "" << 3;
        QTest::newRow("a column missing") << "column missing" << "中找不到字段 备注" << -1;
        QTest::newRow("xinxi as a view") << "view" << "" << 3;
        QTest::newRow("a trigger that raises") << "trigger" << "" << 3;
        QTest::newRow("WAL mode, a contact only in the log") << "wal" << "" << 4;
        QTest::newRow("symbolic link") << "link" << "" << 3;
    }

    void startsOnUnusualFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QFETCH(int, listed);
        QTemporaryDir dir;
        const QString path = makeHostileFile(dir.path(), kind, makeContactFile);
        // Gives the folder back its owner's rights at the end, so a read-only case does not stop
        // the temporary folder from being removed.
        const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(dir.path()).constData(), 0700); });
        // Snapshot taken before start-up, so the test can tell that start-up changed nothing in
        // the folder.
        const QStringList before = folderSnapshot(dir.path());
        QDir::setCurrent(dir.path());
        MainWindowFixture f;

        build(f, dir.path());

        QCOMPARE(f.messages().shown.isEmpty(), expected.isEmpty());
        for (const MessageRequest &r : std::as_const(f.messages().shown)) {
            QCOMPARE(r.kind, MessageKind::ErrorReport);
            // Every message must carry the expected cause and the file's path in the platform's
            // native separators.
            QVERIFY2(r.text.contains(expected) && r.text.contains(QDir::toNativeSeparators(path)), qPrintable(r.text));
        }
        QCOMPARE(f.book().isListOpen(), listed >= 0);
        QCOMPARE(f.control<QAbstractItemView>(QStringLiteral("DBGrid1"))->model()->rowCount(), std::max(listed, 0));
        // Destroying the window closes its connection before the file and folder are checked.
        f.window.reset();
        if (kind == QLatin1String("wal")) {
            // The last connection to let go folds the log into the file, as SQLite does for
            // every program: the bytes move, the contacts stay.
            QCOMPARE(rawColumn(path, "select 姓名 from xinxi order by id"), QStringLiteral("张三|李四|王五|只在日志中"));
            QCOMPARE(rawColumn(path, "pragma integrity_check"), QStringLiteral("ok"));
            return;
        }
        // Every case but WAL must leave the folder exactly as it was.
        QCOMPARE(folderSnapshot(dir.path()), before);
    }

    void secondCopyIsToldAndEnds()
    {
        MainWindowFixture f;
        QDir::setCurrent(f.db.dir());
        // The marker double is set as already taken, as when another copy runs.
        f.services.instanceMarker->free = false;
        MainWindow &window = build(f, f.db.dir());
        QVERIFY(window.quitRequested());
        QCOMPARE(f.messages().shown.size(), 1);
        const MessageRequest &told = f.messages().shown.first();
        // A typed dialog with one OK button tells the user; no error report is shown.
        QCOMPARE(told.kind, MessageKind::TypedDialog);
        QCOMPARE(told.caption, QStringLiteral("Information"));
        QCOMPARE(told.icon, MessageIcon::Information);
        QCOMPARE(told.buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(told.text, QStringLiteral("该程序已经运行，请不要重复运行！"));
        // Start-up goes on until the message loop takes the quit request.
        QVERIFY(f.book().isListOpen());
        QCOMPARE(f.panel(1), QStringLiteral(" 当前数据总数： 0"));
        // The queued request does nothing outside a running loop; let it pass here.
        QCoreApplication::processEvents();
    }

    void singleInstanceMarkerAcrossTwoProcesses()
    {
        // The runtime folder variable is saved here. The guard below restores it, or unsets it if
        // it was unset, so the rest of the run sees the environment unchanged.
        const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
        const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&] {
            if (hadRuntime)
                qputenv("XDG_RUNTIME_DIR", runtimeBefore);
            else
                qunsetenv("XDG_RUNTIME_DIR");
        });
        QTemporaryDir runtime;
        // Set before the child starts, so both processes look in the same fresh folder.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-marker")});
        // Reading held means the child's claim succeeded. A child that failed prints nothing, so
        // the wait times out after ten seconds.
        QVERIFY(first.waitForReadyRead(10000));
        QCOMPARE(first.readAll().trimmed(), QByteArray("held"));
        QVERIFY(!Platform::qt().instanceMarker->claim(QStringLiteral("Tellaro")));
        first.kill();
        // Waiting for the child to finish makes sure it has ended before the next claim.
        first.waitForFinished();
        // The marker dies with its process: the next copy may run.
        QVERIFY(Platform::qt().instanceMarker->claim(QStringLiteral("Tellaro")));
    }

    // --- Controls -----------------------------------------------------------------------

    void controlsCarryTheirNamesPlacesAndOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("caption");
        QTest::newRow("DBGrid1") << "DBGrid1" << QRect(8, 0, 777, 292) << "";
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(16, 296, 209, 65) << "选择查找方式";
        QTest::newRow("seachEdit") << "seachEdit" << QRect(272, 312, 129, 20) << "";
        QTest::newRow("seachButton") << "seachButton" << QRect(296, 336, 70, 25) << "查找";
        QTest::newRow("allButton") << "allButton" << QRect(448, 320, 70, 25) << "显示全部";
        QTest::newRow("addbt") << "addbt" << QRect(528, 320, 70, 25) << "增加数据";
        QTest::newRow("Button_Print") << "Button_Print" << QRect(608, 320, 70, 25) << "导出";
        QTest::newRow("exitButton") << "exitButton" << QRect(688, 320, 70, 25) << "退出";
    }

    void controlsCarryTheirNamesPlacesAndOrder()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, caption);
        MainWindowFixture f;
        f.start();
        // The place is an exact geometry. Buttons and the group box must show the caption given in
        // the data.
        auto *w = f.control(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), place);
        if (auto *b = qobject_cast<QPushButton *>(w))
            QCOMPARE(b->text(), caption);
        if (auto *g = qobject_cast<QGroupBox *>(w))
            QCOMPARE(g->title(), caption);
        // A control without a caption must have an accessible name, so it can still be told apart
        // by name.
        QVERIFY(!w->accessibleName().isEmpty() || !caption.isEmpty());
        QVERIFY(w->toolTip().isEmpty());
        // exitButton first, then the export button, then the search edit.
        QWidget *exitButton = f.control(QStringLiteral("exitButton"));
        // The focus chain is checked in every row, whatever the row's control.
        QCOMPARE(exitButton->nextInFocusChain(), f.control(QStringLiteral("Button_Print")));
        QCOMPARE(f.control(QStringLiteral("Button_Print"))->nextInFocusChain(), f.control(QStringLiteral("seachEdit")));
    }

    void hintsGoToTheFirstPanel_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("hint");
        QTest::newRow("own hint") << "allButton" << "显示数据库所有信息并统计总数";
        QTest::newRow("export button") << "Button_Print" << "导出数据到Excel文件";
        QTest::newRow("keyword edit") << "seachEdit" << "请输入查找关键字";
        QTest::newRow("search mode") << "RadioButton2" << "查找方式：按手机号码";
        // Controls without a hint of their own show the nearest parent's, here the window's.
        QTest::newRow("add button: the window's") << "addbt" << "Tellaro1.2.2";
        QTest::newRow("exit button: the window's") << "exitButton" << "Tellaro1.2.2";
        QTest::newRow("group box: the window's") << "GroupBox1" << "Tellaro1.2.2";
        QTest::newRow("label: the window's") << "Label1" << "Tellaro1.2.2";
    }

    void hintsGoToTheFirstPanel()
    {
        QFETCH(QString, control);
        QFETCH(QString, hint);
        MainWindowFixture f;
        f.start();
        // No control carries a tooltip. Entering it must put its own hint, or its nearest
        // parent's, in the first panel.
        QWidget *w = f.control(control);
        QVERIFY(w);
        QVERIFY(w->toolTip().isEmpty());
        enter(w);
        QCOMPARE(f.panel(0), hint);
        // Moving on to a control without a hint shows the window's again.
        enter(f.control(QStringLiteral("exitButton")));
        QCOMPARE(f.panel(0), QStringLiteral("Tellaro1.2.2"));
    }

    void gridRowsShowTheWindowsHint()
    {
        MainWindowFixture f;
        f.start();
        auto *grid = f.control<QAbstractItemView>(QStringLiteral("DBGrid1"));
        // The viewport is entered, since that is where the mouse lands over rows.
        enter(grid->viewport());
        QCOMPARE(f.panel(0), QStringLiteral("Tellaro1.2.2"));
    }

    void highlightedMenuEntryShowsItsHint()
    {
        MainWindowFixture f;
        f.start();
        QVERIFY(showActive(*f.window));
        QMenuBar *bar = f.window->menuBar();
        QAction *system = f.window->findChild<QMenu *>(QStringLiteral("N1"))->menuAction();
        // Opened from the menu bar, as the user opens it.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(system).center());
        auto *menu = f.window->findChild<QMenu *>(QStringLiteral("N1"));
        QTRY_VERIFY(menu->isVisible());
        // Each highlighted entry puts its own hint in the first panel.
        menu->setActiveAction(f.action(QStringLiteral("N2")));
        QCOMPARE(f.panel(0), QStringLiteral("把数据导出到Excel，显示Excel"));
        menu->setActiveAction(f.action(QStringLiteral("N5")));
        QCOMPARE(f.panel(0), QStringLiteral("退出『Tellaro』"));
        menu->close();
    }

    // --- Search area keyboard -------------------------------------------------------------

    void tabFromTheKeywordReachesTheCheckedModeOnly_data()
    {
        QTest::addColumn<QString>("mode");
        for (const char *mode : {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"})
            QTest::newRow(mode) << mode;
    }

    void tabFromTheKeywordReachesTheCheckedModeOnly()
    {
        QFETCH(QString, mode);
        MainWindowFixture f;
        f.start();
        QVERIFY(showActive(*f.window));
        // The checked mode must be the only radio button in the Tab chain between the keyword and
        // the search button, in both directions.
        auto *checked = f.control<QRadioButton>(mode);
        QTest::mouseClick(checked, Qt::LeftButton);
        QVERIFY(checked->isChecked());
        QWidget *keyword = f.control(QStringLiteral("seachEdit"));
        QWidget *searchButton = f.control(QStringLiteral("seachButton"));
        QTest::mouseClick(keyword, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), keyword);

        QTest::keyClick(keyword, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(checked));
        QTest::keyClick(checked, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), searchButton);
        // And back the same way.
        QTest::keyClick(searchButton, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(checked));
        QTest::keyClick(checked, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), keyword);
        QVERIFY(checked->isChecked()); // walking past it changes nothing
    }

    void arrowKeysMoveBetweenTheModes_data()
    {
        // 所有 (1) and 手机/小灵通 (2) in the upper row, 姓名/类型 (4) and 电话/传真 (3) below.
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        QTest::newRow("1 right") << "RadioButton1" << int(Qt::Key_Right) << "RadioButton2";
        QTest::newRow("1 down") << "RadioButton1" << int(Qt::Key_Down) << "RadioButton4";
        QTest::newRow("2 down") << "RadioButton2" << int(Qt::Key_Down) << "RadioButton3";
        QTest::newRow("3 left") << "RadioButton3" << int(Qt::Key_Left) << "RadioButton4";
        QTest::newRow("4 up") << "RadioButton4" << int(Qt::Key_Up) << "RadioButton1";
    }

    void arrowKeysMoveBetweenTheModes()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        MainWindowFixture f;
        f.start();
        QVERIFY(showActive(*f.window));
        auto *start = f.control<QRadioButton>(from);
        auto *target = f.control<QRadioButton>(to);
        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(start));

        // An arrow key moves both focus and the check to the neighbour in that direction. For
        // example, RadioButton1 with Right leads to RadioButton2.
        QTest::keyClick(start, Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(target));
        QVERIFY(target->isChecked());
        QVERIFY(!start->isChecked());
        // The mode moved to is now the one Tab reaches from the keyword.
        QWidget *keyword = f.control(QStringLiteral("seachEdit"));
        // Tab from the keyword must then reach the newly checked mode, so the Tab chain follows
        // the check.
        QTest::mouseClick(keyword, Qt::LeftButton);
        QTest::keyClick(keyword, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(target));
    }

    // --- Boxes and panels show texts as they stand ----------------------------------------

    void messageBoxesShowTextsLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << "<b>王</b>";
        QTest::newRow("blanks at both ends") << "  姓名不能少！  ";
        QTest::newRow("ampersand and entity") << "A&amp;B <br> & C";
    }

    void messageBoxesShowTextsLiterally()
    {
        QFETCH(QString, text);
        // The real platform's message service is used, so the box read here is a real QMessageBox.
        const Platform platform = Platform::qt();
        QObject context; // the timers go with it
        bool inspected = false;
        Qt::TextFormat format = Qt::AutoText;
        QString boxText, labelText, caption;
        QTimer::singleShot(0, &context, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            inspected = true;
            format = box->textFormat();
            boxText = box->text();
            caption = box->windowTitle();
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
                labelText = label->text();
            // Clicking the first button ends the box's exec, so plain() returns and the checks
            // below run.
            box->buttons().first()->click();
        });
        // A box that was not read is closed after five seconds, so the test fails instead of
        // hanging.
        QTimer::singleShot(5000, &context, [] {
            if (QWidget *stuck = QApplication::activeModalWidget())
                stuck->close();
        });
        platform.messages->plain(text);
        QVERIFY(inspected);
        // The format must be plain, and both the box and its label must hold the text unchanged,
        // blanks and markup included.
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(boxText, text);
        QCOMPARE(labelText, text);
        QCOMPARE(caption, QStringLiteral("Tellaro"));
    }

    void questionBoxReturnsTheButtonChosen_data()
    {
        QTest::addColumn<int>("pressed"); // -1: Escape
        QTest::addColumn<int>("answer");
        QTest::newRow("是") << 0 << 0;
        QTest::newRow("否") << 1 << 1;
        QTest::newRow("Escape: the last button") << -1 << 1;
    }

    void questionBoxReturnsTheButtonChosen()
    {
        QFETCH(int, pressed);
        QFETCH(int, answer);
        const Platform platform = Platform::qt();
        QObject context; // the timers go with it
        QStringList captions;
        QTimer::singleShot(0, &context, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton *b : box->buttons())
                captions << b->text();
            // Escape, or a click on the button with the row's caption. question returns the index
            // in the list given, and Escape counts as the last button, here 否 at 1.
            if (pressed < 0)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == (pressed == 0 ? QStringLiteral("是") : QStringLiteral("否")))
                        b->click();
        });
        QTimer::singleShot(5000, &context, [] {
            if (QWidget *stuck = QApplication::activeModalWidget())
                stuck->close();
        });
        const int chosen = platform.messages->question(nullptr, QStringLiteral("删除"), QStringLiteral("<i>真的</i>删除吗？"),
                                                        {QStringLiteral("是"), QStringLiteral("否")});
        QCOMPARE(chosen, answer);
        // Sorted, so the check does not depend on the order in which the box lays out its buttons.
        captions.sort();
        QCOMPARE(captions, QStringList({QStringLiteral("否"), QStringLiteral("是")}));
    }

    void statusPanelsArePlainText()
    {
        MainWindowFixture f;
        f.start();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f.control<QLabel>(QStringLiteral("StatusPanel%1").arg(i))->textFormat(), Qt::PlainText);
        // A hint with angle brackets reaches the panel as it stands.
        QStatusTipEvent tip(QStringLiteral("<b>王</b>"));
        QApplication::sendEvent(f.control(QStringLiteral("allButton")), &tip);
        QCOMPARE(f.panel(0), QStringLiteral("<b>王</b>"));
    }

    // --- Leaving ------------------------------------------------------------------------

    void leavingByTheExitButtonEmptiesTheClipboard()
    {
        MainWindowFixture f;
        f.start();
        QVERIFY(showActive(*f.window));
        QSignalSpy closed(f.window.get(), &MainWindow::closed);
        // The exit button closes at once. The clipboard is cleared once, the list is closed, the
        // window hidden and closed emitted once.
        f.click(QStringLiteral("exitButton"));
        QCOMPARE(f.services.clipboard->cleared, 1);
        QVERIFY(!f.book().isListOpen());
        QVERIFY(!f.window->isVisible());
        QCOMPARE(closed.size(), 1);
    }

    void leavingByTheMenuFadesOut_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("系统 → 退出") << "N5";
        QTest::newRow("grid menu 退出") << "N26";
    }

    void leavingByTheMenuFadesOut()
    {
        QFETCH(QString, entry);
        MainWindowFixture f;
        f.start();
        QVERIFY(showActive(*f.window));
        QSignalSpy closed(f.window.get(), &MainWindow::closed);
        // Menu entries start a fade. Unlike the exit button, this way leaves the clipboard
        // untouched.
        f.trigger(entry);
        // Fading out for a second, taking no input meanwhile.
        QVERIFY(f.window->isVisible());
        QVERIFY(!f.window->isEnabled());
        QCOMPARE(closed.size(), 0);
        // The window stays shown but disabled until its opacity drops below 1. It must be hidden
        // within three seconds, and only then is closed emitted.
        QTRY_VERIFY(f.window->windowOpacity() < 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!f.window->isVisible(), 3000);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(f.services.clipboard->cleared, 0);
    }

    void leavingByTheCloseBoxLeavesTheClipboard()
    {
        MainWindowFixture f;
        f.start();
        QVERIFY(showActive(*f.window));
        QSignalSpy closed(f.window.get(), &MainWindow::closed);
        // The close box closes at once, with no fade, and leaves the clipboard alone.
        QVERIFY(f.window->close());
        QVERIFY(!f.window->isVisible());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(f.services.clipboard->cleared, 0);
    }

    // A workbook kept open after an export asks its save question when the program is left;
    // 取消 keeps it and the main window open, 不保存 lets both close.
    void leavingAsksForAKeptWorkbookFirst_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("close box") << "close";
        QTest::newRow("exit button") << "exitButton";
        QTest::newRow("系统 → 退出") << "N5";
    }

    void leavingAsksForAKeptWorkbookFirst()
    {
        QFETCH(QString, way);
        MainWindowFixture f;
        f.db.addContact(1, QStringLiteral("张三"));
        f.services.printers->list = {QStringLiteral("Printer")};
        f.start();
        QVERIFY(showActive(*f.window));
        // Answer 2 is 取消 at the end of the export, so the workbook window stays shown.
        f.messages().answers = {2}; // 取消 at the end of the export: the workbook stays shown
        f.trigger(QStringLiteral("N2"));
        QPointer<SpreadsheetWindow> workbook = shownWorkbookWindow();
        QVERIFY(workbook);
        // If a check fails, the guard closes the workbook with 不保存 (answer 1), so it does not stay
        // open into later tests.
        const auto closeWorkbook = qScopeGuard([&] {
            if (workbook && workbook->isVisible()) {
                f.messages().answers = {1};
                workbook->close();
            }
        });
        // Cleared so that only the questions asked while leaving are counted.
        f.messages().clear();
        QSignalSpy closed(f.window.get(), &MainWindow::closed);
        const auto leave = [&] {
            if (way == QStringLiteral("close"))
                f.window->close();
            else if (way == QStringLiteral("exitButton"))
                f.click(QStringLiteral("exitButton"));
            else
                f.trigger(way);
        };

        f.messages().answers = {2}; // 取消
        leave();
        // The question may come only after the fade, so the count is polled for up to three
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(f.messages().shown.size(), 1, 3000);
        QCOMPARE(f.messages().last().buttons, QStringList({"保存", "不保存", "取消"}));
        QVERIFY(f.messages().last().text.contains(QStringLiteral("Book1")));
        QTRY_VERIFY(f.window->isEnabled()); // after the fade, the window comes back
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.window->windowOpacity(), 1.0);
        QVERIFY(workbook && workbook->isVisible());
        QCOMPARE(closed.size(), 0);
        // Leaving was called off: the window goes on showing the contacts.
        QVERIFY(f.book().isListOpen());
        QCOMPARE(f.control<QAbstractItemView>(QStringLiteral("DBGrid1"))->model()->rowCount(), 1);

        f.messages().answers = {1}; // 不保存
        leave();
        QTRY_VERIFY_WITH_TIMEOUT(!f.window->isVisible(), 3000);
        // Two questions in all: the one called off and the one answered 不保存.
        QCOMPARE(f.messages().shown.size(), 2);
        QVERIFY(!workbook || !workbook->isVisible());
        QCOMPARE(closed.size(), 1);
    }

    void enterAndSpaceActOnTheFocusedExitButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }

    void enterAndSpaceActOnTheFocusedExitButton()
    {
        QFETCH(int, key);
        MainWindowFixture f;
        f.start();
        QVERIFY(showActive(*f.window));
        auto *exitButton = f.control<QPushButton>(QStringLiteral("exitButton"));
        // The exit button has focus at start. Polling waits for focus to settle after activation.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(exitButton));
        QSignalSpy clicked(exitButton, &QPushButton::clicked);
        QSignalSpy closed(f.window.get(), &MainWindow::closed);
        // Space and Return each click the button once, which closes the window and clears the
        // clipboard as a mouse click does.
        QTest::keyClick(exitButton, Qt::Key(key));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(f.services.clipboard->cleared, 1);
    }
};

// The contact exchange tests, in test_exchange.cpp.
int runExchangeTests(int argc, char *argv[]);
// The finding entries of the 编辑 menu, in test_finding_entries.cpp.
int runFindingEntriesTests(int argc, char *argv[]);

int main(int argc, char *argv[])
{
    // With --hold-marker, the binary only runs the helper under a console application and exits
    // with its code.
    if (argc > 1 && qstrcmp(argv[1], "--hold-marker") == 0) {
        QCoreApplication app(argc, argv);
        return holdMarker();
    }
    // The program's settings go to a folder of the run's own, never the user's.
    QTemporaryDir settings;
    // Set before the application object exists, so anything that reads it at start-up sees it. The
    // folder is removed when main returns.
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    QApplication app(argc, argv);
    AppTest test;
    const int failed = QTest::qExec(&test, argc, argv);
    // The exit code is the sum of the three suites' failures, so any failure makes it non-zero.
    // All three suites share this application object and its arguments.
    return failed + runExchangeTests(argc, argv) + runFindingEntriesTests(argc, argv);
}
#include "test_app.moc"
