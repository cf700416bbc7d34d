#include "contacts/ContactBook.h"
#include "maintenance/DatabaseCompactor.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "store/EngineError.h"
#include "support/HostileFiles.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A raw SQLite connection of its own, as another program (or a check after the fact) has.
struct Raw {
    sqlite3 *db = nullptr;
    explicit Raw(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
        sqlite3_busy_timeout(db, 2000);
    }
    ~Raw() { sqlite3_close(db); }
    int exec(const QString &sql) { return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr); }
    // One column of all rows joined by "|".
    QString column(const QString &sql)
    {
        sqlite3_stmt *st = nullptr;
        QStringList out;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out.join(QLatin1Char('|'));
    }
};

// What a later reader finds in the file: a fresh connection each time.
QString read(const QString &path, const QString &sql)
{
    return Raw(path).column(sql);
}

const QString kRows = QStringLiteral("select id||'/'||姓名||'/'||类型||'/'||备注 from xinxi order by rowid");
const QString kCategories = QStringLiteral("select id||'/'||类型 from leixing order by rowid");

// db1.mdb in the folder, made from the program's schema, with contacts 1..count.
QString makeDatabase(const QString &folder, int count)
{
    const QString path = folder + QStringLiteral("/db1.mdb");
    QFile schema(QStringLiteral(TELLARO_SCHEMA));
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("cannot read the schema");
    Raw db(path);
    db.exec(QString::fromUtf8(schema.readAll()));
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                           "INSERT INTO xinxi(id, 姓名, 类型, 备注) SELECT i, '联系人'||i, i%9, '' FROM n")
                .arg(count));
    return path;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Compacts db1.mdb of the folder into db1new.mdb and puts the copy in its place; the
// engine's error, empty when it succeeded.
QString compactionError(const QString &folder)
{
    try {
        const auto engine = DatabaseCompactor::create();
        engine->compact(folder + QStringLiteral("/db1.mdb"), folder + QStringLiteral("/db1new.mdb"));
        engine->replaceSourceWithCopy();
    } catch (const EngineError &e) {
        return e.message();
    }
    return QString();
}

// The contact file the unusual files start from: contacts 1..300 of which all but 1..10
// are deleted again, so that compaction has free pages to drop.
QString makeSparseDatabase(const QString &folder)
{
    const QString path = makeDatabase(folder, 300);
    if (Raw(path).exec(QStringLiteral("delete from xinxi where id > 10")) != SQLITE_OK)
        qFatal("cannot thin out %s", qPrintable(path));
    return path;
}

} // namespace

class MaintenanceTest : public QObject {
    Q_OBJECT

    QString startFolder_;

    // The main window on its database, which is also the working folder; its list shown,
    // its boxes recorded.
    struct Window : MainWindowFixture {
        void open()
        {
            QDir::setCurrent(db.dir());
            start();
        }
        // The program in `folder`, started from the working folder; the start-up boxes kept.
        void openIn(const QString &folder)
        {
            services.programFolder = folder;
            spreadsheets = std::make_shared<RecordingSpreadsheetFactory>(services.messages, services.saveDialog);
            window = std::make_unique<MainWindow>(services.platform(), spreadsheets);
        }
        QAbstractItemModel *grid() const { return control<QTableView>(QStringLiteral("DBGrid1"))->model(); }
    };

private slots:
    void initTestCase() { startFolder_ = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startFolder_); }

    void compactionKeepsEveryRowAndShrinksTheFile()
    {
        QTemporaryDir dir;
        const QString path = makeDatabase(dir.path(), 1500);
        Raw(path).exec(QStringLiteral("delete from xinxi where id > 100"));
        const QString rows = read(path, kRows), categories = read(path, kCategories);
        const qint64 sizeBefore = QFileInfo(path).size();

        QCOMPARE(compactionError(dir.path()), QString());

        QCOMPARE(read(path, kRows), rows);
        QCOMPARE(read(path, kCategories), categories);
        QCOMPARE(read(path, QStringLiteral("select count(*) from leixing")), QStringLiteral("9"));
        QVERIFY2(QFileInfo(path).size() < sizeBefore / 2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(sizeBefore).arg(QFileInfo(path).size())));
        QCOMPARE(read(path, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
        // Nothing beside the database: no copy, no journal, no use marker.
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("db1.mdb")});

        // The program's connection opens the compacted file and lists every contact.
        ContactBook book;
        book.openInFolder(dir.path() + QLatin1Char('/'));
        QCOMPARE(book.count(), 100);
    }

    // The compacted file is no more open to other users than the old one, whatever the
    // default mode for new files.
    void compactedFileKeepsTheMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("owner only") << 0600;
        QTest::newRow("group may write") << 0660;
    }

    void compactedFileKeepsTheMode()
    {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString path = makeDatabase(dir.path(), 20);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        const mode_t oldMask = ::umask(022);

        const QString error = compactionError(dir.path());
        ::umask(oldMask);

        QCOMPARE(error, QString());
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
        QCOMPARE(int(after.st_mode & 07777), mode);
        QCOMPARE(after.st_uid, ::getuid());
        QCOMPARE(read(path, QStringLiteral("select count(*) from xinxi")), QStringLiteral("20"));
    }

    // Whatever the old file's journal held when the compaction began is in the copy, and
    // no journal of the old file is left to be applied to the new one.
    void journalsOfTheOldFileAreFoldedIn_data()
    {
        QTest::addColumn<bool>("writeAheadLog");
        QTest::newRow("write-ahead log not yet written into the file") << true;
        QTest::newRow("journal of a write cut off midway") << false;
    }

    void journalsOfTheOldFileAreFoldedIn()
    {
        QFETCH(bool, writeAheadLog);
        QTemporaryDir dir;
        QString path, expected;
        if (writeAheadLog) {
            path = makeDatabase(dir.path(), 50);
            Raw writer(path);
            QCOMPARE(writer.exec(QStringLiteral("pragma journal_mode=wal")), SQLITE_OK);
            sqlite3_db_config(writer.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            writer.exec(QStringLiteral("insert into xinxi(id, 姓名, 类型, 备注) values(51, '只在日志中', 1, '')"));
            expected = writer.column(kRows);
        } else {
            // The state a crash leaves: pages of an unfinished write already in the file,
            // their old contents in the journal.
            QTemporaryDir live;
            const QString livePath = makeDatabase(live.path(), 300);
            expected = read(livePath, kRows);
            Raw writer(livePath);
            writer.exec(QStringLiteral("pragma cache_size=1"));
            writer.exec(QStringLiteral("begin"));
            writer.exec(QStringLiteral("update xinxi set 备注 = hex(randomblob(200))"));
            path = dir.filePath(QStringLiteral("db1.mdb"));
            QVERIFY(QFile::copy(livePath, path));
            QVERIFY(QFile::copy(livePath + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
            writer.exec(QStringLiteral("rollback"));
            QVERIFY2(bytesOf(path) != bytesOf(livePath), "the unfinished write should have reached the file");
        }
        QVERIFY(QFile::exists(path + (writeAheadLog ? QStringLiteral("-wal") : QStringLiteral("-journal"))));

        QCOMPARE(compactionError(dir.path()), QString());

        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("db1.mdb")});
        QCOMPARE(read(path, kRows), expected);
        QCOMPARE(read(path, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
        QCOMPARE(read(path, QStringLiteral("pragma journal_mode")), QStringLiteral("delete"));
    }

    void refusedCompactionLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no db1.mdb") << "missing" << "找不到要压缩的数据库文件";
        QTest::newRow("not a database") << "text" << "不是有效的数据库";
        QTest::newRow("damaged page") << "damaged" << "完整性检查未通过";
        QTest::newRow("another program writing") << "writing" << "正被其他程序使用";
        QTest::newRow("symbolic link to a database") << "link" << "是符号链接";
    }

    void refusedCompactionLeavesTheFileAsItWas()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db1.mdb"));
        std::unique_ptr<Raw> writer;
        if (fixture == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("这不是数据库\n").toUtf8().repeated(500));
        } else if (fixture == QLatin1String("damaged")) {
            makeDatabase(dir.path(), 1000);
            QByteArray data = bytesOf(path);
            const int pageSize = (uchar(data[16]) << 8) | uchar(data[17]);
            data.replace(5 * pageSize + 8, 192, QByteArray(192, '\xff')); // cell pointers of a page
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(data);
        } else if (fixture == QLatin1String("writing")) {
            makeDatabase(dir.path(), 10);
            writer = std::make_unique<Raw>(path);
            QCOMPARE(writer->exec(QStringLiteral("begin immediate")), SQLITE_OK);
            writer->exec(QStringLiteral("insert into xinxi(id, 姓名) values(11, '未提交')"));
        } else if (fixture == QLatin1String("link")) {
            // A compactable database elsewhere, named by db1.mdb through a link.
            const QString target = dir.filePath(QStringLiteral("data/contacts.mdb"));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
            QVERIFY(QFile::rename(makeDatabase(dir.filePath(QStringLiteral("data")), 300), target));
            Raw(target).exec(QStringLiteral("delete from xinxi where id > 10"));
            QVERIFY(QFile::link(target, path));
        }
        const QByteArray before = bytesOf(path);

        const QString error = compactionError(dir.path());

        QVERIFY2(error.contains(expected), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QCOMPARE(bytesOf(path), before);
        QCOMPARE(QFile::exists(path), fixture != QLatin1String("missing"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("db1new.mdb"))));
        QVERIFY(!QFile::exists(DatabaseUseLock::markerFile(path)));
        if (fixture == QLatin1String("link")) {
            // Still the same link; the file it points to was read through it, unchanged.
            QCOMPARE(QFileInfo(path).symLinkTarget(), dir.filePath(QStringLiteral("data/contacts.mdb")));
            QCOMPARE(filesIn(dir.filePath(QStringLiteral("data"))), QStringList{QStringLiteral("contacts.mdb")});
        }
        if (writer) {
            // The other program's write goes on and lands in the file it has open.
            QCOMPARE(writer->exec(QStringLiteral("commit")), SQLITE_OK);
            QCOMPARE(read(path, QStringLiteral("select 姓名 from xinxi where id = 11")), QStringLiteral("未提交"));
        }
    }

    // Another program holding the file open through the program's connection, even idle,
    // keeps it from being replaced; once it lets go, its writes are in the compacted file.
    void fileOpenInAnotherProgramIsNotReplaced()
    {
        QTemporaryDir dir;
        const QString path = makeDatabase(dir.path(), 20);
        QProcess holder;
        holder.start(QStringLiteral(DB_HOLDER), {dir.path()});
        QVERIFY(holder.waitForReadyRead(5000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("open"));
        const QByteArray before = bytesOf(path);

        const QString error = compactionError(dir.path());
        QVERIFY2(error.contains(QStringLiteral("正被其他程序打开")), qPrintable(error));
        QCOMPARE(bytesOf(path), before);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("db1new.mdb"))));

        holder.write("insert into xinxi(id, 姓名, 类型) values(21, '另一个程序写入', 2)\n");
        QVERIFY(holder.waitForReadyRead(5000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("ok"));
        holder.write("quit\n");
        QVERIFY(holder.waitForFinished(5000));
        QCOMPARE(holder.exitCode(), 0);

        QCOMPARE(compactionError(dir.path()), QString());
        QCOMPARE(read(path, QStringLiteral("select 姓名 from xinxi where id = 21")), QStringLiteral("另一个程序写入"));
        QCOMPARE(read(path, QStringLiteral("select count(*) from xinxi")), QStringLiteral("21"));
    }

    // A connection opened while a compaction holds the file waits for it and then opens
    // the compacted file, not the old one.
    void connectionOpenedMeanwhileGetsTheCompactedFile()
    {
        QTemporaryDir dir;
        const QString path = makeDatabase(dir.path(), 20);
        const auto engine = DatabaseCompactor::create();
        engine->compact(path, dir.filePath(QStringLiteral("db1new.mdb")));
        QProcess holder;
        holder.start(QStringLiteral(DB_HOLDER), {dir.path()});
        QVERIFY(holder.waitForStarted(5000));
        QTest::qWait(300);
        QVERIFY2(holder.bytesAvailable() == 0 && holder.state() == QProcess::Running,
                 "the other program must not open the file while it is held");
        engine->replaceSourceWithCopy();
        QVERIFY(holder.waitForReadyRead(5000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("open"));
        holder.write("insert into xinxi(id, 姓名, 类型) values(21, '压缩之后写入', 2)\n");
        QVERIFY(holder.waitForReadyRead(5000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("ok"));
        holder.write("quit\n");
        QVERIFY(holder.waitForFinished(5000));
        QCOMPARE(read(path, QStringLiteral("select count(*) from xinxi")), QStringLiteral("21"));
    }

    // 压缩数据库 from the system menu, then from the export button's menu, with a copy left
    // by an earlier run; then 显示全部.
    void compactFromTheMenuThenShowAll()
    {
        Window w;
        w.db.exec(QStringLiteral("begin"));
        for (int id = 1; id <= 300; ++id)
            w.db.addContact(id, QStringLiteral("联系人%1").arg(id), id % 9);
        w.db.exec(QStringLiteral("commit"));
        w.db.exec(QStringLiteral("delete from xinxi where id > 30"));
        QVERIFY(w.db.scalar(QStringLiteral("pragma freelist_count")).toInt() > 0);
        const QString rows = w.db.column(QStringLiteral("select id from xinxi order by rowid"));
        w.open();
        QCOMPARE(w.list().recordCount(), 30);
        const QString countPanel = w.panel(1);
        QFile leftOver(w.db.dir() + QStringLiteral("/db1new.mdb"));
        QVERIFY(leftOver.open(QIODevice::WriteOnly));
        leftOver.write("left by a failed run");
        leftOver.close();
        QVERIFY(w.action(QStringLiteral("N34"))->associatedObjects().contains(
            w.window->findChild<QMenu *>(QStringLiteral("PopupMenu2"))));

        struct Seen {
            bool listOpen, connectionOpen, waitCursor;
            int gridRows;
        };
        QList<Seen> seen;
        w.messages().onShow = [&](const MessageRequest &) {
            seen << Seen{w.list().isOpen(), w.book().connection().isOpen(),
                         QApplication::overrideCursor() != nullptr, w.grid()->rowCount()};
        };
        w.trigger(QStringLiteral("N32"));
        w.trigger(QStringLiteral("N34")); // the connection is already closed the second time

        QCOMPARE(w.messages().shown.size(), 2);
        for (const MessageRequest &box : std::as_const(w.messages().shown)) {
            QCOMPARE(box.kind, MessageKind::Plain);
            QCOMPARE(box.caption, QStringLiteral("Tellaro"));
            QCOMPARE(box.text, QStringLiteral("  压缩与修复 数据库 成功！  "));
        }
        QCOMPARE(seen.size(), 2);
        for (const Seen &s : std::as_const(seen)) {
            QVERIFY(!s.listOpen);
            QVERIFY(!s.connectionOpen);
            QVERIFY(s.waitCursor);
            QCOMPARE(s.gridRows, 0);
        }
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(!w.list().isOpen());
        QCOMPARE(w.grid()->rowCount(), 0);
        QCOMPARE(w.panel(1), countPanel);
        QCOMPARE(filesIn(w.db.dir()), QStringList{QStringLiteral("db1.mdb")});
        QCOMPARE(read(w.db.path(), QStringLiteral("pragma freelist_count")), QStringLiteral("0"));

        w.click(QStringLiteral("allButton"));
        QCOMPARE(w.messages().shown.size(), 2);
        QCOMPARE(w.list().recordCount(), 30);
        QCOMPARE(w.grid()->rowCount(), 30);
        QCOMPARE(w.panel(1), QStringLiteral(" 当前数据总数： 30"));
        QStringList ids;
        for (int p = 0; p < 30; ++p)
            ids << w.list().textAt(p, w.list().fieldIndex(QStringLiteral("xinxi.id")));
        QCOMPARE(ids.join(QLatin1Char('|')), rows);
    }

    // Started from another folder, the program lists the file beside it; compaction works on
    // that file and on nothing in the working folder, whatever is there.
    void compactsTheListedFileWhateverTheWorkingFolder_data()
    {
        QTest::addColumn<bool>("otherFile");
        QTest::newRow("working folder without db1.mdb") << false;
        QTest::newRow("another contact file in the working folder") << true;
    }

    void compactsTheListedFileWhateverTheWorkingFolder()
    {
        QFETCH(bool, otherFile);
        Window w;
        w.db.exec(QStringLiteral("begin"));
        for (int id = 1; id <= 300; ++id)
            w.db.addContact(id, QStringLiteral("联系人%1").arg(id), id % 9);
        w.db.exec(QStringLiteral("commit"));
        w.db.exec(QStringLiteral("delete from xinxi where id > 30"));
        const QString rows = w.db.column(QStringLiteral("select id from xinxi order by rowid"));
        QTemporaryDir working;
        if (otherFile) {
            makeDatabase(working.path(), 300);
            Raw(working.filePath(QStringLiteral("db1.mdb"))).exec(QStringLiteral("delete from xinxi where id > 5"));
        }
        const QStringList workingBefore = folderSnapshot(working.path());
        QDir::setCurrent(working.path());
        w.start();
        QCOMPARE(w.list().recordCount(), 30);

        w.trigger(QStringLiteral("N32"));

        QCOMPARE(w.messages().texts(), QStringList{QStringLiteral("  压缩与修复 数据库 成功！  ")});
        QCOMPARE(folderSnapshot(working.path()), workingBefore);
        QCOMPARE(read(w.db.path(), QStringLiteral("pragma freelist_count")), QStringLiteral("0"));
        QCOMPARE(filesIn(w.db.dir()), QStringList{QStringLiteral("db1.mdb")});
        w.click(QStringLiteral("allButton"));
        QCOMPARE(w.list().recordCount(), 30);
        QCOMPARE(w.db.column(QStringLiteral("select id from xinxi order by rowid")), rows);
    }

    // Files compaction must not replace, beside the program that lists them: a clear message
    // naming the file and the cause, and nothing changed, in the folder or beside it. A file
    // that is no contact file is refused with the message the list gives for it. The tests
    // may run as the superuser, whom file modes do not stop: a file or folder without any
    // write permission is refused all the same.
    void refusedFromTheMenuLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("sameAsTheList"); // the list's own message for the file
        QTest::newRow("0-byte db1.mdb") << "empty" << "中找不到表 xinxi" << true;
        QTest::newRow("directory named db1.mdb") << "directory" << "是文件夹" << false;
        QTest::newRow("read-only file") << "read-only file" << "是只读的" << false;
        QTest::newRow("read-only folder") << "read-only folder" << "所在的文件夹" << false;
        QTest::newRow("a column missing") << "column missing" << "中找不到字段 备注" << true;
        QTest::newRow("without the categories") << "no categories" << "中找不到表 leixing" << true;
        QTest::newRow("another program's database") << "other tables" << "中找不到表 xinxi" << true;
        QTest::newRow("symbolic link") << "link" << "是符号链接" << false;
    }

    void refusedFromTheMenuLeavesEverythingAsItWas()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QFETCH(bool, sameAsTheList);
        QTemporaryDir dir;
        makeHostileFile(dir.path(), kind, makeSparseDatabase);
        if (QTest::currentTestFailed())
            return;
        const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(dir.path()).constData(), 0700); });
        const QString path = dir.filePath(QStringLiteral("db1.mdb"));
        QDir::setCurrent(dir.path());
        Window w;
        w.openIn(dir.path());
        const QString listMessage = w.messages().shown.isEmpty() ? QString() : w.messages().last().text;
        w.messages().clear();
        w.book().closeConnection(); // its use marker goes with it, as compaction's first step
        const QStringList before = folderSnapshot(dir.path());

        w.trigger(QStringLiteral("N32"));

        QCOMPARE(w.messages().shown.size(), 1);
        const MessageRequest &box = w.messages().last();
        QCOMPARE(box.kind, MessageKind::ErrorReport);
        QVERIFY2(box.text.contains(expected) && box.text.contains(QDir::toNativeSeparators(path)), qPrintable(box.text));
        if (sameAsTheList)
            QCOMPARE(box.text, listMessage);
        QCOMPARE(folderSnapshot(dir.path()), before);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(!w.book().connection().isOpen());
        QCOMPARE(w.grid()->rowCount(), 0);
    }

    // Unusual files that are contact files all the same are compacted whole: every object,
    // every row (those still in a write-ahead log too) and the mode.
    void compactsUnusualContactFilesWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("listed");
        QTest::newRow("xinxi as a view") << "view" << 10;
        QTest::newRow("a trigger that raises") << "trigger" << 10;
        QTest::newRow("WAL mode, a contact only in the log") << "wal" << 11;
    }

    void compactsUnusualContactFilesWhole()
    {
        QFETCH(QString, kind);
        QFETCH(int, listed);
        QTemporaryDir dir;
        makeHostileFile(dir.path(), kind, makeSparseDatabase);
        if (QTest::currentTestFailed())
            return;
        const QString path = dir.filePath(QStringLiteral("db1.mdb"));
        QDir::setCurrent(dir.path());
        Window w;
        w.openIn(dir.path());
        QCOMPARE(w.messages().shown.size(), 0);
        QCOMPARE(w.list().recordCount(), listed);
        const QString objects = QStringLiteral("select type||' '||name||' '||sql from sqlite_master order by name");
        const QString dump = QStringLiteral("select group_concat(id||'/'||姓名||'/'||类型, '|') from xinxi");
        const QString objectsBefore = read(path, objects), rowsBefore = read(path, dump);
        const QFile::Permissions mode = QFileInfo(path).permissions();

        w.trigger(QStringLiteral("N32"));

        QCOMPARE(w.messages().texts(), QStringList{QStringLiteral("  压缩与修复 数据库 成功！  ")});
        QCOMPARE(read(path, objects), objectsBefore);
        QCOMPARE(read(path, dump), rowsBefore);
        QCOMPARE(read(path, QStringLiteral("pragma freelist_count")), QStringLiteral("0"));
        QCOMPARE(QFileInfo(path).permissions(), mode);
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("db1.mdb")});
        w.click(QStringLiteral("allButton"));
        QCOMPARE(w.list().recordCount(), listed);
    }
};

QTEST_MAIN(MaintenanceTest)
#include "tst_maintenance.moc"
