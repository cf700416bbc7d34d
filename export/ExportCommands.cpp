#include "app/MainForm.h"

void TmainForm::N2Click() {}
void TmainForm::N3Click() {}
