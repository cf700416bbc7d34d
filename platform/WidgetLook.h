#pragma once
#include <QColor>

class QWidget;

// The few looks the program gives single controls on top of the skin.

// Text in this colour (inputs and labels alike).
void setTextColour(QWidget *widget, const QColor &colour);
void setUnderlined(QWidget *widget, bool underlined);
// The background the desktop draws behind tooltips, which the program's inputs wear.
void setInfoBackground(QWidget *widget);
