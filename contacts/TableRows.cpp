/*
 * A cell is a span, either into the shared source text or into the table's own buffer own_, and a
 * row is a run of consecutive spans. Reading turns spans into texts through Utf8::text. Building
 * appends bytes to own_ and records their span.
 */
#include "contacts/TableRows.h"

#include "store/Utf8.h"

qsizetype TableRows::rowBytes(qsizetype row) const
{
    const Row &r = rows_[size_t(row)];
    qsizetype bytes = 0;
    for (quint32 c = r.first; c < r.first + r.cells; ++c)
        bytes += cells_[c].length;
    return bytes;
}

QStringList TableRows::operator[](qsizetype row) const
{
    QStringList texts;
    const qsizetype count = std::max<qsizetype>(columns_, rows_[size_t(row)].cells);
    texts.reserve(count);
    for (qsizetype c = 0; c < count; ++c)
        texts << Utf8::text(cell(row, c));
    return texts;
}

QList<QStringList> TableRows::toLists() const
{
    QList<QStringList> lists;
    lists.reserve(size());
    for (qsizetype r = 0; r < size(); ++r)
        lists << (*this)[r];
    return lists;
}

void TableRows::addCell(QByteArrayView utf8)
{
    cells_.push_back(Span{quint32(own_.size()), quint32(utf8.size()), true});
    own_.append(utf8);
}

void TableRows::addRow(const QStringList &cells)
{
    const quint32 first = storedCells();
    for (const QString &text : cells) {
        const qsizetype start = own_.size();
        Utf8::append(own_, text);
        cells_.push_back(Span{quint32(start), quint32(own_.size() - start), true});
    }
    addRow(first, quint32(cells.size()));
}

quint32 TableRows::takeCells(TableRows &&later)
{
    const quint32 first = storedCells();
    // Spans of later that point into its own buffer move by this buffer's old size: with 10 bytes
    // in own_, a start of 3 becomes 13. Spans into the source keep their offsets, since both
    // tables share it.
    const quint32 shift = quint32(own_.size());
    own_.append(later.own_);
    cells_.reserve(cells_.size() + later.cells_.size());
    for (Span span : later.cells_) {
        if (span.own)
            span.start += shift;
        cells_.push_back(span);
    }
    later = TableRows();
    return first;
}
