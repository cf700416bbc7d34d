/*
 * Builds each contact's identity in the shared keys_ buffer: its folded name's bytes first, then
 * the digits of each phone number, with their end offsets in the entry. Empty or repeated numbers
 * are cut back off the buffer. Each kept number gets a hash of its digits, seeded by the name's
 * hash, in hashes_. An entry whose name is refused keeps no keys and no numbers.
 */
#include "interchange/ImportIdentities.h"

#include <cstring>
#include <string_view>

namespace {

using F = ContactField;

// A hash of bytes, from `seed`: eight bytes at a time, each word mixed in by a multiply,
// then MurmurHash3's finalizer, so that every bit of the result depends on every byte.
quint64 hashOf(std::string_view bytes, quint64 seed)
{
    constexpr quint64 k = 0x9E3779B97F4A7C15ull;
    // The length is mixed in because the tail word is padded with zeros, so "ab" and "ab\0" would
    // otherwise reach the same state.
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
    // The zero to seven leftover bytes are packed lowest first into one word; with 3 left, its
    // upper five bytes stay zero.
    for (size_t i = 0; i < n; ++i)
        last |= quint64(uchar(p[i])) << (8 * i);
    h = (h ^ last) * k;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

} // namespace

void IdentityList::add(const ContactRecord &record)
{
    Entry &entry = open();
    ContactIdentity::appendFoldedName(keys_, record.utf8(F::Name));
    // A refused name is cut from keys_, and the entry stays with no numbers, so it adds no hashes
    // and no index can match it.
    if (!endName(entry))
        return; // never the same person as anyone
    for (F f : ContactIdentity::phoneFields)
        if (const QByteArrayView number = record.utf8(f); !number.isEmpty()) {
            ContactIdentity::appendPhoneDigits(keys_, number);
            endPhone(entry);
        }
}

void IdentityList::add(const Contact &contact)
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

void IdentityList::appendText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    keys_.append(utf8.constData(), size_t(utf8.size()));
}

bool IdentityList::endName(Entry &entry)
{
    const size_t length = keys_.size() - entry.start;
    // Offsets from start are kept as quint16, so the name must leave room for the numbers after
    // it.
    if (length > 0 && length < 0x8000) {
        entry.ends[0] = quint16(length);
        return true;
    }
    keys_.resize(entry.start);
    return false;
}

void IdentityList::endPhone(Entry &entry)
{
    const size_t start = entry.start + entry.ends[entry.phones], end = keys_.size();
    const std::string_view added(keys_.data() + start, end - start);
    // An end at 0xFFFF or beyond would not fit the quint16 ends, so such a number is dropped like
    // a repeat.
    bool repeated = added.empty() || end - entry.start >= 0xFFFF;
    for (int p = 0; !repeated && p < entry.phones; ++p)
        repeated = std::string_view(keys_.data() + entry.start + entry.ends[size_t(p)],
                                    entry.ends[size_t(p) + 1] - entry.ends[size_t(p)])
                == added;
    if (repeated) {
        keys_.resize(start);
        return;
    }
    // The name hash is worked out once, at the entry's first kept number, and then seeds the hash
    // of every number after it.
    if (entry.phones == 0)
        nameHash_ = hashOf(std::string_view(keys_.data() + entry.start, entry.ends[0]), 0);
    hashes_.push_back(hashOf(added, nameHash_)); // of the name and the number
    entry.ends[size_t(++entry.phones)] = quint16(end - entry.start);
}
