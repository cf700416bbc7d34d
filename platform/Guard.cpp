#include "platform/Guard.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QCursor>

AppError::AppError(const QString &message)
    : std::runtime_error(message.toStdString()), message_(message)
{
}

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

bool runGuarded(MessageService &messages, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const AppError &e) {
        messages.errorReport(e.message());
    } catch (const std::exception &e) {
        messages.errorReport(QString::fromUtf8(e.what()));
    }
    return false;
}
