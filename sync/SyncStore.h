#pragma once
#include "contacts/Contact.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class DbConnection;
struct sqlite3;
struct sqlite3_stmt;

// The link between a stored contact and its resource on the server.
struct SyncLink {
    QString href;         // the resource's path on the server
    QString uid;
    QString etag;         // of the version last seen; empty: an upload was begun, not confirmed
    QString fingerprint;  // of the contact's synced fields at the last sync
    qint64 rowid = 0;     // the contact's row when last seen; compaction may change it
    QString nameKey;      // folded name and phone digits at the last sync, to find the
    QString phoneKeys;    // contact again when neither the row nor the fields tell
    QByteArray card;      // the server's card as last seen, for merging the next upload
};

// A stored contact with the row it lies in.
struct StoredContact {
    qint64 rowid = 0;
    Contact contact;
};

// What sync keeps in the contact file: the links in a table of their own (sync_link) and
// the last sync token with the address book it belongs to (sync_state), both made when
// first needed. xinxi and leixing are read and written with their columns as they are.
// Every write here runs inside the caller's transaction (DbConnection::beginTransaction).
class SyncStore {
public:
    explicit SyncStore(DbConnection &connection);
    ~SyncStore();
    SyncStore(const SyncStore &) = delete;
    SyncStore &operator=(const SyncStore &) = delete;

    void ensureTables();

    QList<StoredContact> contacts();
    QList<SyncLink> links();

    // Which stored contact each link stands for now; -1 for a contact deleted here. Renumbering
    // and edits keep the row; compaction may renumber rows, and SQLite may give a deleted
    // contact's row to a new one, so a row counts only when its contact still has the link's
    // fields, or is still the same person (the same folded name and a phone number in common),
    // or has kept its name or a phone number in a row that cannot have been given again (a row
    // above it kept its contact); else the contact is looked for by its fields, then as the
    // same person. Where several contacts could be the one, none is taken: the link's contact
    // counts as deleted here.
    static QList<qint64> resolve(const QList<SyncLink> &links, const QList<StoredContact> &contacts);

    QString state(const QString &key);
    void setState(const QString &key, const QString &value);
    // Forgets every link and the token (another server or address book was chosen).
    void clearLinks();

    // Writes of contacts: a new one gets the next free number (numbered as ContactBatch numbers,
    // and refused past the largest number); the date of change is the day of `now`, as the
    // detail window stores it.
    qint64 insertContact(const Contact &contact, const QDateTime &now);
    void updateContact(qint64 rowid, const Contact &contact, const QDateTime &now);
    void deleteContact(qint64 rowid);

    void saveLink(const SyncLink &link);
    void deleteLink(const QString &href);
    static SyncLink linkFor(const QString &href, const QString &uid, const QString &etag, qint64 rowid,
                            const Contact &contact, const QByteArray &card);

    // Runs `work` in one transaction: all of it is stored, or none.
    void inTransaction(const std::function<void()> &work);

private:
    sqlite3 *db();
    sqlite3_stmt *prepare(const QString &sql);
    void exec(const QString &sql);
    void step(sqlite3_stmt *st, const QString &what);

    DbConnection &connection_;
    QHash<QString, sqlite3_stmt *> statements_;
    qint64 nextNumber_ = 0; // ContactBatch::takeNumber's count
};
