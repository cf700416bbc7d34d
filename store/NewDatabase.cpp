/*
 * Opens or creates the file, runs the whole script between BEGIN and COMMIT in one call, closes
 * the handle, and throws EngineError when opening, any statement or closing fails.
 */
#include "store/NewDatabase.h"

#include "store/EngineError.h"

#include <sqlite3.h>

void createDatabaseFromScript(const QString &path, const QString &script)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char *error = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, (QStringLiteral("BEGIN;") + script + QStringLiteral(";COMMIT;")).toUtf8().constData(),
                          nullptr, nullptr, &error);
    // The message is read before the handle is closed, because sqlite3_errmsg needs a live handle.
    const QString why = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_free(error);
    if (sqlite3_close(db) != SQLITE_OK && rc == SQLITE_OK)
        rc = SQLITE_ERROR;
    if (rc != SQLITE_OK)
        throw EngineError(why);
}
