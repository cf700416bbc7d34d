/*
 * Builds broken or unusual database files for tests and records a folder's state so two states can
 * be compared. makeHostileFile either puts a bare entry at folder/db1.mdb, or lets the caller's
 * callback write a normal contact file there and then spoils it by renaming, chmod or SQL run
 * through rawExec. folderSnapshot lists each entry under the folder with its mode and either its
 * link target or its size and SHA-256.
 */
#include "HostileFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <sqlite3.h>

#include <sys/stat.h>

namespace {

// Runs SQL on the file through a plain connection; with `keepLog` the log is not written
// into the file when the connection closes.
void rawExec(const QString &path, const QString &sql, bool keepLog = false)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(path));
    // Leaves the log in its own file on close, so rows written in wal mode are not copied into the
    // main file.
    if (keepLog)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("fixture SQL failed: %s", error);
    sqlite3_close(db);
}

} // namespace

QString makeHostileFile(const QString &folder, const QString &kind,
                        const std::function<QString(const QString &folder)> &makeContactFile)
{
    // Every kind yields this same path; only what sits there differs.
    const QString path = folder + QStringLiteral("/db1.mdb");
    // A zero-byte file: opening for writing creates it, and the QFile closes it on leaving scope.
    if (kind == QLatin1String("empty")) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot make %s", qPrintable(path));
        return path;
    }
    // A directory takes the database's name, so the path exists but is not a file.
    if (kind == QLatin1String("directory")) {
        if (!QDir(folder).mkdir(QStringLiteral("db1.mdb")))
            qFatal("cannot make %s", qPrintable(path));
        return path;
    }
    // All other kinds start from a normal contact file; the return value is ignored, so the
    // callback must create db1.mdb in this folder.
    makeContactFile(folder);
    // Moves the real file into data/ and leaves a symlink at the old path pointing to it.
    if (kind == QLatin1String("link")) {
        const QString target = folder + QStringLiteral("/data/contacts.mdb");
        if (!QDir(folder).mkdir(QStringLiteral("data")) || !QFile::rename(path, target) || !QFile::link(target, path))
            qFatal("cannot make the link %s", qPrintable(path));
    } else if (kind == QLatin1String("read-only file")) {
        ::chmod(QFile::encodeName(path).constData(), 0444);
    } else if (kind == QLatin1String("read-only folder")) {
        ::chmod(QFile::encodeName(folder).constData(), 0555);
    } else if (kind == QLatin1String("column missing")) {
        rawExec(path, QStringLiteral("alter table xinxi drop column 备注"));
    } else if (kind == QLatin1String("no categories")) {
        rawExec(path, QStringLiteral("drop table leixing"));
    } else if (kind == QLatin1String("other tables")) {
        rawExec(path, QStringLiteral("drop table xinxi; drop table leixing; create table notes(t text); "
                                     "insert into notes values('别的程序的数据')"));
    } else if (kind == QLatin1String("view")) {
        // The name xinxi now refers to a view over the renamed table.
        rawExec(path, QStringLiteral("alter table xinxi rename to 联系人; create view xinxi as select * from 联系人"));
    } else if (kind == QLatin1String("trigger")) {
        rawExec(path, QStringLiteral("create trigger 不许改动 before update on xinxi "
                                     "begin select raise(abort, '联系人不许改动'); end"));
    } else if (kind == QLatin1String("wal")) {
        // Adds one row whose id is one above the maximum, e.g. 5 gives 6; with keepLog it stays
        // only in the log.
        rawExec(path, QStringLiteral("pragma journal_mode=wal; insert into xinxi(id, 姓名, 类型, 备注) "
                                     "select max(id) + 1, '只在日志中', 1, '' from xinxi"),
                true);
    } else {
        // An unknown kind stops the run instead of returning a path.
        qFatal("no such kind of file: %s", qPrintable(kind));
    }
    return path;
}

QStringList folderSnapshot(const QString &folder)
{
    const auto describe = [](const QString &path) {
        struct stat st {};
        // lstat describes a link itself rather than its target; a missing path is reported as
        // missing.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return QStringLiteral("missing");
        // Mode in octal, so a change from 100644 to 100444 shows.
        QString entry = QString::number(st.st_mode, 8);
        if (S_ISLNK(st.st_mode)) {
            entry += QStringLiteral(" -> ") + QFile::symLinkTarget(path);
        } else if (S_ISREG(st.st_mode)) {
            // An unreadable file still gets its size, with unreadable in place of the hash.
            QFile f(path);
            entry += QStringLiteral(" %1 bytes ").arg(st.st_size)
                     + QString::fromLatin1(f.open(QIODevice::ReadOnly)
                                               ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
                                               : QByteArray("unreadable"));
        }
        return entry;
    };
    // The folder's own mode comes first, so a folder set to 0555 shows up.
    QStringList entries{QStringLiteral(". ") + describe(folder)};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + describe(path);
    }
    // Sorting makes equal folders give equal lists whatever order the iterator returns.
    entries.sort();
    return entries;
}
