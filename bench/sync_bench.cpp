// The first sync of many contacts each way against a local Radicale server, set against the
// same number of plain HTTP requests to a second Radicale server in the same run:
//  - up: a contact file of generated contacts into an empty address book (every contact
//    read, turned into a card, PUT with If-None-Match, its link stored), while a child
//    process PUTs the very same cards to its own server through QNetworkAccessManager, as
//    many at once as the sync sends, with nothing else done. The two run side by side so
//    that both meet the same load on the machine: Radicale checks every card of a book for
//    the new card's UID on each new card, so most of the time is the server's either way;
//  - down: the filled address book into an empty contact file (sync-collection, the cards
//    fetched by addressbook-multiget, read, stored with their links), set against the child
//    GETting each card once, each alone on the machine.
// Reports the median of each and the ratios to the plain requests.
//
//   sync_bench [contacts=10000] [runs=3]
#include "contacts/ContactBatch.h"
#include "contacts/ContactBook.h"
#include "sync/CardMerge.h"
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
#include <QFileInfo>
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

// The cards the sync uploads for the contacts of a file, each under the UID it would get.
QList<QByteArray> cardsOf(const QString &file)
{
    ContactBook contacts;
    contacts.openInFolder(QFileInfo(file).absolutePath() + QLatin1Char('/'));
    ContactBatch rows(contacts); // every stored contact, as the sync reads them; written nothing
    QList<QByteArray> cards;
    for (int p = 0; p < rows.storedCount(); ++p)
        cards << CardMerge::newCard(rows.stored(p), QStringLiteral("plain-%1").arg(p));
    return cards;
}

// One request per card, nothing else: a PUT of each card to a new name, or a GET of it back.
void plainRequests(const QUrl &book, const QList<QByteArray> &cards, bool put)
{
    QNetworkAccessManager network;
    const QByteArray auth = "Basic " + QByteArray("bench:bench").toBase64();
    qsizetype next = 0;
    int running = 0;
    QEventLoop loop;
    std::function<void()> launch = [&] {
        while (running < parallel && next < cards.size()) {
            const qsizetype i = next++;
            QNetworkRequest r(book.resolved(QUrl(QStringLiteral("plain-%1.vcf").arg(i))));
            r.setRawHeader("Authorization", auth);
            QNetworkReply *reply = nullptr;
            if (put) {
                r.setRawHeader("Content-Type", "text/vcard; charset=utf-8");
                r.setRawHeader("If-None-Match", "*");
                reply = network.put(r, cards[i]);
            } else {
                reply = network.get(r);
            }
            ++running;
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, put] {
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != (put ? 201 : 200))
                    qFatal("plain request failed: %s", reply->readAll().constData());
                reply->deleteLater();
                --running;
                launch();
                if (running == 0)
                    loop.quit();
            });
        }
    };
    launch();
    if (running > 0)
        loop.exec();
}

// The child's part: its own server ("ready 0" once it is up), the PUTs ("put <seconds>"),
// then, after a line on its input, the GETs ("get <seconds>").
int plainChild(const QString &source)
{
    QTemporaryDir dir;
    Radicale server(dir.path());
    const QUrl book = server.addBook(QStringLiteral("plain"));
    const QList<QByteArray> cards = cardsOf(source);
    std::printf("ready 0\n"); // the server is up and the cards made: both sides start now
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    plainRequests(book, cards, true);
    std::printf("put %.3f\n", t.nsecsElapsed() / 1e9);
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    t.restart();
    plainRequests(book, cards, false);
    std::printf("get %.3f\n", t.nsecsElapsed() / 1e9);
    std::fflush(stdout);
    return 0;
}

// The seconds of a line "<word> <seconds>" the child writes.
double childSeconds(QProcess &child, const char *word)
{
    while (!child.canReadLine())
        if (!child.waitForReadyRead(-1))
            qFatal("the plain requests stopped: %s", child.readAllStandardError().constData());
    const QList<QByteArray> parts = child.readLine().trimmed().split(' ');
    if (parts.size() != 2 || parts[0] != word)
        qFatal("unexpected line from the plain requests");
    return parts[1].toDouble();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--plain") == 0)
        return plainChild(QString::fromLocal8Bit(argv[2]));
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir;
    Radicale server(dir.path());
    const QString source = dir.filePath(QStringLiteral("source/db1.mdb"));
    QDir().mkpath(dir.filePath(QStringLiteral("source")));
    ContactGenerator::generate(source, count);


    std::vector<double> up, down, puts, gets;
    for (int run = 0; run < runs; ++run) {
        const QString upFolder = dir.filePath(QStringLiteral("up%1").arg(run));
        const QString downFolder = dir.filePath(QStringLiteral("down%1").arg(run));
        QDir().mkpath(upFolder);
        QDir().mkpath(downFolder);
        QFile::copy(source, upFolder + QStringLiteral("/db1.mdb"));
        ContactGenerator::generate(downFolder + QStringLiteral("/db1.mdb"), 0);
        const QUrl book = server.addBook(QStringLiteral("book%1").arg(run));

        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--plain"), source});
        if (!child.waitForStarted())
            qFatal("the plain requests did not start");
        childSeconds(child, "ready");
        QElapsedTimer t;
        t.start();
        const SyncCounts sent = syncOnce(upFolder, server, book);
        up.push_back(t.nsecsElapsed() / 1e9);
        puts.push_back(childSeconds(child, "put"));
        t.restart();
        const SyncCounts received = syncOnce(downFolder, server, book);
        down.push_back(t.nsecsElapsed() / 1e9);
        child.write("go\n");
        gets.push_back(childSeconds(child, "get"));
        child.waitForFinished(-1);
        std::printf("run %d: up %.2f s (%d uploaded) | %d PUTs %.2f s; down %.2f s (%d downloaded) | %d GETs %.2f s\n",
                    run + 1, up.back(), sent.uploaded, count, puts.back(), down.back(), received.downloaded, count,
                    gets.back());
        std::fflush(stdout);
        if (sent.uploaded != count || received.downloaded != count)
            qFatal("the sync did not move every contact");
    }
    std::printf("\n%d contacts, median of %d runs\n", count, runs);
    std::printf("first sync up (book -> empty server):   %8.2f s (ratio %.2f)\n", median(up), median(up) / median(puts));
    std::printf("  the same cards in plain PUTs:         %8.2f s\n", median(puts));
    std::printf("first sync down (server -> empty book): %8.2f s (ratio %.2f)\n", median(down), median(down) / median(gets));
    std::printf("  each card in plain GETs:              %8.2f s\n", median(gets));
    return 0;
}
