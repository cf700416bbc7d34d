#pragma once
#include <QString>

class QSettings;

// The contact server as the user set it up. Kept in QSettings; the password is not here, it
// is kept in the desktop's secret store under secretKey().
struct SyncSettings {
    QString server;          // as typed
    QString user;
    QString book;            // the chosen address book's address
    QString bookName;
    bool syncCollection = true;
    bool atStart = false;    // sync when the program starts
    int everyMinutes = 0;    // sync every so many minutes; 0: only when asked

    static SyncSettings load(QSettings &settings);
    void save(QSettings &settings) const;

    bool isComplete() const { return !server.isEmpty() && !user.isEmpty() && !book.isEmpty(); }
    // The password's key in the secret store: the user and the server's scheme, host and port.
    QString secretKey() const;
    // Names the server, the user and the address book the links of the contact file belong to.
    QString account() const;
};
