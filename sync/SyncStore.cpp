#include "sync/SyncStore.h"

#include "contacts/ContactBatch.h"
#include "contacts/ContactIdentity.h"
#include "store/DbConnection.h"
#include "store/EngineError.h"
#include "sync/CardMerge.h"

#include <QSet>
#include <sqlite3.h>

namespace {

using F = ContactField;

QString quoted(const QString &column)
{
    return QLatin1Char('"') + column + QLatin1Char('"');
}

void bindText(sqlite3_stmt *st, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// A text field without a value is stored as an empty text, as the detail window stores it.
void bindValue(sqlite3_stmt *st, int index, const ContactFieldInfo &info, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        if (info.type == FieldType::Text)
            sqlite3_bind_text(st, index, "", 0, SQLITE_STATIC);
        else
            sqlite3_bind_null(st, index);
        return;
    }
    if (info.type == FieldType::Integer) {
        bool whole = false;
        const qint64 number = value.toLongLong(&whole);
        if (whole) {
            sqlite3_bind_int64(st, index, number);
            return;
        }
    }
    bindText(st, index, value.toString());
}

QString columnText(sqlite3_stmt *st, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(st, column)) : QString();
}

QVariant columnValue(sqlite3_stmt *st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return QVariant(sqlite3_column_int64(st, column));
    default: return QVariant(columnText(st, column));
    }
}

// The date of change as the program's editor stores it: the day.
QString changeText(const QDateTime &now)
{
    return ContactFields::changeStamp(now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString phoneKeysOf(const Contact &contact)
{
    return ContactIdentity::phoneKeys(contact).join(QLatin1Char(' '));
}

bool sharesPhone(const SyncLink &link, const Contact &contact)
{
    if (link.phoneKeys.isEmpty())
        return false;
    const QStringList mine = link.phoneKeys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &key : ContactIdentity::phoneKeys(contact))
        if (mine.contains(key))
            return true;
    return false;
}

bool sameName(const SyncLink &link, const Contact &contact)
{
    return !link.nameKey.isEmpty() && link.nameKey == ContactIdentity::foldedName(contact.text(F::Name));
}

// The rule of ContactIdentity::isSamePerson on the keys the link keeps: the same folded name
// and a phone number in common. A name or a number alone is not enough: a deleted 张伟 and a
// new, different 张伟, or a new contact given a deleted one's office number, are other people.
bool samePerson(const SyncLink &link, const Contact &contact)
{
    return sameName(link, contact) && sharesPhone(link, contact);
}

} // namespace

SyncStore::SyncStore(DbConnection &connection) : connection_(connection) {}

SyncStore::~SyncStore()
{
    for (sqlite3_stmt *st : std::as_const(statements_))
        sqlite3_finalize(st);
}

sqlite3 *SyncStore::db()
{
    return connection_.handle();
}

sqlite3_stmt *SyncStore::prepare(const QString &sql)
{
    if (sqlite3_stmt *st = statements_.value(sql)) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return st;
    }
    sqlite3_stmt *st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db(), utf8.constData(), int(utf8.size()), &st, nullptr);
    if (rc != SQLITE_OK)
        connection_.fail(rc, sql);
    statements_.insert(sql, st);
    return st;
}

void SyncStore::step(sqlite3_stmt *st, const QString &what)
{
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        sqlite3_reset(st);
        connection_.fail(rc, what);
    }
    sqlite3_reset(st);
}

void SyncStore::exec(const QString &sql)
{
    const int rc = sqlite3_exec(db(), sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        connection_.fail(rc, sql);
}

void SyncStore::ensureTables()
{
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_link (href TEXT PRIMARY KEY, uid TEXT, etag TEXT, "
                        "fingerprint TEXT, contact INTEGER, name_key TEXT, phone_keys TEXT, card BLOB)"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_state (key TEXT PRIMARY KEY, value TEXT)"));
}

QList<StoredContact> SyncStore::contacts()
{
    QStringList columns;
    for (const ContactFieldInfo &info : ContactFields::all())
        columns << quoted(info.column);
    sqlite3_stmt *st = prepare(QStringLiteral("SELECT rowid, %1 FROM xinxi").arg(columns.join(QLatin1Char(','))));
    QList<StoredContact> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        StoredContact stored;
        stored.rowid = sqlite3_column_int64(st, 0);
        int column = 1;
        for (const ContactFieldInfo &info : ContactFields::all()) {
            const QVariant value = columnValue(st, column++);
            stored.contact.set(info.field, info.type == FieldType::Text && value.isValid() ? QVariant(value.toString())
                                                                                           : value);
        }
        out << stored;
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        connection_.fail(rc, QStringLiteral("xinxi"));
    return out;
}

QList<SyncLink> SyncStore::links()
{
    sqlite3_stmt *st = prepare(QStringLiteral(
        "SELECT href, uid, etag, fingerprint, contact, name_key, phone_keys, card FROM sync_link ORDER BY rowid"));
    QList<SyncLink> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        SyncLink l;
        l.href = columnText(st, 0);
        l.uid = columnText(st, 1);
        l.etag = columnText(st, 2);
        l.fingerprint = columnText(st, 3);
        l.rowid = sqlite3_column_int64(st, 4);
        l.nameKey = columnText(st, 5);
        l.phoneKeys = columnText(st, 6);
        l.card = QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 7)), sqlite3_column_bytes(st, 7));
        out << l;
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        connection_.fail(rc, QStringLiteral("sync_link"));
    return out;
}

QList<qint64> SyncStore::resolve(const QList<SyncLink> &links, const QList<StoredContact> &contacts)
{
    QList<qint64> found(links.size(), -1);
    QHash<qint64, qsizetype> byRow;
    QHash<QString, QList<qsizetype>> byFingerprint;
    QList<QString> fingerprints;
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        byRow.insert(contacts[i].rowid, i);
        fingerprints << CardMerge::fingerprint(contacts[i].contact);
        byFingerprint[fingerprints.last()] << i;
    }
    QSet<qint64> claimed;
    auto claim = [&](qsizetype link, qsizetype contact) {
        found[link] = contacts[contact].rowid;
        claimed.insert(contacts[contact].rowid);
    };
    // 1. The row still holds the fields of the last sync.
    for (qsizetype l = 0; l < links.size(); ++l) {
        const auto row = byRow.constFind(links[l].rowid);
        if (row != byRow.constEnd() && fingerprints[*row] == links[l].fingerprint && !claimed.contains(links[l].rowid))
            claim(l, *row);
    }
    // 2. Another row holds them: the rows were renumbered by a compaction.
    for (qsizetype l = 0; l < links.size(); ++l) {
        if (found[l] >= 0)
            continue;
        for (qsizetype c : byFingerprint.value(links[l].fingerprint))
            if (!claimed.contains(contacts[c].rowid)) {
                claim(l, c);
                break;
            }
    }
    // 3. The row holds the same contact, edited here. SQLite gives a new row the number after
    // the highest, so a deleted contact's row may have gone to a new one, unless a row above
    // it still holds the contact it held at the last sync. Such a row holds the contact
    // edited when it has kept its name or a phone number; any other row when it has kept its
    // name. A number changed in place is far likelier there than a namesake given a deleted
    // contact's row, and taking it for an edit loses nothing on the server (its photo and
    // other properties stay), where taking an edit for a deletion would delete the card.
    qint64 highestKept = 0;
    for (qsizetype l = 0; l < links.size(); ++l)
        if (found[l] == links[l].rowid)
            highestKept = qMax(highestKept, links[l].rowid);
    for (qsizetype l = 0; l < links.size(); ++l) {
        if (found[l] >= 0)
            continue;
        const auto row = byRow.constFind(links[l].rowid);
        if (row == byRow.constEnd() || claimed.contains(links[l].rowid))
            continue;
        const Contact &contact = contacts[*row].contact;
        const bool neverGivenAgain = links[l].rowid < highestKept;
        if (sameName(links[l], contact) || (neverGivenAgain && sharesPhone(links[l], contact)))
            claim(l, *row);
    }
    // 4. Edited and moved: the same person in another row. Only a pair that has no other
    // choice on either side is taken; where several contacts could be the one, or several
    // links could take one contact, none is guessed: the link counts as deleted here and the
    // contacts as new.
    QList<std::pair<qsizetype, qsizetype>> pairs;
    QHash<qsizetype, int> linksPerContact;
    for (qsizetype l = 0; l < links.size(); ++l) {
        if (found[l] >= 0 || links[l].nameKey.isEmpty() || links[l].phoneKeys.isEmpty())
            continue;
        qsizetype only = -1;
        int fits = 0;
        for (qsizetype c = 0; c < contacts.size(); ++c)
            if (!claimed.contains(contacts[c].rowid) && samePerson(links[l], contacts[c].contact)) {
                only = c;
                ++linksPerContact[c];
                ++fits;
            }
        if (fits == 1)
            pairs.append({l, only});
    }
    for (const auto &[l, c] : pairs)
        if (linksPerContact.value(c) == 1)
            claim(l, c);
    return found;
}

QString SyncStore::state(const QString &key)
{
    sqlite3_stmt *st = prepare(QStringLiteral("SELECT value FROM sync_state WHERE key=?"));
    bindText(st, 1, key);
    QString value;
    if (sqlite3_step(st) == SQLITE_ROW)
        value = columnText(st, 0);
    sqlite3_reset(st);
    return value;
}

void SyncStore::setState(const QString &key, const QString &value)
{
    sqlite3_stmt *st = prepare(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?, ?)"));
    bindText(st, 1, key);
    bindText(st, 2, value);
    step(st, QStringLiteral("sync_state"));
}

void SyncStore::clearLinks()
{
    exec(QStringLiteral("DELETE FROM sync_link"));
    exec(QStringLiteral("DELETE FROM sync_state"));
}

qint64 SyncStore::insertContact(const Contact &contact, const QDateTime &now)
{
    const int number = ContactBatch::takeNumber(connection_, nextNumber_);
    QStringList columns, marks;
    for (F f : ContactFields::tableOrder()) {
        columns << quoted(ContactFields::info(f).column);
        marks << QStringLiteral("?");
    }
    sqlite3_stmt *st = prepare(QStringLiteral("INSERT INTO xinxi (%1) VALUES (%2)")
                                   .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    int index = 1;
    for (F f : ContactFields::tableOrder()) {
        const ContactFieldInfo &info = ContactFields::info(f);
        if (f == F::Id)
            sqlite3_bind_int64(st, index++, number);
        else if (f == F::Modified)
            bindText(st, index++, changeText(now));
        else
            bindValue(st, index++, info, contact.value(f));
    }
    step(st, QStringLiteral("xinxi"));
    return sqlite3_last_insert_rowid(db());
}

void SyncStore::updateContact(qint64 rowid, const Contact &contact, const QDateTime &now)
{
    QStringList sets;
    for (F f : CardMerge::syncedFields())
        sets << quoted(ContactFields::info(f).column) + QStringLiteral("=?");
    sets << quoted(ContactFields::info(F::Modified).column) + QStringLiteral("=?");
    sqlite3_stmt *st = prepare(QStringLiteral("UPDATE xinxi SET %1 WHERE rowid=?").arg(sets.join(QLatin1Char(','))));
    int index = 1;
    for (F f : CardMerge::syncedFields())
        bindValue(st, index++, ContactFields::info(f), contact.value(f));
    bindText(st, index++, changeText(now));
    sqlite3_bind_int64(st, index, rowid);
    step(st, QStringLiteral("xinxi"));
}

void SyncStore::deleteContact(qint64 rowid)
{
    sqlite3_stmt *st = prepare(QStringLiteral("DELETE FROM xinxi WHERE rowid=?"));
    sqlite3_bind_int64(st, 1, rowid);
    step(st, QStringLiteral("xinxi"));
}

void SyncStore::saveLink(const SyncLink &link)
{
    sqlite3_stmt *st = prepare(QStringLiteral(
        "INSERT OR REPLACE INTO sync_link (href, uid, etag, fingerprint, contact, name_key, phone_keys, card) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    bindText(st, 1, link.href);
    bindText(st, 2, link.uid);
    bindText(st, 3, link.etag);
    bindText(st, 4, link.fingerprint);
    sqlite3_bind_int64(st, 5, link.rowid);
    bindText(st, 6, link.nameKey);
    bindText(st, 7, link.phoneKeys);
    sqlite3_bind_blob(st, 8, link.card.constData(), int(link.card.size()), SQLITE_TRANSIENT);
    step(st, QStringLiteral("sync_link"));
}

void SyncStore::deleteLink(const QString &href)
{
    sqlite3_stmt *st = prepare(QStringLiteral("DELETE FROM sync_link WHERE href=?"));
    bindText(st, 1, href);
    step(st, QStringLiteral("sync_link"));
}

SyncLink SyncStore::linkFor(const QString &href, const QString &uid, const QString &etag, qint64 rowid,
                            const Contact &contact, const QByteArray &card)
{
    SyncLink l;
    l.href = href;
    l.uid = uid;
    l.etag = etag;
    l.fingerprint = CardMerge::fingerprint(contact);
    l.rowid = rowid;
    l.nameKey = ContactIdentity::foldedName(contact.text(F::Name));
    l.phoneKeys = phoneKeysOf(contact);
    l.card = card;
    return l;
}

void SyncStore::inTransaction(const std::function<void()> &work)
{
    connection_.beginTransaction();
    try {
        work();
        connection_.commit();
    } catch (...) {
        connection_.rollback();
        throw;
    }
}
