#include "browse/ContactCellPainter.h"

#include "platform/SystemColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

ContactCellPainter::ContactCellPainter(QAbstractItemView *grid)
    : QStyledItemDelegate(grid), grid_(grid)
{
}

QColor ContactCellPainter::rowColor(int recNo)
{
    return recNo % 2 != 0 ? QColor(191, 255, 223) : infoBackground();
}

QColor ContactCellPainter::rowLineColor()
{
    return QColor(0, 0, 255);
}

QColor ContactCellPainter::columnLineColor()
{
    return QColor(10, 255, 0);
}

void ContactCellPainter::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const QRect cellRect = option.rect.adjusted(0, 0, -1, -1);
    const bool isCurrentCell = index == grid_->currentIndex();
    // An unselected cell is painted over completely by paintRowCell, so the
    // grid's own painting is needed for the current cell only.
    if (isCurrentCell)
        paintAsGrid(painter, option, cellRect, index);
    paintRowCell(painter, cellRect, index, isCurrentCell, option.font);
}

void ContactCellPainter::paintAsGrid(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QRect &cellRect, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.rect = cellRect;
    // The current cell counts as selected; it shows the selection colours only while the
    // grid has the focus, and the window background with the column's text colour otherwise.
    if (grid_->hasFocus())
        cell.state |= QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Active;
    else
        cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The view may have laid the selection colour under the cell already.
    painter->fillRect(cellRect, cell.palette.brush(QPalette::Base));
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const QColor gridLine = QColor::fromRgba(
        QRgb(style->styleHint(QStyle::SH_Table_GridLineColor, &cell, widget)));
    painter->save();
    painter->setPen(gridLine);
    const int right = cellRect.right() + 1, bottom = cellRect.bottom() + 1;
    painter->drawLine(cellRect.left(), bottom, right, bottom);
    painter->drawLine(right, cellRect.top(), right, bottom);
    painter->restore();
}

void ContactCellPainter::paintRowCell(QPainter *canvas, const QRect &cellRect,
                                               const QModelIndex &cell, bool isCurrentCell,
                                               const QFont &font) const
{
    if (isCurrentCell)
        return;
    const int recNo = cell.row() + 1;
    const QColor fill = rowColor(recNo);
    canvas->save();
    canvas->fillRect(cellRect, fill);

    const QVariant color = cell.data(Qt::ForegroundRole);
    const QVariant alignment = cell.data(Qt::TextAlignmentRole);
    canvas->setFont(font);
    canvas->setPen(color.isValid() ? color.value<QColor>() : QColor(Qt::black));
    const int flags = (alignment.isValid() ? alignment.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter)) |
                      Qt::TextSingleLine;
    canvas->drawText(cellRect.adjusted(2, 2, -2, -2), flags, cell.data(Qt::DisplayRole).toString());

    // R.right and R.bottom: the first pixel column and row outside the cell.
    const int right = cellRect.right() + 1, bottom = cellRect.bottom() + 1;
    canvas->setPen(QPen(rowLineColor(), 1));
    canvas->drawLine(cellRect.left(), bottom, right, bottom);
    canvas->setPen(QPen(columnLineColor(), 1));
    canvas->drawLine(right, cellRect.top(), right, bottom);
    canvas->restore();
}
