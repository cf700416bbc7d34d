#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// Contact files that are unusual or hostile in a named way, for tables of cases, and the
// check that nothing in a folder changed.

// Makes db1.mdb in the folder as `kind` names it: "empty" (0 bytes), "directory", "link" (a
// symbolic link to a contact file in data/), "read-only file", "read-only folder", "column
// missing", "no categories", "other tables" (another program's database), "view" (xinxi as a
// view), "trigger" (one that refuses every update), "wal" (WAL mode with one contact only in
// the log). Every kind but the first two starts from the contact file `makeContactFile`
// makes in the folder. Returns the path of db1.mdb.
QString makeHostileFile(const QString &folder, const QString &kind,
                        const std::function<QString(const QString &folder)> &makeContactFile);

// Every entry under a folder with its mode and contents (a link with its target), sorted:
// what "nothing changed" is checked against.
QStringList folderSnapshot(const QString &folder);
