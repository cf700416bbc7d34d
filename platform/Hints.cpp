/*
 * Sends status tips to the hintChanged signal through one event filter, installed on the window
 * and on the widgets inside the area at construction; widgets made later are not watched. Tooltip
 * events are swallowed wherever they arrive; status tips are taken only at the window.
 */
#include "platform/Hints.h"

#include <QEvent>
#include <QStatusTipEvent>
#include <QWidget>

HintRouter::HintRouter(QWidget *window, Fallback fallback, QWidget *area)
    : QObject(window), window_(window), fallback_(fallback)
{
    // The router is parented to the window and dies with it; the window's own filter is what
    // catches the status tips that travel up to it.
    window->installEventFilter(this);
    if (!area)
        area = window;
    if (area != window)
        watch(area);
    for (QWidget *w : area->findChildren<QWidget *>())
        watch(w);
}

void HintRouter::watch(QWidget *control)
{
    control->installEventFilter(this);
}

bool HintRouter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::StatusTip:
        // Status tips travel up to the window; the window's own filter takes them there.
        if (watched != window_)
            return false;
        emit hintChanged(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    case QEvent::ToolTip:
        return true;
    case QEvent::Enter:
        if (fallback_ == Fallback::NearestParent && watched != window_ && watched->isWidgetType()) {
            const QWidget *w = static_cast<QWidget *>(watched);
            // The climb stops at the first widget with a hint or at the window, whose own hint,
            // empty or not, is then shown, so entering a bare control clears or resets the panel.
            while (w && w->statusTip().isEmpty() && w != window_)
                w = w->parentWidget();
            emit hintChanged(w ? w->statusTip() : QString());
        }
        return false;
    default:
        return false;
    }
}
