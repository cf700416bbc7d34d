#include "browse/ContactGrid.h"

#include "browse/ContactCellPainter.h"
#include "browse/ContactListModel.h"
#include "platform/Fonts.h"
#include "store/DbQuery.h"

#include <QHeaderView>

ContactGrid::ContactGrid(DbQuery *query, QWidget *parent)
    : QTableView(parent), query_(query), model_(new ContactListModel(query, this))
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
    for (int c = 0; c < model_->columnCount(); ++c)
        setColumnWidth(c, model_->column(c).width);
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

    connect(query_, &DbQuery::currentChanged, this, &ContactGrid::followQuery);
}

int ContactGrid::logicalColumnAt(int visualIndex) const
{
    return horizontalHeader()->logicalIndex(visualIndex);
}

void ContactGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!following_ && current.isValid() && query_->isOpen() && current.row() + 1 != query_->recNo()) {
        following_ = true;
        query_->moveTo(current.row() + 1);
        following_ = false;
    }
}

void ContactGrid::followQuery(int recNo)
{
    if (following_ || recNo < 1)
        return;
    following_ = true;
    const int column = currentIndex().isValid() ? currentIndex().column() : logicalColumnAt(0);
    setCurrentIndex(model_->index(recNo - 1, column));
    following_ = false;
}
