#pragma once
#include "contacts/ImportedContact.h"

#include <QByteArray>
#include <QList>

// Comma-separated files as spreadsheet and mail programs write them: UTF-8 (with or
// without BOM), GBK/GB18030, UTF-16 with BOM; comma, semicolon or tab; RFC 4180 quoting.
namespace Csv {

// The header row and the rows under it (empty rows skipped).
ImportedTable read(const QByteArray &file);

// UTF-8 with BOM, CRLF, a header row of the field labels, one row per contact.
QByteArray write(const QList<Contact> &contacts);

} // namespace Csv
