#include "interchange/ContactImporter.h"

#include "contacts/ContactBatch.h"
#include "contacts/ContactBook.h"
#include "contacts/ContactIdentity.h"
#include "contacts/SideBySide.h"
#include "store/Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using F = ContactField;

// A hash of bytes, from `seed`: eight bytes at a time, each word mixed in by a multiply,
// then MurmurHash3's finalizer, so that every bit of the result depends on every byte.
quint64 hashOf(std::string_view bytes, quint64 seed)
{
    constexpr quint64 k = 0x9E3779B97F4A7C15ull;
    quint64 h = seed ^ (quint64(bytes.size()) * k);
    const char *p = bytes.data();
    size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        h = (h ^ word) * k;
        h ^= h >> 29;
    }
    quint64 last = 0;
    for (size_t i = 0; i < n; ++i)
        last |= quint64(uchar(p[i])) << (8 * i);
    h = (h ^ last) * k;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// Who contacts are, for telling whether one is already there: each one's folded name and
// the digits of its phone numbers (no repeats), worked out once, in UTF-8, all in one buffer,
// with the hash of the name with each number.
class IdentityList {
public:
    void reserve(qsizetype contacts, qsizetype bytes)
    {
        entries_.reserve(size_t(contacts));
        keys_.reserve(size_t(bytes));
        hashes_.reserve(size_t(contacts) * 2);
    }

    void add(const ContactRecord &record)
    {
        Entry &entry = open();
        ContactIdentity::appendFoldedName(keys_, record.utf8(F::Name));
        if (!endName(entry))
            return; // never the same person as anyone
        for (F f : ContactIdentity::phoneFields)
            if (const QByteArrayView number = record.utf8(f); !number.isEmpty()) {
                ContactIdentity::appendPhoneDigits(keys_, number);
                endPhone(entry);
            }
    }
    void add(const Contact &contact)
    {
        Entry &entry = open();
        appendText(ContactIdentity::foldedName(contact.text(F::Name)));
        if (!endName(entry))
            return;
        std::array<QString, ContactIdentity::phoneFieldCount> phones;
        const int count = ContactIdentity::phoneKeys(contact, phones);
        for (int p = 0; p < count; ++p) {
            appendText(phones[size_t(p)]);
            endPhone(entry);
        }
    }
    // A contact that is no one (an unreadable one), so that the numbers stay in step.
    void addNone() { entries_.push_back(Entry{quint32(keys_.size())}); }

    qsizetype size() const { return qsizetype(entries_.size()); }
    // Pairs of name and number, of all the contacts.
    qsizetype pairs() const { return qsizetype(hashes_.size()); }
    QByteArrayView name(qsizetype i) const
    {
        const Entry &e = entries_[size_t(i)];
        return QByteArrayView(keys_.data() + e.start, e.ends[0]);
    }
    int phoneCount(qsizetype i) const { return entries_[size_t(i)].phones; }
    QByteArrayView phone(qsizetype i, int p) const
    {
        const Entry &e = entries_[size_t(i)];
        return QByteArrayView(keys_.data() + e.start + e.ends[size_t(p)], e.ends[size_t(p) + 1] - e.ends[size_t(p)]);
    }
    // hashOf(name(i), phone(i, p)).
    quint64 hash(qsizetype i, int p) const { return hashes_[entries_[size_t(i)].firstHash + quint32(p)]; }

private:
    struct Entry {
        quint32 start = 0;     // of its keys in keys_
        quint32 firstHash = 0; // in hashes_
        quint8 phones = 0;
        // Where the name ends, then each number, from start.
        std::array<quint16, ContactIdentity::phoneFieldCount + 1> ends{};
    };

    void appendText(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        keys_.append(utf8.constData(), size_t(utf8.size()));
    }

    Entry &open()
    {
        entries_.push_back(Entry{quint32(keys_.size()), quint32(hashes_.size())});
        return entries_.back();
    }

    // Ends the name; false (and no name) for an empty one, or one too long to be told by
    // its keys' ends (no name is).
    bool endName(Entry &entry)
    {
        const size_t length = keys_.size() - entry.start;
        if (length > 0 && length < 0x8000) {
            entry.ends[0] = quint16(length);
            return true;
        }
        keys_.resize(entry.start);
        return false;
    }

    // Ends the number appended last; an empty one, one already there or one past the
    // keys' room is taken back.
    void endPhone(Entry &entry)
    {
        const size_t start = entry.start + entry.ends[entry.phones], end = keys_.size();
        const std::string_view added(keys_.data() + start, end - start);
        bool repeated = added.empty() || end - entry.start >= 0xFFFF;
        for (int p = 0; !repeated && p < entry.phones; ++p)
            repeated = std::string_view(keys_.data() + entry.start + entry.ends[size_t(p)],
                                        entry.ends[size_t(p) + 1] - entry.ends[size_t(p)])
                    == added;
        if (repeated) {
            keys_.resize(start);
            return;
        }
        if (entry.phones == 0)
            nameHash_ = hashOf(std::string_view(keys_.data() + entry.start, entry.ends[0]), 0);
        hashes_.push_back(hashOf(added, nameHash_)); // of the name and the number
        entry.ends[size_t(++entry.phones)] = quint16(end - entry.start);
    }

    std::string keys_;
    quint64 nameHash_ = 0; // of the entry being made, once it has a number
    std::vector<Entry> entries_;
    std::vector<quint64> hashes_;
};

// The identities of the contacts of a file, made in two halves side by side: contact i is
// in the first list when it is before `split`, else in the second.
struct FileIdentities {
    IdentityList first, second;
    qsizetype split = 0;

    const IdentityList &listOf(qsizetype &i) const
    {
        if (i < split)
            return first;
        i -= split;
        return second;
    }
    QByteArrayView name(qsizetype i) const { return listOf(i).name(i); }
    int phoneCount(qsizetype i) const { return listOf(i).phoneCount(i); }
    QByteArrayView phone(qsizetype i, int p) const { return listOf(i).phone(i, p); }
    quint64 hash(qsizetype i, int p) const { return listOf(i).hash(i, p); }
    qsizetype pairs() const { return first.pairs() + second.pairs(); }
};

// Contacts by folded name and phone number: a contact is the same person as the first one
// added with its name and any of its numbers. Contacts are added in increasing order, so the
// first one added under a name and number is the smallest. An open-addressing table of the
// pairs' hashes, each checked against the texts it stands for in the identities added. A
// table may take only the pairs of one `shard` of the hashes (0 or 1 of two): two tables
// then answer side by side for the same contacts.
template <typename Identities>
class IdentityIndex {
public:
    explicit IdentityIndex(const Identities &identities, int shard = -1) : identities_(identities), shard_(shard) {}

    // Room for this many pairs of name and number, so that the table is not built again and
    // again as it fills.
    void reserve(size_t pairs)
    {
        size_t size = 64;
        while (size < pairs * 2)
            size *= 2;
        if (size > slots_.size())
            grow(size);
    }

    bool takes(quint64 hash) const { return shard_ < 0 || int(hash >> 63) == shard_; }

    void add(qsizetype i) { findOrAdd(i); }

    // Asks the processor for the slots contact i's pairs start at, ahead of findOrAdd(i): the
    // table is too big to stay near at hand, and a walk in file order jumps all over it.
    void prefetch(qsizetype i) const
    {
        const int phones = identities_.phoneCount(i);
        for (int p = 0; p < phones; ++p)
            if (const quint64 hash = identities_.hash(i, p); takes(hash) && !slots_.empty())
                __builtin_prefetch(&slots_[size_t(hash) & (slots_.size() - 1)]);
    }

    // The first contact added that is the same person as contact i of the identities (-1
    // when none is, by the pairs this table takes), then contact i added: one look at the
    // table for each of its numbers.
    qsizetype findOrAdd(qsizetype i)
    {
        qsizetype found = -1;
        const int phones = identities_.phoneCount(i);
        for (int p = 0; p < phones; ++p) {
            const quint64 hash = identities_.hash(i, p);
            if (!takes(hash))
                continue;
            if ((used_ + 1) * 2 > slots_.size())
                grow(std::max<size_t>(64, slots_.size() * 2));
            const quint32 tag = tagOf(hash);
            size_t s = size_t(hash) & (slots_.size() - 1);
            bool present = false;
            for (; slots_[s].pair != Slot::empty; s = (s + 1) & (slots_.size() - 1))
                if (slots_[s].tag == tag && holds(slots_[s], identities_.name(i), identities_.phone(i, p))) {
                    present = true; // the first one stays
                    const qsizetype earlier = Slot::contactOf(slots_[s].pair);
                    found = found < 0 ? earlier : std::min(found, earlier);
                    break;
                }
            if (!present) {
                slots_[s] = Slot{tag, Slot::pairOf(i, p)};
                ++used_;
            }
        }
        return found;
    }

    // The first contact added that is the same person as contact i of `other`; -1 when none
    // is.
    template <typename Other>
    qsizetype find(const Other &other, qsizetype i) const
    {
        if (used_ == 0)
            return -1;
        qsizetype found = -1;
        const QByteArrayView name = other.name(i);
        for (int p = 0; p < other.phoneCount(i); ++p) {
            const quint64 hash = other.hash(i, p);
            const quint32 tag = tagOf(hash);
            for (size_t s = size_t(hash) & (slots_.size() - 1); slots_[s].pair != Slot::empty; s = (s + 1) & (slots_.size() - 1))
                if (slots_[s].tag == tag && holds(slots_[s], name, other.phone(i, p))) {
                    const qsizetype earlier = Slot::contactOf(slots_[s].pair);
                    found = found < 0 ? earlier : std::min(found, earlier);
                    break;
                }
        }
        return found;
    }

private:
    // A pair of name and number: the high half of its hash (the low half places it), and
    // which contact and which of its numbers. Eight bytes, so that more of the table stays
    // near at hand; 29 bits number more contacts than the largest file read holds.
    struct Slot {
        static constexpr quint32 empty = ~quint32(0);
        static quint32 pairOf(qsizetype contact, int phone) { return quint32(contact) << 3 | quint32(phone); }
        static qsizetype contactOf(quint32 pair) { return qsizetype(pair >> 3); }
        static int phoneOf(quint32 pair) { return int(pair & 7); }

        quint32 tag = 0;
        quint32 pair = empty;
    };
    static_assert(ContactIdentity::phoneFieldCount <= 8);

    static quint32 tagOf(quint64 hash) { return quint32(hash >> 32); }

    bool holds(const Slot &slot, QByteArrayView name, QByteArrayView phone) const
    {
        const qsizetype contact = Slot::contactOf(slot.pair);
        return identities_.phone(contact, Slot::phoneOf(slot.pair)) == phone && identities_.name(contact) == name;
    }

    void grow(size_t size)
    {
        const std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
        for (const Slot &slot : old) {
            if (slot.pair == Slot::empty)
                continue;
            // The low half of the hash is not kept: the slot is placed again by what it
            // stands for.
            const qsizetype contact = Slot::contactOf(slot.pair);
            const quint64 hash = identities_.hash(contact, Slot::phoneOf(slot.pair));
            size_t s = size_t(hash) & (slots_.size() - 1);
            while (slots_[s].pair != Slot::empty)
                s = (s + 1) & (slots_.size() - 1);
            slots_[s] = slot;
        }
    }

    const Identities &identities_;
    const int shard_;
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
    ImportPlan plan;
    plan.contacts_ = contacts;
    IdentityList stored;
    ContactBatch::readIdentities(book, [&](const Contact &contact) {
        stored.add(contact);
        plan.storedNumbers_ << contact.value(F::Id);
        plan.storedNames_ << contact.text(F::Name);
    });
    IdentityIndex<IdentityList> storedIndex(stored);
    for (qsizetype s = 0; s < stored.size(); ++s)
        storedIndex.add(s);

    // What each contact is on its own (readable, storable, whom it names, whether it is
    // stored already) needs no other contact: worked out side by side.
    const qsizetype count = contacts.size();
    plan.verdicts_.resize(size_t(count));
    Verdict *const verdicts = plan.verdicts_.data();
    const bool big = count >= 4096; // worth a second thread
    FileIdentities identities;
    identities.split = big ? count / 2 : count;
    const auto onTheirOwn = [&](qsizetype from, qsizetype to, IdentityList &list) {
        list.reserve(to - from, (to - from) * 32);
        constexpr qsizetype ahead = 4;
        for (qsizetype i = from; i < to; ++i) {
            if (i + ahead < to)
                contacts[i + ahead].record.prefetch();
            const ImportedContact &imported = contacts[i];
            if (!imported.error.isEmpty() || !unstorableReason(imported.record).isEmpty()) {
                verdicts[i].status = ImportCheck::Status::Unreadable;
                list.addNone();
                continue;
            }
            list.add(imported.record);
            const qsizetype s = storedIndex.find(list, list.size() - 1);
            if (s >= 0) {
                verdicts[i].status = ImportCheck::Status::AlreadyThere;
                verdicts[i].stored = qint32(s);
            }
        }
    };
    bothAtOnce([&] { onTheirOwn(0, identities.split, identities.first); },
               [&] { onTheirOwn(identities.split, count, identities.second); }, big);

    // Then each against the ones before it in the file, in the file's order: the pairs of
    // name and number in two tables by their hashes, side by side; a contact is the same
    // as the first earlier one that either table finds.
    std::vector<qint32> earlier[2];
    const auto againstEarlier = [&](int shard) {
        IdentityIndex<FileIdentities> index(identities, shard);
        index.reserve(size_t(identities.pairs()) / 2 + 64);
        std::vector<qint32> &found = earlier[shard];
        found.assign(size_t(count), -1);
        constexpr qsizetype ahead = 8;
        for (qsizetype i = 0; i < count; ++i) {
            if (i + ahead < count)
                index.prefetch(i + ahead);
            found[size_t(i)] = qint32(index.findOrAdd(i));
        }
    };
    bothAtOnce([&] { againstEarlier(0); }, [&] { againstEarlier(1); }, big);
    for (qsizetype i = 0; i < count; ++i) {
        Verdict &verdict = verdicts[i];
        const qint32 a = earlier[0][size_t(i)], b = earlier[1][size_t(i)];
        const qint32 e = a < 0 ? b : b < 0 ? a : std::min(a, b);
        if (verdict.status == ImportCheck::Status::New && e >= 0) {
            verdict.status = ImportCheck::Status::AlreadyThere;
            verdict.sameAsEntry = e;
        }
        ++plan.counts_[size_t(verdict.status)];
    }
    return plan;
}

ImportCheck ImportPlan::entry(qsizetype i) const
{
    const Verdict &verdict = verdicts_[size_t(i)];
    ImportCheck entry;
    entry.imported = contacts_[i];
    entry.status = verdict.status;
    entry.sameAsEntry = verdict.sameAsEntry;
    if (verdict.status == ImportCheck::Status::Unreadable) {
        entry.reason = entry.imported.error.isEmpty() ? unstorableReason(entry.imported.record) : entry.imported.error;
    } else if (verdict.stored >= 0) {
        entry.storedNumber = storedNumbers_[verdict.stored];
        entry.reason = QStringLiteral("与已有的联系人“%1”（序号 %2）相同").arg(storedNames_[verdict.stored], entry.storedNumber.toString());
    } else if (verdict.sameAsEntry >= 0) {
        entry.reason = QStringLiteral("与文件第 %1 行的联系人相同").arg(contacts_[verdict.sameAsEntry].line);
    }
    return entry;
}

namespace ContactImporter {

ImportOutcome store(ContactBook &book, const ImportPlan &plan, DuplicateChoice duplicates, int defaultCategory,
                    const QDateTime &now, const std::function<bool(int done, int total)> &progress)
{
    const qsizetype count = plan.size();
    ImportOutcome outcome;

    // What becomes of each entry: stored as new, merged into an earlier new one of the same
    // file, filled into a stored one, or nothing.
    enum class Action { None, Insert, MergeIntoEarlier, FillStored };
    std::vector<Action> actions(size_t(count), Action::None);
    std::unordered_map<qsizetype, Contact> merged; // new contacts with what later duplicates add
    std::vector<qsizetype> roots(size_t(count), -1); // for FillStored: the entry that matched a stored one
    bool fillsStored = false;
    for (qsizetype i = 0; i < count; ++i) {
        switch (plan.status(i)) {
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
                while (plan.sameAsEntry(root) >= 0 && plan.sameAsEntry(root) < root)
                    root = plan.sameAsEntry(root);
                if (root != i && plan.status(root) == ImportCheck::Status::New) {
                    actions[size_t(i)] = Action::MergeIntoEarlier;
                    Contact &into = merged.try_emplace(root, plan.imported(root).contact()).first->second;
                    if (!fillEmpty(into, plan.imported(i).contact()).isEmpty())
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
    batch.setDateOfChange(now);
    // The stored contacts that may be filled, looked up as the check did, before any is added.
    IdentityList storedIdentities;
    IdentityIndex<IdentityList> storedIndex(storedIdentities);
    std::vector<Contact> storedContacts;
    std::vector<bool> storedChanged;
    if (fillsStored) {
        const int stored = batch.storedCount();
        storedContacts.reserve(size_t(stored));
        for (int p = 0; p < stored; ++p) {
            storedContacts.push_back(batch.stored(p));
            storedIdentities.add(storedContacts.back());
            storedIndex.add(p);
        }
        storedChanged.assign(size_t(stored), false);
    }

    int done = 0;
    int added = 0, filled = outcome.filled, skipped = outcome.skipped;
    for (qsizetype i = 0; i < count; ++i) {
        const Action action = actions[size_t(i)];
        if (action == Action::None || action == Action::MergeIntoEarlier)
            continue;
        const ImportedContact &imported = plan.imported(i);
        bool insert = action == Action::Insert;
        if (action == Action::FillStored) {
            // Looked up by the contact of the file that matched the stored one.
            IdentityList matched;
            matched.add(plan.imported(roots[size_t(i)]).record);
            const qsizetype p = storedIndex.find(matched, 0);
            if (p < 0) {
                insert = true; // gone from the file since it was checked: it is new now
            } else {
                Contact &target = storedContacts[size_t(p)];
                const QList<ContactField> fields = fillEmpty(target, imported.contact());
                if (fields.isEmpty()) {
                    ++skipped;
                } else {
                    target.set(F::Modified, now);
                    batch.fill(int(p), target, QList<ContactField>(fields) << F::Modified);
                    if (!storedChanged[size_t(p)])
                        ++filled;
                    storedChanged[size_t(p)] = true;
                }
            }
        }
        if (insert) {
            const ContactRecord &record = imported.record;
            const int category = record.hasCategory() ? record.category() : defaultCategory;
            const auto grown = action == Action::Insert ? merged.find(i) : merged.end();
            if (grown != merged.end())
                batch.insert(ContactRecord::fromContact(grown->second), batch.nextNumber(), category);
            else
                batch.insert(record, batch.nextNumber(), category);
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
