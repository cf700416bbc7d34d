/*
 * Each helper copies the widget's own palette or font, changes one part and sets the copy back, so
 * the widget's other colours and font settings stay as they were.
 */
#include "platform/WidgetLook.h"

#include "platform/SystemColors.h"

#include <QWidget>

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void setUnderlined(QWidget *widget, bool underlined)
{
    QFont font = widget->font();
    font.setUnderline(underlined);
    widget->setFont(font);
}

void setInfoBackground(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, infoBackground());
    widget->setPalette(palette);
}
