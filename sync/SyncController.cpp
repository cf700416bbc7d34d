/*
 * Runs contact syncs against the configured CardDAV server, on demand, at start-up and on a timer
 * whose interval comes from the stored SyncSettings. Each run() reads the password from the secret
 * store, builds a CardDavClient, a SyncStore on the book's database connection and a SyncEngine,
 * and shows a window-modal progress dialog whose cancel button cancels the client. running_
 * prevents overlapping runs, and quietFailureShown_ suppresses repeated failure boxes from
 * automatic runs. Afterwards the book's open list is reopened and contactsChanged is emitted
 * whenever the engine was started.
 */
#include "sync/SyncController.h"

#include "contacts/ContactBook.h"
#include "platform/Guard.h"
#include "sync/CardDavClient.h"
#include "sync/ServerSettingsWindow.h"
#include "sync/SyncStore.h"

#include <QApplication>
#include <QProgressDialog>
#include <QSettings>

namespace {

const QString caption = QStringLiteral("同步");

} // namespace

SyncController::SyncController(ContactBook &book, Platform platform, QWidget *window, QSettings *settings,
                               QObject *parent)
    : QObject(parent), book_(book), platform_(std::move(platform)), window_(window), settings_(settings)
{
    // When no settings object is given, a default QSettings is created here and owned; the
    // destructor deletes it only in that case.
    if (!settings_) {
        settings_ = new QSettings;
        ownsSettings_ = true;
    }
    // Parenting the member timer lets findChild locate it by the object name set next.
    timer_.setParent(this); // found by its name
    timer_.setObjectName(QStringLiteral("syncTimer"));
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Not while the user is in a window that writes contacts (the detail window, an
        // import, a merge): its write would meet the sync's. The next tick tries again.
        if (QApplication::activeModalWidget())
            return;
        // The settings are reloaded on every tick, so changes saved since the timer started are
        // honoured.
        if (!running_ && SyncSettings::load(this->settings()).isComplete())
            run(true);
    });
}

SyncController::~SyncController()
{
    if (ownsSettings_)
        delete settings_;
}

QSettings &SyncController::settings()
{
    return *settings_;
}

void SyncController::applySchedule(const SyncSettings &s)
{
    // For example, 15 minutes gives 900000 ms; the maximum of 1440 minutes is 86400000 ms, which
    // fits in an int.
    if (s.isComplete() && s.everyMinutes > 0)
        timer_.start(s.everyMinutes * 60 * 1000);
    else
        timer_.stop();
}

void SyncController::openSettings()
{
    runGuarded(*platform_.messages, [&] {
        ServerSettingsWindow dialog(SyncSettings::load(settings()), *platform_.messages, *platform_.secrets, window_);
        dialog.setTimeout(timeoutMs_);
        // A cancelled dialog leaves both the stored settings and the timer untouched; an accepted
        // one is saved and rescheduled at once.
        if (dialog.exec() != QDialog::Accepted)
            return;
        const SyncSettings chosen = dialog.settings();
        chosen.save(settings());
        applySchedule(chosen);
    });
}

void SyncController::startUp()
{
    const SyncSettings s = SyncSettings::load(settings());
    applySchedule(s);
    if (s.isComplete() && s.atStart)
        run(true);
}

bool SyncController::syncNow()
{
    return run(false);
}

QString SyncController::summary(const SyncCounts &c)
{
    QString text = QStringLiteral("同步完成。\n从服务器下载：%1 个联系人\n上传到服务器：%2 个联系人\n"
                                  "在本机删除：%3 个联系人\n在服务器上删除：%4 个联系人\n冲突：%5 个")
                       .arg(c.downloaded).arg(c.uploaded).arg(c.deletedHere).arg(c.deletedOnServer).arg(c.conflicts);
    if (c.conflicts > 0)
        text += QStringLiteral("（两边都修改过的联系人：本机的版本已保留，服务器上的版本另存为一个联系人，备注以“【同步冲突】”开头）");
    if (!c.skipped.isEmpty()) {
        text += QStringLiteral("\n\n服务器上有 %1 张名片无法读取，未作同步：").arg(c.skipped.size());
        // At most ten unreadable cards are listed; with twelve, ten lines are followed by "……".
        for (const QString &s : c.skipped.mid(0, 10))
            text += QStringLiteral("\n") + s;
        if (c.skipped.size() > 10)
            text += QStringLiteral("\n……");
    }
    return text;
}

bool SyncController::run(bool quiet)
{
    // A second call while running returns false without any message.
    if (running_)
        return false;
    const SyncSettings s = SyncSettings::load(settings());
    // The timer and startUp check completeness before calling, so this box normally comes from
    // syncNow.
    if (!s.isComplete()) {
        platform_.messages->applicationBox(
            QStringLiteral("还没有设置通讯录服务器：请先在“系统”菜单的“通讯录服务器…”中设置服务器和通讯录。"), caption,
            MessageIcon::Information);
        return false;
    }
    running_ = true;
    last_ = SyncCounts();
    if (!quiet)
        quietFailureShown_ = false;
    bool completed = false;
    bool touched = false;
    bool failed = false;
    auto work = [&] {
        const std::optional<QString> password = platform_.secrets->read(s.secretKey());
        // Thrown before touched is set, so a missing password does not reopen the list.
        if (!password)
            throw AppError(QStringLiteral("没有保存用户“%1”的密码：请在“系统”菜单的“通讯录服务器…”中输入密码").arg(s.user));
        CardDavClient client;
        client.setTimeout(timeoutMs_);
        client.setAccount(CardDavClient::addressFromUser(s.server), s.user, *password);
        SyncStore store(book_.connection());
        SyncEngine engine(store, client);

        // A range of 0 to 0 shows a busy indicator until the engine reports a total.
        QProgressDialog progress(QStringLiteral("正在同步通讯录…"), QStringLiteral("取消"), 0, 0, window_);
        progress.setObjectName(QStringLiteral("SyncProgress"));
        progress.setWindowTitle(caption);
        progress.setWindowModality(Qt::WindowModal);
        // Shown at once, also for a sync the user did not start: while it runs nothing else
        // may write contacts.
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        // Cancelling only flags the client; the engine's next progress report sees the flag and
        // throws SyncCancelled.
        connect(&progress, &QProgressDialog::canceled, &client, &CardDavClient::cancel);

        SyncEngine::Options options;
        options.book = QUrl(s.book);
        options.syncCollection = s.syncCollection;
        options.account = s.account();
        options.now = platform_.clock->now();
        // Set before the engine runs, because its batches commit as they go and a later failure
        // still leaves local changes.
        touched = true;
        try {
            last_ = engine.run(
                options,
                [&](const QString &stage, int done, int total) {
                    progress.setLabelText(stage);
                    progress.setMaximum(total);
                    progress.setValue(done);
                },
                [&](SyncEngine::Side side, int count, int total) {
                    const QString text =
                        side == SyncEngine::Side::Server
                            ? QStringLiteral("这次同步将删除服务器上的 %1 个联系人（共 %2 个），因为它们已在本机删除。\n"
                                             "是否删除？选“保留”则这些联系人会重新回到本机。")
                            : QStringLiteral("这次同步将删除本机的 %1 个联系人（共 %2 个），因为它们已在服务器上删除。\n"
                                             "是否删除？选“保留”则这些联系人会重新上传到服务器。");
                    // Button 0 is the delete button; false makes the engine keep the contacts
                    // instead of deleting them.
                    return platform_.messages->question(window_, caption, text.arg(count).arg(total),
                                                        {QStringLiteral("删除"), QStringLiteral("保留")}) == 0;
                });
            completed = true;
        } catch (const SyncCancelled &) {
            // Cancellation is handled here, so it counts neither as completed nor as failed.
            progress.close();
            platform_.messages->applicationBox(
                QStringLiteral("同步已取消。已经完成的部分已保存，下次同步会从这里继续，不会丢失联系人。"), caption,
                MessageIcon::Information);
            return;
        }
        progress.close();
        // An automatic run shows the summary only when some cards could not be read.
        if (!quiet || !last_.skipped.isEmpty())
            platform_.messages->applicationBox(summary(last_), caption, MessageIcon::Information);
    };
    runGuarded(*platform_.messages, [&] {
        try {
            work();
        } catch (...) {
            // Every exception marks the run as failed. It is rethrown for runGuarded to show,
            // except for an automatic run whose earlier failure has already been shown.
            failed = true;
            // An automatic sync failing again after its failure was shown: not shown again.
            if (quiet && quietFailureShown_)
                return;
            throw;
        }
    });
    if (completed)
        quietFailureShown_ = false;
    else if (failed && quiet)
        quietFailureShown_ = true;
    // The list shows what the file holds now, whatever part of the sync was done.
    if (touched) {
        runGuarded(*platform_.messages, [&] {
            // The list is reopened only if it was open, under its own guard, so a failure here
            // does not undo the sync's result.
            if (book_.isListOpen()) {
                book_.closeList();
                book_.openList();
            }
        });
        emit book_.contactsChanged();
    }
    // Cleared before finished is emitted, so a slot on that signal may start another sync.
    running_ = false;
    emit finished(completed);
    return completed;
}
