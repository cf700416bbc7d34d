/*
 * Stores each record's texts in one append-only UTF-8 buffer. Each set() appends the new bytes at
 * the end and points the field's start and length at them, and any earlier text stays behind
 * unreferenced. Converting to and from a Contact covers only the text fields and the category.
 * utf16Length() and unstorableReason() check records against the columns' declared lengths,
 * decoding a text only when its byte count alone cannot settle it.
 */
#include "contacts/ContactRecord.h"

#include "store/Utf8.h"

#include <cstring>

QString ContactRecord::text(ContactField field) const
{
    return Utf8::text(utf8(field));
}

void ContactRecord::set(ContactField field, QByteArrayView utf8)
{
    const char *begin = bytes_.constData();
    // A view into this record's own bytes could dangle once resize() moves the buffer. So it is
    // copied first, and the recursive call then sees a view from outside the buffer.
    if (!utf8.isEmpty() && utf8.data() >= begin && utf8.data() < begin + bytes_.size()) {
        // A text of this record: appending may move the buffer it is read from.
        const QByteArray copy = utf8.toByteArray();
        return set(field, QByteArrayView(copy));
    }
    const size_t f = size_t(field);
    const qsizetype start = bytes_.size();
    // Starts are stored as offsets, not pointers, so they stay valid when the resize below moves
    // the buffer. An empty text gets length 0, which makes has() true while utf8() still returns
    // an empty view.
    starts_[f] = qint32(start);
    lengths_[f] = qint32(utf8.size());
    // A copy into the room reserved: QByteArray::append() goes the long way round for a
    // piece of a few bytes.
    bytes_.resize(start + utf8.size());
    if (!utf8.isEmpty())
        std::memcpy(bytes_.data() + start, utf8.data(), size_t(utf8.size()));
}

void ContactRecord::set(ContactField field, QStringView text)
{
    const size_t f = size_t(field);
    const qsizetype start = bytes_.size();
    // The length is taken from how much the buffer grew, because the bytes Utf8::append() writes
    // are not known in advance.
    Utf8::append(bytes_, text);
    starts_[f] = qint32(start);
    lengths_[f] = qint32(bytes_.size() - start);
}

Contact ContactRecord::toContact() const
{
    Contact contact;
    for (const ContactFieldInfo &info : ContactFields::all())
        if (info.type == FieldType::Text && has(info.field))
            contact.set(info.field, text(info.field));
    if (hasCategory())
        contact.set(ContactField::Category, category_);
    return contact;
}

ContactRecord ContactRecord::fromContact(const Contact &contact)
{
    ContactRecord record;
    for (const ContactFieldInfo &info : ContactFields::all()) {
        const QVariant &value = contact.valueRef(info.field);
        if (info.type == FieldType::Text && value.isValid())
            record.set(info.field, QStringView(value.toString()));
    }
    bool number = false;
    // toInt() reports failure for an invalid or non-numeric value, and in that case the record
    // keeps category -1.
    const int category = contact.valueRef(ContactField::Category).toInt(&number);
    if (number)
        record.setCategory(category);
    return record;
}

qsizetype utf16Length(QByteArrayView utf8)
{
    qsizetype units = 0;
    for (const char c : utf8) {
        const uchar b = uchar(c);
        // Every byte that starts a character counts one; a four-byte one makes a pair.
        units += (b & 0xC0) != 0x80 ? 1 : 0;
        units += b >= 0xF0 ? 1 : 0;
    }
    return units;
}

QString unstorableReason(const ContactRecord &record)
{
    if (Utf8::isBlank(record.utf8(ContactField::Name)))
        return QStringLiteral("没有姓名");
    QStringList tooLong;
    for (const ContactFieldInfo &f : ContactFields::all()) {
        if (f.type != FieldType::Text || f.length <= 0)
            continue;
        const QByteArrayView text = record.utf8(f.field);
        // Every UTF-16 unit takes at least one byte, so a text of at most `length` bytes cannot
        // exceed the column. Only longer texts are decoded and counted.
        if (text.size() <= f.length)
            continue; // no more characters than bytes
        const qsizetype length = utf16Length(text);
        if (length > f.length)
            tooLong << QStringLiteral("%1有 %2 个字符，最多 %3 个").arg(f.label).arg(length).arg(f.length);
    }
    return tooLong.join(QStringLiteral("；"));
}
