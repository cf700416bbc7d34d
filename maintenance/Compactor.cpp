#include "maintenance/Compactor.h"

#include "contacts/ContactBook.h"
#include "maintenance/DatabaseCompactor.h"
#include "platform/Guard.h"
#include "platform/MessageService.h"

#include <QFile>

Compactor::Compactor(ContactBook &book, MessageService &messages) : book_(book), messages_(messages) {}

void Compactor::compact()
{
    runGuarded(messages_, [this] {
        WaitCursor wait;
        book_.closeConnection();
        const std::unique_ptr<DatabaseCompactor> engine = DatabaseCompactor::create();
        const QString source = QStringLiteral("db1.mdb");
        const QString copy = QStringLiteral("db1new.mdb");
        if (QFile::exists(copy))
            QFile::remove(copy); // a copy left by a failed run
        engine->compact(source, copy);
        // The copy replaces the old file in one rename rather than deleting the old file
        // first, so there is no moment without a db1.mdb.
        engine->replaceSourceWithCopy();
        messages_.plain(QStringLiteral("  压缩与修复 数据库 成功！  "));
    });
}
