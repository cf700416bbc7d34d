#include "maintenance/Compactor.h"

#include "contacts/ContactBook.h"
#include "maintenance/DatabaseCompactor.h"
#include "platform/Guard.h"
#include "platform/MessageService.h"

#include <QFile>
#include <QFileInfo>

Compactor::Compactor(ContactBook &book, MessageService &messages) : book_(book), messages_(messages) {}

void Compactor::compact()
{
    runGuarded(messages_, [this] {
        WaitCursor wait;
        book_.closeConnection();
        // The file the list's connection uses, wherever the working folder is.
        const QString source = book_.fileName();
        if (source.isEmpty())
            book_.connection().open(); // names what is missing in the connection string
        const std::unique_ptr<DatabaseCompactor> engine = DatabaseCompactor::create();
        DatabaseCompactor::checkSource(source);
        requireContactFile();
        const QString copy = QFileInfo(source).absolutePath() + QStringLiteral("/db1new.mdb");
        if (QFile::exists(copy))
            QFile::remove(copy); // a copy left by a failed run
        engine->compact(source, copy);
        // The copy replaces the old file in one rename rather than deleting the old file
        // first, so there is no moment without a db1.mdb.
        engine->replaceSourceWithCopy();
        messages_.plain(QStringLiteral("  压缩与修复 数据库 成功！  "));
    });
}

void Compactor::requireContactFile()
{
    // SQLite takes an empty file, or any other database, for an empty database, and would
    // compact it into one. A file the list cannot show is refused with the list's own
    // message. The connection is closed again on every way out: the compaction needs the
    // file to itself.
    try {
        book_.checkIsContactFile();
    } catch (...) {
        book_.closeConnection();
        throw;
    }
    book_.closeConnection();
}
