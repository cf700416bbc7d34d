#pragma once
#include <QString>

// Makes a new database file at `path` by running a script of statements in one transaction
// (the program's schema, for a new contact file). Throws EngineError with SQLite's words when
// the file cannot be made or a statement fails.
void createDatabaseFromScript(const QString &path, const QString &script);
