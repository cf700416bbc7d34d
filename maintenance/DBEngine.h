#pragma once
#include "store/DbConnection.h"

#include <QString>
#include <memory>

struct sqlite3;

// The engine that compacts the contact database, in the place of the automation object
// "DAO.DBEngine.36": it is created, then asked to compact a source file into a destination.
// Compacting checks the file's integrity and writes a compacted copy with SQLite's
// VACUUM INTO; a file that fails the check is refused, not copied.
//
// From the check until the copy has taken the source's place (or the engine ends) the
// source is held: exclusively through its use marker, which every connection of this
// program holds while it is open, so a file that another program has open is refused; and
// by an exclusive SQLite lock, so nothing can be written to it between the copy and the
// replacement.
class DBEngine {
public:
    // Fails when the SQLite library in use cannot compact (VACUUM INTO came with 3.27).
    static std::unique_ptr<DBEngine> create();
    ~DBEngine();
    DBEngine(const DBEngine &) = delete;
    DBEngine &operator=(const DBEngine &) = delete;

    // How long a write of another program in progress is waited for before the file
    // counts as in use.
    void setBusyTimeout(int ms) { busyTimeoutMs_ = ms; }

    // Writes the checked, compacted copy of source into destination, which must not exist;
    // names without a folder are taken in the working folder. The copy gets the source's
    // mode, and its owner where the user may give it. The source is left as it was; a
    // source that is a symbolic link is refused.
    void CompactDatabase(const QString &source, const QString &destination);

    // Puts the copy written by CompactDatabase in the source's place with one rename, so
    // the source name always names a whole database, and lets the source go.
    void replaceSourceWithCopy();

private:
    DBEngine() = default;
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
    int busyTimeoutMs_ = DbConnection::busyTimeoutMs;
};
