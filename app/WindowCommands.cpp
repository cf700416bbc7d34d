#include "app/MainForm.h"

#include "about/TaboutForm.h"
#include "about/ThelpForm.h"

// The help window and the about box, shown modally; closing them only hides them.
void TmainForm::N11Click()
{
    if (helpForm)
        helpForm->exec();
}

void TmainForm::N12Click()
{
    if (aboutForm)
        aboutForm->exec();
}
