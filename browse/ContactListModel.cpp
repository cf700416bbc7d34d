/*
 * Presents the list query as a flat table with a fixed set of columns, each mapped by field name
 * to a field position in the query. The positions are looked up again, inside a full model reset,
 * whenever the query opens, closes or is reordered. A changed row is reported as one dataChanged
 * across all its columns, and cells are read from the query on demand by row and field position.
 */
#include "browse/ContactListModel.h"

#include "contacts/ContactFields.h"
#include "store/DbQuery.h"

ContactListModel::ContactListModel(DbQuery *query, QObject *parent)
    : QAbstractTableModel(parent), query_(query), columns_(defaultColumns())
{
    connect(query_, &DbQuery::opened, this, &ContactListModel::rebind);
    connect(query_, &DbQuery::closed, this, &ContactListModel::rebind);
    connect(query_, &DbQuery::reordered, this, &ContactListModel::rebind);
    connect(query_, &DbQuery::rowChanged, this, [this](int position) {
        emit dataChanged(index(position, 0), index(position, columnCount() - 1));
    });
    rebind();
}

QList<GridColumn> ContactListModel::defaultColumns()
{
    using F = ContactField;
    // Each entry pairs a field with its starting width in pixels; the query field name and the
    // title come from the field's description.
    const std::pair<ContactField, int> shown[] = {
        {F::Id, 30},      {F::Name, 56},   {F::Sex, 28}, {F::Mobile1, 80}, {F::HomePhone, 90},
        {F::OfficePhone, 90}, {F::Phs, 90}, {F::Qq, 70}, {F::Email, 140}, {F::Category, 60}};
    QList<GridColumn> columns;
    for (const auto &[field, width] : shown) {
        const ContactFieldInfo &info = ContactFields::info(field);
        columns.append({info.listName, info.label, width});
    }
    return columns;
}

void ContactListModel::rebind()
{
    // A reset rather than dataChanged, because the row count and every field position may change;
    // while the query is closed, each position is -1.
    beginResetModel();
    fieldIndexes_.clear();
    for (const GridColumn &c : std::as_const(columns_))
        fieldIndexes_ << (query_->isOpen() ? query_->fieldIndex(c.field) : -1);
    endResetModel();
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !query_->isOpen() ? 0 : query_->recordCount();
}

int ContactListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

int ContactListModel::fieldIndex(int logical) const
{
    // An out-of-range column gives -1, the same value as any column of a closed list.
    return logical >= 0 && logical < fieldIndexes_.size() ? fieldIndexes_[logical] : -1;
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return query_->textAt(index.row(), fieldIndex(index.column()));
    case Qt::ForegroundRole:
        return columns_[index.column()].textColor;
    case Qt::TextAlignmentRole: {
        // Numbers stand at the right of their cells, texts at the left.
        const int field = fieldIndex(index.column());
        // A column without a field position is always left-aligned.
        const bool number = field >= 0 && query_->field(field).type == FieldType::Integer;
        return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < columns_.size())
        return columns_[section].title;
    return {};
}

void ContactListModel::setTitle(int logical, const QString &title)
{
    // logical must be a valid column index; only the header is told of the change.
    columns_[logical].title = title;
    emit headerDataChanged(Qt::Horizontal, logical, logical);
}

void ContactListModel::setTextColor(int logical, const QColor &color)
{
    columns_[logical].textColor = color;
    // With no rows, index(rowCount() - 1, ...) would be invalid, so nothing is reported; only the
    // foreground role is named as changed.
    if (rowCount() > 0)
        emit dataChanged(index(0, logical), index(rowCount() - 1, logical), {Qt::ForegroundRole});
}
