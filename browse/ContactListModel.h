#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QList>

class DbQuery;

// One column of the contact grid: the list field it shows, its title as it now stands,
// its width and its text colour (sorting changes the last two).
struct GridColumn {
    QString field;
    QString title;
    int width = 64;
    QColor textColor = Qt::black;
};

// The grid's view of the list query: its rows in the query's current order. It reads only
// the rows that are painted, so the grid stays quick with any number of contacts.
class ContactListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ContactListModel(DbQuery *query, QObject *parent = nullptr);

    static QList<GridColumn> defaultColumns();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    GridColumn &column(int logical) { return columns_[logical]; }
    const GridColumn &column(int logical) const { return columns_[logical]; }
    void setTitle(int logical, const QString &title);
    void setTextColor(int logical, const QColor &color);
    // Position of the column's field in the list query, -1 while the list is closed.
    int fieldIndex(int logical) const;
    DbQuery *query() const { return query_; }

private:
    void rebind();

    DbQuery *query_;
    QList<GridColumn> columns_;
    QList<int> fieldIndexes_;
};
