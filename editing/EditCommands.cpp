#include "app/MainForm.h"

void TmainForm::addbtClick() {}
void TmainForm::DBGrid1DblClick() {}
void TmainForm::N18Click() {}
void TmainForm::N19Click() {}
