#pragma once
#include "store/JetDialect.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The eighteen fields of a contact, in the order the list delivers them.
enum class ContactField {
    Id, Name, Sex, Mobile1, HomePhone, OfficePhone, Mobile2, Phs, Fax, Msn, Qq, Address,
    Email, HomePage, Birthday, Remarks, Category, Modified
};
constexpr int contactFieldCount = 18;

// What the detail window lets the user type into a field's edit.
enum class KeyRule {
    Free,   // no filter
    Name,   // any character up to the limit; typing empties the category
    Number, // digits, "-", "/" up to the limit
    Text,   // any character up to the limit
    Id      // digits, "-", "/" up to the limit; typing empties the category
};

// One field of the contact, everything the program's parts need to know of it in one row.
struct ContactFieldInfo {
    ContactField field;
    QString column;    // the column in xinxi
    QString label;     // its label on screen: detail window (with a colon), grid title
    QString parameter; // its parameter in the insert statement, without the colon
    FieldType type;
    int length;        // characters a text column is declared to hold; 0 for numbers and dates
    int listPosition;  // its place among the list's fields
    QString listName;  // the name of its field in the list
    KeyRule keyRule;
    int keyLimit;      // GBK bytes the key filter lets the text grow to
};

namespace ContactFields {

// The eighteen fields in ContactField order.
const QList<ContactFieldInfo> &all();
const ContactFieldInfo &info(ContactField field);
// The fields in the order of xinxi's columns, which the insert gives by position.
QList<ContactField> tableOrder();
// True when a field's text holds nothing the user typed: blanks only, or for the home page
// the bare "http://" the detail window starts a new contact with.
bool holdsNothing(ContactField field, const QString &text);
// The date of change a write stores: the day, as the detail window has always stored it.
QDateTime changeStamp(const QDateTime &now);

// The list's nineteen fields, by position: the eighteen, with the category twice (its
// name in place of the number, and the number as the last field).
enum ListField { CategoryName = 16, CategoryId = 18, ListFieldCount = 19 };
QStringList listFieldNames();

} // namespace ContactFields

// The nine categories; a category's number is its position here and its row's id in leixing.
namespace Categories {

const QStringList &names();
// The number of the category with exactly this name; -1 when none has it.
int numberOf(const QString &name);
int numberOf(QByteArrayView utf8);

} // namespace Categories
