#pragma once
#include <QTableView>

class ContactListModel;
class DbQuery;

// The contact grid: read-only, columns movable and widened by their titles, the current
// cell following the list's current row and the other way round.
class ContactGrid : public QTableView {
    Q_OBJECT
public:
    explicit ContactGrid(DbQuery *list, QWidget *parent = nullptr);

    ContactListModel *listModel() const { return model_; }
    // Logical column shown at display position i (after any moving by the user).
    int logicalColumnAt(int visualIndex) const;

    // A column as it is shown: its title as it stands and the position of its field in
    // the list.
    struct ShownColumn {
        QString title;
        int field = -1;
    };
    // The columns in their display order; columns hidden in the grid do not count.
    QList<ShownColumn> shownColumns() const;

signals:
    void titleClicked(int logicalColumn);
    // A double-click on the rows area: a cell, the room below the last row or the
    // indicator column. The current row is the one to open.
    void openRequested();
    // A right-click; on a row, that row is now the current one. The position is global.
    void rowMenuRequested(const QPoint &globalPosition, bool onRow);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followList(int recNo);
    void offerRowMenu(const QPoint &position);

    DbQuery *list_;
    ContactListModel *model_;
    bool following_ = false;
};
