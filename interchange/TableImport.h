#pragma once
#include "contacts/ImportedContact.h"

#include <QList>

// Where a column of a table goes: skipped, a contact field, one half of a name given in two
// columns (given and family name put together as the vCard reader does), a phone number of
// no stated kind (a mobile number goes to 手机号码1, then 手机号码2; any other to 家庭电话),
// or the remarks as a "header: value" line (what has no field of its own is never dropped
// unasked).
struct ColumnTarget {
    enum class Kind { Skip, Field, GivenName, FamilyName, Phone, Remarks };
    Kind kind = Kind::Skip;
    ContactField field = ContactField::Name; // for Kind::Field
    bool operator==(const ColumnTarget &) const = default;
};

namespace TableImport {

// The guessed target of each header: the program's own labels and export headers, and the
// usual headers of mail programs and phone exports in Chinese and English; Remarks for a
// header it does not know, Skip for an empty column.
QList<ColumnTarget> guessColumns(const QStringList &headers);

// The table's rows as contacts under the chosen targets (a second column for a field that
// is already filled goes to the remarks too); a row that cannot be read (more columns than
// the header, ...) comes back with its error and line.
QList<ImportedContact> toContacts(const ImportedTable &table, const QList<ColumnTarget> &columns);

} // namespace TableImport
