#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// Every box the program shows goes through this service, so that the texts, captions,
// icons and buttons are fixed in one place and tests can answer boxes with a recorder.
enum class MessageIcon { None, Warning, Information, Stop, Question };

enum class MessageKind {
    OwnedWarning,   // a box owned by a window: caption "警告", warning icon, OK
    ApplicationBox, // the application's box with an explicit caption and icon, OK
    TypedDialog,    // caption is the English word of the kind ("Warning", "Information"), OK
    Plain,          // caption is the application title, no icon, OK
    ErrorReport,    // caption is the application title, stop icon, OK
    Question        // caption and buttons given by the caller; returns the chosen button
};

struct MessageRequest {
    MessageKind kind = MessageKind::Plain;
    QWidget *owner = nullptr;
    QString caption;
    QString text;
    MessageIcon icon = MessageIcon::None;
    QStringList buttons{QStringLiteral("OK")};
};

class MessageService {
public:
    virtual ~MessageService() = default;

    // Shows the box and returns the index of the button that closed it (-1: closed otherwise).
    virtual int show(const MessageRequest &request) = 0;

    static QString applicationTitle();

    void ownedWarning(QWidget *owner, const QString &text);
    void applicationBox(const QString &text, const QString &caption, MessageIcon icon);
    void typedDialog(MessageIcon kind, const QString &text);
    void plain(const QString &text);
    void errorReport(const QString &errorText);
    int question(QWidget *owner, const QString &caption, const QString &text, const QStringList &buttons);

    // The general error report adds a full stop when the text's last character sorts after ".".
    static QString errorReportText(const QString &errorText);
};
