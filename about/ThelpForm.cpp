/*
 * Builds the fixed-size help dialog around one yellow memo holding the help text. FormClick closes
 * it after a left click released on the form's own surface, and the form centres itself when the
 * program shows it.
 */
#include "about/ThelpForm.h"

#include "about/AboutTexts.h"
#include "about/NoteMemo.h"
#include "platform/Fonts.h"
#include "platform/WindowPlacement.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QShowEvent>

ThelpForm::ThelpForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("helpForm"));
    setWindowTitle(QStringLiteral("帮助"));
    setFixedSize(422, 233);
    setFont(msSansSerif8());
    // Memo1 is owned by the form through its parent; the member only keeps a handle to it.
    Memo1 = makeNoteMemo(this, QRect(8, 8, 409, 217), helpText());
}

void ThelpForm::FormClick()
{
    close();
}

// Only clicks on the form's own surface arrive here: the text field takes its own clicks.
void ThelpForm::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must land inside the form: a press that starts here and ends outside does not
    // close it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        FormClick();
    QDialog::mouseReleaseEvent(event);
}

void ThelpForm::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        centreOnScreen(*this);
    QDialog::showEvent(event);
}
