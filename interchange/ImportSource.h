#pragma once
#include "contacts/ImportedContact.h"
#include "interchange/TableImport.h"

#include <QList>
#include <QString>

// A file opened for import. A vCard file gives its contacts as read; a CSV file or a
// workbook gives a table, whose columns go to the fields guessed from its header until the
// user chooses otherwise.
class ImportSource {
public:
    enum class Kind { VCard, Csv, Workbook };

    // Reads the whole file, its kind told by its name's suffix (.vcf, .csv or .txt, .xlsx)
    // and, for a suffix it does not know, by its first bytes. Throws AppError naming the
    // file when it cannot be read at all (missing, unreadable, not a workbook).
    static ImportSource open(const QString &path);

    QString path() const { return path_; }
    Kind kind() const { return kind_; }
    bool isTable() const { return kind_ != Kind::VCard; }

    // For a table: its header and rows, and where each column goes.
    const ImportedTable &table() const { return table_; }
    const QList<ColumnTarget> &columns() const { return columns_; }
    void setColumn(int column, const ColumnTarget &target);

    // Every contact of the file under the current columns, in file order, with the
    // unreadable ones (and the table's unreadable rows) in their places.
    QList<ImportedContact> contacts() const;

private:
    QString path_;
    Kind kind_ = Kind::VCard;
    ImportedTable table_;
    QList<ColumnTarget> columns_;
    QList<ImportedContact> cards_;
};
