#pragma once
#include <QTableView>

class ContactListModel;
class DbQuery;

// The contact grid DBGrid1: read-only, columns movable and widened by their titles, the
// current cell following the list query's current row and the other way round.
class ContactGrid : public QTableView {
    Q_OBJECT
public:
    explicit ContactGrid(DbQuery *query, QWidget *parent = nullptr);

    ContactListModel *listModel() const { return model_; }
    // Logical column shown at display position i (after any moving by the user).
    int logicalColumnAt(int visualIndex) const;

signals:
    void titleClicked(int logicalColumn);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void followQuery(int recNo);

    DbQuery *query_;
    ContactListModel *model_;
    bool following_ = false;
};
