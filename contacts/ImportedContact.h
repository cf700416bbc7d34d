#pragma once
#include "contacts/ContactRecord.h"
#include "contacts/TableRows.h"

#include <QList>
#include <QString>
#include <QStringList>

// One contact read from a file, as it will be stored, or the reason it cannot be.
struct ImportedContact {
    int line = 0;          // where it starts in the file (1-based), for messages
    ContactRecord record;  // the fields found and the category when the file named one of
                           // the nine; the number and the date of change are the importer's
    QString error;         // empty when readable; else why not, in Chinese

    Contact contact() const { return record.toContact(); }
    bool hasCategory() const { return record.hasCategory(); }
};
Q_DECLARE_TYPEINFO(ImportedContact, Q_RELOCATABLE_TYPE);

// A table read from a CSV file or a workbook: the header row and the rows under it, each
// with the line (CSV) or row (workbook) it came from.
struct ImportedTable {
    QStringList headers;
    int headerLine = 0;
    TableRows rows; // as many columns as there are headers
    QList<int> rowLines;
    // Rows that could not be read at all (more columns than the header, ...).
    QList<std::pair<int, QString>> errors;
};
