#include "interchange/ContactFileExport.h"

#include "contacts/ContactBook.h"
#include "interchange/Csv.h"
#include "contacts/VCard.h"
#include "platform/Guard.h"
#include "platform/ReplacingFile.h"
#include "platform/MessageService.h"
#include "platform/Services.h"
#include "store/DbQuery.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <algorithm>


namespace {

// Contacts are read from the list and turned into bytes this many at a time, so that a
// long list is never held twice over in memory.
constexpr int kContactsPerChunk = 1000;

QByteArray encode(ContactFileExport::Format format, const QList<Contact> &contacts)
{
    return format == ContactFileExport::Format::VCard ? VCard::write(contacts) : Csv::write(contacts);
}

// Writes the listed contacts to the target; returns how many.
int writeListed(ContactBook &book, ContactFileExport::Format format, const QString &target)
{
    ReplacingFile file(target);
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
