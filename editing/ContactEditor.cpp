/*
 * Turns the detail window's add, update and delete requests into writes on the contact book,
 * checking each one first and reporting it through the message service. Every write goes through
 * write(), which closes the book's list under a wait cursor and runs one step. Each normal path of
 * that step must open the list again itself; an exception instead reopens the list and is passed
 * on to runGuarded. The open methods fill the window in add or edit mode and run it modally. While
 * it is shown, its buttons call back into add, update or remove through the connections made in
 * the constructor.
 */
#include "editing/ContactEditor.h"

#include "contacts/ContactBook.h"
#include "editing/DetailWindow.h"
#include "platform/Blanks.h"
#include "platform/Guard.h"
#include "platform/MessageService.h"
#include "platform/Services.h"
#include "store/DbQuery.h"

namespace {

// Shared by add and update, so a missing category reads the same from either; notFound likewise
// serves update and remove.
const QString missingCategory = QStringLiteral("  类型不能少！  ");
const QString notFound = QStringLiteral("  这个记录不存在！  ");

} // namespace

ContactEditor::ContactEditor(ContactBook &book, DetailWindow &window, MessageService &messages, Clock &clock,
                             QWidget *listOwner)
    : book_(book), window_(window), messages_(messages), clock_(clock), listOwner_(listOwner)
{
    connect(&window_, &DetailWindow::addRequested, this, &ContactEditor::add);
    connect(&window_, &DetailWindow::updateRequested, this, &ContactEditor::update);
    connect(&window_, &DetailWindow::removeRequested, this, &ContactEditor::remove);
    // The window asks this before it lets an edit replace a stored text it could not show as
    // stored; only the first answer, 继续修改 (index 0), allows the edit.
    window_.setReplaceQuestion([this](const QString &question) {
        const QStringList answers{QStringLiteral("继续修改"), QStringLiteral("不修改")};
        return messages_.question(&window_, QStringLiteral("提示"), question, answers) == 0;
    });
}

void ContactEditor::openForAdding()
{
    runGuarded(messages_, [this] {
        book_.showAll();
        // showAll runs before count(), so the proposed number is one past the count of the list it
        // leaves: with 12 contacts counted, 13 is proposed.
        window_.prepareAddMode(book_.count() + 1, clock_.now().date());
        window_.exec();
    });
}

bool ContactEditor::prepareCurrent()
{
    if (!book_.isListOpen() || book_.count() == 0)
        return false;
    // The list's record number less one is the index passed: record 3 gives contactAt(2).
    window_.prepareEditMode(book_.contactAt(book_.list().recNo() - 1));
    return true;
}

void ContactEditor::openCurrent()
{
    runGuarded(messages_, [this] {
        if (prepareCurrent())
            window_.exec();
    });
}

void ContactEditor::openContact(const Contact &contact)
{
    runGuarded(messages_, [&] {
        window_.prepareEditMode(contact);
        window_.exec();
    });
}

void ContactEditor::removeCurrent()
{
    runGuarded(messages_, [this] {
        // Filling the window here is what lets remove() below act on the listed contact, since
        // remove() reads the name and number only from the window.
        if (!prepareCurrent())
            return;
        const QString question = QStringLiteral("  确定要删除 序号%1 - %2 吗？  ")
                                     .arg(window_.numberText(), window_.nameText());
        const QStringList answers{QStringLiteral("是"), QStringLiteral("否")};
        // Answer 0 is 是; the question belongs to listOwner_, because the detail window is not
        // shown on this path.
        if (messages_.question(listOwner_, QStringLiteral("删除此条数据"), question, answers) == 0)
            remove();
    });
}

template <typename Body>
void ContactEditor::write(Body body)
{
    runGuarded(messages_, [&] {
        WaitCursor wait;
        // The list stays closed for the whole body, so every normal path of a body must call
        // openList itself before it returns; each body below does so on every path.
        book_.closeList();
        try {
            body();
        } catch (...) {
            // A failing reopen is swallowed so that throw; passes on the body's own error, which
            // runGuarded then reports.
            try {
                book_.openList();
            } catch (...) {
                // the first error is the one reported
            }
            throw;
        }
    });
}

void ContactEditor::add()
{
    write([this] {
        const QString name = window_.nameText();
        const QString number = window_.numberText();
        QString warning;
        // Checked in this order, and only the first failure is shown: an empty name hides a
        // missing category. chosenCategory also selects the entry whose name was typed.
        if (trimBlanks(name).isEmpty())
            warning = QStringLiteral("  姓名不能少！  ");
        else if (trimBlanks(window_.categoryText()).isEmpty() || window_.chosenCategory() < 0)
            warning = missingCategory;
        else if (trimBlanks(number).isEmpty())
            warning = QStringLiteral("  序号不能少！  ");
        if (!warning.isEmpty()) {
            messages_.ownedWarning(&window_, warning);
            book_.openList();
            return;
        }
        // A duplicate leaves the window open with its values, as the warnings above do.
        if (book_.contains(name, number, ContactBook::LookUp::ByNumber)) {
            messages_.applicationBox(QStringLiteral("  这个 序号-姓名 已经存在！  "), QStringLiteral("提示"),
                                     MessageIcon::Information);
            book_.openList();
            return;
        }
        book_.insert(window_.contact());
        book_.openList();
        messages_.plain(QStringLiteral("  序号%1 - %2 被成功添加！  ").arg(number, name));
        // Reached only after a successful insert; closing ends the window's modal run.
        window_.close();
    });
}

void ContactEditor::update()
{
    write([this] {
        const QString name = window_.nameText();
        const QString number = window_.numberText();
        if (trimBlanks(name).isEmpty()) {
            messages_.typedDialog(MessageIcon::Warning, QStringLiteral("  请选定一个要修改的记录！  "));
            book_.openList();
            return;
        }
        Contact values = window_.contact();
        // Modified is appended to the field list below, so the stamp is written even when no other
        // field changed.
        values.set(ContactField::Modified, ContactFields::changeStamp(clock_.now()));
        // Only what the user changed is written, and the date of change; every other field
        // keeps what the file holds, even what the window could not show as it is.
        QList<ContactField> fields = window_.changedFields();
        fields << ContactField::Modified;
        // A category text that names no category would store a category no list shows;
        // asked only once the contact is found, so a renamed contact is still "not found".
        const auto result = book_.update(name, number, values, fields, [this, &values, &fields] {
            // An untouched category is not written, so a name the nine do not know (a file
            // may have renamed its categories) does not stand in the way.
            if (!fields.contains(ContactField::Category))
                return true;
            const int category = window_.chosenCategory();
            values.set(ContactField::Category, category);
            return category >= 0;
        });
        // NotFound and Declined keep the window open for another try. Updated and Refused both
        // fall through to reopen the list and close the window, so a refused write closes it too.
        switch (result) {
        case ContactBook::UpdateResult::NotFound:
            messages_.typedDialog(MessageIcon::Warning, notFound);
            book_.openList();
            return;
        case ContactBook::UpdateResult::Declined:
            messages_.ownedWarning(&window_, missingCategory);
            book_.openList();
            return;
        case ContactBook::UpdateResult::Updated:
            messages_.plain(QStringLiteral("  成功修改：序号%1 - %2 !   ").arg(number, name));
            break;
        case ContactBook::UpdateResult::Refused:
            messages_.applicationBox(QStringLiteral("系统出错,注意数据输入完整"), QStringLiteral("提示"),
                                     MessageIcon::Information);
            break;
        }
        book_.openList();
        window_.close();
    });
}

void ContactEditor::remove()
{
    write([this] {
        const QString name = window_.nameText();
        const QString number = window_.numberText();
        if (trimBlanks(name).isEmpty()) {
            messages_.typedDialog(MessageIcon::Warning, QStringLiteral("  请选定一个要删除的记录！  "));
            book_.openList();
            return;
        }
        // A negative count and zero both report notFound; the negative path reopens the list
        // itself, while zero is handled after the reopen below.
        const int deleted = book_.remove(name, number);
        if (deleted < 0) {
            messages_.typedDialog(MessageIcon::Warning, notFound);
            book_.openList();
            return;
        }
        book_.openList();
        // The name and the number may belong to two different contacts: then no row
        // has both and nothing was deleted.
        if (deleted == 0) {
            messages_.typedDialog(MessageIcon::Warning, notFound);
            return;
        }
        messages_.plain(QStringLiteral("  序号%1 - %2 已经被删除！ ").arg(number, name));
        window_.close();
    });
}
