#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class CardDavClient;
class SyncStore;

// What one sync did, for the closing box.
struct SyncCounts {
    int downloaded = 0;      // contacts new or changed here from the server
    int uploaded = 0;        // contacts new or changed on the server from here
    int deletedHere = 0;
    int deletedOnServer = 0;
    int conflicts = 0;       // changed on both sides: the server's version added here
    QStringList skipped;     // cards of the server that could not be read, with the reason
    bool changedHere() const { return downloaded + deletedHere + conflicts > 0; }
};

// Two-way sync of the contact book with one address book on a CardDAV server.
//
// A contact changed on one side since the last sync takes the other side's place; deleted on
// one side, it is deleted on the other. Changed on both sides, the version here is kept on
// both and the server's version is added here as a second contact whose remarks start with a
// conflict line (and travels to the server as a contact of its own). A contact deleted on one
// side and changed on the other is kept, changed. Every write to the server names the version
// it replaces (If-Match) or that none may exist (If-None-Match), so a change made meanwhile is
// never overwritten: it is fetched and treated as a conflict. A sync that would delete more
// than half of either side asks first; the contacts it may not delete come back from the
// other side.
//
// The local side is written in transactions, batch by batch, with the links; an upload is
// recorded before it is sent. A sync cancelled or killed midway leaves every contact on one
// side at least, and the next sync takes up where it stopped.
class SyncEngine {
public:
    enum class Side { Here, Server };
    using Progress = std::function<void(const QString &stage, int done, int total)>;
    // Asked before deleting more than half of a side's contacts; false keeps them.
    using ConfirmDeletions = std::function<bool(Side side, int count, int total)>;

    struct Options {
        QUrl book;
        bool syncCollection = true;
        QString account;      // server, user and address book: links of another are dropped
        QDateTime now;
        int batch = 200;      // cards per multiget, contacts per local transaction, uploads per record
    };

    SyncEngine(SyncStore &store, CardDavClient &client);
    SyncCounts run(const Options &options, const Progress &progress = {}, const ConfirmDeletions &confirm = {});

    // The first line of the remarks of a server's version kept beside the local one.
    static QString conflictLine(const QDateTime &when);

private:
    SyncStore &store_;
    CardDavClient &client_;
};
