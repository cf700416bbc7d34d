/*
 * Shows the contact list query as a read-only table and keeps the grid's current cell and the
 * query's current record in step in both directions. The following_ flag is set around each move,
 * so the change that move causes coming back the other way is ignored. Left double-clicks on the
 * cells or on the row indicator column, and right-clicks, become openRequested and
 * rowMenuRequested for the owner to act on.
 */
#include "browse/ContactGrid.h"

#include "browse/ContactCellPainter.h"
#include "browse/ContactListModel.h"
#include "platform/Fonts.h"
#include "store/DbQuery.h"

#include <QHeaderView>
#include <QMouseEvent>

ContactGrid::ContactGrid(DbQuery *list, QWidget *parent)
    : QTableView(parent), list_(list), model_(new ContactListModel(list, this))
{
    setModel(model_);
    setFont(songTi(12));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    // Lines between rows and columns: the cell painter draws them, as each cell's last pixel
    // row and column, blue and green for unselected cells; the view's own lines would be
    // drawn over them.
    setShowGrid(false);
    setItemDelegate(new ContactCellPainter(this));
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone); // long texts are cut at the cell's edge, as in every other cell
    setAlternatingRowColors(false);

    QHeaderView *titles = horizontalHeader();
    titles->setFont(songTi(12));
    titles->setSectionsMovable(true);
    titles->setSectionsClickable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setObjectName(QStringLiteral("DBGrid1Titles"));
    // Starting widths come from the model's column list by logical index; the model is already
    // set, so every section exists here.
    for (int c = 0; c < model_->columnCount(); ++c)
        setColumnWidth(c, model_->column(c).width);
    // sectionClicked gives a logical index, so titleClicked names the model column even after the
    // user has moved columns.
    connect(titles, &QHeaderView::sectionClicked, this, &ContactGrid::titleClicked);

    // The narrow indicator column at the left marks the current record.
    QHeaderView *indicator = verticalHeader();
    indicator->setObjectName(QStringLiteral("DBGrid1Indicator"));
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(fontMetrics().height() + 6);
    indicator->setMinimumWidth(12);
    indicator->setFixedWidth(12);
    indicator->setHighlightSections(true);
    const QString title = QStringLiteral("QHeaderView::section { background-color: #FFD993; }");
    titles->setStyleSheet(title);
    indicator->setStyleSheet(title);

    connect(list_, &DbQuery::currentChanged, this, &ContactGrid::followList);

    // The indicator column opens the current contact on a double-click like the cells.
    indicator->viewport()->installEventFilter(this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ContactGrid::offerRowMenu);
}

QList<ContactGrid::ShownColumn> ContactGrid::shownColumns() const
{
    const QHeaderView &titles = *horizontalHeader();
    QList<ShownColumn> shown;
    // Walking the visual positions and mapping each one to its logical column gives the order the
    // user sees; field is -1 for every column while the list is closed.
    for (int visual = 0; visual < titles.count(); ++visual) {
        const int logical = logicalColumnAt(visual);
        if (!titles.isSectionHidden(logical))
            shown.append({model_->column(logical).title, model_->fieldIndex(logical)});
    }
    return shown;
}

void ContactGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    // The base handler runs first, so a double-clicked cell is already current; the signal goes
    // out for any left double-click on the viewport, even one below the last row.
    if (event->button() == Qt::LeftButton)
        emit openRequested();
}

bool ContactGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == verticalHeader()->viewport() && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const int row = verticalHeader()->logicalIndexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        // logicalIndexAt gives -1 below the last row; the current cell then stays where it is, yet
        // openRequested is still sent, and returning true keeps the header from also handling the
        // double-click.
        if (row >= 0)
            setCurrentIndex(model_->index(row, currentIndex().isValid() ? currentIndex().column() : logicalColumnAt(0)));
        emit openRequested();
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void ContactGrid::offerRowMenu(const QPoint &position)
{
    const QModelIndex cell = indexAt(position);
    if (cell.isValid())
        setCurrentIndex(cell);
    emit rowMenuRequested(viewport()->mapToGlobal(position), cell.isValid());
}

int ContactGrid::logicalColumnAt(int visualIndex) const
{
    return horizontalHeader()->logicalIndex(visualIndex);
}

void ContactGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Model rows count from 0 and record numbers from 1, so row 4 moves the query to record 5;
    // following_ makes followList ignore the currentChanged signal that this move sends back.
    if (!following_ && current.isValid() && list_->isOpen() && current.row() + 1 != list_->recNo()) {
        following_ = true;
        list_->moveTo(current.row() + 1);
        following_ = false;
    }
}

void ContactGrid::followList(int recNo)
{
    if (following_ || recNo < 1)
        return;
    following_ = true;
    // The current column is kept, so a record change does not move the cursor sideways; with no
    // current cell, the first column on display is used.
    const int column = currentIndex().isValid() ? currentIndex().column() : logicalColumnAt(0);
    setCurrentIndex(model_->index(recNo - 1, column));
    following_ = false;
}
