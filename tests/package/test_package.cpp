// The Debian package as a user gets it: built with cpack from this build folder, unpacked
// with dpkg-deb into a temporary root, and the unpacked program started (offscreen) with a
// home and a data folder of the test's own. The observer library preloaded into the program
// notes its boxes and its count panel and ends it once its main window shows.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// What one start of the program left behind. exitCode stays -1 when the program was killed after
// the timeout or did not end normally. boxes and counts keep the texts in the order the observer
// logged them. shown is set only by a "shown" line. output is the program's merged stdout and
// stderr, printed by start() when the run looks wrong.
struct Run {
    int exitCode = -1;
    QStringList boxes, counts;
    bool shown = false;
    QString output;
};

// Runs a tool and returns its merged output. A tool that overran timeoutMs (five minutes by
// default), crashed or ended with a nonzero code gets a leading "<timed out> " or "<failed> ",
// which is why callers test for a leading '<'. An empty folder keeps the test's own working
// folder.
QString run(const QString &program, const QStringList &arguments, const QString &folder = QString(),
            int timeoutMs = 300000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        // Killed, then waited for again, so that readAll still returns what the tool wrote before
        // it hung.
        p.kill();
        p.waitForFinished();
        return QStringLiteral("<timed out> ") + QString::fromLocal8Bit(p.readAll());
    }
    const QString output = QString::fromLocal8Bit(p.readAll());
    // Both checks are needed: after a crash exitCode() carries no meaning, so a crash must not
    // pass as code 0.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? output
                                                                        : QStringLiteral("<failed> ") + output;
}

// One row of a query's first column per line.
QStringList rows(const QString &database, const char *sql)
{
    sqlite3 *db = nullptr;
    QStringList out;
    // The database is opened read-only, so a check can never create the file or change it. A file
    // that cannot be opened gives an empty list, and no list the tests expect is empty.
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        // A statement that fails to prepare gives a single "<error> " row carrying SQLite's
        // message, so the failed comparison shows the reason.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        else
            out << QStringLiteral("<error> ") + QString::fromUtf8(sqlite3_errmsg(db));
        // Finalizing a null statement does nothing, so this line also runs after a failed prepare.
        sqlite3_finalize(st);
    }
    // SQLite can hand back a handle even when the open fails, so the close runs on every path.
    // Closing a null handle does nothing.
    sqlite3_close(db);
    return out;
}

// Runs one or more statements against a database. The file is only created when create is set, so
// writing to a file that should already exist fails instead of quietly making an empty database.
// The result is true only if the open, the statements and the close all succeed.
bool exec(const QString &database, const QString &sql, bool create = false)
{
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    // Because of the &&, the statements do not run when the open failed.
    bool ok = sqlite3_open_v2(QFile::encodeName(database).constData(), &db, flags, nullptr) == SQLITE_OK
              && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // The close is the left operand, so it runs whatever ok holds.
    return sqlite3_close(db) == SQLITE_OK && ok;
}

// An unreadable file gives an empty array, so a comparison with the expected content fails without
// ending the test.
QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The count panel's designed text, written before the start-up replaces it.
const QString designed = QStringLiteral("测试2");

// The contact row used twice: put into the installed file between starts, and into the portable
// file. Either way the count panel should then end at 1.
const char *insertContact = "insert into xinxi (id, 姓名, 类型, 修改日期) values (1, '赵六', 4, '2026-12-01 00:00:00')";

} // namespace

// initTestCase builds and unpacks the package once, and every test then uses what it left in the
// members. All files live under work_, which the tests share, so the home and runtime folders
// persist from one start to the next.
class PackageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Nothing below can work without the temporary folder.
        QVERIFY(work_.isValid());
        // The package from this build folder, into a folder of the test's own.
        const QString packages = work_.filePath(QStringLiteral("packages"));
        // cpack runs from the build folder with its own config. It writes into a fresh folder, so
        // no package left from an earlier build can be picked up.
        const QString output = run(QStringLiteral(CPACK_COMMAND),
                                   {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), packages,
                                    QStringLiteral("--config"), QStringLiteral(BUILD_DIR "/CPackConfig.cmake")},
                                   QStringLiteral(BUILD_DIR));
        // run() marks every failure with a leading '<'.
        QVERIFY2(!output.startsWith(QLatin1Char('<')), qPrintable(output));
        const QStringList debs = QDir(packages).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // There must be exactly one .deb, or the choice of package would be ambiguous.
        QCOMPARE(debs.size(), 1);
        deb_ = packages + QLatin1Char('/') + debs.first();
        root_ = work_.filePath(QStringLiteral("root"));
        // dpkg-deb -x prints nothing when it succeeds, so any output at all fails the test.
        const QString unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb_, root_});
        QVERIFY2(unpacked.isEmpty(), qPrintable(unpacked));
        program_ = root_ + QStringLiteral("/usr/bin/tellaro");
        QVERIFY(QFileInfo(program_).isExecutable());
    }

    void laysOutTheFiles_data()
    {
        // One row for each file the package must hold. Each row is named by its path relative to
        // the unpacked root.
        QTest::addColumn<QString>("path");
        for (const char *path :
             {"usr/bin/tellaro", "usr/share/applications/tellaro.desktop",
              "usr/share/icons/hicolor/16x16/apps/tellaro.png", "usr/share/icons/hicolor/24x24/apps/tellaro.png",
              "usr/share/icons/hicolor/32x32/apps/tellaro.png", "usr/share/icons/hicolor/48x48/apps/tellaro.png",
              "usr/share/icons/hicolor/64x64/apps/tellaro.png", "usr/share/icons/hicolor/128x128/apps/tellaro.png",
              "usr/share/icons/hicolor/256x256/apps/tellaro.png", "usr/share/icons/hicolor/scalable/apps/tellaro.svg",
              "usr/share/metainfo/example.tellaro.Tellaro.metainfo.xml", "usr/share/man/man1/tellaro.1.gz",
              "usr/share/tellaro/schema.sql", "usr/share/doc/tellaro/copyright",
              "usr/share/doc/tellaro/changelog.Debian.gz"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }
    void laysOutTheFiles()
    {
        QFETCH(QString, path);
        const QFileInfo file(root_ + QLatin1Char('/') + path);
        QVERIFY2(file.isFile(), qPrintable(path));
        // An empty file would pass isFile, so the size is checked too.
        QVERIFY(file.size() > 0);
        // Every gzip stream begins with the two bytes 1f 8b, so this confirms the man page and
        // changelog really are compressed.
        if (path.endsWith(QLatin1String(".gz")))
            QCOMPARE(bytes(file.filePath()).left(2), QByteArray("\x1f\x8b"));
    }

    void isStrippedAndDependsOnWhatItLinks()
    {
        // file -b prints the description without the file name. Searching for ", stripped" with
        // the comma keeps "not stripped", which would contain ", not stripped", from passing.
        const QString kind = run(QStringLiteral("file"), {QStringLiteral("-b"), program_});
        QVERIFY2(kind.contains(QLatin1String("ELF")) && kind.contains(QLatin1String(", stripped")), qPrintable(kind));
        // -f prints only the Depends field. A substring check per package means any version
        // constraints do not matter.
        const QString depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb_, QStringLiteral("Depends")});
        for (const char *package : {"libc6", "libqt6widgets6", "libqt6printsupport6", "libsqlite3-0", "libxlsxwriter"})
            QVERIFY2(depends.contains(QLatin1String(package)), qPrintable(package + QStringLiteral(" in ") + depends));
    }

    // The installed program: its folder holds no db1.mdb and is not the user's to write, so
    // the contacts live in the user's data folder. The first start makes the file and says
    // so, the next one uses it, and one with the folder made read-only leaves it as it was.
    // The working folder holds a db1.mdb of its own, which no start looks at.
    void keepsTheContactsInTheUserDataFolder()
    {
        const QString bin = root_ + QStringLiteral("/usr/bin");
        // /usr/bin is made read-only, as it is when installed, so the program cannot treat its own
        // folder as writable. The guard gives the owner write again, so the temporary folder can
        // delete the program when it is cleaned up.
        QCOMPARE(::chmod(QFile::encodeName(bin).constData(), 0555), 0);
        const auto restoreBin = qScopeGuard([&] { ::chmod(QFile::encodeName(bin).constData(), 0755); });
        const QString dataHome = work_.filePath(QStringLiteral("data"));
        const QString folder = dataHome + QStringLiteral("/tellaro");
        const QString file = folder + QStringLiteral("/db1.mdb");
        // The working folder gets a db1.mdb that is not a database. At the end its bytes must be
        // unchanged, which shows no start opened it.
        const QString elsewhere = work_.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QFile decoy(elsewhere + QStringLiteral("/db1.mdb"));
        QVERIFY(decoy.open(QIODevice::WriteOnly) && decoy.write("not a contact file") > 0);
        decoy.close();

        // First start. Expected: a single box naming the new file; the count panel first logged
        // with its designed text and then with the count 0; nine rows in leixing from the schema;
        // no contacts; and an intact file.
        Run first = start(program_, dataHome, elsewhere);
        QCOMPARE(first.exitCode, 0);
        QVERIFY(first.shown);
        QCOMPARE(first.boxes.size(), 1);
        QVERIFY2(first.boxes.first().contains(file), qPrintable(first.boxes.first()));
        QCOMPARE(first.counts, (QStringList{designed, QStringLiteral(" 当前数据总数： 0")}));
        QCOMPARE(rows(file, "select count(*) from leixing"), QStringList{QStringLiteral("9")});
        QCOMPARE(rows(file, "select count(*) from xinxi"), QStringList{QStringLiteral("0")});
        QCOMPARE(rows(file, "pragma integrity_check"), QStringList{QStringLiteral("ok")});
        // The contact is added between the starts, so the second start must show a count of 1 from
        // the same file.
        QVERIFY(exec(file, QString::fromUtf8(insertContact)));

        Run second = start(program_, dataHome, elsewhere);
        QCOMPARE(second.exitCode, 0);
        QVERIFY(second.shown);
        // The file already exists, so this start shows no box.
        QCOMPARE(second.boxes, QStringList());
        QCOMPARE(second.counts, (QStringList{designed, QStringLiteral(" 当前数据总数： 1")}));
        QCOMPARE(rows(file, "select 姓名 from xinxi"), QStringList{QStringLiteral("赵六")});

        // The bytes are taken before the folder is made read-only, so any write by the third start
        // would show up as a difference.
        const QByteArray before = bytes(file);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        // 0700 is the mode the program gives its data folder. Restoring it lets the temporary
        // folder be removed.
        const auto restoreFolder = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0700); });
        Run third = start(program_, dataHome, elsewhere);
        QCOMPARE(third.exitCode, 0);
        QVERIFY(third.shown);
        QCOMPARE(third.boxes.size(), 1);
        // The single box must name the folder and carry the text for a read-only folder.
        QVERIFY2(third.boxes.first().contains(folder) && third.boxes.first().contains(QStringLiteral("不可写")),
                 qPrintable(third.boxes.first()));
        QCOMPARE(third.counts, (QStringList{designed, QStringLiteral(" 当前数据总数： 1")}));
        QCOMPARE(bytes(file), before);
        // Hidden entries are listed too, so any journal or temporary file left by the third start
        // would show up here.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("db1.mdb")});
        QCOMPARE(bytes(decoy.fileName()), QByteArray("not a contact file"));
    }

    // Without XDG_DATA_HOME the file goes to ~/.local/share/tellaro.
    void fallsBackToTheHomeFolder()
    {
        const QString bin = root_ + QStringLiteral("/usr/bin");
        // The same read-only program folder as in the test above.
        QCOMPARE(::chmod(QFile::encodeName(bin).constData(), 0555), 0);
        const auto restoreBin = qScopeGuard([&] { ::chmod(QFile::encodeName(bin).constData(), 0755); });
        // An empty dataHome makes start() remove XDG_DATA_HOME, leaving HOME, which points at
        // home(), as the only guide. The working folder is work_ itself.
        const Run run = start(program_, QString(), work_.path());
        QCOMPARE(run.exitCode, 0);
        // The one box is the notice for the first file made under this home.
        QCOMPARE(run.boxes.size(), 1);
        QCOMPARE(rows(home() + QStringLiteral("/.local/share/tellaro/db1.mdb"), "select count(*) from leixing"),
                 QStringList{QStringLiteral("9")});
    }

    // The same program with a db1.mdb beside it is a portable copy: that file is used and
    // the user's data folder is not made.
    void portableCopyUsesTheFileBesideIt()
    {
        const QString portable = work_.filePath(QStringLiteral("portable"));
        QVERIFY(QDir().mkpath(portable));
        const QString copy = portable + QStringLiteral("/tellaro");
        // The copy sits in a writable folder, beside the db1.mdb made below.
        QVERIFY(QFile::copy(program_, copy));
        const QString file = portable + QStringLiteral("/db1.mdb");
        const QByteArray schema = bytes(root_ + QStringLiteral("/usr/share/tellaro/schema.sql"));
        QVERIFY(schema.contains("CREATE TABLE xinxi"));
        // The ';' ends the schema's last statement before the insert. create is set because the
        // file does not exist yet.
        QVERIFY(exec(file, QString::fromUtf8(schema + ';' + insertContact), true));
        const QString dataHome = work_.filePath(QStringLiteral("portable-data"));

        const Run run = start(copy, dataHome, portable);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.boxes, QStringList());
        QCOMPARE(run.counts, (QStringList{designed, QStringLiteral(" 当前数据总数： 1")}));
        // The data folder given as XDG_DATA_HOME must not exist afterwards, so the program did not
        // make it.
        QVERIFY(!QFileInfo::exists(dataHome));
    }

private:
    // HOME points here for every start, so the program never touches the real home. Each start
    // reuses the same folder.
    QString home() const { return work_.filePath(QStringLiteral("home")); }

    // Starts the program and waits for it to end by itself.
    Run start(const QString &program, const QString &dataHome, const QString &workingFolder)
    {
        const QString log = work_.filePath(QStringLiteral("observer.log"));
        // The old log is removed first. Otherwise a start that logs nothing would be judged by the
        // lines of the previous start.
        QFile::remove(log);
        QDir().mkpath(home());
        const QString runtime = work_.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // The runtime folder is kept private to the owner (0700), as the XDG base directory rules
        // require.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // The rest of the test's environment is kept, so library and display settings still reach
        // the program.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        if (dataHome.isEmpty())
            env.remove(QStringLiteral("XDG_DATA_HOME"));
        else
            env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // The offscreen platform lets the program make its windows with no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The observer library, with its path compiled in, is preloaded so it can note boxes and
        // texts and end the program.
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(OBSERVER_LIBRARY));
        env.insert(QStringLiteral("TELLARO_OBSERVER_LOG"), log);

        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(workingFolder);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, {});
        Run result;
        // One minute at most. A program that is killed here, or that crashes, keeps exitCode -1.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
        } else if (p.exitStatus() == QProcess::NormalExit) {
            result.exitCode = p.exitCode();
        }
        result.output = QString::fromLocal8Bit(p.readAll());
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n')) {
                // Each log line is "kind<TAB>text". The text starts after the first tab, and the
                // observer's escaped \n becomes a newline again. The empty piece after the final
                // newline matches no kind and is dropped.
                const QString text = QString::fromUtf8(line.mid(line.indexOf('\t') + 1)).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
                if (line.startsWith("box\t"))
                    result.boxes << text;
                else if (line.startsWith("count\t"))
                    result.counts << text;
                else if (line.startsWith("shown\t"))
                    result.shown = true;
            }
        // The program's own output is printed only when the run ended badly or never showed its
        // window, which helps explain a failure.
        if (result.exitCode != 0 || !result.shown)
            qWarning().noquote() << "the program said:" << result.output;
        return result;
    }

    // work_ is removed with the test object after the last test. The chmod guards above keep
    // everything in it deletable.
    QTemporaryDir work_;
    QString deb_, root_, program_;
};

// The test itself needs no GUI; the program runs in its own process with the offscreen platform.
QTEST_GUILESS_MAIN(PackageTest)
#include "test_package.moc"
