/*
 * Loads and saves the server setup under the carddav group of QSettings. It also derives two texts
 * from it: the secret store's key for the password, and the account text naming whom the sync
 * links belong to.
 */
#include "sync/SyncSettings.h"

#include "sync/CardDavClient.h"

#include <QSettings>

SyncSettings SyncSettings::load(QSettings &s)
{
    SyncSettings out;
    s.beginGroup(QStringLiteral("carddav"));
    out.server = s.value(QStringLiteral("server")).toString();
    out.user = s.value(QStringLiteral("user")).toString();
    out.book = s.value(QStringLiteral("book")).toString();
    out.bookName = s.value(QStringLiteral("bookName")).toString();
    out.syncCollection = s.value(QStringLiteral("syncCollection"), true).toBool();
    out.atStart = s.value(QStringLiteral("syncAtStart"), false).toBool();
    // Clamped to 0 through 1440, so a stored 5000 loads as 1440 and -3 as 0 (sync only when
    // asked).
    out.everyMinutes = qBound(0, s.value(QStringLiteral("syncEveryMinutes"), 0).toInt(), 24 * 60);
    s.endGroup();
    return out;
}

void SyncSettings::save(QSettings &s) const
{
    s.beginGroup(QStringLiteral("carddav"));
    s.setValue(QStringLiteral("server"), server);
    s.setValue(QStringLiteral("user"), user);
    s.setValue(QStringLiteral("book"), book);
    s.setValue(QStringLiteral("bookName"), bookName);
    s.setValue(QStringLiteral("syncCollection"), syncCollection);
    s.setValue(QStringLiteral("syncAtStart"), atStart);
    s.setValue(QStringLiteral("syncEveryMinutes"), everyMinutes);
    s.endGroup();
    // Writes the changes to storage now instead of leaving that to QSettings later.
    s.sync();
}

QString SyncSettings::secretKey() const
{
    // The server as scheme, host and port: two servers on one host are two passwords.
    const QUrl url = CardDavClient::addressFromUser(server);
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("http") ? 80 : 443);
    return QStringLiteral("carddav:%1@%2://%3:%4").arg(user, scheme, url.host()).arg(port);
}

QString SyncSettings::account() const
{
    // User u and book b give u@b, so changing either one names another account.
    return user + QLatin1Char('@') + book;
}
