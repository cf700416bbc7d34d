#include "app/MainForm.h"
#include "browse/ContactGrid.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "support/TempDatabase.h"
#include "support/TestPlatform.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

// A second process that holds the single-instance marker until it is killed.
static int holdMarker()
{
    Platform p = Platform::qt();
    if (!p.instanceMarker->claim(QStringLiteral("Tellaro")))
        return 3;
    std::puts("held");
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}

class AppTest : public QObject {
    Q_OBJECT

    QString startDir_;

private slots:
    void initTestCase() { startDir_ = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startDir_); }

    void startsAndListsTheContactsBesideTheProgram()
    {
        TempDatabase db;
        db.addContact(2, QStringLiteral("李四"));
        db.addContact(1, QStringLiteral("张三"));
        QDir::setCurrent(db.dir());
        TestPlatform t;
        t.programFolder = db.dir();
        t.userName->name = QStringLiteral("小王");
        TmainForm form(t.platform());
        QCOMPARE(t.messages->shown.size(), 0);
        QVERIFY(form.ADOQuery1->isOpen());
        QCOMPARE(form.ADOQuery1->recordCount(), 2);
        QCOMPARE(form.panelText(1), QStringLiteral(" 当前数据总数： 2"));
        QCOMPARE(form.panelText(0), QString());
        QCOMPARE(form.panelText(2), QStringLiteral("     〖设计：Osterfeld  Varnel〗"));
        QVERIFY(form.windowTitle().contains(QStringLiteral("小王")));
        QCOMPARE(form.DBGrid1->model()->rowCount(), 2);
        QCOMPARE(form.DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("张三"));
        QVERIFY(form.ADOConnection1->connectionString().startsWith(QStringLiteral("provider=Microsoft.Jet.OLEDB.4.0;user ID=Admin;Data Source=") + db.dir() + QStringLiteral("/db1.mdb;")));
    }

    void withoutTheDatabaseShowsTwoErrorsAndAnEmptyWindow()
    {
        QTemporaryDir empty;
        QDir::setCurrent(empty.path());
        TestPlatform t;
        t.programFolder = empty.path();
        TmainForm form(t.platform());
        QCOMPARE(t.messages->shown.size(), 2);
        for (const MessageRequest &r : t.messages->shown) {
            QCOMPARE(r.kind, MessageKind::ErrorReport);
            QCOMPARE(r.caption, QStringLiteral("Tellaro"));
            QCOMPARE(r.icon, MessageIcon::Stop);
            QVERIFY2(r.text.contains(QStringLiteral("db1.mdb")), qPrintable(r.text));
            QVERIFY(!r.text.contains(QStringLiteral("947")));
        }
        QCOMPARE(form.panelText(1), QStringLiteral("测试2"));
        QVERIFY(!form.ADOQuery1->isOpen());
        QCOMPARE(form.DBGrid1->model()->rowCount(), 0);
        QVERIFY(form.windowTitle().contains(QStringLiteral("tester")));
        QVERIFY(!QFile::exists(empty.filePath(QStringLiteral("db1.mdb"))));
        // A later reload tries again and reports the same kind of error.
        form.allButtonClick();
        QCOMPARE(t.messages->shown.size(), 3);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void anotherWorkingFolderGivesOneErrorThenTheFullList()
    {
        TempDatabase db;
        db.addContact(1, QStringLiteral("张三"));
        QTemporaryDir elsewhere;
        QDir::setCurrent(elsewhere.path());
        TestPlatform t;
        t.programFolder = db.dir();
        TmainForm form(t.platform());
        QCOMPARE(t.messages->shown.size(), 1);
        QCOMPARE(form.panelText(1), QStringLiteral(" 当前数据总数： 1"));
    }

    void secondCopyIsToldAndEnds()
    {
        TempDatabase db;
        QDir::setCurrent(db.dir());
        TestPlatform t;
        t.programFolder = db.dir();
        t.instanceMarker->free = false;
        TmainForm form(t.platform());
        QVERIFY(form.quitRequested());
        QCOMPARE(t.messages->shown.first().kind, MessageKind::TypedDialog);
        QCOMPARE(t.messages->shown.first().caption, QStringLiteral("Information"));
        QCOMPARE(t.messages->shown.first().text, QStringLiteral("该程序已经运行，请不要重复运行！"));
    }

    void singleInstanceMarkerAcrossTwoProcesses()
    {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-marker")});
        QVERIFY(first.waitForReadyRead(10000));
        QCOMPARE(first.readAll().trimmed(), QByteArray("held"));
        QVERIFY(!Platform::qt().instanceMarker->claim(QStringLiteral("Tellaro")));
        first.kill();
        first.waitForFinished();
        // The marker dies with its process: the next copy may run.
        QVERIFY(Platform::qt().instanceMarker->claim(QStringLiteral("Tellaro")));
    }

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
        TempDatabase db;
        TestPlatform t;
        t.programFolder = db.dir();
        TmainForm form(t.platform());
        auto *w = form.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), place);
        if (auto *b = qobject_cast<QPushButton *>(w))
            QCOMPARE(b->text(), caption);
        if (auto *g = qobject_cast<QGroupBox *>(w))
            QCOMPARE(g->title(), caption);
        QVERIFY(!w->accessibleName().isEmpty() || !caption.isEmpty());
        QVERIFY(w->toolTip().isEmpty());
        // exitButton first, then the export button, then the search edit.
        QCOMPARE(form.exitButton->nextInFocusChain(), static_cast<QWidget *>(form.Button_Print));
        QCOMPARE(form.Button_Print->nextInFocusChain(), static_cast<QWidget *>(form.seachEdit));
    }

    void hintsGoToTheFirstPanel()
    {
        TempDatabase db;
        TestPlatform t;
        t.programFolder = db.dir();
        TmainForm form(t.platform());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStatusTipEvent tip(form.allButton->statusTip());
        QApplication::sendEvent(form.allButton, &tip);
        QCOMPARE(form.panelText(0), QStringLiteral("显示数据库所有信息并统计总数"));
        // Controls without a hint of their own show the nearest parent's, here the window's.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(form.addbt, &enter);
        QCOMPARE(form.panelText(0), QStringLiteral("Tellaro1.2.2"));
        QApplication::sendEvent(form.RadioButton2, &enter);
        QCOMPARE(form.panelText(0), QStringLiteral("查找方式：按手机号码"));
                form.N2->showStatusText(form.menuBar()); // what the open menu does for its highlighted entry
        QCOMPARE(form.panelText(0), QStringLiteral("把数据导出到Excel，显示Excel"));
    }

    void threeWaysOfLeaving()
    {
        TempDatabase db;
        {
            TestPlatform t;
            t.programFolder = db.dir();
            TmainForm form(t.platform());
            form.show();
            form.exitButtonClick();
            QCOMPARE(t.clipboard->cleared, 1);
            QVERIFY(!form.ADOQuery1->isOpen());
            QVERIFY(!form.isVisible());
        }
        {
            TestPlatform t;
            t.programFolder = db.dir();
            TmainForm form(t.platform());
            form.show();
            form.N5Click();
            QVERIFY(form.isVisible()); // fading out for a second
            QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 3000);
            QCOMPARE(t.clipboard->cleared, 0);
        }
        {
            TestPlatform t;
            t.programFolder = db.dir();
            TmainForm form(t.platform());
            form.show();
            QVERIFY(form.close());
            QCOMPARE(t.clipboard->cleared, 0);
        }
    }

    void enterInTheSearchAreaAndOnTheExitButton()
    {
        TempDatabase db;
        TestPlatform t;
        t.programFolder = db.dir();
        TmainForm form(t.platform());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form.exitButton));
        QSignalSpy clicked(form.exitButton, &QPushButton::clicked);
        QTest::keyClick(form.exitButton, Qt::Key_Space);
        QCOMPARE(clicked.size(), 1);
        QTest::keyClick(form.exitButton, Qt::Key_Return);
        QCOMPARE(clicked.size(), 2);
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--hold-marker") == 0) {
        QCoreApplication app(argc, argv);
        return holdMarker();
    }
    QApplication app(argc, argv);
    AppTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_app.moc"
