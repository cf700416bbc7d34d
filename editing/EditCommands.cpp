#include "app/MainForm.h"
#include "browse/ListReload.h"

#include "editing/TProgramForm.h"
#include "store/DbQuery.h"

#include <QPushButton>

// Add mode: the full list again, the next number proposed, the fields emptied.
void TmainForm::addbtClick()
{
    if (!ProgramForm)
        return;
    guarded([this] {
        reloadWithListStatement(*ADOQuery1);
        ProgramForm->prepareAddMode(ADOQuery1->recordCount() + 1, platform().clock->now().date());
        ProgramForm->exec();
    });
}

// Edit mode: the contact of the grid's current row. Without a current row there is
// nothing to show.
void TmainForm::DBGrid1DblClick()
{
    if (!ProgramForm || !ADOQuery1->isOpen() || ADOQuery1->recordCount() == 0)
        return;
    guarded([this] {
        ProgramForm->prepareEditMode(*ADOQuery1);
        ProgramForm->exec();
    });
}

// The menu commands act on whatever the detail window holds, shown or not.
void TmainForm::N18Click()
{
    if (ProgramForm)
        ProgramForm->updateButton->click();
}

void TmainForm::N19Click()
{
    if (ProgramForm)
        ProgramForm->delButton->click();
}
