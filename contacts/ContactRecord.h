#pragma once
#include "contacts/Contact.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

// One contact as a file gives it: its texts as UTF-8 in one buffer of its own, and the
// number of its category when the file named one. An import of many thousands reads, checks
// and stores these as they are, without a QString and a QVariant for every text; a Contact
// is made only for what is shown or merged.
class ContactRecord {
public:
    ContactRecord() { lengths_.fill(-1); }

    // Whether the file gave the field (perhaps an empty text).
    bool has(ContactField field) const { return lengths_[size_t(field)] >= 0; }
    // The field's text; empty when it was not given. Valid until the record is changed.
    QByteArrayView utf8(ContactField field) const
    {
        const size_t f = size_t(field);
        return lengths_[f] > 0 ? QByteArrayView(bytes_.constData() + starts_[f], lengths_[f]) : QByteArrayView();
    }
    // The same as a QString, all of it (a byte order mark at its start too).
    QString text(ContactField field) const;
    // Sets a text field (again: the earlier text stays in the buffer, unread).
    void set(ContactField field, QByteArrayView utf8);
    void set(ContactField field, QStringView text);

    // Room for this many bytes of texts, so that setting the fields one by one does not
    // move the buffer each time.
    void reserve(qsizetype bytes) { bytes_.reserve(bytes); }

    // Asks the processor for the texts ahead of their use: a walk over many thousand records
    // goes from one buffer to the next, each far from the last.
    void prefetch() const
    {
        __builtin_prefetch(bytes_.constData());
        __builtin_prefetch(bytes_.constData() + 64);
    }

    bool hasCategory() const { return category_ >= 0; }
    int category() const { return category_; }
    void setCategory(int number) { category_ = number; }

    // The texts given as QStrings and the category when there is one; the other fields stay
    // unset (invalid).
    Contact toContact() const;
    // The texts of a contact's text fields that are set, and its category when it is a number.
    static ContactRecord fromContact(const Contact &contact);

private:
    QByteArray bytes_;
    std::array<qint32, contactFieldCount> starts_{};
    std::array<qint32, contactFieldCount> lengths_;
    int category_ = -1;
};

// How many UTF-16 units a UTF-8 text makes: the length a QString of it has, which is how the
// columns' lengths are counted.
qsizetype utf16Length(QByteArrayView utf8);

// Why a contact read from a file cannot be stored: no name, or a text longer than its column
// holds (counted as the columns are declared, in characters: UTF-16 units, as the engine's
// text columns count them, not in the GBK bytes the detail window's key filters count while
// typing). Empty when it can be.
QString unstorableReason(const ContactRecord &record);

// Moved in memory as its bytes: lists of many thousands grow without a copy of each.
Q_DECLARE_TYPEINFO(ContactRecord, Q_RELOCATABLE_TYPE);
