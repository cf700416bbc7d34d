#include "interchange/ImportSource.h"

#include "interchange/Csv.h"
#include "contacts/SideBySide.h"
#include "contacts/TextDecoding.h"
#include "contacts/VCard.h"
#include "interchange/XlsxReader.h"
#include "platform/Guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// No contact file comes near this; a larger file is not read into memory at all.
constexpr qint64 kFileLimit = 512ll * 1024 * 1024;

const QString emptyFileText = QStringLiteral("文件是空的，没有可以导入的内容");

QString shownName(const QString &path)
{
    return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path));
}

// Reads `length` bytes at the file's position into `to`; false when fewer come.
bool readFully(QFile &file, char *to, qint64 length)
{
    while (length > 0) {
        const qint64 got = file.read(to, length);
        if (got <= 0)
            return false;
        to += got;
        length -= got;
    }
    return true;
}

// A big file read in two halves side by side, the second through a handle of its own:
// copying it from the system's cache and giving it fresh memory takes two processors' time
// as well as one's. False (`bytes` unusable) for a small file, or one that changed meanwhile
// or could not be read so: it is then read the usual way.
bool readInHalves(QFile &file, QByteArray &bytes)
{
    constexpr qint64 bigFrom = 4 * 1024 * 1024;
    const qint64 size = file.size();
    if (size < bigFrom)
        return false;
    bytes = QByteArray(size, Qt::Uninitialized);
    char *const to = bytes.data();
    const qint64 half = size / 2;
    bool first = false, second = false;
    bothAtOnce([&] { first = readFully(file, to, half); },
               [&] {
                   QFile other(file.fileName());
                   second = other.open(QIODevice::ReadOnly) && other.seek(half) && readFully(other, to + half, size - half);
               });
    char more;
    return first && second && file.seek(size) && file.read(&more, 1) == 0;
}

QByteArray readWhole(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw AppError(QStringLiteral("找不到要导入的文件%1").arg(shownName(path)));
    if (info.isDir())
        throw AppError(QStringLiteral("%1是文件夹，不是联系人文件").arg(shownName(path)));
    if (info.size() > kFileLimit)
        throw AppError(QStringLiteral("文件%1太大（超过 %2 MB），不是联系人文件")
                           .arg(shownName(path))
                           .arg(kFileLimit / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取文件%1：%2").arg(shownName(path), file.errorString()));
    if (QByteArray bytes; readInHalves(file, bytes))
        return bytes;
    file.seek(0);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("无法读取文件%1：%2").arg(shownName(path), file.errorString()));
    return bytes;
}

// A file whose name does not tell: a zip archive is taken for a workbook, a text with a
// card in it for vCard, anything else for CSV (whose reader says when it is no text).
ImportSource::Kind kindByContent(const QByteArray &bytes)
{
    if (bytes.startsWith("PK\x03\x04"))
        return ImportSource::Kind::Workbook;
    const QString head = TextDecoding::decode(bytes.left(64 * 1024));
    if (head.contains(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive))
        return ImportSource::Kind::VCard;
    return ImportSource::Kind::Csv;
}

bool isBlank(const QByteArray &bytes)
{
    return TextDecoding::decode(bytes).trimmed().isEmpty();
}

} // namespace

ImportSource ImportSource::open(const QString &path)
{
    ImportSource source;
    source.path_ = path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx")) {
        source.kind_ = Kind::Workbook;
    } else {
        const QByteArray bytes = readWhole(path);
        if (suffix == QLatin1String("vcf") || suffix == QLatin1String("vcard"))
            source.kind_ = Kind::VCard;
        else if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
            source.kind_ = Kind::Csv;
        else
            source.kind_ = kindByContent(bytes);
        if (source.kind_ == Kind::VCard) {
            source.cards_ = VCard::read(bytes);
            // An empty file says why nothing comes of it, as an empty table does.
            if (source.cards_.isEmpty() && isBlank(bytes)) {
                ImportedContact empty;
                empty.line = 1;
                empty.error = emptyFileText;
                source.cards_ << empty;
            }
            return source;
        }
        if (source.kind_ == Kind::Csv) {
            source.table_ = Csv::read(bytes);
            source.columns_ = TableImport::guessColumns(source.table_.headers);
            return source;
        }
    }
    if (!QFileInfo::exists(path))
        throw AppError(QStringLiteral("找不到要导入的文件%1").arg(shownName(path)));
    source.table_ = XlsxReader::read(path);
    source.columns_ = TableImport::guessColumns(source.table_.headers);
    return source;
}

void ImportSource::setColumn(int column, const ColumnTarget &target)
{
    if (column >= 0 && column < columns_.size())
        columns_[column] = target;
}

QList<ImportedContact> ImportSource::contacts() const
{
    if (!isTable())
        return cards_;
    return TableImport::toContacts(table_, columns_);
}
