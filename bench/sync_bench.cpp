// The first sync of many contacts each way against a local Radicale server, set against the
// same number of plain HTTP requests to that server in the same run:
//  - up: a contact file of generated contacts into an empty address book (every contact
//    read, turned into a card, PUT with If-None-Match, its link stored);
//  - down: the filled address book into an empty contact file (sync-collection, the cards
//    fetched by addressbook-multiget, read, stored with their links);
//  - plain: as many PUTs of one small card to new names through QNetworkAccessManager, as
//    many at once as the sync sends, with nothing else done.
// Reports the median of each and the ratios to the plain requests.
//
//   sync_bench [contacts=10000] [runs=3]
#include "contacts/ContactBook.h"
#include "generator/ContactGenerator.h"
#include "generator/Measure.h"
#include "store/DbConnection.h"
#include "sync/CardDavClient.h"
#include "sync/SyncEngine.h"
#include "sync/SyncStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

using bench::median;

namespace {

constexpr int parallel = 4; // what the client sends at once

void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(text);
}

class Radicale {
public:
    explicit Radicale(const QString &dir) : dir_(dir)
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port_ = probe.serverPort();
        probe.close();
        writeFile(dir + QStringLiteral("/users"), "bench:bench\n");
        writeFile(dir + QStringLiteral("/config"),
                  QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n[auth]\ntype = htpasswd\nhtpasswd_filename = %2/users\n"
                                 "htpasswd_encryption = plain\n[storage]\nfilesystem_folder = %2/storage\n"
                                 "[web]\ntype = none\n[logging]\nlevel = warning\n")
                      .arg(port_)
                      .arg(dir)
                      .toUtf8());
        process_.setProgram(QStringLiteral("/usr/bin/radicale"));
        process_.setArguments({QStringLiteral("--config"), dir + QStringLiteral("/config")});
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start();
        for (int i = 0; i < 300; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(port_));
            if (s.waitForConnected(100))
                return;
            QThread::msleep(50);
        }
        qFatal("radicale did not start");
    }
    ~Radicale()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }
    QUrl addBook(const QString &name)
    {
        const QString folder = dir_ + QStringLiteral("/storage/collection-root/bench/") + name;
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/.Radicale.props"), "{\"tag\": \"VADDRESSBOOK\"}");
        return url().resolved(QUrl(QStringLiteral("/bench/%1/").arg(name)));
    }

private:
    QString dir_;
    int port_ = 0;
    QProcess process_;
};

SyncCounts syncOnce(const QString &folder, const Radicale &server, const QUrl &book)
{
    ContactBook contacts;
    contacts.openInFolder(folder + QLatin1Char('/'));
    CardDavClient client;
    client.setAccount(server.url(), QStringLiteral("bench"), QStringLiteral("bench"));
    SyncStore store(contacts.connection());
    SyncEngine engine(store, client);
    SyncEngine::Options o;
    o.book = book;
    o.account = QStringLiteral("bench@") + book.toString();
    o.now = QDateTime::currentDateTime();
    return engine.run(o);
}

// The same number of PUTs of one small card, nothing else.
void plainPuts(const QUrl &book, int count)
{
    QNetworkAccessManager network;
    const QByteArray auth = "Basic " + QByteArray("bench:bench").toBase64();
    int next = 0, running = 0;
    QEventLoop loop;
    std::function<void()> launch = [&] {
        while (running < parallel && next < count) {
            const int i = next++;
            QNetworkRequest r(book.resolved(QUrl(QStringLiteral("plain-%1.vcf").arg(i))));
            r.setRawHeader("Authorization", auth);
            r.setRawHeader("Content-Type", "text/vcard; charset=utf-8");
            r.setRawHeader("If-None-Match", "*");
            const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:plain-" + QByteArray::number(i)
                                    + "\r\nFN:张三\r\nN:张;三;;;\r\nTEL;TYPE=CELL:13800000000\r\nEND:VCARD\r\n";
            QNetworkReply *reply = network.put(r, card);
            ++running;
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 201)
                    qFatal("plain PUT failed: %s", reply->readAll().constData());
                reply->deleteLater();
                --running;
                launch();
                if (running == 0)
                    loop.quit();
            });
        }
    };
    launch();
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir;
    Radicale server(dir.path());
    const QString source = dir.filePath(QStringLiteral("source.mdb"));
    ContactGenerator::generate(source, count);

    std::vector<double> up, down, plain;
    for (int run = 0; run < runs; ++run) {
        const QString upFolder = dir.filePath(QStringLiteral("up%1").arg(run));
        const QString downFolder = dir.filePath(QStringLiteral("down%1").arg(run));
        QDir().mkpath(upFolder);
        QDir().mkpath(downFolder);
        QFile::copy(source, upFolder + QStringLiteral("/db1.mdb"));
        ContactGenerator::generate(downFolder + QStringLiteral("/db1.mdb"), 0);
        const QUrl book = server.addBook(QStringLiteral("book%1").arg(run));
        const QUrl plainBook = server.addBook(QStringLiteral("plain%1").arg(run));

        QElapsedTimer t;
        t.start();
        const SyncCounts sent = syncOnce(upFolder, server, book);
        up.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        const SyncCounts received = syncOnce(downFolder, server, book);
        down.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        plainPuts(plainBook, count);
        plain.push_back(t.nsecsElapsed() / 1e9);
        std::printf("run %d: up %.2f s (%d uploaded), down %.2f s (%d downloaded), plain %.2f s\n", run + 1, up.back(),
                    sent.uploaded, down.back(), received.downloaded, plain.back());
        if (sent.uploaded != count || received.downloaded != count)
            qFatal("the sync did not move every contact");
        std::fflush(stdout);
    }
    const double p = median(plain);
    std::printf("\n%d contacts, median of %d runs\n", count, runs);
    std::printf("first sync up (book -> empty server):   %.2f s (ratio %.2f)\n", median(up), median(up) / p);
    std::printf("first sync down (server -> empty book): %.2f s (ratio %.2f)\n", median(down), median(down) / p);
    std::printf("%d plain PUT requests:                  %.2f s\n", count, p);
    return 0;
}
