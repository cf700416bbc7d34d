/*
 * Builds the fixed-size help dialog around one yellow memo holding the help text. It closes on a
 * left click released on its own surface and centres itself when the program shows it.
 */
#include "about/HelpWindow.h"

#include "about/AboutTexts.h"
#include "about/NoteMemo.h"
#include "platform/Fonts.h"
#include "platform/WindowPlacement.h"

#include <QMouseEvent>
#include <QShowEvent>

HelpWindow::HelpWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("helpForm"));
    setWindowTitle(QStringLiteral("帮助"));
    setFixedSize(422, 233);
    setFont(msSansSerif8());
    makeNoteMemo(this, QRect(8, 8, 409, 217), helpText());
}

// Only clicks on the window's own surface arrive here: the text field takes its own clicks.
void HelpWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must land inside the window: a press that starts here and ends outside does not
    // close it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        close();
    QDialog::mouseReleaseEvent(event);
}

void HelpWindow::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        centreOnScreen(*this);
    QDialog::showEvent(event);
}
