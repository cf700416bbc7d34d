/*
 * Tests DataLocation, which chooses the folder that holds the contacts file and readies it before
 * the program opens it. decide() looks at what lies beside the program and whether that folder can
 * be written, and settles on a portable or an installed layout. userDataFolder() derives the
 * user's folder from XDG_DATA_HOME, HOME and the user database. prepare() makes the folder and
 * file through the writer it is handed and reports through a message sink. FakeWriter and
 * RecordingMessages stand in for these, so each test can check the paths written, the messages
 * shown, the folder's contents afterwards, and any AppError raised.
 */
#include "platform/DataLocation.h"
#include "platform/Guard.h"
#include "support/RecordingMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Any failure to open the file or to write all of its bytes ends the whole run. A half-made
// fixture would make every later check meaningless.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The "<unreadable>" marker matches no content the tests expect, so a missing file fails the
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void setMode(const QString &path, mode_t mode)
{
    // A chmod that fails is fatal, because the read-only cases would otherwise test a writable
    // folder.
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        qFatal("cannot chmod %s", qPrintable(path));
}

// Sets or unsets an environment variable for the life of the object.
class EnvironmentValue {
public:
    // Records whether the variable was set and what it held, so the destructor can bring back an
    // unset variable as unset rather than as empty. A nullopt value unsets the variable for the
    // object's lifetime.
    EnvironmentValue(const char *name, const std::optional<QByteArray> &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), before_(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvironmentValue()
    {
        if (had_)
            qputenv(name_, before_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept. Every caller passes a string literal, which outlives the object.
    const char *name_;
    bool had_;
    QByteArray before_;
};

// A writer of new databases that records where it was asked to write.
struct FakeWriter {
    // The paths the writer was asked to write, in the order the calls came.
    QStringList paths;
    QByteArray content = "new contact file";
    // Runs after the content is written. Tests use it to imitate another copy of the program
    // finishing first, or a writer that fails.
    std::function<void(const QString &)> alsoDo;

    DataLocation::DatabaseWriter writer()
    {
        // The lambda captures this, so the FakeWriter must outlive the prepare() call. Each test
        // keeps it on its stack until the end.
        return [this](const QString &path) {
            paths << path;
            writeFile(path, content);
            if (alsoDo)
                alsoDo(path);
        };
    }
};

} // namespace

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    // Which folder holds the contacts, by what lies in the program's folder and whether the
    // user may write it.
    void decidesTheLayout_data()
    {
        QTest::addColumn<QString>("beside"); // what is called db1.mdb beside the program
        QTest::addColumn<bool>("programFolderWritable");
        QTest::addColumn<bool>("portable");

        // Anything named db1.mdb beside the program, even a folder or a dangling link, makes the
        // layout portable, and so does a writable program folder with nothing there. Only an
        // empty, read-only folder counts as installed.
        QTest::newRow("file, writable folder") << "file" << true << true;
        QTest::newRow("file, read-only folder (installed by hand)") << "file" << false << true;
        QTest::newRow("a folder by that name, read-only folder") << "folder" << false << true;
        QTest::newRow("a link to nowhere, read-only folder") << "dangling link" << false << true;
        QTest::newRow("nothing, writable folder: a portable copy missing its file") << "" << true << true;
        QTest::newRow("nothing, read-only folder: installed") << "" << false << false;
    }
    void decidesTheLayout()
    {
        QFETCH(QString, beside);
        QFETCH(bool, programFolderWritable);
        QFETCH(bool, portable);

        QTemporaryDir root;
        const QString program = root.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkdir(program));
        const QString file = program + QStringLiteral("/db1.mdb");
        if (beside == QLatin1String("file"))
            writeFile(file, "contacts");
        else if (beside == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(file));
        else if (beside == QLatin1String("dangling link"))
            QVERIFY(QFile::link(root.filePath(QStringLiteral("gone.mdb")), file));
        if (!programFolderWritable)
            setMode(program, 0555);
        // The guard runs in every row, so the temporary folder can always remove bin.
        const auto restore = qScopeGuard([&] { setMode(program, 0755); });

        const QString userFolder = root.filePath(QStringLiteral("home/.local/share/tellaro"));
        // The program folder is passed with a final slash, but the results are compared without
        // it. For example, ".../bin/" must give the folder ".../bin".
        const DataLocation location = DataLocation::decide(program + QLatin1Char('/'), userFolder);
        QCOMPARE(location.isPortable(), portable);
        QCOMPARE(location.folder(), portable ? program : userFolder);
        QCOMPARE(location.databaseFile(), (portable ? program : userFolder) + QStringLiteral("/db1.mdb"));
    }

    void findsTheUserDataFolder_data()
    {
        // std::optional tells an unset variable (nullopt) apart from an empty one, which the
        // "empty" row depends on.
        QTest::addColumn<std::optional<QByteArray>>("dataHome");
        QTest::addColumn<std::optional<QByteArray>>("home");
        QTest::addColumn<QString>("expected"); // "<pw>" stands for the user database's home

        using V = std::optional<QByteArray>;
        QTest::newRow("XDG_DATA_HOME") << V("/data/x") << V("/home/u") << "/data/x/tellaro";
        QTest::newRow("XDG_DATA_HOME with a final slash") << V("/data/x/") << V("/home/u") << "/data/x/tellaro";
        QTest::newRow("XDG_DATA_HOME unset") << V() << V("/home/u") << "/home/u/.local/share/tellaro";
        QTest::newRow("XDG_DATA_HOME empty") << V("") << V("/home/u") << "/home/u/.local/share/tellaro";
        QTest::newRow("XDG_DATA_HOME relative, ignored") << V("data") << V("/home/u") << "/home/u/.local/share/tellaro";
        QTest::newRow("HOME unset too") << V() << V() << "<pw>/.local/share/tellaro";
    }
    void findsTheUserDataFolder()
    {
        QFETCH(std::optional<QByteArray>, dataHome);
        QFETCH(std::optional<QByteArray>, home);
        QFETCH(QString, expected);

        const passwd *pw = getpwuid(getuid());
        QVERIFY(pw && pw->pw_dir);
        // The passwd home is cleaned. When it is "/", "<pw>/.local" becomes "//.local", and the
        // "//" replacement turns that into "/.local".
        expected.replace(QStringLiteral("<pw>"), QDir::cleanPath(QFile::decodeName(pw->pw_dir)));
        expected.replace(QStringLiteral("//"), QStringLiteral("/"));

        // Both variables are restored when the test ends, in reverse order of being set.
        const EnvironmentValue xdg("XDG_DATA_HOME", dataHome);
        const EnvironmentValue homeValue("HOME", home);
        QCOMPARE(DataLocation::userDataFolder(), expected);
    }

    // The first start makes the folder, for the user alone, and the file in it, and says so
    // once; later starts use the file as it is.
    void makesTheUserFileOnceAndKeepsIt()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("data/home/tellaro"));
        // The user folder's parents do not exist yet, so prepare must make the whole path.
        const DataLocation installed = DataLocation::decide(readOnlyProgramFolder(root), folder);
        QVERIFY(!installed.isPortable());

        RecordingMessages messages;
        FakeWriter writer;
        installed.prepare(messages, writer.writer());

        QCOMPARE(writer.paths.size(), 1);
        QVERIFY2(writer.paths.first() != installed.databaseFile(), "written under a temporary name first");
        QCOMPARE(readFile(installed.databaseFile()), writer.content);
        // Only db1.mdb remains, so the temporary file was renamed into place and not left behind.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("db1.mdb")});
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The folder is made for the user alone.
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QCOMPARE(messages.shown.size(), 1);
        // A plain notice that names the new file.
        QCOMPARE(messages.last().kind, MessageKind::Plain);
        QVERIFY2(messages.last().text.contains(installed.databaseFile()), qPrintable(messages.last().text));

        // Next start: the contacts are the user's now.
        writeFile(installed.databaseFile(), "the user's contacts");
        // The file now exists, so the writer is not called again and no second message appears.
        installed.prepare(messages, writer.writer());
        QCOMPARE(writer.paths.size(), 1);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(readFile(installed.databaseFile()), QByteArray("the user's contacts"));
    }

    void portableLayoutIsLeftAlone()
    {
        QTemporaryDir root;
        // An empty, writable program folder, so the layout is portable.
        const DataLocation location = DataLocation::decide(root.path(), root.filePath(QStringLiteral("user")));
        QVERIFY(location.isPortable());
        RecordingMessages messages;
        FakeWriter writer;
        location.prepare(messages, writer.writer());
        QVERIFY(writer.paths.isEmpty());
        QVERIFY(messages.shown.isEmpty());
        // In the portable layout prepare creates nothing in the program's folder.
        QVERIFY(QDir(root.path()).isEmpty());
    }

    // Another copy of the program makes the file while this one writes its own: that file
    // stays, this copy's goes, and nothing is said.
    void neverReplacesAFileMadeMeanwhile()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("tellaro"));
        const DataLocation location = DataLocation::decide(readOnlyProgramFolder(root), folder);
        RecordingMessages messages;
        FakeWriter writer;
        // The final file appears after the writer has written its temporary one, as when another
        // copy wins the race. prepare must keep that file and discard its own.
        writer.alsoDo = [&](const QString &) { writeFile(location.databaseFile(), "the other copy's"); };
        location.prepare(messages, writer.writer());
        QCOMPARE(readFile(location.databaseFile()), QByteArray("the other copy's"));
        // Only the other copy's file is left. This copy's temporary file is gone.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("db1.mdb")});
        // Nothing is said, because this copy did not make the file.
        QVERIFY(messages.shown.isEmpty());
    }

    // A data folder the user cannot write, with the file in it: the file is used as it is
    // and the user is told that changes cannot be saved.
    void warnsOfAReadOnlyDataFolder()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("tellaro"));
        QVERIFY(QDir().mkdir(folder));
        const DataLocation location = DataLocation::decide(readOnlyProgramFolder(root), folder);
        writeFile(location.databaseFile(), "contacts");
        // The file is written before the folder is made read-only, since writing it afterwards
        // would fail.
        setMode(folder, 0555);
        const auto restore = qScopeGuard([&] { setMode(folder, 0755); });

        RecordingMessages messages;
        FakeWriter writer;
        location.prepare(messages, writer.writer());
        // No write is attempted; the existing file is used as it is.
        QVERIFY(writer.paths.isEmpty());
        QCOMPARE(readFile(location.databaseFile()), QByteArray("contacts"));
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.last().caption, QStringLiteral("警告"));
        QVERIFY2(messages.last().text.contains(folder), qPrintable(messages.last().text));
    }

    // Where no file can be made: an error naming the folder, and nothing left behind.
    void failsClearlyWhereNoFileCanBeMade_data()
    {
        QTest::addColumn<QString>("situation");
        // An empty cause always matches, so for the first row only the folder's name in quotes is
        // checked.
        QTest::addColumn<QString>("cause"); // a part of the error's text besides the folder

        QTest::newRow("the folder's parent is read-only") << "parent read-only" << "";
        QTest::newRow("a file stands where the folder goes") << "file in the way" << "同名的文件";
        QTest::newRow("the folder is read-only and holds no file") << "folder read-only" << "不可写";
        // The writer leaves a -journal file beside its temporary file and then throws. prepare
        // must remove both and pass on the writer's message.
        QTest::newRow("the new file cannot be written") << "writer fails" << "disk full";
    }
    void failsClearlyWhereNoFileCanBeMade()
    {
        QFETCH(QString, situation);
        QFETCH(QString, cause);

        QTemporaryDir root;
        const QString parent = root.filePath(QStringLiteral("share"));
        const QString folder = parent + QStringLiteral("/tellaro");
        QVERIFY(QDir().mkdir(parent));
        if (situation == QLatin1String("parent read-only"))
            setMode(parent, 0555);
        if (situation == QLatin1String("file in the way"))
            writeFile(folder, "not a folder");
        if (situation == QLatin1String("folder read-only")) {
            QVERIFY(QDir().mkdir(folder));
            setMode(folder, 0555);
        }
        // Restores the parent, and the folder only when it is a folder; in the "file in the way"
        // row it is a plain file.
        const auto restore = qScopeGuard([&] {
            setMode(parent, 0755);
            if (QFileInfo(folder).isDir())
                setMode(folder, 0755);
        });
        // decide() runs after the situation is set up.
        const DataLocation location = DataLocation::decide(readOnlyProgramFolder(root), folder);

        RecordingMessages messages;
        FakeWriter writer;
        if (situation == QLatin1String("writer fails"))
            writer.alsoDo = [](const QString &path) {
                writeFile(path + QStringLiteral("-journal"), "half");
                throw AppError(QStringLiteral("disk full"));
            };
        try {
            location.prepare(messages, writer.writer());
            // prepare() must throw: returning normally fails the test.
            QFAIL("no error");
        } catch (const AppError &e) {
            // The folder appears inside these quotation marks in the error text.
            QVERIFY2(e.message().contains(QStringLiteral("“%1”").arg(folder)), qPrintable(e.message()));
            QVERIFY2(e.message().contains(cause), qPrintable(e.message()));
        }
        QVERIFY(messages.shown.isEmpty());
        // No db1.mdb is left, and any folder that was made or already existed holds nothing,
        // hidden entries included.
        QVERIFY(!QFileInfo::exists(location.databaseFile()));
        if (QFileInfo(folder).isDir())
            QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    // Temporary files of runs that ended while writing are cleared away; a running
    // one's stays.
    void clearsTheLeftoversOfEndedRuns()
    {
        // A process that has ended and been reaped: its number names no process now.
        QProcess ended;
        // `true` ends at once. Once it is reaped, its number names no running process.
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted());
        const qint64 deadPid = ended.processId();
        QVERIFY(ended.waitForFinished());
        QVERIFY(deadPid > 0);

        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("tellaro"));
        QVERIFY(QDir().mkdir(folder));
        // Named after a process that is running: process 1, or 2 when this test is itself process
        // 1, so the number is never this test's own.
        const QString running = QStringLiteral("db1.mdb.new-%1").arg(QCoreApplication::applicationPid() == 1 ? 2 : 1);
        const QString dead = QStringLiteral("db1.mdb.new-%1").arg(deadPid);
        writeFile(folder + QLatin1Char('/') + running, "a running copy's");
        writeFile(folder + QLatin1Char('/') + dead, "half");
        // The dead run's journal must go too.
        writeFile(folder + QLatin1Char('/') + dead + QStringLiteral("-journal"), "half");

        const DataLocation location = DataLocation::decide(readOnlyProgramFolder(root), folder);
        RecordingMessages messages;
        FakeWriter writer;
        location.prepare(messages, writer.writer());
        // Sorted to match the expected list: the new db1.mdb and the running copy's file stay,
        // while the dead run's file and its journal are gone.
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, (QStringList{QStringLiteral("db1.mdb"), running}));
    }

private:
    // A program folder as an installed program has it: no db1.mdb, not the user's to write.
    static QString readOnlyProgramFolder(QTemporaryDir &root)
    {
        // Calls with the same root return the same folder without making it or changing its mode
        // again. The folder stays empty, so the temporary root can remove it even though it is
        // 0555.
        const QString program = root.filePath(QStringLiteral("usr-bin"));
        if (!QFileInfo(program).isDir()) {
            QDir().mkdir(program);
            setMode(program, 0555);
        }
        return program;
    }
};

// No GUI is needed: messages go to RecordingMessages.
QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
