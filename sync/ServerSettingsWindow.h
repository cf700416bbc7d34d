#pragma once
#include "sync/CardDavClient.h"
#include "sync/SyncSettings.h"

#include <QDialog>

class MessageService;
class SecretStore;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "通讯录服务器": the server's address, the user name and password, 连接 to find the user's
// address books and the choice of one, and when to sync by itself. OK keeps the settings and
// puts the password into the secret store; a password left empty keeps the stored one.
class ServerSettingsWindow : public QDialog {
    Q_OBJECT
public:
    ServerSettingsWindow(const SyncSettings &settings, MessageService &messages, SecretStore &secrets,
                         QWidget *parent = nullptr);

    SyncSettings settings() const;
    // The 连接 button: finds the address books; errors are shown as boxes.
    void connectToServer();
    void accept() override;
    void setTimeout(int milliseconds) { timeoutMs_ = milliseconds; }

private:
    QString missingInput(bool needBook) const;
    QString password() const;

    SyncSettings initial_;
    MessageService &messages_;
    SecretStore &secrets_;
    QLineEdit *serverEdit_;
    QLineEdit *userEdit_;
    QLineEdit *passwordEdit_;
    QPushButton *connectButton_;
    QComboBox *bookCombo_;
    QCheckBox *atStartCheck_;
    QSpinBox *everySpin_;
    QList<AddressBookInfo> books_;
    int timeoutMs_ = 30000;
};
