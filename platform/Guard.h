#pragma once
#include <QString>
#include <Qt>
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

// A cursor over the whole program for the life of the object; the one before comes back
// on every way out.
class CursorScope {
public:
    explicit CursorScope(Qt::CursorShape shape);
    ~CursorScope();
    CursorScope(const CursorScope &) = delete;
    CursorScope &operator=(const CursorScope &) = delete;
};

// The hourglass, for database work and everything else the user waits for.
class WaitCursor : public CursorScope {
public:
    WaitCursor() : CursorScope(Qt::WaitCursor) {}
};

// Runs one handler; an error that escapes it is shown by the general error report and
// the program goes on with the next event. Returns false when the handler failed.
bool runGuarded(MessageService &messages, const std::function<void()> &handler);
