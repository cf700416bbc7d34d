#include "maintenance/DatabaseCompactor.h"

#include "platform/DurableFile.h"
#include "store/EngineError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return DurableFile::systemErrorText(error);
}

// Whether this user may write the file or folder. The superuser may write whatever the
// mode says; a file or folder without any write permission was made read-only by its user
// all the same, and is treated as such.
bool mayWrite(const QByteArray &path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0
           && ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0;
}

} // namespace

std::unique_ptr<DatabaseCompactor> DatabaseCompactor::create()
{
    if (sqlite3_libversion_number() < 3027000)
        throw EngineError(QStringLiteral("无法创建数据库引擎：SQLite %1 不能压缩数据库（需要 3.27 或更高版本）")
                              .arg(QString::fromLatin1(sqlite3_libversion())));
    return std::unique_ptr<DatabaseCompactor>(new DatabaseCompactor);
}

DatabaseCompactor::~DatabaseCompactor()
{
    release();
}

void DatabaseCompactor::checkSource(const QString &source)
{
    const QString sourcePath = QFileInfo(QDir::current(), source).absoluteFilePath();
    const QByteArray name = QFile::encodeName(sourcePath);
    // The rename would put a plain file in the link's place and leave the old data in the
    // file it points to.
    struct stat named {};
    if (::lstat(name.constData(), &named) == 0 && S_ISLNK(named.st_mode))
        throw EngineError(QStringLiteral("数据库文件%1是符号链接，不能压缩；请压缩它所指向的文件").arg(quotedFileName(sourcePath)));
    if (QFileInfo(sourcePath).isDir())
        throw EngineError(QStringLiteral("%1是文件夹，不是数据库文件，未作压缩").arg(quotedFileName(sourcePath)));
    if (!QFileInfo(sourcePath).isFile())
        throw EngineError(QStringLiteral("找不到要压缩的数据库文件%1").arg(quotedFileName(sourcePath)));
    // The file is replaced, so it must be one the user may write; the copy, the use marker
    // and the rename are written into its folder.
    if (!mayWrite(name))
        throw EngineError(QStringLiteral("数据库文件%1是只读的，未作压缩").arg(quotedFileName(sourcePath)));
    const QString folder = QFileInfo(sourcePath).absolutePath();
    if (!mayWrite(QFile::encodeName(folder)))
        throw EngineError(QStringLiteral("数据库文件%1所在的文件夹%2是只读的，未作压缩")
                              .arg(quotedFileName(sourcePath), quotedFileName(folder)));
}

void DatabaseCompactor::compact(const QString &source, const QString &destination)
{
    release();
    const QString sourcePath = QFileInfo(QDir::current(), source).absoluteFilePath();
    const QString copyPath = QFileInfo(QDir::current(), destination).absoluteFilePath();
    checkSource(sourcePath);
    if (QFileInfo(copyPath).exists() || QFileInfo(copyPath).isSymLink())
        throw EngineError(QStringLiteral("压缩的目标文件%1已存在").arg(quotedFileName(copyPath)));

    switch (marker_.acquire(sourcePath, DatabaseUseLock::Mode::Exclusive, 0)) {
    case DatabaseUseLock::Result::Acquired:
        break;
    case DatabaseUseLock::Result::Busy:
        throw EngineError(QStringLiteral("数据库文件%1正被其他程序打开，不能压缩；请先关闭使用它的程序")
                              .arg(quotedFileName(sourcePath)));
    case DatabaseUseLock::Result::Unavailable:
        throw EngineError(QStringLiteral("无法确认数据库文件%1是否正被其他程序使用（%2），未作压缩")
                              .arg(quotedFileName(sourcePath), marker_.errorText()));
    }
    sourcePath_ = sourcePath;
    try {
        openSource();
        checkIntegrity();
        holdExclusively();
        copyPath_ = copyPath;
        writeCopy();
    } catch (...) {
        release();
        throw;
    }
}

void DatabaseCompactor::openSource()
{
    const int rc = sqlite3_open_v2(sourcePath_.toUtf8().constData(), &source_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    sqlite3_busy_timeout(source_, DbConnection::busyTimeoutMs);
    // The first read: a file that is no database fails here, and SQLite rolls back the
    // journal of a write that was cut off, so the copy starts from the last committed state.
    exec("SELECT count(*) FROM sqlite_master");
}

void DatabaseCompactor::checkIntegrity()
{
    const QString verdict = firstValue("PRAGMA integrity_check");
    if (verdict != QLatin1String("ok"))
        throw EngineError(QStringLiteral("数据库文件%1已损坏，完整性检查未通过（%2），未作压缩")
                              .arg(quotedFileName(sourcePath_), verdict));
}

void DatabaseCompactor::holdExclusively()
{
    // A write-ahead log must not outlive the old file: SQLite would apply it to whatever
    // file bears the name next. Switching back to a rollback journal writes the log into
    // the file and removes it, and succeeds only when no other program has the file open.
    if (firstValue("PRAGMA journal_mode").compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0
        && firstValue("PRAGMA journal_mode=DELETE").compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        fail(SQLITE_BUSY);
    // In exclusive locking mode the lock taken by a write transaction is kept after it
    // ends, so no other program writes the old file until the engine lets it go.
    exec("PRAGMA locking_mode=EXCLUSIVE");
    exec("BEGIN EXCLUSIVE");
    exec("COMMIT");
}

void DatabaseCompactor::writeCopy()
{
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(source_, "VACUUM INTO ?1", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray target = copyPath_.toUtf8();
        sqlite3_bind_text(st, 1, target.constData(), int(target.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        QFile::remove(copyPath_); // a part-written copy, never a file of the user's
        fail(rc);
    }
    if (!giveCopyTheSourcePermissions()) {
        const int error = errno;
        QFile::remove(copyPath_);
        throw EngineError(QStringLiteral("压缩后的副本%1未能取得数据库文件%2的访问权限：%3")
                              .arg(quotedFileName(copyPath_), quotedFileName(sourcePath_), systemError(error)));
    }
    if (!DurableFile::flush(copyPath_)) {
        const int error = errno;
        QFile::remove(copyPath_);
        throw EngineError(QStringLiteral("压缩后的副本%1未能写入磁盘：%2").arg(quotedFileName(copyPath_), systemError(error)));
    }
}

bool DatabaseCompactor::giveCopyTheSourcePermissions() const
{
    // The copy is made with the default mode; once it takes the source's name it must be
    // no more open to other users than the source was. The owner goes first, as a change
    // of owner may clear mode bits; a user who may not give the file away keeps it.
    struct stat source {};
    if (::stat(QFile::encodeName(sourcePath_).constData(), &source) != 0)
        return false;
    const int fd = ::open(QFile::encodeName(copyPath_).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool done = (::fchown(fd, source.st_uid, source.st_gid) == 0 || errno == EPERM)
                      && ::fchmod(fd, source.st_mode & 07777) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return done;
}

void DatabaseCompactor::checkNoJournalLeft() const
{
    // Held exclusively, the old file has no write in progress; a journal beside it now
    // would be taken for the new file's and applied to it.
    if (QFileInfo::exists(sourcePath_ + QStringLiteral("-wal")))
        throw EngineError(QStringLiteral("数据库文件%1旁仍有日志文件%2，未替换数据库")
                              .arg(quotedFileName(sourcePath_), quotedFileName(sourcePath_ + QStringLiteral("-wal"))));
    QFile journal(sourcePath_ + QStringLiteral("-journal"));
    char first = 0;
    if (journal.open(QIODevice::ReadOnly) && journal.read(&first, 1) == 1 && first != 0)
        throw EngineError(QStringLiteral("数据库文件%1旁仍有未完成的日志文件%2，未替换数据库")
                              .arg(quotedFileName(sourcePath_), quotedFileName(journal.fileName())));
}

void DatabaseCompactor::replaceSourceWithCopy()
{
    if (!source_ || copyPath_.isEmpty())
        throw EngineError(QStringLiteral("没有可替换数据库的压缩副本"));
    checkNoJournalLeft();
    // One rename over the old file: at every moment the name holds either the old file or
    // the whole copy, whatever happens meanwhile.
    int folderError = 0;
    if (const int error = DurableFile::replace(copyPath_, sourcePath_, &folderError)) {
        const QString source = sourcePath_, copy = copyPath_;
        release();
        throw EngineError(QStringLiteral("压缩后的副本不能替换数据库文件%1（%2），数据库未作改动，副本保留为%3")
                              .arg(quotedFileName(source), systemError(error), quotedFileName(copy)));
    }
    const QString folder = QFileInfo(sourcePath_).absolutePath();
    release();
    if (folderError)
        throw EngineError(QStringLiteral("数据库已替换为压缩后的文件，但文件夹%1未能写入磁盘：%2")
                              .arg(quotedFileName(folder), systemError(folderError)));
}

void DatabaseCompactor::exec(const char *sql)
{
    const int rc = sqlite3_exec(source_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

QString DatabaseCompactor::firstValue(const char *sql)
{
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(source_, sql, -1, &st, nullptr);
    QString value;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_OK)
        fail(rc);
    return value;
}

void DatabaseCompactor::fail(int code) const
{
    const QString detail = source_ ? QString::fromUtf8(sqlite3_errmsg(source_)) : QString::fromUtf8(sqlite3_errstr(code));
    throw EngineError(engineErrorText(code, EngineWork::Compaction, sourcePath_, detail));
}

void DatabaseCompactor::release()
{
    // The old file's connection goes before its marker: until then nobody opens the name.
    if (source_) {
        sqlite3_close_v2(source_);
        source_ = nullptr;
    }
    marker_.release();
    sourcePath_.clear();
    copyPath_.clear();
}
