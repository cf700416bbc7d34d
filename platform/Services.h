#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

#include "platform/MessageService.h"

class QWidget;

// The small outside services the program needs, each behind an interface so that tests
// can put a double in its place.

class Shell {
public:
    virtual ~Shell() = default;
    virtual bool open(const QUrl &url) = 0; // mailto: and web addresses
};

class Printers {
public:
    virtual ~Printers() = default;
    virtual QStringList names() = 0;
};

class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    // Returns the chosen file, or nothing when the user cancels.
    virtual std::optional<QString> ask(QWidget *parent, const QString &proposedName,
                                       const QString &filter, const QString &defaultSuffix) = 0;
};

class OpenDialog {
public:
    virtual ~OpenDialog() = default;
    // Returns the chosen existing file, or nothing when the user cancels. `filter` holds
    // the name filters separated by ";;"; `selectedFilter` is the one shown first.
    virtual std::optional<QString> ask(QWidget *parent, const QString &caption, const QString &filter,
                                       const QString &selectedFilter) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void clear() = 0;
};

class UserName {
public:
    virtual ~UserName() = default;
    virtual QString loginName() = 0; // empty when it cannot be read
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() = 0;
};

// A per-user marker that tells whether another copy of the program runs.
class InstanceMarker {
public:
    virtual ~InstanceMarker() = default;
    // Claims the marker for this process; false when another running copy holds it.
    virtual bool claim(const QString &applicationTitle) = 0;
};

// The desktop's secret store, for the passwords the program must keep (the contact server's).
// A secret is never written to a plain file, shown or logged.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The secret kept under the key; nothing when none is kept. Throws AppError when the
    // store answers with an error other than "no such entry".
    virtual std::optional<QString> read(const QString &key) = 0;
    // Keeps the secret. False: no secret store answers, so it is kept for this session only
    // and will be asked for again at the next start.
    virtual bool write(const QString &key, const QString &secret) = 0;
    virtual void remove(const QString &key) = 0;
};

// All services together; the program uses the Qt implementations, tests their doubles.
struct Platform {
    std::shared_ptr<MessageService> messages;
    std::shared_ptr<Shell> shell;
    std::shared_ptr<Printers> printers;
    std::shared_ptr<SaveDialog> saveDialog;
    std::shared_ptr<OpenDialog> openDialog;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<UserName> userName;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<InstanceMarker> instanceMarker;
    std::shared_ptr<SecretStore> secrets;
    // The folder of the program, where its database lies; empty: the executable's folder.
    QString programFolder;

    static Platform qt();
};
