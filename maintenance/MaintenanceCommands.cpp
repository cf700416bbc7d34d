#include "app/MainForm.h"

#include "maintenance/DBEngine.h"
#include "platform/Guard.h"
#include "store/DbConnection.h"

#include <QFile>

// Compacting the database: the program's connection closed, the file in the working folder
// compacted into db1new.mdb, and the copy put in its place. The list is not reopened; the
// grid stays empty until the list query is opened again.
void TmainForm::N32Click()
{
    guarded([this] {
        WaitCursor wait;
        if (ADOConnection1->isOpen())
            ADOConnection1->close();
        const std::unique_ptr<DBEngine> engine = DBEngine::create();
        const QString source = QStringLiteral("db1.mdb");
        const QString copy = QStringLiteral("db1new.mdb");
        if (QFile::exists(copy))
            QFile::remove(copy); // a copy left by a failed run
        engine->CompactDatabase(source, copy);
        // The copy replaces the old file in one rename rather than deleting the old file
        // first, so there is no moment without a db1.mdb.
        engine->replaceSourceWithCopy();
        messages().plain(QStringLiteral("  压缩与修复 数据库 成功！  "));
    });
}
