#pragma once
#include <QString>

#include <stdexcept>

// An error raised by the database engine layer; its message, in Chinese, names what
// failed and on which file, and is shown to the user as is. what() holds it in UTF-8, so
// the program's error report shows it like any other error.
class EngineError : public std::runtime_error {
public:
    explicit EngineError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// What the program was doing when SQLite failed; the same failure is worded for it.
enum class EngineWork { Access, Compaction };

// The one table from SQLite's result codes to the user's words. `file` is the database's
// path, `detail` SQLite's own message, `context` the statement or value concerned.
QString engineErrorText(int code, EngineWork work, const QString &file, const QString &detail,
                        const QString &context = QString());
