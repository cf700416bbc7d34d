#include "app/MainForm.h"

void TmainForm::N11Click() {}
void TmainForm::N12Click() {}
