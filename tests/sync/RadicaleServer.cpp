/*
 * Runs a Radicale process with a config, an htpasswd file and a storage folder, all written into
 * its own temporary folder. It waits until the port accepts connections and stops the process on
 * destruction. Address books are created by writing Radicale's storage layout directly. Cards are
 * written or read through a separate Python peer script, which logs in as the book's owner with
 * the password that password() gives.
 */
#include "RadicaleServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

int freePort()
{
    // Binding to port 0 lets the system pick an unused port; the probe releases it on return,
    // leaving it for Radicale to take.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(text);
}

} // namespace

QString RadicaleServer::password(const QString &user)
{
    // Same pw-<user> form as the users file written in the constructor: alice gets pw-alice.
    return QStringLiteral("pw-") + user;
}

RadicaleServer::RadicaleServer()
{
    writeFile(dir_.filePath(QStringLiteral("users")), "alice:pw-alice\ncarol:pw-carol\n");
    QDir(dir_.path()).mkpath(QStringLiteral("storage/collection-root"));
    // Chosen once at construction, so a restarted server keeps the URLs already handed out.
    port_ = freePort();
    const QString config = QStringLiteral(
                               "[server]\nhosts = 127.0.0.1:%1\n"
                               "[auth]\ntype = htpasswd\nhtpasswd_filename = %2\nhtpasswd_encryption = plain\n"
                               "delay = 0\n" // wrong passwords are refused at once
                               "[storage]\nfilesystem_folder = %3\n"
                               "[web]\ntype = none\n"
                               "[logging]\nlevel = warning\nmask_passwords = True\n")
                               .arg(port_)
                               .arg(dir_.filePath(QStringLiteral("users")), dir_.filePath(QStringLiteral("storage")));
    writeFile(dir_.filePath(QStringLiteral("config")), config.toUtf8());
}

RadicaleServer::~RadicaleServer()
{
    stop();
}

bool RadicaleServer::start()
{
    process_.setProgram(QStringLiteral("/usr/bin/radicale"));
    process_.setArguments({QStringLiteral("--config"), dir_.filePath(QStringLiteral("config"))});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    // The server goes with the test, however the test ends.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start();
    if (!process_.waitForStarted(5000))
        return false;
    QElapsedTimer waited;
    waited.start();
    // A started process is not listening yet, so this polls for up to 15 seconds; a process that
    // has exited ends the wait at once.
    while (waited.elapsed() < 15000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port_));
        if (socket.waitForConnected(200))
            return true;
        if (process_.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return false;
}

void RadicaleServer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // SIGTERM first for a clean shutdown; SIGKILL only after 5 seconds without an exit.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QUrl RadicaleServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_));
}

QUrl RadicaleServer::addBook(const QString &user, const QString &name, const QString &displayName)
{
    const QString folder = dir_.filePath(QStringLiteral("storage/collection-root/%1/%2").arg(user, name));
    QDir().mkpath(folder);
    // The VADDRESSBOOK tag in .Radicale.props makes Radicale serve this folder as an address book.
    writeFile(folder + QStringLiteral("/.Radicale.props"),
              QStringLiteral("{\"tag\": \"VADDRESSBOOK\", \"D:displayname\": \"%1\"}").arg(displayName).toUtf8());
    return url().resolved(QUrl(QStringLiteral("/%1/%2/").arg(user, name)));
}

QByteArray RadicaleServer::peer(const QUrl &book, const QString &user, const QStringList &args, const QByteArray &input)
{
    // With no user given, the owner is the first path segment: /alice/review1/ gives alice.
    const QString who = user.isEmpty() ? book.path().section(QLatin1Char('/'), 1, 1) : user;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const QString interpreter = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    p.start(interpreter, QStringList{QStringLiteral(TELLARO_SYNC_PEER), book.toString(), who, password(who)} + args);
    p.write(input);
    p.closeWriteChannel();
    // A timeout or a nonzero exit fails the test with the peer's standard error, and an empty
    // array is returned.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        const QByteArray why = "dav_peer.py " + args.join(QLatin1Char(' ')).toUtf8() + " failed ("
                               + QByteArray::number(p.exitCode()) + "): " + p.readAllStandardError();
        QTest::qFail(why.constData(), __FILE__, __LINE__);
        return {};
    }
    return p.readAllStandardOutput();
}

void RadicaleServer::put(const QUrl &book, const QString &name, const QByteArray &card, const QString &user)
{
    peer(book, user, {QStringLiteral("put"), name}, card);
}

void RadicaleServer::remove(const QUrl &book, const QString &name, const QString &user)
{
    peer(book, user, {QStringLiteral("delete"), name}, {});
}

QJsonObject RadicaleServer::cards(const QUrl &book, const QString &user)
{
    // The empty reply after a failure parses to an empty object.
    return QJsonDocument::fromJson(peer(book, user, {QStringLiteral("dump")}, {})).object();
}
