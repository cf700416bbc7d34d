#pragma once
#include <QApplication>
#include <QColor>
#include <QPalette>

// The colour the desktop draws behind tooltips: the background of the program's info-tip
// coloured edits and of the grid's even rows.
inline QColor infoBackground()
{
    return QApplication::palette().color(QPalette::ToolTipBase);
}
