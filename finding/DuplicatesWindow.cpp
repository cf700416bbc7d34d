/*
 * Lists groups of contacts that may be one person and lets the user merge or dismiss each group.
 * find reads the groups into groups_ and fills groupList_, whose rows match groups_ index for
 * index; every handler relies on that match. Choosing a row calls showGroup, which reads that
 * group's members, shows them side by side with differing fields marked, and fills keptBox_.
 * Merging changes the book and finds all the groups again, while dismissing drops only the current
 * group from both groups_ and the list.
 */
#include "finding/DuplicatesWindow.h"

#include "contacts/ContactBook.h"
#include "platform/Guard.h"
#include "platform/Hints.h"
#include "platform/MessageService.h"
#include "platform/Services.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The fields a group shows, in the detail window's order of the list.
QList<ContactField> shownFields()
{
    QList<ContactField> fields;
    for (const ContactFieldInfo &f : ContactFields::all())
        fields << f.field;
    return fields;
}

// A category shows its name instead of its stored value, and a date-time shows in a fixed
// yyyy-MM-dd HH:mm:ss form, seconds included. Every other value shows as QVariant's string.
QString shownText(const Contact &contact, ContactField field)
{
    if (field == ContactField::Category)
        return contact.categoryName();
    const QVariant value = contact.value(field);
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return value.toString();
}

// For example 张伟（序号 12）; the number tells apart members that share a name.
QString memberTitle(const Contact &contact)
{
    return QStringLiteral("%1（序号 %2）").arg(contact.text(ContactField::Name), contact.text(ContactField::Id));
}

} // namespace

DuplicatesWindow::DuplicatesWindow(ContactBook &book, MessageService &messages, Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::Window), book_(book), messages_(messages), clock_(clock)
{
    setObjectName(QStringLiteral("DuplicatesWindow"));
    setWindowTitle(QStringLiteral("查找重复联系人"));
    build();
    // The router's hintChanged is passed on as this window's own hintChanged signal.
    auto *hints = new HintRouter(this, HintRouter::Fallback::None);
    connect(hints, &HintRouter::hintChanged, this, &DuplicatesWindow::hintChanged);
}

void DuplicatesWindow::build()
{
    auto *groupsLabel = new QLabel(QStringLiteral("重复的联系人组："), this);
    groupList_ = new QListWidget(this);
    groupList_->setObjectName(QStringLiteral("groupList"));
    groupList_->setAccessibleName(groupsLabel->text());
    groupList_->setStatusTip(QStringLiteral("姓名相同、电话号码相同或电子邮箱相同的联系人，每组可能是同一个人"));
    groupsLabel->setBuddy(groupList_);

    auto *membersLabel = new QLabel(QStringLiteral("组内的联系人（标记的行各不相同）："), this);
    membersTable_ = new QTableWidget(this);
    membersTable_->setObjectName(QStringLiteral("membersTable"));
    membersTable_->setAccessibleName(membersLabel->text());
    membersTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    membersTable_->setSelectionMode(QAbstractItemView::NoSelection);
    membersTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    membersLabel->setBuddy(membersTable_);

    auto *keptLabel = new QLabel(QStringLiteral("保留的联系人："), this);
    keptBox_ = new QComboBox(this);
    keptBox_->setObjectName(QStringLiteral("keptBox"));
    keptBox_->setAccessibleName(keptLabel->text());
    keptBox_->setStatusTip(QStringLiteral("合并时保留这个联系人，其余联系人的不同内容写入它的备注后删除"));
    keptLabel->setBuddy(keptBox_);

    countLabel_ = new QLabel(this);
    countLabel_->setObjectName(QStringLiteral("groupCountLabel"));

    mergeButton_ = new QPushButton(QStringLiteral("合并"), this);
    mergeButton_->setObjectName(QStringLiteral("mergeButton"));
    mergeButton_->setStatusTip(QStringLiteral("把这一组合并为保留的联系人"));
    dismissButton_ = new QPushButton(QStringLiteral("不是重复"), this);
    dismissButton_->setObjectName(QStringLiteral("notDuplicateButton"));
    dismissButton_->setStatusTip(QStringLiteral("这一组不是同一个人，以后不再列出"));
    closeButton_ = new QPushButton(QStringLiteral("关闭"), this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(groupsLabel);
    leftLayout->addWidget(groupList_);
    leftLayout->addWidget(countLabel_);
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(membersLabel);
    rightLayout->addWidget(membersTable_);
    auto *keptRow = new QHBoxLayout;
    keptRow->addWidget(keptLabel);
    keptRow->addWidget(keptBox_, 1);
    rightLayout->addLayout(keptRow);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 3);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(mergeButton_);
    buttons->addWidget(dismissButton_);
    buttons->addWidget(closeButton_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(820, 520);

    // The signals are connected last, once every widget exists, because showGroup and markKept
    // touch the buttons, the box and the table.
    connect(groupList_, &QListWidget::currentRowChanged, this, &DuplicatesWindow::showGroup);
    // Changing the kept member only moves the 【保留】 mark in the column titles; the table itself is
    // not rebuilt.
    connect(keptBox_, &QComboBox::currentIndexChanged, this, &DuplicatesWindow::markKept);
    connect(mergeButton_, &QPushButton::clicked, this, &DuplicatesWindow::mergeCurrent);
    connect(dismissButton_, &QPushButton::clicked, this, &DuplicatesWindow::dismissCurrent);
    connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
}

void DuplicatesWindow::findAndShow()
{
    // If find fails, the error is reported and the window is still shown, with its list left as it
    // was.
    runGuarded(messages_, [this] { find(); });
    show();
    raise();
    activateWindow();
}

void DuplicatesWindow::find(int select)
{
    WaitCursor wait;
    // groups_ is replaced only after findGroups returns, so a failed read leaves both the previous
    // groups and the list untouched.
    QList<DuplicateGroup> groups = DuplicateContacts(book_.connection()).findGroups();
    groups_ = std::move(groups);
    groupList_->clear();
    for (const DuplicateGroup &g : std::as_const(groups_))
        groupList_->addItem(groupTitle(g));
    updateCount();
    // select is clamped into the list, so mergeCurrent can pass its old index even when fewer
    // groups are found. For example, select 4 with 3 groups selects row 2.
    if (!groups_.isEmpty())
        groupList_->setCurrentRow(std::clamp(select, 0, int(groups_.size()) - 1));
    else
        showGroup(-1);
}

QString DuplicatesWindow::groupTitle(const DuplicateGroup &group)
{
    // What the members share, then who they are: "电话 13800000001：张伟、张三（2 人）".
    QStringList shared;
    for (const DuplicateKey &key : group.shared) {
        switch (key.kind) {
        case DuplicateKey::Kind::Name:
            shared << QStringLiteral("同名");
            break;
        case DuplicateKey::Kind::Phone:
            shared << QStringLiteral("电话 ") + key.value;
            break;
        case DuplicateKey::Kind::Email:
            shared << QStringLiteral("邮箱 ") + key.value;
            break;
        }
    }
    // Each name is listed once, so two members both named 张伟 show one name, while the count still
    // includes both.
    QStringList names;
    for (const DuplicateMember &m : group.members)
        if (!names.contains(m.name))
            names << m.name;
    return QStringLiteral("%1：%2（%3 人）")
        .arg(shared.join(QStringLiteral("，")), names.join(QStringLiteral("、")))
        .arg(group.members.size());
}

void DuplicatesWindow::updateCount()
{
    countLabel_->setText(groups_.isEmpty() ? QStringLiteral("没有重复的联系人")
                                           : QStringLiteral("共 %1 组").arg(groups_.size()));
}

void DuplicatesWindow::showGroup(int index)
{
    // any is false for the -1 of an emptied list and for a row beyond groups_; the && below then
    // skips the read.
    const bool any = index >= 0 && index < groups_.size();
    mergeButton_->setEnabled(any);
    dismissButton_->setEnabled(any);
    keptBox_->setEnabled(any);
    // clear() removes the items and the header labels but keeps the sizes, which are set anew
    // below.
    membersTable_->clear();
    // A group's contacts are read when it is first shown; a group that changed since it was
    // found is said so and cannot be merged (it can still be dismissed).
    const bool read = any && runGuarded(messages_, [&] {
        WaitCursor wait;
        DuplicateContacts(book_.connection()).readMembers(groups_[index]);
    });
    // Reached both when there is no group and when the read fails; in the second case the dismiss
    // button keeps the enabled state set above.
    if (!read) {
        mergeButton_->setEnabled(false);
        keptBox_->setEnabled(false);
        membersTable_->setRowCount(0);
        membersTable_->setColumnCount(0);
        keptBox_->clear();
        return;
    }
    const DuplicateGroup &group = groups_[index];
    const QList<ContactField> fields = shownFields();
    const QList<ContactField> differing = DuplicateContacts::differingFields(group);
    // Members run across as columns and fields run down as rows, so a group of 3 gets 3 columns
    // and one row for each shown field.
    membersTable_->setColumnCount(int(group.members.size()));
    membersTable_->setRowCount(int(fields.size()));
    QStringList titles;
    for (const DuplicateMember &m : group.members)
        titles << memberTitle(m.contact);
    membersTable_->setHorizontalHeaderLabels(titles);
    for (int r = 0; r < fields.size(); ++r) {
        const bool differs = differing.contains(fields[r]);
        // A differing row says so in its title too, not by colour alone.
        auto *title = new QTableWidgetItem(ContactFields::info(fields[r]).label + (differs ? QStringLiteral(" ≠") : QString()));
        membersTable_->setVerticalHeaderItem(r, title);
        for (int c = 0; c < group.members.size(); ++c) {
            auto *cell = new QTableWidgetItem(shownText(group.members[c].contact, fields[r]));
            if (differs) {
                cell->setBackground(QColor(255, 236, 179));
                QFont font = cell->font();
                font.setBold(true);
                cell->setFont(font);
            }
            membersTable_->setItem(r, c, cell);
        }
    }
    // The kept choices are filled after the header items exist, because markKept edits those
    // items.
    fillKeptChoices(group);
}

void DuplicatesWindow::fillKeptChoices(const DuplicateGroup &group)
{
    // Blocked so that clear and addItem do not call markKept on a half-filled box; markKept is
    // called once at the end instead.
    const QSignalBlocker block(keptBox_);
    keptBox_->clear();
    // The lowest number is kept unless the user picks another (members come in number order).
    int lowest = 0;
    for (int i = 0; i < group.members.size(); ++i) {
        keptBox_->addItem(memberTitle(group.members[i].contact));
        // The numbers are compared as integers, so 9 ranks below 10, which a text comparison would
        // not give.
        if (group.members[i].contact.value(ContactField::Id).toLongLong()
            < group.members[lowest].contact.value(ContactField::Id).toLongLong())
            lowest = i;
    }
    keptBox_->setCurrentIndex(lowest);
    markKept();
}

void DuplicatesWindow::markKept()
{
    const int kept = keptBox_->currentIndex();
    for (int c = 0; c < membersTable_->columnCount(); ++c)
        if (QTableWidgetItem *header = membersTable_->horizontalHeaderItem(c)) {
            QString text = header->text();
            // The mark is removed from every title before it is added to the kept one, so choosing
            // again never stacks marks. Moving the choice from column 0 to column 1 turns
            // 【保留】张伟（序号 3） back into 张伟（序号 3）.
            text.remove(QStringLiteral("【保留】"));
            header->setText(c == kept ? QStringLiteral("【保留】") + text : text);
        }
}

void DuplicatesWindow::mergeCurrent()
{
    const int index = groupList_->currentRow();
    if (index < 0 || index >= groups_.size())
        return;
    // Copied, because find() replaces groups_ inside the same guarded call that still uses group.
    const DuplicateGroup group = groups_[index];
    // keptBox_ lists the members in group order, so its index is the member's index in
    // group.members.
    const int kept = keptBox_->currentIndex();
    const QString question =
        QStringLiteral("  将把这 %1 个联系人合并为“%2”，其余联系人的不同内容写入它的备注，然后删除其余联系人。要合并吗？  ")
            .arg(group.members.size())
            .arg(memberTitle(group.members[kept].contact));
    // Any answer but the first button, 是, leaves the group as it is.
    if (messages_.question(this, QStringLiteral("合并重复联系人"), question,
                           {QStringLiteral("是"), QStringLiteral("否")}) != 0)
        return;
    runGuarded(messages_, [&] {
        WaitCursor wait;
        // The list is reopened on both paths; a failed merge is rethrown so that runGuarded
        // reports it.
        book_.closeList();
        try {
            DuplicateContacts(book_.connection()).merge(group, kept, clock_.now());
        } catch (...) {
            book_.openList();
            throw;
        }
        book_.openList();
        // One contact goes for each member merged away, so a group of 3 reports 2.
        emit contactsMerged(int(group.members.size()) - 1);
        // The merged contacts may stand in other groups too, which no longer hold what was
        // found (a member deleted, or the kept one changed) and the kept contact may now share
        // a key with others: the groups are found again, the same place in the list selected.
        find(index);
    });
}

void DuplicatesWindow::dismissCurrent()
{
    const int index = groupList_->currentRow();
    if (index < 0 || index >= groups_.size())
        return;
    const QString question = QStringLiteral("  “%1”将记为不是同一个人，以后不再列出。确定不是重复吗？  ")
                                 .arg(groupTitle(groups_[index]));
    if (messages_.question(this, QStringLiteral("不是重复"), question, {QStringLiteral("是"), QStringLiteral("否")}) != 0)
        return;
    runGuarded(messages_, [&] {
        // dismiss is written first; the group leaves the list only if dismiss returns without
        // throwing.
        DuplicateContacts(book_.connection()).dismiss(groups_[index]);
        dropCurrent();
    });
}

void DuplicatesWindow::dropCurrent()
{
    const int index = groupList_->currentRow();
    // The group is removed from groups_ before its item, so both stay index for index. The blocker
    // keeps takeItem and setCurrentRow from calling showGroup, which then runs once at the end.
    groups_.removeAt(index);
    {
        const QSignalBlocker block(groupList_);
        // takeItem hands the item over to the caller, so it is deleted here.
        delete groupList_->takeItem(index);
        // The next group takes the freed place, or the previous group when the last one was
        // removed. Removing row 2 of 3 selects the new row 1, and removing the only group gives -1
        // and an empty table.
        groupList_->setCurrentRow(std::min(index, int(groups_.size()) - 1));
    }
    updateCount();
    showGroup(groupList_->currentRow());
}
