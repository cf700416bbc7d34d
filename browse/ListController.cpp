/*
 * Runs the list commands on the contact book, each inside runGuarded with the message service.
 * Results go out as text through signals: countChanged for the status line and keywordTextReplaced
 * for the search box. Sorting toggles one direction flag shared by all columns, and a descending
 * column is marked in the grid's column model by a trailing marker and green text.
 */
#include "browse/ListController.h"

#include "browse/ContactListModel.h"
#include "contacts/ContactBook.h"
#include "platform/Blanks.h"
#include "platform/Guard.h"
#include "platform/MessageService.h"
#include "store/DbQuery.h"

namespace {

const QString sortMarker = QStringLiteral("▽");

QString emptyKeywordMessage(SearchMode mode)
{
    switch (mode) {
    case SearchMode::All: return QStringLiteral("关键字 不能少！");
    case SearchMode::MobileOrPhs: return QStringLiteral("你真的输入正确的 手机/小灵通 了么？");
    case SearchMode::PhoneOrFax: return QStringLiteral("输入你要找的 电话/传真号码 呢？");
    case SearchMode::NameOrCategory: return QStringLiteral("你要找的 姓名 呢？");
    }
    return {};
}

} // namespace

ListController::ListController(ContactBook &book, ContactListModel &columns, MessageService &messages,
                               QWidget *owner)
    : book_(book), columns_(columns), messages_(messages), owner_(owner)
{
}

// The leading blank is part of the shown status text.
QString ListController::countText(int count)
{
    return QStringLiteral(" 当前数据总数： ") + QString::number(count);
}

void ListController::showAll()
{
    runGuarded(messages_, [this] {
        WaitCursor wait;
        book_.showAll();
        emit countChanged(countText(book_.count()));
    });
}

void ListController::countAll(bool announce)
{
    runGuarded(messages_, [this, announce] {
        WaitCursor wait;
        book_.showAll();
        const QString count = QString::number(book_.count());
        emit keywordTextReplaced(QStringLiteral("当前数据总数： ") + count);
        emit countChanged(countText(book_.count()));
        // announce only decides whether a box follows; the list is reloaded and both texts are
        // sent either way.
        if (announce)
            messages_.typedDialog(MessageIcon::Information,
                                  QStringLiteral("数据库记录数据总数： ") + count + QStringLiteral("  条"));
    });
}

void ListController::sortByColumn(int logicalColumn)
{
    if (!book_.isListOpen())
        return;
    runGuarded(messages_, [this, logicalColumn] {
        const QString field = columns_.column(logicalColumn).field;
        // After a descending sort the title reads "Name ▽"; trimming, dropping the last character
        // and trimming again gives back "Name", so markers never pile up. This relies on the
        // marker being the last character after trimming.
        QString title = trimBlanks(columns_.column(logicalColumn).title);
        if (title.contains(sortMarker)) {
            title.chop(1);
            title = trimBlanks(title);
        }
        if (sortAscendingNext_) {
            book_.list().sort(field + QStringLiteral(" ASC"));
            columns_.setTitle(logicalColumn, title + QLatin1Char(' '));
            columns_.setTextColor(logicalColumn, QColor(0, 0, 0));
        } else {
            book_.list().sort(field + QStringLiteral(" DESC"));
            columns_.setTitle(logicalColumn, title + QLatin1Char(' ') + sortMarker);
            columns_.setTextColor(logicalColumn, QColor(0, 128, 0));
        }
        // The direction flips after every sort, whatever the column, so a click on another column
        // right after an ascending sort sorts that column descending.
        sortAscendingNext_ = !sortAscendingNext_;
    });
}

void ListController::search(SearchMode mode, const QString &keyword)
{
    runGuarded(messages_, [this, mode, &keyword] {
        WaitCursor wait;
        // The list is emptied first: an empty keyword leaves it closed behind the warning.
        book_.clearList();
        // Blanks alone count as empty; the list stays cleared, and no count is sent.
        if (trimBlanks(keyword).isEmpty()) {
            messages_.ownedWarning(owner_, emptyKeywordMessage(mode));
            return;
        }
        book_.search(mode, keyword);
        const QString found = QString::number(book_.count());
        messages_.typedDialog(MessageIcon::Information, QStringLiteral("查找到数据： ") + found + QStringLiteral("  条"));
        emit countChanged(QStringLiteral(" 查找到数据总数： ") + found);
    });
}

void ListController::renumber(RenumberOrder order)
{
    runGuarded(messages_, [this, order] {
        WaitCursor wait;
        book_.renumber(order);
    });
}
