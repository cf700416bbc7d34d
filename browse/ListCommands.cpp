#include "app/MainForm.h"

#include "platform/Guard.h"
#include "store/DbQuery.h"
#include "store/ListStatement.h"

// Showing all contacts: the list statement again, and the count in the status bar.
void TmainForm::allButtonClick()
{
    guarded([this] {
        WaitCursor wait;
        ADOQuery1->close();
        ADOQuery1->clearSql();
        ADOQuery1->addSql(ListStatement::text());
        ADOQuery1->open();
        setPanelText(1, countText(ADOQuery1->recordCount()));
    });
}

void TmainForm::N17Click(QAction *) {}
void TmainForm::DBGrid1TitleClick(int) {}
void TmainForm::seachButtonClick() {}
void TmainForm::seachEditKeyPress(QChar &) {}
void TmainForm::N39Click(QAction *) {}
