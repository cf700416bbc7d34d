/*
 * Implements the error type, the override cursor and the guarded handler runner; each CursorScope
 * pushes one cursor onto Qt's override stack and pops it when destroyed.
 */
#include "platform/Guard.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QCursor>

// toStdString encodes UTF-8, which runGuarded decodes again from what().
AppError::AppError(const QString &message)
    : std::runtime_error(message.toStdString()), message_(message)
{
}

CursorScope::CursorScope(Qt::CursorShape shape)
{
    QApplication::setOverrideCursor(QCursor(shape));
}

CursorScope::~CursorScope()
{
    QApplication::restoreOverrideCursor();
}

bool runGuarded(MessageService &messages, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        // Every error of the program carries its message in UTF-8.
        messages.errorReport(QString::fromUtf8(e.what()));
    }
    return false;
}
