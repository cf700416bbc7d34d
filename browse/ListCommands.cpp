#include "app/MainForm.h"

#include "platform/Blanks.h"
#include "browse/CheckMark.h"
#include "browse/ContactGrid.h"
#include "browse/ContactListModel.h"
#include "browse/KeywordSearch.h"
#include "browse/ListReload.h"
#include "browse/Renumbering.h"
#include "platform/Guard.h"
#include "platform/MessageService.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>


namespace {

const QString sortMarker = QStringLiteral("▽");

} // namespace

// Showing all contacts: the list statement again, and the count in the status bar.
void TmainForm::allButtonClick()
{
    guarded([this] {
        WaitCursor wait;
        reloadWithListStatement(*ADOQuery1);
        setPanelText(1, countText(ADOQuery1->recordCount()));
    });
}

// The count (N17, and N24 of the context menu): the whole list again, its count in the
// search box, the status bar and a box.
void TmainForm::N17Click(QAction *sender)
{
    guarded([this, sender] {
        WaitCursor wait;
        CheckMark mark(sender);
        reloadWithListStatement(*ADOQuery1);
        const QString count = QString::number(ADOQuery1->recordCount());
        seachEdit->setText(QStringLiteral("当前数据总数： ") + count);
        setPanelText(1, countText(ADOQuery1->recordCount()));
        if (N17->isChecked() || N24->isChecked())
            messages().typedDialog(MessageIcon::Information,
                                   QStringLiteral("数据库记录数据总数： ") + count + QStringLiteral("  条"));
    });
}

// A click on a column title sorts the loaded rows by the column's field, ascending and
// descending in turn (one direction for the whole grid); the title shows the direction.
void TmainForm::DBGrid1TitleClick(int logicalColumn)
{
    if (!ADOQuery1->isOpen())
        return;
    guarded([this, logicalColumn] {
        ContactListModel &columns = *DBGrid1->listModel();
        const QString field = columns.column(logicalColumn).field;
        QString title = trimBlanks(columns.column(logicalColumn).title);
        if (title.contains(sortMarker)) {
            title.chop(1);
            title = trimBlanks(title);
        }
        if (sortAscendingNext) {
            ADOQuery1->sort(field + QStringLiteral(" ASC"));
            columns.setTitle(logicalColumn, title + QLatin1Char(' '));
            columns.setTextColor(logicalColumn, QColor(0, 0, 0));
            sortAscendingNext = false;
        } else {
            ADOQuery1->sort(field + QStringLiteral(" DESC"));
            columns.setTitle(logicalColumn, title + QLatin1Char(' ') + sortMarker);
            columns.setTextColor(logicalColumn, QColor(0, 128, 0));
            sortAscendingNext = true;
        }
    });
}

// The keyword search in the checked mode; the count found goes to a box and the status bar.
void TmainForm::seachButtonClick()
{
    guarded([this] {
        WaitCursor wait;
        const std::pair<QRadioButton *, SearchMode> modes[] = {
            {RadioButton1, SearchMode::All},
            {RadioButton2, SearchMode::MobileOrPhs},
            {RadioButton3, SearchMode::PhoneOrFax},
            {RadioButton4, SearchMode::NameOrCategory}};
        for (const auto &[button, mode] : modes) {
            if (!button->isChecked())
                continue;
            ADOQuery1->close();
            ADOQuery1->clearSql();
            if (KeywordSearch::isEmptyKeyword(seachEdit->text())) {
                messages().ownedWarning(this, KeywordSearch::emptyKeywordMessage(mode));
                return;
            }
            ADOQuery1->addSql(KeywordSearch::statement(mode, seachEdit->text()));
            ADOQuery1->open();
        }
        const QString found = QString::number(ADOQuery1->recordCount());
        messages().typedDialog(MessageIcon::Information,
                               QStringLiteral("查找到数据： ") + found + QStringLiteral("  条"));
        setPanelText(1, QStringLiteral(" 查找到数据总数： ") + found);
    });
}

// Enter in the search edit or on a search mode starts the search; other keys are typed.
void TmainForm::seachEditKeyPress(QChar &key)
{
    if (key == QChar(13))
        seachButton->click();
}

// Renumbering (N39 by name, N40 by category, N41 by date of change): the check mark on the
// clicked entry picks the pass's order; the list then shows what it showed, renumbered.
void TmainForm::N39Click(QAction *sender)
{
    guarded([this, sender] {
        WaitCursor wait;
        CheckMark mark(sender);
        ADOQuery1->close();
        // The pass query lives for the pass only.
        DbQuery pass(ADOConnection1);
        if (N39->isChecked())
            pass.addSql(Renumbering::byNameStatement());
        if (N40->isChecked())
            pass.addSql(Renumbering::byCategoryStatement());
        if (N41->isChecked())
            pass.addSql(Renumbering::byModifiedStatement());
        Renumbering::run(*ADOConnection1, pass);
        ADOQuery1->open();
    });
}
