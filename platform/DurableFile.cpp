/*
 * Makes renames survive a crash by fsyncing through a read-only descriptor: flush opens the file
 * or folder only to sync it and keeps errno across close. replace renames first and then flushes
 * the destination's folder, reporting that flush's error apart from the rename's.
 */
#include "platform/DurableFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace DurableFile {

bool flush(const QString &path, bool folder)
{
    const int flags = O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    // close may overwrite errno, so it is saved and put back; DataLocation::prepare reads errno
    // right after a false flush to name the failure.
    const int error = errno;
    ::close(fd);
    errno = error;
    return flushed;
}

int replace(const QString &from, const QString &to, int *folderError)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return errno;
    const bool flushed = flush(QFileInfo(to).absolutePath(), true);
    if (folderError)
        *folderError = flushed ? 0 : errno;
    return 0;
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace DurableFile
