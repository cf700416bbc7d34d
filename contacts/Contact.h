#pragma once
#include "contacts/ContactFields.h"

#include <QVariant>

#include <array>

// One contact as a value: its eighteen fields, each as the list shows it or as the user
// typed it. The category is its number; the name the list gave that number travels along,
// since a file may have renamed a category.
class Contact {
public:
    QVariant value(ContactField field) const { return values_[size_t(field)]; }
    QString text(ContactField field) const { return values_[size_t(field)].toString(); }
    void set(ContactField field, const QVariant &value) { values_[size_t(field)] = value; }

    QString categoryName() const { return categoryName_; }
    void setCategoryName(const QString &name) { categoryName_ = name; }

private:
    std::array<QVariant, contactFieldCount> values_;
    QString categoryName_;
};
