#include "platform/DataLocation.h"

#include "platform/DurableFile.h"
#include "platform/Guard.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString quoted(const QString &path)
{
    return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path));
}

// Anything by that name, a link that leads nowhere included.
bool isThere(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString homeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return home;
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
        return QFile::decodeName(pw->pw_dir);
    return QDir::homePath();
}

// The temporary name of a new database being written by the process `pid`.
const QString temporaryPrefix = QStringLiteral("db1.mdb.new-");

// Renames `from` to `to` unless something is there already; false with errno EEXIST then.
bool renameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // A file system without that kind of rename: a second link fails as well when the
    // name is taken, then the temporary name goes.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

} // namespace

bool userMayWrite(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::access(name.constData(), W_OK) != 0)
        return false;
    if (::geteuid() != 0)
        return true;
    struct stat st {};
    return ::stat(name.constData(), &st) == 0 && (st.st_mode & 0222) != 0;
}

DataLocation DataLocation::portable(const QString &programFolder)
{
    return DataLocation(Layout::Portable, QDir::cleanPath(programFolder));
}

DataLocation DataLocation::decide(const QString &programFolder, const QString &userDataFolder)
{
    const QString folder = QDir::cleanPath(programFolder);
    // A file beside the program wins, whatever else holds; a writable program folder
    // without one is a portable copy that misses its file.
    if (isThere(folder + QLatin1Char('/') + QLatin1String(databaseName)) || userMayWrite(folder))
        return DataLocation(Layout::Portable, folder);
    return DataLocation(Layout::UserData, QDir::cleanPath(userDataFolder));
}

DataLocation DataLocation::forProgram(const QString &programFolder)
{
    return decide(programFolder, userDataFolder());
}

QString DataLocation::userDataFolder()
{
    // Relative values are to be ignored, as the XDG base directory rules say.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = QDir::isAbsolutePath(dataHome) ? dataHome : homeFolder() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/tellaro"));
}

QString DataLocation::databaseFile() const
{
    return folder_ + QLatin1Char('/') + QLatin1String(databaseName);
}

void DataLocation::prepare(MessageService &messages, const DatabaseWriter &writeNewDatabase) const
{
    if (isPortable())
        return;

    if (!QFileInfo(folder_).isDir()) {
        // The parents as the user's files usually are; the folder itself for the user alone.
        const QString parent = QFileInfo(folder_).absolutePath();
        int error = 0;
        errno = 0;
        if (!QDir().mkpath(parent))
            error = errno ? errno : EACCES;
        else if (!isThere(folder_) && !userMayWrite(parent))
            error = EACCES;
        else if (::mkdir(QFile::encodeName(folder_).constData(), 0700) != 0 && errno != EEXIST)
            error = errno;
        if (error || !QFileInfo(folder_).isDir())
            throw AppError(QStringLiteral("无法建立数据文件夹%1：%2")
                               .arg(quoted(folder_), error ? DurableFile::systemErrorText(error)
                                                           : QStringLiteral("已有同名的文件")));
    }

    const QString file = databaseFile();
    if (isThere(file)) {
        // The user's contacts: used as they are, never replaced.
        if (!userMayWrite(folder_) || !userMayWrite(file))
            messages.applicationBox(QStringLiteral("  数据文件夹%1不可写：通讯录可以查看，但所作的修改无法保存。  ")
                                        .arg(quoted(folder_)),
                                    QStringLiteral("警告"), MessageIcon::Warning);
        return;
    }
    if (!userMayWrite(folder_))
        throw AppError(QStringLiteral("数据文件夹%1不可写，无法在其中建立通讯录文件 %2")
                           .arg(quoted(folder_), QLatin1String(databaseName)));

    removeLeftoversOfDeadRuns();
    const QString temporary = folder_ + QLatin1Char('/') + temporaryPrefix + QString::number(::getpid());
    const auto removeTemporary = [&temporary] {
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-journal"));
    };
    const auto failure = [this](const QString &why) {
        return AppError(QStringLiteral("无法在数据文件夹%1中建立通讯录文件 %2：%3")
                            .arg(quoted(folder_), QLatin1String(databaseName), why));
    };
    removeTemporary();
    try {
        writeNewDatabase(temporary);
    } catch (const std::exception &e) {
        removeTemporary();
        throw failure(QString::fromUtf8(e.what()));
    }
    if (!DurableFile::flush(temporary) || !renameWithoutReplacing(temporary, file)) {
        const int error = errno;
        removeTemporary();
        if (error == EEXIST)
            return; // another copy of the program made it meanwhile: that one is used
        throw failure(DurableFile::systemErrorText(error));
    }
    DurableFile::flush(folder_, true);
    messages.plain(QStringLiteral("  已建立新的通讯录文件%1，您的联系人将保存在这里。  ").arg(quoted(file)));
}

void DataLocation::removeLeftoversOfDeadRuns() const
{
    // A run that ended while writing a new file leaves its temporary file (and journal); a
    // run still writing keeps its own.
    const QStringList names = QDir(folder_).entryList({temporaryPrefix + QLatin1Char('*')},
                                                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        bool isNumber = false;
        const qint64 pid = name.mid(temporaryPrefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&isNumber);
        if (isNumber && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(folder_ + QLatin1Char('/') + name);
    }
}
