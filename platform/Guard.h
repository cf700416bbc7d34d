#pragma once
#include <QString>
#include <functional>
#include <stdexcept>

class MessageService;

// An error with a message in Chinese that says what failed and on which file or value.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message);
    QString message() const { return message_; }

private:
    QString message_;
};

// The hourglass over the whole program for the life of the object.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Runs one handler; an error that escapes it is shown by the general error report and
// the program goes on with the next event. Returns false when the handler failed.
bool runGuarded(MessageService &messages, const std::function<void()> &handler);
