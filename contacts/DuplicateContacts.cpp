/*
 * Finds groups of contacts that share a folded name, phone number or e-mail address, checks a
 * group's rows again before they are shown or merged, merges a group into one kept row, and
 * records the groups the user dismissed. Rows are known by their rowid, and each member carries an
 * identity built from its folded keys. A group's signature is a SHA-256 hash of its members'
 * sorted identities, which lets findGroups() drop dismissed groups. readMembers() and
 * requireUnchanged() throw EngineError when a row no longer matches what was found. The expected
 * order is findGroups(), then readMembers(), then merge() or dismiss(); merge() calls
 * readMembers() itself.
 */
#include "contacts/DuplicateContacts.h"

#include "contacts/ContactIdentity.h"
#include "contacts/ListRows.h"
#include "contacts/Statements.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "store/EngineError.h"

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace {

using F = ContactField;

// The list's fields come after the row's identity in listWithRowIds().
constexpr int afterRowId = 1;

// One row's key of one kind, by its hash.
struct KeyedRow {
    size_t hash;
    int row;
    // This points into a RowKeys of findGroups()'s keys vector, which is never resized after it is
    // filled, so the pointer stays valid while the groups are used.
    const QString *key;
};

// Rows that share one key.
struct KeyGroup {
    std::vector<int> rows; // ascending
    DuplicateKey::Kind kind;
    const QString *key;
};

// Adds a group for every key that two or more rows share. Sorting the keys by their hashes
// puts equal keys side by side, which reads far less memory than a table of every key; rows
// whose keys share a hash are grouped only when the keys are the same.
void groupEqualKeys(std::vector<KeyedRow> &keyed, DuplicateKey::Kind kind, std::vector<KeyGroup> &groups)
{
    // Sorting by row within equal hashes makes each group's rows come out ascending, as KeyGroup
    // requires.
    std::sort(keyed.begin(), keyed.end(),
              [](const KeyedRow &a, const KeyedRow &b) { return a.hash < b.hash || (a.hash == b.hash && a.row < b.row); });
    for (size_t from = 0; from < keyed.size();) {
        size_t to = from + 1;
        while (to < keyed.size() && keyed[to].hash == keyed[from].hash)
            ++to;
        if (to - from > 1) {
            // Nearly always one key; a collision of hashes is split into its keys.
            std::vector<bool> taken(to - from, false);
            // Comparing every pair is quadratic within a run, but a run nearly always holds a
            // single key. For example, three rows sharing phone "13800000000" give one group of
            // three.
            for (size_t i = from; i < to; ++i) {
                if (taken[i - from])
                    continue;
                KeyGroup group{{keyed[i].row}, kind, keyed[i].key};
                for (size_t j = i + 1; j < to; ++j)
                    if (!taken[j - from] && *keyed[j].key == *keyed[i].key) {
                        taken[j - from] = true;
                        group.rows.push_back(keyed[j].row);
                    }
                // A lone key is dropped here, so two different keys that merely collide in hash,
                // each held by one row, make no group.
                if (group.rows.size() > 1)
                    groups.push_back(std::move(group));
            }
        }
        from = to;
    }
}

void addKey(std::vector<KeyedRow> &keyed, const QString &key, int row)
{
    // Empty keys are skipped, so rows with no e-mail address or no name are not all grouped
    // together.
    if (!key.isEmpty())
        keyed.push_back(KeyedRow{qHash(key, 0), row, &key});
}

bool isEmptyText(const QString &text)
{
    return text.trimmed().isEmpty();
}

using PhoneKeys = std::array<QString, ContactIdentity::phoneFieldCount>;

// A member's identity from its folded keys: the name, the phone numbers in order (between
// commas), the e-mail address, with unit separators (U+001F) between the three.
QString identityFrom(const QString &name, PhoneKeys &phones, int phoneCount, const QString &email)
{
    // Sorting makes the identity independent of which field holds a number, so 138 in Mobile1 and
    // 138 in Mobile2 give the same identity. The caller's array is sorted in place.
    std::sort(phones.begin(), phones.begin() + phoneCount);
    qsizetype length = name.size() + email.size() + 2;
    for (int i = 0; i < phoneCount; ++i)
        length += phones[size_t(i)].size() + 1;
    QString identity;
    identity.reserve(length);
    identity += name;
    // For example, name "张三", phones 139 and 138, and no e-mail give "张三␟138,139␟".
    identity += QChar(0x1F);
    for (int i = 0; i < phoneCount; ++i) {
        if (i > 0)
            identity += QLatin1Char(',');
        identity += phones[size_t(i)];
    }
    identity += QChar(0x1F);
    identity += email;
    return identity;
}

// The signature of a group from its members' identities, in any order.
QString signatureFrom(QStringList identities)
{
    // Sorting makes the signature independent of member order. The members are joined with U+001E
    // and hashed to a 64-character hex string.
    identities.sort();
    return QString::fromLatin1(
        QCryptographicHash::hash(identities.join(QChar(0x1E)).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// What finding keeps of a listed row: its name as listed and its folded keys.
struct RowKeys {
    QString listedName;
    QString name;
    QString email;
    PhoneKeys phones;
    int phoneCount = 0;
};

QStringList listFieldsWithRowId()
{
    // The rowid comes first, which shifts every list field by afterRowId.
    return QStringList{QStringLiteral("rowid")} + ContactFields::listFieldNames();
}

// The fields a merge carries over: all but the number, the modification date and the
// category (an entry of its own) and 备注 (where the rest goes).
bool carriedField(F f)
{
    return f != F::Id && f != F::Modified && f != F::Category && f != F::Remarks;
}

QString textOf(const QVariant &value)
{
    return value.toString();
}

} // namespace

DuplicateContacts::DuplicateContacts(DbConnection &connection) : connection_(connection) {}

QList<DuplicateGroup> DuplicateContacts::findGroups()
{
    DbQuery query(&connection_);
    query.addSql(Statements::listWithRowIds());
    query.setFixedFields(listFieldsWithRowId());
    query.open();
    const int count = query.recordCount();
    // For example, Name's list position 1 becomes column 2, and the number's position 0 becomes
    // column 1.
    const auto column = [](F field) { return afterRowId + ContactFields::info(field).listPosition; };
    const int nameColumn = column(F::Name), emailColumn = column(F::Email), numberColumn = column(F::Id);
    const auto &phoneFields = ContactIdentity::phoneFields;
    int phoneColumns[std::size(phoneFields)];
    for (size_t i = 0; i < std::size(phoneFields); ++i)
        phoneColumns[i] = column(phoneFields[i]);

    // Each row's keys are worked out once: they group the rows here and make the
    // members' identities below.
    std::vector<RowKeys> keys(static_cast<size_t>(count));
    // Each row sets all six phone fields, so no value from the previous row can carry over.
    Contact phones; // one contact for every row, holding its phone fields only
    for (int row = 0; row < count; ++row) {
        RowKeys &k = keys[size_t(row)];
        k.listedName = query.textAt(row, nameColumn);
        k.name = ContactIdentity::foldedName(k.listedName);
        k.email = ContactIdentity::foldedEmail(query.textAt(row, emailColumn));
        for (size_t i = 0; i < std::size(phoneFields); ++i)
            phones.set(phoneFields[i], query.valueAt(row, phoneColumns[i]));
        k.phoneCount = ContactIdentity::phoneKeys(phones, k.phones);
    }
    // A group for each folded name, e-mail address and phone number that rows share.
    std::vector<KeyGroup> keyGroups;
    std::vector<KeyedRow> keyed;
    keyed.reserve(size_t(count) * 2);
    for (int row = 0; row < count; ++row)
        addKey(keyed, keys[size_t(row)].name, row);
    groupEqualKeys(keyed, DuplicateKey::Kind::Name, keyGroups);
    keyed.clear();
    for (int row = 0; row < count; ++row)
        for (int i = 0; i < keys[size_t(row)].phoneCount; ++i)
            addKey(keyed, keys[size_t(row)].phones[size_t(i)], row);
    groupEqualKeys(keyed, DuplicateKey::Kind::Phone, keyGroups);
    keyed.clear();
    for (int row = 0; row < count; ++row)
        addKey(keyed, keys[size_t(row)].email, row);
    groupEqualKeys(keyed, DuplicateKey::Kind::Email, keyGroups);

    // Rows come in number order, so ordering the groups by their rows orders them by their
    // members' numbers; the same rows sharing several keys come together as one group, its
    // keys by kind, then value.
    std::vector<int> order(keyGroups.size());
    std::iota(order.begin(), order.end(), 0);
    // The rows vectors are compared element by element, which places groups with identical rows
    // next to each other.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const KeyGroup &x = keyGroups[size_t(a)], &y = keyGroups[size_t(b)];
        if (x.rows != y.rows)
            return x.rows < y.rows;
        if (x.kind != y.kind)
            return x.kind < y.kind;
        return *x.key < *y.key;
    });
    // A row's identity is made once, however many groups it stands in.
    std::vector<QString> identities(static_cast<size_t>(count));
    QList<DuplicateGroup> found;
    const KeyGroup *previous = nullptr;
    for (int at : order) {
        const KeyGroup &g = keyGroups[size_t(at)];
        // For example, rows {3, 7} sharing both a name and a phone become one DuplicateGroup with
        // two shared keys.
        if (previous && previous->rows == g.rows) {
            found.last().shared << DuplicateKey{g.kind, *g.key};
            continue;
        }
        previous = &g;
        DuplicateGroup &group = found.emplaceBack();
        group.shared << DuplicateKey{g.kind, *g.key};
        group.members.reserve(qsizetype(g.rows.size()));
        for (int row : g.rows) {
            RowKeys &k = keys[size_t(row)];
            QString &identity = identities[size_t(row)];
            // A built identity is never empty, because it always holds two separators, so an empty
            // one means it has not been made yet.
            if (identity.isEmpty()) {
                // The copy matters: sorting k.phones in place would change which numbers the
                // groups' key pointers refer to.
                PhoneKeys phones = k.phones; // sorted for the identity; the groups' keys point into k
                identity = identityFrom(k.name, phones, k.phoneCount, k.email);
            }
            DuplicateMember &member = group.members.emplaceBack();
            // Column 0 is the rowid.
            member.rowId = query.valueAt(row, 0).toLongLong();
            member.number = query.textAt(row, numberColumn);
            member.name = k.listedName;
            member.identity = identity;
        }
    }

    // Only a file with dismissed groups needs the signatures.
    const QSet<QString> dismissed = dismissedSignatures();
    if (!dismissed.isEmpty())
        found.removeIf([&](const DuplicateGroup &g) { return dismissed.contains(g.signature()); });
    return found;
}

void DuplicateContacts::readMembers(DuplicateGroup &group)
{
    // The members are read only once; merge() passes a copy whose flag may already be set.
    if (group.membersRead)
        return;
    QList<qint64> rowIds;
    rowIds.reserve(group.members.size());
    for (const DuplicateMember &m : std::as_const(group.members))
        rowIds << m.rowId;
    DbQuery query(&connection_);
    query.addSql(Statements::listWithRowIds(rowIds));
    query.setFixedFields(listFieldsWithRowId());
    query.open();
    // The rows may come back in any order, so members are matched to them by rowid.
    QHash<qint64, int> positionOf;
    for (int p = 0; p < query.recordCount(); ++p)
        positionOf.insert(query.valueAt(p, 0).toLongLong(), p);
    QList<Contact> contacts;
    for (const DuplicateMember &m : std::as_const(group.members)) {
        const auto at = positionOf.constFind(m.rowId);
        const Contact contact = at == positionOf.constEnd() ? Contact() : contactFromListRow(query, at.value(), afterRowId);
        // A member whose folded keys changed, or whose row is gone, throws. Other fields are
        // allowed to change and are taken as read now.
        if (at == positionOf.constEnd() || identityOf(contact) != m.identity)
            throw EngineError(QStringLiteral("联系人“%1”（序号 %2）在查找重复之后已被修改或删除。请重新查找重复联系人。")
                                  .arg(m.name, m.number));
        contacts << contact;
    }
    // The contacts are assigned only after every member has passed, so a throw leaves the group
    // untouched.
    for (qsizetype i = 0; i < contacts.size(); ++i)
        group.members[i].contact = contacts[i];
    group.membersRead = true;
}

QString DuplicateGroup::signature() const
{
    // These are the identities recorded when the group was found, so the signature matches the one
    // that dismiss() stored.
    QStringList identities;
    identities.reserve(members.size());
    for (const DuplicateMember &m : members)
        identities << m.identity;
    return signatureFrom(std::move(identities));
}

QString DuplicateContacts::identityOf(const Contact &contact)
{
    PhoneKeys phones;
    const int phoneCount = ContactIdentity::phoneKeys(contact, phones);
    return identityFrom(ContactIdentity::foldedName(contact.text(F::Name)), phones, phoneCount,
                        ContactIdentity::foldedEmail(contact.text(F::Email)));
}

QString DuplicateContacts::signatureOf(const QList<Contact> &members)
{
    QStringList identities;
    for (const Contact &c : members)
        identities << identityOf(c);
    return signatureFrom(std::move(identities));
}

QList<ContactField> DuplicateContacts::differingFields(const DuplicateGroup &group)
{
    QList<ContactField> fields;
    for (const ContactFieldInfo &f : ContactFields::all()) {
        if (f.field == F::Id || f.field == F::Modified)
            continue;
        QSet<QString> values;
        for (const DuplicateMember &m : group.members) {
            const QString text = f.field == F::Category ? m.contact.categoryName() : m.contact.text(f.field);
            if (!(f.field == F::Category ? isEmptyText(text) : ContactFields::holdsNothing(f.field, text)))
                values.insert(text);
        }
        if (values.size() > 1)
            fields << f.field;
    }
    return fields;
}

Contact DuplicateContacts::mergedContact(const QList<Contact> &members, int kept)
{
    // Each carried field left empty in the kept contact takes the first non-empty value among the
    // other members, in member order. A value that differs from what is kept becomes a "label:
    // value" line, and repeated lines are dropped.
    Contact merged = members.at(kept);
    QStringList lines;
    auto addLine = [&](const QString &label, const QString &value) {
        const QString line = label + QStringLiteral(": ") + value;
        if (!lines.contains(line))
            lines << line;
    };
    for (const ContactFieldInfo &f : ContactFields::all()) {
        if (!carriedField(f.field))
            continue;
        for (int i = 0; i < members.size(); ++i) {
            if (i == kept)
                continue;
            const QVariant value = members[i].value(f.field);
            const QString text = textOf(value);
            if (ContactFields::holdsNothing(f.field, text))
                continue;
            if (ContactFields::holdsNothing(f.field, merged.text(f.field))) {
                merged.set(f.field, value);
                merged.setExact(f.field, members[i].isExact(f.field));
            } else if (merged.text(f.field) != text) {
                addLine(f.label, text);
            }
        }
    }
    const QString categoryLabel = ContactFields::info(F::Category).label;
    const QString remarksLabel = ContactFields::info(F::Remarks).label;
    QString remarks = merged.text(F::Remarks);
    for (int i = 0; i < members.size(); ++i) {
        if (i == kept)
            continue;
        // For example, a member in 朋友 whose kept contact is 家庭 adds the line "所属类型: 朋友".
        if (members[i].value(F::Category) != merged.value(F::Category))
            addLine(categoryLabel, members[i].categoryName());
        const QString other = members[i].text(F::Remarks);
        // A remark already contained in the kept remarks, even as part of a longer text, is not
        // added.
        if (!isEmptyText(other) && !remarks.contains(other))
            addLine(remarksLabel, other);
    }
    if (!lines.isEmpty()) {
        // For example, kept remarks "同事" and another member's Mobile2 139 against the kept 138
        // give "同事\r\n手机号码2: 139".
        if (!remarks.isEmpty() && !remarks.endsWith(QLatin1Char('\n')))
            remarks += QStringLiteral("\r\n");
        remarks += lines.join(QStringLiteral("\r\n"));
        merged.set(F::Remarks, remarks);
        merged.setExact(F::Remarks, true);
    }
    return merged;
}

void DuplicateContacts::requireUnchanged(DbQuery &row, const DuplicateMember &member)
{
    // The query must be closed before its parameter is bound again, so one prepared statement can
    // serve every member.
    row.close();
    row.clearParameters();
    row.addParameter(QStringLiteral("row"), FieldType::Integer, member.rowId);
    row.open();
    // Exactly one row is required; none means the row was deleted. The number and the modification
    // date are compared too, so any stored change counts.
    bool same = row.recordCount() == 1;
    for (const ContactFieldInfo &f : ContactFields::all()) {
        if (!same)
            break;
        if (f.type == FieldType::Text)
            same = row.text(f.column) == member.contact.text(f.field);
        else
            same = row.value(f.column) == member.contact.value(f.field);
    }
    if (!same)
        throw EngineError(QStringLiteral("联系人“%1”（序号 %2）在查找重复之后已被修改或删除，没有合并。请重新查找重复联系人。")
                              .arg(member.contact.text(F::Name), member.contact.text(F::Id)));
}

Contact DuplicateContacts::merge(const DuplicateGroup &found, int kept, const QDateTime &now)
{
    // This is a copy because readMembers() fills in the contacts while the caller's group is
    // const.
    DuplicateGroup group = found;
    readMembers(group);
    QList<Contact> contacts;
    for (const DuplicateMember &m : group.members)
        contacts << m.contact;
    Contact merged = mergedContact(contacts, kept);
    merged.set(F::Modified, ContactFields::changeStamp(now));

    // Every check, the update and the deletes run in one transaction, and any throw rolls all of
    // them back before it is rethrown.
    connection_.beginTransaction();
    try {
        DbQuery row(&connection_);
        row.addSql(Statements::rowById());
        for (int i = 0; i < group.members.size(); ++i)
            if (i != kept)
                requireUnchanged(row, group.members[i]);
        // The kept member is checked last, which leaves the row query open on its row for the
        // edit() below.
        requireUnchanged(row, group.members[kept]);
        // Only what the merge changes is written: every other field keeps its stored bytes.
        const Contact &before = group.members[kept].contact;
        row.edit();
        // The number is never written, and the modification date is written whenever the new day
        // differs from the stored one.
        for (const ContactFieldInfo &f : ContactFields::all())
            if (f.field != F::Id && merged.value(f.field) != before.value(f.field))
                row.setValue(f.column, merged.value(f.field));
        row.post();
        row.close();

        DbQuery remove(&connection_);
        remove.addSql(Statements::removeById());
        for (int i = 0; i < group.members.size(); ++i) {
            if (i == kept)
                continue;
            remove.clearParameters();
            remove.addParameter(QStringLiteral("row"), FieldType::Integer, group.members[i].rowId);
            // Each member other than the kept one is deleted by its rowid.
            remove.execSql();
        }
        connection_.commit();
    } catch (...) {
        connection_.rollback();
        throw;
    }
    return merged;
}

QSet<QString> DuplicateContacts::dismissedSignatures()
{
    QSet<QString> signatures;
    DbQuery exists(&connection_);
    exists.addSql(Statements::dismissedGroupsExists());
    exists.open();
    // Asking whether the table exists first means a file that was never given it is not queried
    // for it.
    if (exists.recordCount() == 0)
        return signatures;
    DbQuery query(&connection_);
    query.addSql(Statements::dismissedGroups());
    query.open();
    for (int i = 0; i < query.recordCount(); ++i)
        signatures.insert(query.textAt(i, 0));
    return signatures;
}

void DuplicateContacts::dismiss(const DuplicateGroup &group)
{
    DbQuery query(&connection_);
    // The creating statement runs before every insert, then the same query is reused for the
    // insert.
    query.addSql(Statements::createDismissedGroups());
    query.execSql();
    query.clearSql();
    query.addSql(Statements::insertDismissedGroup());
    query.addParameter(QStringLiteral("signature"), FieldType::Text, group.signature());
    query.execSql();
}
