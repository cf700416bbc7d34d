#pragma once
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// A real Radicale server on 127.0.0.1 and a free port, with users in a plain htpasswd file and
// its storage in a temporary folder; stopped when the object goes.
class RadicaleServer {
public:
    RadicaleServer();
    ~RadicaleServer();

    bool start();           // on the port chosen before, when started again
    void stop();
    QUrl url() const;       // the server's root
    int port() const { return port_; }

    // A new, empty address book of the user.
    QUrl addBook(const QString &user, const QString &name, const QString &displayName);

    // The second client (dav_peer.py): puts or deletes a card, or reads every card of a book,
    // each checked by python3-vobject. Fails the test when the peer fails.
    void put(const QUrl &book, const QString &name, const QByteArray &card, const QString &user = {});
    void remove(const QUrl &book, const QString &name, const QString &user = {});
    QJsonObject cards(const QUrl &book, const QString &user = {});

    static QString password(const QString &user);

private:
    QByteArray peer(const QUrl &book, const QString &user, const QStringList &args, const QByteArray &input);

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
