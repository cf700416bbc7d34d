#pragma once
#include "contacts/ContactFields.h"

#include <QSharedData>
#include <QVariant>

#include <array>
#include <bitset>

// One contact as a value: its eighteen fields, each as the list shows it or as the user
// typed it. The category is its number; the name the list gave that number travels along,
// since a file may have renamed a category.
//
// Copies share their fields until one of them is changed, so contacts pass through lists
// and plans (an import of many thousands) without copying eighteen values each time.
class Contact {
public:
    QVariant value(ContactField field) const { return data().values[size_t(field)]; }
    // The same without a copy; it stays valid until this contact is changed or destroyed.
    const QVariant &valueRef(ContactField field) const { return data().values[size_t(field)]; }
    QString text(ContactField field) const { return data().values[size_t(field)].toString(); }
    void set(ContactField field, const QVariant &value) { edit().values[size_t(field)] = value; }
    void set(ContactField field, QVariant &&value) { edit().values[size_t(field)] = std::move(value); }

    // False for a field whose value is not exactly what the file holds (stored bytes that
    // are not UTF-8 read as U+FFFD): written back, the value would change the stored one.
    bool isExact(ContactField field) const { return !data().inexact[size_t(field)]; }
    void setExact(ContactField field, bool exact)
    {
        if (exact != isExact(field))
            edit().inexact[size_t(field)] = !exact;
    }

    QString categoryName() const { return data().categoryName; }
    void setCategoryName(const QString &name) { edit().categoryName = name; }

private:
    struct Data : QSharedData {
        std::array<QVariant, contactFieldCount> values;
        std::bitset<contactFieldCount> inexact;
        QString categoryName;
    };

    // A contact nothing was set in holds no data of its own.
    const Data &data() const
    {
        static const Data empty;
        return d_ ? *d_ : empty;
    }
    Data &edit()
    {
        if (!d_)
            d_.reset(new Data);
        return *d_; // a shared one is copied first
    }

    QSharedDataPointer<Data> d_;
};
