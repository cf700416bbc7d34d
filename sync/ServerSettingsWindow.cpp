/*
 * Builds a dialog for the CardDAV account: server address, user, password, the address book to
 * sync and the automatic-sync options. Pressing 连接 checks the typed input, asks a CardDavClient to
 * discover the user's books and fills the combo box with them. settings() reads the edits back
 * over the settings the dialog was opened with. accept() checks the input again, this time
 * requiring a book, and only closes the dialog after the typed password has been offered to the
 * secret store. Errors thrown while connecting or saving go through runGuarded and the
 * MessageService.
 */
#include "sync/ServerSettingsWindow.h"

#include "platform/Guard.h"
#include "platform/MessageService.h"
#include "platform/Services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

namespace {

// A row of the form: the label names its input for screen readers too.
template <typename Input>
Input *addRow(QFormLayout *form, const QString &labelText, Input *input, QWidget *field = nullptr)
{
    auto *label = new QLabel(labelText);
    label->setBuddy(input);
    QString name = labelText;
    // Strips mnemonic groups such as "(&S)" and then any stray '&', and the next step drops a
    // trailing full-width colon. For example, "服务器地址(&S)：" becomes "服务器地址" as the accessible name.
    name.remove(QRegularExpression(QStringLiteral("\\(&.\\)"))).remove(QLatin1Char('&'));
    if (name.endsWith(QStringLiteral("：")))
        name.chop(1);
    input->setAccessibleName(name);
    // When a container widget is passed, the row shows that container, but the label's buddy stays
    // the input itself, so the shortcut still focuses the input.
    form->addRow(label, field ? field : input);
    return input;
}

} // namespace

ServerSettingsWindow::ServerSettingsWindow(const SyncSettings &settings, MessageService &messages,
                                           SecretStore &secrets, QWidget *parent)
    : QDialog(parent), initial_(settings), messages_(messages), secrets_(secrets)
{
    setObjectName(QStringLiteral("ServerSettingsWindow"));
    setWindowTitle(QStringLiteral("通讯录服务器"));
    auto *form = new QFormLayout;

    serverEdit_ = addRow(form, QStringLiteral("服务器地址(&S)："), new QLineEdit(settings.server));
    serverEdit_->setObjectName(QStringLiteral("serverEdit"));
    serverEdit_->setPlaceholderText(QStringLiteral("https://dav.example.com/"));
    // Room for a whole address: the fields grow with the window from this width.
    serverEdit_->setMinimumWidth(320);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    userEdit_ = addRow(form, QStringLiteral("用户名(&U)："), new QLineEdit(settings.user));
    userEdit_->setObjectName(QStringLiteral("userEdit"));
    passwordEdit_ = addRow(form, QStringLiteral("密码(&P)："), new QLineEdit);
    passwordEdit_->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    // The hint is shown only when a password is already stored for these settings; password()
    // falls back to that stored one when the field is left empty.
    if (settings.isComplete() && secrets.read(settings.secretKey()))
        passwordEdit_->setPlaceholderText(QStringLiteral("（已保存；不改请留空）"));

    auto *bookRow = new QWidget;
    auto *bookLayout = new QHBoxLayout(bookRow);
    bookLayout->setContentsMargins(0, 0, 0, 0);
    bookCombo_ = new QComboBox;
    bookCombo_->setObjectName(QStringLiteral("bookCombo"));
    // Seeds the combo box with the saved book so that OK works without reconnecting. The item data
    // is the book's URL, and the text is its name, or the URL when it has no name.
    if (!settings.book.isEmpty())
        bookCombo_->addItem(settings.bookName.isEmpty() ? settings.book : settings.bookName, settings.book);
    connectButton_ = new QPushButton(QStringLiteral("连接(&C)"));
    connectButton_->setObjectName(QStringLiteral("connectButton"));
    connectButton_->setAccessibleName(QStringLiteral("连接"));
    bookLayout->addWidget(bookCombo_, 1);
    bookLayout->addWidget(connectButton_);
    addRow(form, QStringLiteral("通讯录(&B)："), bookCombo_, bookRow);

    atStartCheck_ = new QCheckBox(QStringLiteral("程序启动时同步(&T)"));
    atStartCheck_->setObjectName(QStringLiteral("syncAtStartCheck"));
    atStartCheck_->setAccessibleName(QStringLiteral("程序启动时同步"));
    atStartCheck_->setChecked(settings.atStart);
    // Has an empty label so the check box sits in the field column; its accessible name is set by
    // hand because addRow is not used here.
    form->addRow(QString(), atStartCheck_);
    everySpin_ = addRow(form, QStringLiteral("自动同步间隔(&M)："), new QSpinBox);
    everySpin_->setObjectName(QStringLiteral("syncIntervalSpin"));
    // The range is 0 to 1440 minutes (one day). A value of 0 shows the special text, and
    // SyncController::applySchedule stops the timer for it.
    everySpin_->setRange(0, 24 * 60);
    everySpin_->setSuffix(QStringLiteral(" 分钟"));
    everySpin_->setSpecialValueText(QStringLiteral("不自动同步"));
    everySpin_->setValue(settings.everyMinutes);

    auto *buttons = new QDialogButtonBox;
    auto *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    auto *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Goes to the overridden accept() so the input is validated before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &ServerSettingsWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(connectButton_, &QPushButton::clicked, this, &ServerSettingsWindow::connectToServer);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QString ServerSettingsWindow::password() const
{
    // Returns the typed password when one was entered. Otherwise it reads the secret stored under
    // the key of the settings as now typed, so a changed server or user finds that account's
    // password, or an empty string.
    if (!passwordEdit_->text().isEmpty())
        return passwordEdit_->text();
    SyncSettings typed = settings();
    return secrets_.read(typed.secretKey()).value_or(QString());
}

SyncSettings ServerSettingsWindow::settings() const
{
    // Starts from the opening settings so any fields this dialog does not edit are carried over
    // unchanged.
    SyncSettings s = initial_;
    s.server = serverEdit_->text().trimmed();
    s.user = userEdit_->text().trimmed();
    const int chosen = bookCombo_->currentIndex();
    // An empty combo box has index -1, which gives an empty book and name.
    s.book = chosen >= 0 ? bookCombo_->itemData(chosen).toString() : QString();
    s.bookName = chosen >= 0 ? bookCombo_->itemText(chosen) : QString();
    // Takes syncCollection only from a book found by the last discovery. Without a reconnect,
    // books_ is empty and the opening value is kept.
    for (const AddressBookInfo &b : books_)
        if (b.url.toString() == s.book)
            s.syncCollection = b.syncCollection;
    s.atStart = atStartCheck_->isChecked();
    s.everyMinutes = everySpin_->value();
    return s;
}

// What the user must still fill in or mend before the server can be asked; empty when
// nothing. A warning, not an error report: nothing went wrong yet.
QString ServerSettingsWindow::missingInput(bool needBook) const
{
    const SyncSettings s = settings();
    if (s.server.isEmpty() || s.user.isEmpty())
        return QStringLiteral("请填写服务器地址和用户名。");
    if (const QString problem = CardDavClient::addressProblem(CardDavClient::addressFromUser(s.server));
        !problem.isEmpty())
        return problem;
    // The 连接 button passes false, because connecting is how books are found in the first place.
    if (needBook && s.book.isEmpty())
        return QStringLiteral("还没有选择通讯录：请按“连接”找到服务器上的通讯录，再选择一个。");
    return {};
}

void ServerSettingsWindow::connectToServer()
{
    if (const QString missing = missingInput(false); !missing.isEmpty()) {
        messages_.typedDialog(MessageIcon::Warning, missing);
        return;
    }
    runGuarded(messages_, [&] {
        const QUrl address = CardDavClient::addressFromUser(serverEdit_->text());
        WaitCursor wait;
        CardDavClient client;
        client.setTimeout(timeoutMs_);
        client.setAccount(address, userEdit_->text().trimmed(), password());
        // If discovery throws, the combo box and books_ keep their old contents, since clearing
        // happens only after this returns.
        books_ = client.discover();
        // Read before clearing, so the previously chosen URL can be picked again.
        const QString before = settings().book;
        bookCombo_->clear();
        for (const AddressBookInfo &b : books_)
            bookCombo_->addItem(b.displayName.isEmpty() ? b.url.path() : b.displayName, b.url.toString());
        const int again = bookCombo_->findData(before);
        // Falls back to the first book when the old choice is gone. With no books the index stays
        // -1, so accept() then asks for a book.
        bookCombo_->setCurrentIndex(again >= 0 ? again : 0);
    });
}

void ServerSettingsWindow::accept()
{
    const SyncSettings s = settings();
    if (const QString missing = missingInput(true); !missing.isEmpty()) {
        messages_.typedDialog(MessageIcon::Warning, missing);
        return;
    }
    // The password is written only when one was typed. A failed write only informs the user that
    // it lasts for this run and still lets the dialog close; an exception keeps the dialog open.
    const bool ok = runGuarded(messages_, [&] {
        if (!passwordEdit_->text().isEmpty() && !secrets_.write(s.secretKey(), passwordEdit_->text()))
            messages_.applicationBox(QStringLiteral("系统中没有可用的密码存储：密码只在本次运行中保存，下次启动程序后需要重新输入。"),
                                     QStringLiteral("通讯录服务器"), MessageIcon::Information);
    });
    if (ok)
        QDialog::accept();
}
