#pragma once
#include "contacts/Statements.h"

#include <QObject>

class ContactBook;
class ContactListModel;
class MessageService;
class QWidget;

// What the user does with the list as a whole: show all and count, sort by a column,
// search by keyword, renumber. Each action runs in the guard that restores the cursor and
// reports errors; the counts go out by signals for whoever shows them.
class ListController : public QObject {
    Q_OBJECT
public:
    // `owner` owns the warning boxes; `columns` is the grid's model, whose titles sorting marks.
    ListController(ContactBook &book, ContactListModel &columns, MessageService &messages,
                   QWidget *owner);

    // The second status panel's text for a count: " 当前数据总数： N".
    static QString countText(int count);

    void showAll();
    // The whole list again; its count into the keyword edit, the status panel and, when
    // `announce`, a box.
    void countAll(bool announce);
    // A title click: the loaded rows sorted by the column's field, ascending and
    // descending in turn (one direction for the whole grid); the title shows the direction.
    void sortByColumn(int logicalColumn);
    void search(SearchMode mode, const QString &keyword);
    void renumber(RenumberOrder order);

signals:
    void countChanged(const QString &panelText);
    void keywordTextReplaced(const QString &text);

private:
    ContactBook &book_;
    ContactListModel &columns_;
    MessageService &messages_;
    QWidget *owner_;
    bool sortAscendingNext_ = true;
};
