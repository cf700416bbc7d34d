#pragma once
#include <QIcon>

class QApplication;

// Draws every window of the program in the skin from now on: the style sheet kept in the
// resources is applied to the whole application. Throws AppError when it cannot be read.
void activateSkin(QApplication &app);

// The program's icon, in all the sizes it is drawn at (window frames, the about box).
QIcon tellaroIcon();
