#pragma once
#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints the cells of the contact grid. The current cell is painted as the grid paints it
// (selection colours while the grid has the focus, the plain colours otherwise); every
// other cell then goes through paintRowCell, which gives it the colour of its row
// and blue and green border lines.
//
// The grid leaves the lines between cells to this painter: each cell's last pixel row
// and column are its lines, so the coloured borders are not painted over by the view.
class ContactCellPainter : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ContactCellPainter(QAbstractItemView *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // One data cell after the grid has painted it. `cellRect` is the cell without its
    // lines; the lines lie on the first pixel column right of it and the first pixel row
    // below it. Constant work: one colour choice, one text, two lines.
    void paintRowCell(QPainter *canvas, const QRect &cellRect, const QModelIndex &cell,
                               bool isCurrentCell, const QFont &font) const;

    // Fill colour of an unselected cell by its record number (from 1, in the current
    // order): mint on odd records, the tooltip background on even ones.
    static QColor rowColor(int recNo);
    static QColor rowLineColor();    // under each unselected cell
    static QColor columnLineColor(); // right of each unselected cell

private:
    void paintAsGrid(QPainter *painter, const QStyleOptionViewItem &option, const QRect &cellRect,
                     const QModelIndex &index) const;

    QAbstractItemView *grid_;
};
