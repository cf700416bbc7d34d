#pragma once
#include "contacts/DuplicateContacts.h"

#include <QWidget>

class Clock;
class ContactBook;
class MessageService;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

// "查找重复联系人": the groups of contacts that are likely one person, one at a time with
// its members side by side (a column each, a row per field; rows whose values differ are
// marked), the contact to keep (the lowest number unless the user picks another), and the
// buttons 合并 (merge the group into the kept contact) and 不是重复 (dismiss it for good,
// after asking). After a merge the book's list is opened again, showing the same selection
// refreshed, and the groups are found again.
class DuplicatesWindow : public QWidget {
    Q_OBJECT
public:
    DuplicatesWindow(ContactBook &book, MessageService &messages, Clock &clock, QWidget *parent = nullptr);

    // Looks for the groups (wait cursor; an error is reported and leaves the window as it
    // was), then shows and raises the window.
    void findAndShow();
    // The groups listed now.
    int groupCount() const { return int(groups_.size()); }

signals:
    // A merge stored its changes; `removed` contacts were deleted.
    void contactsMerged(int removed);
    void hintChanged(const QString &hint);

private:
    void build();
    // Finds the groups again, selecting the one at `select` (the last when fewer).
    void find(int select = 0);
    void showGroup(int index);
    void fillKeptChoices(const DuplicateGroup &group);
    void markKept();
    void mergeCurrent();
    void dismissCurrent();
    void dropCurrent();
    void updateCount();
    static QString groupTitle(const DuplicateGroup &group);

    ContactBook &book_;
    MessageService &messages_;
    Clock &clock_;
    QList<DuplicateGroup> groups_;
    QListWidget *groupList_ = nullptr;
    QTableWidget *membersTable_ = nullptr;
    QComboBox *keptBox_ = nullptr;
    QLabel *countLabel_ = nullptr;
    QPushButton *mergeButton_ = nullptr;
    QPushButton *dismissButton_ = nullptr;
    QPushButton *closeButton_ = nullptr;
};
