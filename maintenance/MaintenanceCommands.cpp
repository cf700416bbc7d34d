#include "app/MainForm.h"

void TmainForm::N32Click() {}
