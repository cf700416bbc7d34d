#pragma once
#include "contacts/Contact.h"
#include "contacts/ContactIdentity.h"
#include "contacts/ContactRecord.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Who the contacts of an import are, for telling whether one is already there by the rule
// of ContactIdentity (the same folded name and a phone number in common), many thousands at
// a time.

// The identities of many contacts: each one's folded name and the digits of its phone
// numbers (no repeats), worked out once, in UTF-8, all in one buffer, with the hash of the
// name with each number.
class IdentityList {
public:
    void reserve(qsizetype contacts, qsizetype bytes)
    {
        entries_.reserve(size_t(contacts));
        keys_.reserve(size_t(bytes));
        hashes_.reserve(size_t(contacts) * 2);
    }

    void add(const ContactRecord &record);
    void add(const Contact &contact);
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
    // The hash of name(i) and phone(i, p).
    quint64 hash(qsizetype i, int p) const { return hashes_[entries_[size_t(i)].firstHash + quint32(p)]; }

private:
    struct Entry {
        quint32 start = 0;     // of its keys in keys_
        quint32 firstHash = 0; // in hashes_
        quint8 phones = 0;
        // Where the name ends, then each number, from start.
        std::array<quint16, ContactIdentity::phoneFieldCount + 1> ends{};
    };

    void appendText(const QString &text);

    Entry &open()
    {
        entries_.push_back(Entry{quint32(keys_.size()), quint32(hashes_.size())});
        return entries_.back();
    }

    // Ends the name; false (and no name) for an empty one, or one too long to be told by
    // its keys' ends (no name is).
    bool endName(Entry &entry);
    // Ends the number appended last; an empty one, one already there or one past the
    // keys' room is taken back.
    void endPhone(Entry &entry);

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
