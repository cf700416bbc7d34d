#pragma once
#include "contacts/ImportedContact.h"

#include <QString>

// The first sheet of an .xlsx workbook as a table: headers in its first row, or in the row
// after a title row as the program's own exports write them. Throws AppError naming the
// file when it is not a workbook that can be read.
namespace XlsxReader {

ImportedTable read(const QString &path);

} // namespace XlsxReader
