#pragma once
#include "contacts/ContactFields.h"

#include <QVariant>

#include <array>
#include <bitset>

// One contact as a value: its eighteen fields, each as the list shows it or as the user
// typed it. The category is its number; the name the list gave that number travels along,
// since a file may have renamed a category.
class Contact {
public:
    QVariant value(ContactField field) const { return values_[size_t(field)]; }
    QString text(ContactField field) const { return values_[size_t(field)].toString(); }
    void set(ContactField field, const QVariant &value) { values_[size_t(field)] = value; }

    // False for a field whose value is not exactly what the file holds (stored bytes that
    // are not UTF-8 read as U+FFFD): written back, the value would change the stored one.
    bool isExact(ContactField field) const { return !inexact_[size_t(field)]; }
    void setExact(ContactField field, bool exact) { inexact_[size_t(field)] = !exact; }

    QString categoryName() const { return categoryName_; }
    void setCategoryName(const QString &name) { categoryName_ = name; }

private:
    std::array<QVariant, contactFieldCount> values_;
    std::bitset<contactFieldCount> inexact_;
    QString categoryName_;
};
