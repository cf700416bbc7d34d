#pragma once
#include "store/DbConnection.h"

#include <QString>
#include <memory>

struct sqlite3;

// Compacts a contact database: created, then asked to compact a source file into a
// destination, then to put the copy in the source's place. Compacting checks the file's integrity and writes a compacted copy with SQLite's
// VACUUM INTO; a file that fails the check is refused, not copied.
//
// From the check until the copy has taken the source's place (or the engine ends) the
// source is held: exclusively through its use marker, which every connection of this
// program holds while it is open, so a file that another program has open is refused; and
// by an exclusive SQLite lock, so nothing can be written to it between the copy and the
// replacement.
class DatabaseCompactor {
public:
    // Fails when the SQLite library in use cannot compact (VACUUM INTO came with 3.27).
    static std::unique_ptr<DatabaseCompactor> create();
    ~DatabaseCompactor();
    DatabaseCompactor(const DatabaseCompactor &) = delete;
    DatabaseCompactor &operator=(const DatabaseCompactor &) = delete;

    // Throws unless source names a database file this program may compact: not a symbolic
    // link, not a folder, and, with its folder, one the user may write (for the superuser:
    // with some write permission). compact() checks the same first.
    static void checkSource(const QString &source);

    // Writes the checked, compacted copy of source into destination, which must not exist;
    // names without a folder are taken in the working folder. The copy gets the source's
    // mode, and its owner where the user may give it. The source is left as it was.
    void compact(const QString &source, const QString &destination);

    // Puts the copy written by compact in the source's place with one rename, so
    // the source name always names a whole database, and lets the source go.
    void replaceSourceWithCopy();

private:
    DatabaseCompactor() = default;
    void openSource();
    void checkIntegrity();
    void holdExclusively();
    void writeCopy();
    bool giveCopyTheSourcePermissions() const;
    void checkNoJournalLeft() const;
    void exec(const char *sql);
    QString firstValue(const char *sql);
    [[noreturn]] void fail(int code) const;
    void release();

    QString sourcePath_, copyPath_;
    sqlite3 *source_ = nullptr;
    DatabaseUseLock marker_;
};
