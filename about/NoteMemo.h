#pragma once
#include <QRect>
#include <QString>

class QPlainTextEdit;
class QWidget;

// The yellow text field of the about box and the help window: 宋体 12 px in black on
// yellow, lines wrapped at the edge, a vertical scroll bar. The text stays editable; what
// the user types there lasts until the program ends and is never saved.
QPlainTextEdit *makeNoteMemo(QWidget *parent, const QRect &place, const QString &text);
