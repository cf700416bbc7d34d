/*
 * Builds the birthdays window and keeps its table in step with the contact book. refresh reads the
 * upcoming birthdays into ahead_, fill turns ahead_ into the summary label and the table rows, and
 * choose emits contactChosen for a row. The table rows and choose both index into ahead_, so the
 * rows must stay in ahead_'s order. The list is read again each time the window is shown, and
 * whenever the book reports changed contacts while the window is visible.
 */
#include "finding/BirthdaysWindow.h"

#include "contacts/ContactBook.h"
#include "platform/Guard.h"
#include "platform/MessageService.h"
#include "platform/Services.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QKeySequence>
#include <QHBoxLayout>
#include <QShortcut>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// QDate::dayOfWeek runs from 1 (Monday) to 7 (Sunday), hence the -1 into the list. For example, a
// Friday 3 March that is 2 days ahead reads 3月3日 星期五（2天后）.
QString dayText(const Birthdays::Ahead &a)
{
    static const QStringList weekdays{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                      QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                      QStringLiteral("日")};
    const QString when = a.days == 0 ? QStringLiteral("今天") : QStringLiteral("%1天后").arg(a.days);
    return QStringLiteral("%1月%2日 星期%3（%4）")
        .arg(a.date.month())
        .arg(a.date.day())
        .arg(weekdays.at(a.date.dayOfWeek() - 1), when);
}

} // namespace

BirthdaysWindow::BirthdaysWindow(ContactBook &book, MessageService &messages, Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::Window), book_(book), messages_(messages), clock_(clock)
{
    setObjectName(QStringLiteral("BirthdaysWindow"));
    setWindowTitle(QStringLiteral("近期生日"));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("birthdaySummary"));
    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("birthdayTable"));
    table_->setAccessibleName(QStringLiteral("近期生日"));
    table_->setHorizontalHeaderLabels({QStringLiteral("姓名"), QStringLiteral("生日"), QStringLiteral("年龄")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The table is filtered so that Enter on a row chooses that row instead of moving the
    // selection; see eventFilter.
    table_->installEventFilter(this);
    summary_->setBuddy(table_);
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(table_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    resize(480, 400);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { choose(row); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // A birthday changed in the detail window shows at once.
    connect(&book_, &ContactBook::contactsChanged, this, [this] {
        // A hidden window is not read again here; refreshAndShow reads it anew when it is next
        // shown.
        if (isVisible())
            refresh();
    });
}

void BirthdaysWindow::refresh()
{
    // Cleared first so that a failed read leaves the list empty rather than stale; fill runs
    // either way and then shows the empty summary.
    ahead_.clear();
    runGuarded(messages_, [this] {
        WaitCursor wait;
        ahead_ = Birthdays::ahead(book_.connection(), clock_.now().date(), daysAhead);
    });
    fill();
}

void BirthdaysWindow::refreshAndShow()
{
    refresh();
    show();
    raise();
    activateWindow();
}

void BirthdaysWindow::fill()
{
    summary_->setText(ahead_.isEmpty() ? QStringLiteral("今天和以后 %1 天内没有联系人过生日").arg(daysAhead)
                                       : QStringLiteral("今天和以后 %1 天内过生日的联系人（%2 人）：")
                                             .arg(daysAhead)
                                             .arg(ahead_.size()));
    // setRowCount drops the rows beyond the new count, so a shorter list leaves no old rows
    // behind; setItem below replaces the items of the rows that remain.
    table_->setRowCount(int(ahead_.size()));
    for (int r = 0; r < ahead_.size(); ++r) {
        const Birthdays::Ahead &a = ahead_[r];
        table_->setItem(r, 0, new QTableWidgetItem(a.contact.text(ContactField::Name)));
        table_->setItem(r, 1, new QTableWidgetItem(dayText(a)));
        // A negative age leaves the cell empty.
        table_->setItem(r, 2, new QTableWidgetItem(a.age >= 0 ? QStringLiteral("%1岁").arg(a.age) : QString()));
    }
    // Selecting the first row lets Enter choose it at once.
    if (!ahead_.isEmpty())
        table_->selectRow(0);
}

void BirthdaysWindow::choose(int row)
{
    // The bounds check covers currentRow() returning -1 when no row is current.
    if (row >= 0 && row < ahead_.size())
        emit contactChosen(ahead_[row].contact);
}

bool BirthdaysWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose(table_->currentRow());
            // Consumed so the table does not handle the key as well; every other key goes on to
            // the table.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
