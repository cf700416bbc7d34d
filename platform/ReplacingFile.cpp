#include "platform/ReplacingFile.h"

#include "platform/DurableFile.h"
#include "platform/Guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString temporaryPrefix = QStringLiteral(".~tellaro-");
const QString temporarySuffix = QStringLiteral(".tmp");

// Takes the lock that marks a temporary file as in use, waiting while another writer looks
// at it. True once held; false when the file system has no such locks.
bool lockFile(int fd)
{
    int result;
    do
        result = ::flock(fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Removes the temporary files of killed writers: only files of this kind whose lock can be
// taken. Anything else (a held file, another name, a link, a folder) stays, and a file that
// cannot be removed is left to the next writer.
void removeLeftovers(const QString &folder)
{
    static const QRegularExpression ownName(QStringLiteral("^\\.~tellaro-[0-9a-f]{8}\\.tmp$"));
    const QStringList names = QDir(folder).entryList({temporaryPrefix + QLatin1Char('*') + temporarySuffix},
                                                     QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!ownName.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened, named;
        // The name must still be the file locked: a writer that has just finished has
        // renamed it away, and the name may have been taken again since.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino)
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

QString ReplacingFile::saveError(const QString &target, const QString &reason)
{
    return QStringLiteral("无法保存文件“%1”：%2").arg(QDir::toNativeSeparators(target), reason);
}

ReplacingFile::ReplacingFile(const QString &target) : target_(target)
{
    const QFileInfo info(target);
    if (info.isDir())
        throw AppError(saveError(target, QStringLiteral("已经有同名的文件夹")));
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw AppError(saveError(target, QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(folder))));

    removeLeftovers(folder);
    int error = 0;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        path_ = folder + QLatin1Char('/') + temporaryPrefix
                + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                + temporarySuffix;
        fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            error = errno;
            if (error != EEXIST)
                break;
            continue;
        }
        // Between its creation and the lock another writer may have taken the new file for a
        // leftover and removed it; then another name is tried.
        struct stat created;
        if (lockFile(fd_) && ::fstat(fd_, &created) == 0 && created.st_nlink == 0) {
            ::close(fd_);
            fd_ = -1;
            error = ENOENT;
        }
    }
    if (fd_ < 0)
        throw AppError(saveError(target_, DurableFile::systemErrorText(error)));
    struct stat existing;
    if (::stat(QFile::encodeName(target_).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd_, existing.st_mode & 07777);
}

// Removed while still locked, so that no other writer sees it as a leftover first.
ReplacingFile::~ReplacingFile()
{
    if (!committed_)
        ::unlink(QFile::encodeName(path_).constData());
    if (fd_ >= 0)
        ::close(fd_);
}

QByteArray ReplacingFile::path() const
{
    return QFile::encodeName(path_);
}

void ReplacingFile::write(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw AppError(saveError(target_, DurableFile::systemErrorText(errno)));
        }
        data += written;
        left -= written;
    }
}

// The written file reaches the disk before it takes the target's name; the lock is held
// until it has.
void ReplacingFile::commit()
{
    if (::fsync(fd_) != 0)
        throw AppError(saveError(target_, DurableFile::systemErrorText(errno)));
    if (const int error = DurableFile::replace(path_, target_))
        throw AppError(saveError(target_, DurableFile::systemErrorText(error)));
    committed_ = true;
    ::close(fd_);
    fd_ = -1;
}
