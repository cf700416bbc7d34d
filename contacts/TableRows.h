#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include <vector>

// The rows of a table read from a file, every cell's text as UTF-8 without a QString for
// each: a table of many thousand rows is read and mapped to contacts at the speed of its
// bytes. A cell is a piece of the text it was read from, which the table keeps, or, when it
// was put together from pieces (a quote written twice, ...), a text in a buffer of its own.
//
// Cells are stored first (a reader may store the cells of a record it then leaves out);
// addRow() makes a run of them a row. A row holds no more cells than the table has columns;
// the ones it lacks are empty.
class TableRows {
public:
    explicit TableRows(qsizetype columns = 0) : columns_(columns) {}

    qsizetype columns() const { return columns_; }
    void setColumns(qsizetype columns) { columns_ = columns; }

    qsizetype size() const { return qsizetype(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    // The cell's UTF-8 text; empty past the row's last cell.
    QByteArrayView cell(qsizetype row, qsizetype column) const
    {
        const Row &r = rows_[size_t(row)];
        return column < qsizetype(r.cells) ? storedCell(r.first + quint32(column)) : QByteArrayView();
    }
    // How many bytes the row's cells hold together.
    qsizetype rowBytes(qsizetype row) const;
    // The row's cells as texts, one for each column.
    QStringList operator[](qsizetype row) const;
    QList<QStringList> toLists() const;

    // Building. The text the cells are pieces of (kept, not copied).
    void setSource(const QByteArray &text) { source_ = text; }
    quint32 storedCells() const { return quint32(cells_.size()); }
    QByteArrayView storedCell(quint32 cell) const
    {
        const Span &s = cells_[cell];
        return s.own ? QByteArrayView(own_.constData() + s.start, s.length)
                     : QByteArrayView(source_.constData() + s.start, s.length);
    }
    // A cell that is the piece [start, start + length) of the source.
    void addPiece(qsizetype start, qsizetype length) { cells_.push_back(Span{quint32(start), quint32(length), false}); }
    // A cell of its own text.
    void addCell(QByteArrayView utf8);
    void addRow(quint32 firstCell, quint32 cells) { rows_.push_back(Row{firstCell, cells}); }
    // A whole row of texts, in one step.
    void addRow(const QStringList &cells);
    // Takes the cells of `later`, pieces of the same source, after this table's own (its
    // rows are left behind) and returns the number of the first of them here.
    quint32 takeCells(TableRows &&later);
    void reserve(qsizetype cells) { cells_.reserve(size_t(cells)); }

private:
    struct Span {
        quint32 start = 0;
        quint32 length : 31 = 0;
        bool own : 1 = false; // in own_, else in source_
    };
    struct Row {
        quint32 first = 0;
        quint32 cells = 0;
    };

    qsizetype columns_ = 0;
    QByteArray source_;
    QByteArray own_;
    std::vector<Span> cells_;
    std::vector<Row> rows_;
};
