#include "interchange/ContactFileExport.h"

#include "contacts/ContactBook.h"
#include "interchange/Csv.h"
#include "contacts/VCard.h"
#include "platform/DurableFile.h"
#include "platform/Guard.h"
#include "platform/MessageService.h"
#include "platform/Services.h"
#include "store/DbQuery.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Contacts are read from the list and turned into bytes this many at a time, so that a
// long list is never held twice over in memory.
constexpr int kContactsPerChunk = 1000;

QString saveError(const QString &path, const QString &reason)
{
    return QStringLiteral("无法保存文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}

// A file of a unique name in the target's folder that is removed again unless it is
// renamed over the target. It is named and locked as the workbook writer's temporary
// files are, so a file left by a killed export is removed by the next workbook save, and
// a file in use is never taken for a leftover.
class TemporaryFile {
public:
    explicit TemporaryFile(const QString &target) : target_(target)
    {
        const QString folder = QFileInfo(target).absolutePath();
        int error = 0;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            path_ = folder + QStringLiteral("/.~tellaro-")
                    + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                    + QStringLiteral(".tmp");
            fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0) {
                error = errno;
                if (error != EEXIST)
                    break;
                continue;
            }
            // A save sweeping leftovers may have removed the new file before the lock was
            // taken; then another name is tried.
            struct stat created;
            if (::flock(fd_, LOCK_EX) == 0 && ::fstat(fd_, &created) == 0 && created.st_nlink == 0) {
                ::close(fd_);
                fd_ = -1;
                error = ENOENT;
            }
        }
        if (fd_ < 0)
            throw AppError(saveError(target_, DurableFile::systemErrorText(error)));
        // A replaced file keeps its permissions.
        struct stat existing;
        if (::stat(QFile::encodeName(target_).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
            ::fchmod(fd_, existing.st_mode & 07777);
    }

    ~TemporaryFile()
    {
        if (!committed_)
            ::unlink(QFile::encodeName(path_).constData());
        if (fd_ >= 0)
            ::close(fd_);
    }

    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    void write(const QByteArray &bytes)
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

    // The written file reaches the disk before it takes the target's name.
    void commit()
    {
        if (::fsync(fd_) != 0)
            throw AppError(saveError(target_, DurableFile::systemErrorText(errno)));
        if (const int error = DurableFile::replace(path_, target_))
            throw AppError(saveError(target_, DurableFile::systemErrorText(error)));
        committed_ = true;
        ::close(fd_);
        fd_ = -1;
    }

private:
    QString target_;
    QString path_;
    int fd_ = -1;
    bool committed_ = false;
};

QByteArray encode(ContactFileExport::Format format, const QList<Contact> &contacts)
{
    return format == ContactFileExport::Format::VCard ? VCard::write(contacts) : Csv::write(contacts);
}

// Writes the listed contacts to the target; returns how many.
int writeListed(ContactBook &book, ContactFileExport::Format format, const QString &target)
{
    const QFileInfo info(target);
    if (info.isDir())
        throw AppError(saveError(target, QStringLiteral("已经有同名的文件夹")));
    if (!QFileInfo(info.absolutePath()).isDir())
        throw AppError(saveError(
            target, QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(info.absolutePath()))));

    TemporaryFile file(target);
    // A CSV file has one BOM and header row: every chunk after the first leaves them out.
    const qsizetype repeatedHead = format == ContactFileExport::Format::Csv ? Csv::write({}).size() : 0;
    const int count = book.count();
    QList<Contact> chunk;
    chunk.reserve(std::min(count, kContactsPerChunk));
    for (int start = 0; start < count; start += kContactsPerChunk) {
        chunk.clear();
        for (int i = start; i < count && i < start + kContactsPerChunk; ++i)
            chunk.append(book.contactAt(i));
        const QByteArray bytes = encode(format, chunk);
        file.write(start == 0 ? bytes : bytes.sliced(repeatedHead));
    }
    file.commit();
    return count;
}

} // namespace

ContactFileExport::ContactFileExport(ContactBook &book, MessageService &messages, SaveDialog &saveDialog,
                                     Clock &clock, QObject *parent)
    : QObject(parent), book_(book), messages_(messages), saveDialog_(saveDialog), clock_(clock)
{
}

QString ContactFileExport::proposedFileName(Format format, const QDate &today)
{
    // The short date the program shows everywhere, as the workbook export names its file.
    return QStringLiteral("Tellaro (") + DbQuery::dateTimeText(QDateTime(today, QTime(0, 0))) + QStringLiteral(").")
           + suffix(format);
}

QString ContactFileExport::filter(Format format)
{
    return format == Format::VCard ? QStringLiteral("vCard (*.vcf)") : QStringLiteral("CSV (*.csv)");
}

QString ContactFileExport::suffix(Format format)
{
    return format == Format::VCard ? QStringLiteral("vcf") : QStringLiteral("csv");
}

void ContactFileExport::exportTo(Format format, QWidget *dialogParent)
{
    runGuarded(messages_, [this, format, dialogParent] {
        // A list closed by an earlier operation is opened again with the statement it holds.
        if (!book_.isListOpen()) {
            WaitCursor wait;
            book_.openList();
        }
        if (book_.count() == 0) {
            messages_.applicationBox(QStringLiteral("  当前列表中没有联系人，没有可以导出的数据！  "),
                                     QStringLiteral("提示"), MessageIcon::Information);
            return;
        }
        const std::optional<QString> chosen =
            saveDialog_.ask(dialogParent, proposedFileName(format, clock_.now().date()), filter(format), suffix(format));
        if (!chosen)
            return;
        int written = 0;
        {
            WaitCursor wait;
            written = writeListed(book_, format, *chosen);
        }
        emit exported(QStringLiteral("已导出 %1 个联系人到“%2”").arg(written).arg(QDir::toNativeSeparators(*chosen)));
    });
}
