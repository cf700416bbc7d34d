/*
 * Hand-made doubles for the outside services. Each one records what it is asked in public fields
 * and answers with a public value that the test sets beforehand. TestPlatform holds one shared
 * instance of each, so a test can set answers and read the records through typed pointers while
 * the program reaches the same objects through Platform.
 */
#pragma once
#include "RecordingMessages.h"
#include "platform/Services.h"

#include <QHash>
#include <QList>
#include <QUrl>

// Doubles for the outside services: everything they are asked is recorded.
struct FakeShell : Shell {
    QList<QUrl> opened;
    // Always reports success; the URL is only recorded.
    bool open(const QUrl &url) override { opened << url; return true; }
};

struct FakePrinters : Printers {
    // Empty by default, so the program sees a machine with no printers.
    QStringList list;
    QStringList names() override { return list; }
};

struct FakeSaveDialog : SaveDialog {
    // Unset by default, so every ask returns nothing until a test gives it a path.
    std::optional<QString> answer;
    QString proposedName, filter, defaultSuffix;
    // Counts calls, so a test can check whether the dialog was offered at all.
    int asked = 0;
    std::optional<QString> ask(QWidget *, const QString &proposed, const QString &f,
                               const QString &suffix) override
    {
        ++asked;
        proposedName = proposed;
        filter = f;
        defaultSuffix = suffix;
        return answer;
    }
};

struct FakeOpenDialog : OpenDialog {
    std::optional<QString> answer;
    QString caption, filter, selectedFilter;
    int asked = 0;
    std::optional<QString> ask(QWidget *, const QString &c, const QString &f, const QString &selected) override
    {
        ++asked;
        caption = c;
        filter = f;
        selectedFilter = selected;
        return answer;
    }
};

struct FakeClipboard : Clipboard {
    int cleared = 0;
    void clear() override { ++cleared; }
};

struct FakeUserName : UserName {
    QString name = QStringLiteral("tester");
    QString loginName() override { return name; }
};

struct FakeClock : Clock {
    // A fixed moment, so the dates the program writes can be predicted.
    QDateTime time = QDateTime(QDate(2026, 12, 12), QTime(15, 30, 45));
    QDateTime now() override { return time; }
};

struct FakeInstanceMarker : InstanceMarker {
    // True lets every claim succeed whatever the name; false makes every claim fail.
    bool free = true;
    bool claim(const QString &) override { return free; }
};

// A secret store in memory; `persistent` false plays a desktop where no store answers.
struct FakeSecretStore : SecretStore {
    QHash<QString, QString> kept;
    bool persistent = true;
    std::optional<QString> read(const QString &key) override
    {
        if (!kept.contains(key))
            return std::nullopt;
        return kept.value(key);
    }
    bool write(const QString &key, const QString &secret) override
    {
        // The secret is kept even when persistent is false. A later read in this process still
        // finds it, while the program is told that the write failed.
        kept.insert(key, secret);
        return persistent;
    }
    void remove(const QString &key) override { kept.remove(key); }
};

// A platform made of doubles, with typed access to each of them.
struct TestPlatform {
    std::shared_ptr<RecordingMessages> messages = std::make_shared<RecordingMessages>();
    std::shared_ptr<FakeShell> shell = std::make_shared<FakeShell>();
    std::shared_ptr<FakePrinters> printers = std::make_shared<FakePrinters>();
    std::shared_ptr<FakeSaveDialog> saveDialog = std::make_shared<FakeSaveDialog>();
    std::shared_ptr<FakeOpenDialog> openDialog = std::make_shared<FakeOpenDialog>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeUserName> userName = std::make_shared<FakeUserName>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeInstanceMarker> instanceMarker = std::make_shared<FakeInstanceMarker>();
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();

    // The program's folder as the main window sees it; empty: the test binary's folder.
    QString programFolder;

    Platform platform() const;
};
