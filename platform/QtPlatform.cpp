/*
 * Implements the Platform's service interfaces with Qt boxes, dialogs, desktop and printer queries
 * and the POSIX user database; Platform::qt builds one shared object of each. Most of them pass
 * each call straight through and keep no state. The instance marker keeps its QLockFile alive for
 * as long as the Platform holds it, and the secret store keeps its session secrets there too.
 */
#include "platform/Services.h"
#include "platform/KeychainSecretStore.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLockFile>
#include <QMessageBox>
#include <QPushButton>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace {

class QtMessageService : public MessageService {
public:
    int show(const MessageRequest &r) override
    {
        // Without an owner the box is parented to whichever window is active, and to none when no
        // window is active.
        QMessageBox box(r.owner ? r.owner : QApplication::activeWindow());
        box.setWindowTitle(r.caption);
        // Texts show as they stand: a name with angle brackets is not markup, and the
        // blanks around a message stay.
        box.setTextFormat(Qt::PlainText);
        box.setText(r.text);
        switch (r.icon) {
        case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MessageIcon::Stop: box.setIcon(QMessageBox::Critical); break;
        case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
        }
        QList<QAbstractButton *> buttons;
        // The first caption gets AcceptRole and becomes the default button for Enter; every later
        // one gets RejectRole.
        for (const QString &caption : r.buttons)
            buttons << box.addButton(caption, buttons.isEmpty() ? QMessageBox::AcceptRole
                                                                : QMessageBox::RejectRole);
        if (!buttons.isEmpty())
            box.setDefaultButton(static_cast<QPushButton *>(buttons.first()));
        // For a question with several buttons Escape presses the last one, so escaping returns
        // that button's index instead of -1.
        if (r.kind == MessageKind::Question && buttons.size() > 1)
            box.setEscapeButton(buttons.last());
        box.exec();
        // When no added button was clicked, clickedButton matches none of them and indexOf gives
        // -1, as show promises.
        return int(buttons.indexOf(box.clickedButton()));
    }
};

class QtShell : public Shell {
public:
    bool open(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

class QtPrinters : public Printers {
public:
    QStringList names() override { return QPrinterInfo::availablePrinterNames(); }
};

class QtSaveDialog : public SaveDialog {
public:
    std::optional<QString> ask(QWidget *parent, const QString &proposedName, const QString &filter,
                               const QString &defaultSuffix) override
    {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(filter);
        // A name typed without a suffix gets defaultSuffix appended, and selectFile fills in the
        // proposed name beforehand.
        dialog.setDefaultSuffix(defaultSuffix);
        dialog.selectFile(proposedName);
        // An existing file is replaced without a question, as the export expects.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }
};

class QtOpenDialog : public OpenDialog {
public:
    std::optional<QString> ask(QWidget *parent, const QString &caption, const QString &filter,
                               const QString &selectedFilter) override
    {
        QFileDialog dialog(parent, caption);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(filter);
        // An empty selectedFilter leaves the dialog on the first filter in the list.
        if (!selectedFilter.isEmpty())
            dialog.selectNameFilter(selectedFilter);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }
};

class QtClipboard : public Clipboard {
public:
    void clear() override { QGuiApplication::clipboard()->clear(); }
};

class QtUserName : public UserName {
public:
    QString loginName() override
    {
        // The account of the real user id comes first; the USER environment variable is used only
        // when the user database has no name for it.
        if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_name)
            return QString::fromLocal8Bit(pw->pw_name);
        return qEnvironmentVariable("USER");
    }
};

class QtClock : public Clock {
public:
    QDateTime now() override { return QDateTime::currentDateTime(); }
};

// The marker is a lock file per user; the lock dies with its process, so a crashed copy
// never blocks the next start.
class LockFileMarker : public InstanceMarker {
public:
    bool claim(const QString &applicationTitle) override
    {
        // The runtime folder belongs to one user; the temporary folder is shared, so the uid in
        // the lock's name keeps users apart.
        QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (dir.isEmpty())
            dir = QDir::tempPath();
        const QString path =
            dir + QStringLiteral("/%1-%2.lock").arg(applicationTitle).arg(getuid());
        lock_ = std::make_unique<QLockFile>(path);
        lock_->setStaleLockTime(0);
        // A wait of 0 makes tryLock answer at once instead of waiting for another copy to let go.
        return lock_->tryLock(0);
    }

private:
    std::unique_ptr<QLockFile> lock_;
};

} // namespace

Platform Platform::qt()
{
    Platform p;
    p.messages = std::make_shared<QtMessageService>();
    p.shell = std::make_shared<QtShell>();
    p.printers = std::make_shared<QtPrinters>();
    p.saveDialog = std::make_shared<QtSaveDialog>();
    p.openDialog = std::make_shared<QtOpenDialog>();
    p.clipboard = std::make_shared<QtClipboard>();
    p.userName = std::make_shared<QtUserName>();
    p.clock = std::make_shared<QtClock>();
    p.instanceMarker = std::make_shared<LockFileMarker>();
    // The service name under which every secret of the program is filed in the keychain.
    p.secrets = makeKeychainSecretStore(QStringLiteral("Tellaro"));
    return p;
}
