#pragma once
#include "platform/Services.h"
#include "sync/SyncEngine.h"
#include "sync/SyncSettings.h"

#include <QObject>
#include <QTimer>

class ContactBook;
class QSettings;
class QWidget;

// What the main window calls for the contact server: the settings window (系统 menu
// "通讯录服务器…"), a sync now ("立即同步") with a progress window and cancel, and the syncs
// at start-up and every N minutes when the settings ask for them. After a sync that changed
// contacts here the list is opened again and the book says its contacts changed.
//
// A sync of its own accord (at start-up, by the timer) shows no closing box. Its failure is
// shown once: while automatic syncs go on failing the same way (a server away for the night,
// a changed password) no further box piles up at every interval, until a sync succeeds or the
// user syncs by hand, whose failure is always shown.
class SyncController : public QObject {
    Q_OBJECT
public:
    // `settings` is where the server's settings are kept; the program's own QSettings when null.
    SyncController(ContactBook &book, Platform platform, QWidget *window, QSettings *settings = nullptr,
                   QObject *parent = nullptr);
    ~SyncController() override;

    void openSettings();
    // Syncs now, the closing box with its counts at the end. False when it did not complete.
    bool syncNow();
    // Once the main window shows: a sync when the settings ask for one at start-up, and the
    // timer for syncs every N minutes.
    void startUp();

    bool isRunning() const { return running_; }
    const SyncCounts &lastCounts() const { return last_; }
    // Each request's time limit (tests shorten it).
    void setTimeout(int milliseconds) { timeoutMs_ = milliseconds; }

    // The closing box's text.
    static QString summary(const SyncCounts &counts);

signals:
    void finished(bool completed);

private:
    bool run(bool quiet);
    QSettings &settings();
    void applySchedule(const SyncSettings &s);

    ContactBook &book_;
    Platform platform_;
    QWidget *window_;
    QSettings *settings_;
    bool ownsSettings_ = false;
    QTimer timer_;
    bool running_ = false;
    bool quietFailureShown_ = false; // an automatic sync's failure was shown, none since succeeded
    SyncCounts last_;
    int timeoutMs_ = 30000;
};
