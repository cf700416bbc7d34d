#include "interchange/ContactImporter.h"

#include "contacts/ContactBatch.h"
#include "contacts/ContactBook.h"
#include "contacts/ContactIdentity.h"
#include "contacts/SideBySide.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using F = ContactField;

// The hash of a name and a number, for the table of identities.
quint64 hashOf(QByteArrayView name, QByteArrayView phone)
{
    quint64 h = 14695981039346656037ull; // FNV-1a
    for (const char c : name)
        h = (h ^ uchar(c)) * 1099511628211ull;
    h = (h ^ 0xFFu) * 1099511628211ull; // no byte of UTF-8: where the name ends
    for (const char c : phone)
        h = (h ^ uchar(c)) * 1099511628211ull;
    return h ^ (h >> 29);
}

// Who a contact is, for telling whether it is already there: its folded name and the
// digits of its phone numbers (no repeats), worked out once, in UTF-8, in one buffer.
class Identity {
public:
    static Identity of(const ContactRecord &record)
    {
        const auto &phones = ContactIdentity::phoneFields;
        Identity identity;
        qsizetype size = record.utf8(F::Name).size();
        for (F f : phones)
            size += record.utf8(f).size();
        identity.keys_.reserve(size);
        ContactIdentity::appendFoldedName(identity.keys_, record.utf8(F::Name));
        identity.ends_[0] = qint32(identity.keys_.size());
        if (identity.ends_[0] == 0)
            return identity; // never the same person as anyone
        for (F f : phones) {
            const QByteArrayView number = record.utf8(f);
            if (number.isEmpty())
                continue;
            ContactIdentity::appendPhoneDigits(identity.keys_, number);
            identity.endPhone();
        }
        return identity;
    }
    static Identity of(const Contact &contact)
    {
        Identity identity;
        identity.keys_ = ContactIdentity::foldedName(contact.text(F::Name)).toUtf8();
        identity.ends_[0] = qint32(identity.keys_.size());
        if (identity.ends_[0] == 0)
            return identity;
        for (const QString &phone : ContactIdentity::phoneKeys(contact)) {
            identity.keys_ += phone.toUtf8();
            identity.endPhone();
        }
        return identity;
    }

    QByteArrayView name() const { return QByteArrayView(keys_.constData(), ends_[0]); }
    int phoneCount() const { return phoneCount_; }
    // hashOf(name(), phone(p)), worked out with the identity.
    quint64 hash(int p) const { return hashes_[size_t(p)]; }
    QByteArrayView phone(int p) const
    {
        return QByteArrayView(keys_.constData() + ends_[size_t(p)], ends_[size_t(p) + 1] - ends_[size_t(p)]);
    }

private:
    // Ends the number appended last; an empty one, or one already there, is taken back.
    void endPhone()
    {
        const qint32 start = ends_[size_t(phoneCount_)], end = qint32(keys_.size());
        const QByteArrayView added(keys_.constData() + start, end - start);
        bool repeated = added.isEmpty();
        for (int p = 0; !repeated && p < phoneCount_; ++p)
            repeated = phone(p) == added;
        if (repeated) {
            keys_.truncate(start);
        } else {
            hashes_[size_t(phoneCount_)] = hashOf(name(), added);
            ends_[size_t(++phoneCount_)] = end;
        }
    }

    QByteArray keys_;
    std::array<qint32, ContactIdentity::phoneFieldCount + 1> ends_{}; // of the name, then of each number
    std::array<quint64, ContactIdentity::phoneFieldCount> hashes_{};
    int phoneCount_ = 0;
};

// Contacts by folded name and phone number: a contact is the same person as the first one
// added with its name and any of its numbers. Keys are added in increasing order, so the
// first one added under a name and number is the smallest. An open-addressing table of
// the pairs' hashes, each checked against the texts it stands for.
class IdentityIndex {
public:
    // Room for this many contacts of about two numbers each, so that the table is not
    // built again and again as it fills.
    void reserve(size_t count)
    {
        identities_.reserve(count);
        keys_.reserve(count);
        size_t size = 64;
        while (size < count * 4)
            size *= 2;
        if (size > slots_.size())
            grow(size);
    }

    void add(int key, Identity &&identity) { findOrAdd(key, std::move(identity)); }

    // The key of the first contact added that is the same person (-1 when none is), then
    // the contact added: one look at the table for each of its numbers.
    int findOrAdd(int key, Identity &&identity)
    {
        if (identity.name().isEmpty() || identity.phoneCount() == 0)
            return -1; // a phone number in common is needed
        const int at = int(identities_.size());
        identities_.push_back(std::move(identity));
        keys_.push_back(key);
        const Identity &added = identities_.back();
        int found = -1;
        for (int p = 0; p < added.phoneCount(); ++p) {
            if ((used_ + 1) * 2 > slots_.size())
                grow(std::max<size_t>(64, slots_.size() * 2));
            const quint64 hash = added.hash(p);
            size_t s = size_t(hash) & (slots_.size() - 1);
            bool present = false;
            for (; slots_[s].identity >= 0; s = (s + 1) & (slots_.size() - 1))
                if (slots_[s].hash == hash && holds(slots_[s], added.name(), added.phone(p))) {
                    present = true; // the first one stays
                    const int earlier = keys_[size_t(slots_[s].identity)];
                    if (found < 0 || earlier < found)
                        found = earlier;
                    break;
                }
            if (!present) {
                slots_[s] = Slot{hash, at, p};
                ++used_;
            }
        }
        return found;
    }

    // The key of the first contact added that is the same person; -1 when none is.
    int find(const Identity &identity) const
    {
        if (identity.name().isEmpty() || used_ == 0)
            return -1;
        int found = -1;
        for (int p = 0; p < identity.phoneCount(); ++p) {
            const QByteArrayView phone = identity.phone(p);
            const quint64 hash = identity.hash(p);
            for (size_t s = size_t(hash) & (slots_.size() - 1); slots_[s].identity >= 0; s = (s + 1) & (slots_.size() - 1))
                if (slots_[s].hash == hash && holds(slots_[s], identity.name(), phone)) {
                    const int key = keys_[size_t(slots_[s].identity)];
                    if (found < 0 || key < found)
                        found = key;
                    break;
                }
        }
        return found;
    }

private:
    struct Slot {
        quint64 hash = 0;
        int identity = -1; // -1: empty
        int phone = 0;
    };

    bool holds(const Slot &slot, QByteArrayView name, QByteArrayView phone) const
    {
        const Identity &identity = identities_[size_t(slot.identity)];
        return identity.phone(slot.phone) == phone && identity.name() == name;
    }

    void grow(size_t size)
    {
        const std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
        for (const Slot &slot : old) {
            if (slot.identity < 0)
                continue;
            size_t s = size_t(slot.hash) & (slots_.size() - 1);
            while (slots_[s].identity >= 0)
                s = (s + 1) & (slots_.size() - 1);
            slots_[s] = slot;
        }
    }

    std::vector<Identity> identities_;
    std::vector<int> keys_; // of each identity
    std::vector<Slot> slots_; // a power of two of them, or none
    size_t used_ = 0;
};

// The fields an import fills in a contact already there: every field of the person, never
// the number, the category or the date of change.
const QList<ContactField> &fillableFields()
{
    static const QList<ContactField> fields = [] {
        QList<ContactField> list;
        for (const ContactFieldInfo &f : ContactFields::all())
            if (f.type == FieldType::Text)
                list << f.field;
        return list;
    }();
    return fields;
}

bool isEmptyField(const Contact &contact, ContactField field)
{
    return ContactFields::holdsNothing(field, contact.text(field));
}

// The fields of `target` that are empty and that `source` has, copied into it.
QList<ContactField> fillEmpty(Contact &target, const Contact &source)
{
    QList<ContactField> filled;
    for (ContactField f : fillableFields())
        if (isEmptyField(target, f) && !isEmptyField(source, f)) {
            target.set(f, source.value(f));
            filled << f;
        }
    return filled;
}

} // namespace

ImportPlan ImportPlan::check(const QList<ImportedContact> &contacts, ContactBook &book)
{
    IdentityIndex stored;
    QList<QVariant> storedNumbers;
    QList<QString> storedNames;
    ContactBatch::readIdentities(book, [&](const Contact &contact) {
        stored.add(int(storedNumbers.size()), Identity::of(contact));
        storedNumbers << contact.value(F::Id);
        storedNames << contact.text(F::Name);
    });

    // What each contact is on its own (readable, storable, whom it names) needs no other
    // contact: worked out side by side.
    const qsizetype count = contacts.size();
    ImportPlan plan;
    plan.entries_.resize(count);
    ImportCheck *const entries = plan.entries_.data();
    std::vector<Identity> identities(static_cast<size_t>(count));
    inTwoHalves(count, 4096, [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const ImportedContact &imported = contacts[i];
            ImportCheck &entry = entries[i];
            entry.imported = imported;
            if (!imported.error.isEmpty()) {
                entry.status = ImportCheck::Status::Unreadable;
                entry.reason = imported.error;
            } else if (QString why = unstorableReason(imported.record); !why.isEmpty()) {
                entry.status = ImportCheck::Status::Unreadable;
                entry.reason = std::move(why);
            } else {
                identities[size_t(i)] = Identity::of(imported.record);
            }
        }
    });

    // Then, in the file's order, against the stored contacts and the ones before it.
    IdentityIndex earlier;
    earlier.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        ImportCheck &entry = entries[i];
        if (entry.status == ImportCheck::Status::Unreadable)
            continue;
        Identity &identity = identities[size_t(i)];
        const int s = stored.find(identity);
        const int e = earlier.findOrAdd(int(i), std::move(identity));
        if (s >= 0) {
            entry.status = ImportCheck::Status::AlreadyThere;
            entry.storedNumber = storedNumbers[s];
            entry.reason = QStringLiteral("与已有的联系人“%1”（序号 %2）相同").arg(storedNames[s], storedNumbers[s].toString());
        } else if (e >= 0) {
            entry.status = ImportCheck::Status::AlreadyThere;
            entry.sameAsEntry = e;
            entry.reason = QStringLiteral("与文件第 %1 行的联系人相同").arg(entries[e].imported.line);
        }
    }
    return plan;
}

int ImportPlan::count(ImportCheck::Status status) const
{
    int n = 0;
    for (const ImportCheck &entry : entries_)
        n += entry.status == status ? 1 : 0;
    return n;
}

namespace ContactImporter {

ImportOutcome store(ContactBook &book, const ImportPlan &plan, DuplicateChoice duplicates, int defaultCategory,
                    const QDateTime &now, const std::function<bool(int done, int total)> &progress)
{
    const QList<ImportCheck> &entries = plan.entries();
    ImportOutcome outcome;

    // What becomes of each entry: stored as new, merged into an earlier new one of the same
    // file, filled into a stored one, or nothing.
    enum class Action { None, Insert, MergeIntoEarlier, FillStored };
    std::vector<Action> actions(size_t(entries.size()), Action::None);
    std::unordered_map<qsizetype, Contact> merged; // new contacts with what later duplicates add
    std::vector<qsizetype> roots(size_t(entries.size()), -1); // for FillStored: the entry that matched a stored one
    bool fillsStored = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ImportCheck &entry = entries[i];
        switch (entry.status) {
        case ImportCheck::Status::Unreadable:
            ++outcome.unreadable;
            break;
        case ImportCheck::Status::New:
            actions[size_t(i)] = Action::Insert;
            break;
        case ImportCheck::Status::AlreadyThere:
            if (duplicates == DuplicateChoice::Skip) {
                ++outcome.skipped;
            } else if (duplicates == DuplicateChoice::ImportAnyway) {
                actions[size_t(i)] = Action::Insert;
            } else {
                // The first of the chain: a new contact of the file, or a stored one.
                qsizetype root = i;
                while (entries[root].sameAsEntry >= 0 && entries[root].sameAsEntry < root)
                    root = entries[root].sameAsEntry;
                if (root != i && entries[root].status == ImportCheck::Status::New) {
                    actions[size_t(i)] = Action::MergeIntoEarlier;
                    Contact &into = merged.try_emplace(root, entries[root].imported.contact()).first->second;
                    if (!fillEmpty(into, entry.imported.contact()).isEmpty())
                        ++outcome.filled;
                    else
                        ++outcome.skipped;
                } else {
                    actions[size_t(i)] = Action::FillStored;
                    roots[size_t(i)] = root;
                    fillsStored = true;
                }
            }
            break;
        }
    }

    int total = 0;
    for (Action a : actions)
        total += a == Action::Insert || a == Action::FillStored ? 1 : 0;
    const auto cancelled = [&](int done) { return progress && !progress(done, total); };
    if (cancelled(0))
        return ImportOutcome{0, 0, 0, 0, true};

    ContactBatch batch(book); // rolls back on every way out but the commit
    // The stored contacts that may be filled, looked up as the check did, before any is added.
    IdentityIndex storedIndex;
    std::vector<Contact> storedContacts;
    std::vector<bool> storedChanged;
    if (fillsStored) {
        const int count = batch.storedCount();
        storedContacts.reserve(size_t(count));
        for (int p = 0; p < count; ++p) {
            storedContacts.push_back(batch.stored(p));
            storedIndex.add(p, Identity::of(storedContacts.back()));
        }
        storedChanged.assign(size_t(count), false);
    }

    int done = 0;
    int added = 0, filled = outcome.filled, skipped = outcome.skipped;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Action action = actions[size_t(i)];
        if (action == Action::None || action == Action::MergeIntoEarlier)
            continue;
        const ImportCheck &entry = entries[i];
        bool insert = action == Action::Insert;
        if (action == Action::FillStored) {
            // Looked up by the contact of the file that matched the stored one.
            const int p = storedIndex.find(Identity::of(entries[roots[size_t(i)]].imported.record));
            if (p < 0) {
                insert = true; // gone from the file since it was checked: it is new now
            } else {
                Contact &target = storedContacts[size_t(p)];
                const QList<ContactField> fields = fillEmpty(target, entry.imported.contact());
                if (fields.isEmpty()) {
                    ++skipped;
                } else {
                    target.set(F::Modified, now);
                    batch.fill(p, target, QList<ContactField>(fields) << F::Modified);
                    if (!storedChanged[size_t(p)])
                        ++filled;
                    storedChanged[size_t(p)] = true;
                }
            }
        }
        if (insert) {
            const ContactRecord &record = entry.imported.record;
            const int category = record.hasCategory() ? record.category() : defaultCategory;
            const auto grown = action == Action::Insert ? merged.find(i) : merged.end();
            if (grown != merged.end())
                batch.insert(ContactRecord::fromContact(grown->second), batch.nextNumber(), category, now);
            else
                batch.insert(record, batch.nextNumber(), category, now);
            ++added;
        }
        ++done;
        if ((done % 256 == 0 || done == total) && cancelled(done))
            return ImportOutcome{0, 0, 0, 0, true};
    }
    batch.commit();
    outcome.added = added;
    outcome.filled = filled;
    outcome.skipped = skipped;
    return outcome;
}

} // namespace ContactImporter
