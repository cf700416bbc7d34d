#include "FakeDavServer.h"
#include "RadicaleServer.h"
#include "support/TempDatabase.h"
#include "support/TestPlatform.h"

#include "contacts/ContactBook.h"
#include "contacts/ListRows.h"
#include "platform/Guard.h"
#include "store/DbConnection.h"
#include "sync/CardDavClient.h"
#include "sync/CardMerge.h"
#include "sync/ServerSettingsWindow.h"
#include "sync/SyncController.h"
#include "sync/SyncEngine.h"
#include "sync/SyncStore.h"

#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <sqlite3.h>

namespace {

// A card as a phone writes it: things the program has no field for (a photo, a third mobile
// number, an organisation, an X- property) beside the ones it maps.
QByteArray phoneCard(const QString &uid, const QString &name, const QString &mobile, const QString &note = {})
{
    // The first letter of the name becomes the family part of N and the rest the given part, so
    // "赵六" gives "N:赵;六;;;". The card's first TEL is the given mobile. Two fixed numbers follow:
    // the second is expected in 手机号码2 and the third in the remarks. Lines end in CRLF as vCard
    // requires.
    QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nN:%3;%4;;;\r\n"
                                  "TEL;TYPE=CELL:%5\r\nTEL;TYPE=CELL:13900000002\r\nTEL;TYPE=CELL:13900000003\r\n"
                                  "ORG:星光公司\r\nX-SPOUSE:某人\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ==\r\n")
                       .arg(uid, name, name.left(1), name.mid(1), mobile);
    // A NOTE line is written only for a non-empty note, so callers that pass none get a card with
    // no NOTE property at all.
    if (!note.isEmpty())
        card += QStringLiteral("NOTE:%1\r\n").arg(note);
    card += QStringLiteral("END:VCARD\r\n");
    // The server is given the UTF-8 bytes, which carry the Chinese text of the name, the ORG and
    // the X- property unchanged.
    return card.toUtf8();
}

// A contact file of the test with the program's contact book open on it.
struct Local {
    // Declared before book, so the database is built first and destroyed last: the book's
    // connection closes before the temporary database goes away.
    TempDatabase db;
    ContactBook book;
    // openInFolder is given the folder path with a trailing slash appended.
    Local() { book.openInFolder(db.dir() + QLatin1Char('/')); }
    // Counts rows in xinxi directly, so rows the sync wrote are counted even if the book's own
    // list has not been reloaded.
    int count() { return db.scalar(QStringLiteral("SELECT count(*) FROM xinxi")).toInt(); }
    // TempDatabase::column joins the values with '|' (checkSameOnBothSides splits on it), and the
    // ORDER BY makes the string comparable in tests, for example "赵六|钱七".
    QString names() { return db.column(QStringLiteral("SELECT 姓名 FROM xinxi ORDER BY 姓名")); }
};

// How a test runs one sync.
struct Run {
    // The client is passed along so a test can cancel it from inside a progress callback; stage is
    // the engine's stage text and done the count reached in it.
    std::function<void(CardDavClient &, const QString &stage, int done)> onProgress;
    // Left empty unless a test sets it; it is passed straight to SyncEngine::run and answers the
    // question asked before a large deletion.
    SyncEngine::ConfirmDeletions confirm;
    // Sets Options::batch. Tests lower it so a few contacts already take several rounds, for
    // example 6 contacts at batch 2 take three uploads.
    int batch = 200;
    // False makes the engine compare entity tags instead of using a sync-collection report.
    bool syncCollection = true;
    // Alice's right password by default; wrongPasswordSaysSo replaces it to get a 401.
    QString password = RadicaleServer::password(QStringLiteral("alice"));
};

} // namespace

class SyncTest : public QObject {
    Q_OBJECT

private:
    // One server for the whole test case: started in initTestCase, stopped and restarted inside
    // serverStoppedMidwayThenTheNextSyncCompletes.
    RadicaleServer server_;
    // Numbers the books newBook creates, so no two tests share a book on the shared server.
    int books_ = 0;
    // Passed as Options::now to every sync so SyncEngine::conflictLine(now_) gives the same text
    // the engine wrote into a conflict copy.
    const QDateTime now_ = QDateTime(QDate(2026, 12, 12), QTime(15, 30));

    // Alice's account on the test server, with the given address book chosen.
    SyncSettings aliceAccount(const QUrl &book) const
    {
        // The settings as the window or controller would read them: server root, user and chosen
        // book as strings. The password is not among them; tests put it into the secret store
        // under secretKey().
        SyncSettings s;
        s.server = server_.url().toString();
        s.user = QStringLiteral("alice");
        s.book = book.toString();
        return s;
    }

    // The counter is incremented before formatting, so the first book is "book1". Every book gets
    // the same display name.
    QUrl newBook() { return server_.addBook(QStringLiteral("alice"), QStringLiteral("book%1").arg(++books_), QStringLiteral("家人")); }

    // Runs with every Run default: alice's right password, batch 200, sync-collection on, no
    // progress hook and no deletion answer.
    SyncCounts sync(Local &local, const QUrl &book) { return sync(local, book, Run()); }
    SyncCounts sync(Local &local, const QUrl &book, const Run &run)
    {
        // A new client, store and engine for each call. Only the database holds what one sync
        // leaves for the next: its links and its token.
        CardDavClient client;
        // A stalled answer fails after 5 seconds.
        client.setTimeout(5000);
        client.setAccount(server_.url(), QStringLiteral("alice"), run.password);
        // The store works on the book's own connection, so the engine's writes go into the same
        // file the book shows, and the tests' SQL sees them.
        SyncStore store(local.book.connection());
        SyncEngine engine(store, client);
        SyncEngine::Options o;
        o.book = book;
        o.syncCollection = run.syncCollection;
        // The same "alice@<book>" string that account() builds for the child process, so an
        // in-process sync and a killed child sync use one account name for the book.
        o.account = QStringLiteral("alice@") + book.toString();
        o.now = now_;
        o.batch = run.batch;
        // The callback drops the engine's third progress argument. It holds references to client
        // and run, which outlive the call to engine.run.
        return engine.run(
            o, [&](const QString &stage, int done, int) { if (run.onProgress) run.onProgress(client, stage, done); },
            run.confirm);
    }

    static QString countsText(const SyncCounts &c)
    {
        // Order: downloaded, uploaded, deleted here, deleted on the server, conflicts. For example
        // "0 2 0 0 1" means two uploads and one conflict.
        return QStringLiteral("%1 %2 %3 %4 %5").arg(c.downloaded).arg(c.uploaded).arg(c.deletedHere).arg(c.deletedOnServer).arg(c.conflicts);
    }

    // Every card on the server (each read by python3-vobject) and the synced contacts here
    // hold the same names, none twice.
    void checkSameOnBothSides(Local &local, const QUrl &book)
    {
        // A JSON object keyed by card file name (tests look up "p1.vcf" in it), each value the
        // card's text.
        const QJsonObject cards = server_.cards(book);
        QStringList serverNames;
        for (const QJsonValue &card : cards) {
            const std::optional<Contact> c = CardMerge::read(card.toString().toUtf8());
            // A failed QVERIFY returns from this helper only; the calling test goes on and is
            // reported as failed.
            QVERIFY(c);
            serverNames << c->text(ContactField::Name);
        }
        // Both lists are sorted so the server's file order and the local row order do not matter.
        serverNames.sort();
        // SkipEmptyParts turns an empty book into an empty list rather than one empty name.
        QStringList localNames = local.names().split(QLatin1Char('|'), Qt::SkipEmptyParts);
        localNames.sort();
        QCOMPARE(serverNames, localNames);
        // One link row per local contact: a contact that has no link, or a link left behind by a
        // deleted contact, shows up as a count mismatch.
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT count(*) FROM sync_link")).toInt(), localNames.size());
    }


    // Also passed to the child process as its account argument.
    static QString account(const QUrl &book) { return QStringLiteral("alice@") + book.toString(); }

    // Zero-padded to three digits so name order matches number order: 联系人007 < 联系人015 < 联系人120.
    // The "changed" scenario depends on this when it selects rows by comparing names with
    // trialName(15) and trialName(20).
    static QString trialName(int i) { return QStringLiteral("联系人%1").arg(i, 3, 10, QLatin1Char('0')); }
    // "138" plus eight digits, for example 7 gives "13800000007". Tests rewrite the prefix with
    // substr(…, 4), which keeps the eight digits.
    static QString trialMobile(int i) { return QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')); }
    // Inclusive at both ends: from 1 to 120 adds 120 contacts, each with its number as id, trial
    // name, trial mobile and an e-mail made from the number.
    static void addTrialContacts(Local &local, int from, int to)
    {
        // All the inserts go in one transaction and commit together at COMMIT.
        local.db.exec(QStringLiteral("BEGIN"));
        for (int i = from; i <= to; ++i)
            local.db.addContact(i, trialName(i), i % 9, trialMobile(i), QStringLiteral("c%1@example.com").arg(i));
        local.db.exec(QStringLiteral("COMMIT"));
    }

    // Runs one sync of the contact file in another process (this program as the sync child)
    // and kills it (SIGKILL) `delayMs` after it reports `stage` with at least `atDone` done.
    // False when the sync ended before it could be killed there.
    bool killSyncMidway(Local &local, const QUrl &book, int batch, const QString &stage, int atDone, int delayMs)
    {
        // The child is this same test executable, started with --sync-child and a database folder,
        // server URL, book, account and batch size.
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--sync-child"), local.db.dir(), server_.url().toString(), book.toString(),
                            account(book), QString::number(batch)});
        // The child's stderr passes through to the test output. Only stdout is read, where each
        // progress step arrives as a line.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        // A child that did not start counts as not killed.
        if (!child.waitForStarted(10000))
            return false;
        // The outer loop waits up to 20 s for output. canReadLine keeps it draining lines already
        // buffered after the child has stopped writing.
        while (child.waitForReadyRead(20000) || child.canReadLine()) {
            while (child.canReadLine()) {
                const QStringList step = QString::fromUtf8(child.readLine()).trimmed().split(QLatin1Char('\t'));
                // A step is three tab-separated fields. The stage is matched by prefix and the
                // second field is the count done, so "正在上传" with atDone 20 fires at the first
                // upload line reporting 20 or more.
                if (step.size() == 3 && step[0].startsWith(stage) && step[1].toInt() >= atDone) {
                    // A delay of 0 kills at once, right after the line is read; larger delays let
                    // the child get further into the step.
                    if (delayMs > 0)
                        QThread::msleep(delayMs);
                    // QProcess::kill sends SIGKILL on Unix, so the child gets no chance to finish
                    // its current write or transaction.
                    child.kill();
                    child.waitForFinished(10000);
                    // CrashExit only if the kill ended the child. If the child had already exited
                    // normally, the case was not tried and the caller fails the row.
                    return child.exitStatus() == QProcess::CrashExit;
                }
            }
        }
        // The output ended without the awaited stage: the sync finished before reaching it.
        child.waitForFinished(10000);
        return false;
    }

    // Both sides hold exactly the expected contacts (name → mobile number), each once, and the
    // same fields on each side; every card is read by python3-vobject.
    void checkBothSidesHold(Local &local, const QUrl &book, const QMap<QString, QString> &expected)
    {
        // Both sides are keyed by contact name, so a name seen twice on either side fails at once
        // rather than hiding in the map.
        QMap<QString, Contact> onServer, here;
        const QJsonObject cards = server_.cards(book);
        for (auto it = cards.begin(); it != cards.end(); ++it) {
            const std::optional<Contact> c = CardMerge::read(it.value().toString().toUtf8());
            // The card's file name is given on failure, to show which card vobject or CardMerge
            // could not read.
            QVERIFY2(c, qPrintable(it.key()));
            const QString name = c->text(ContactField::Name);
            QVERIFY2(!onServer.contains(name), qPrintable(name + QStringLiteral(" twice on the server")));
            onServer.insert(name, *c);
        }
        // Reads the contacts through SyncStore rather than SQL, so they are the contacts as the
        // engine sees them.
        for (const StoredContact &s : SyncStore(local.book.connection()).contacts()) {
            const QString name = s.contact.text(ContactField::Name);
            QVERIFY2(!here.contains(name), qPrintable(name + QStringLiteral(" twice here")));
            here.insert(name, s.contact);
        }
        // QMap keys come sorted, so the comparison ignores order on both sides.
        QCOMPARE(here.keys(), expected.keys());
        QCOMPARE(onServer.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            // The mobile number is checked only here; the server copy is held to it through
            // sameFields in the next check.
            QCOMPARE(here.value(it.key()).text(ContactField::Mobile1), it.value());
            QVERIFY2(CardMerge::sameFields(onServer.value(it.key()), here.value(it.key())), qPrintable(it.key()));
        }
        // Exactly one link per local contact, none left over from the killed sync.
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT count(*) FROM sync_link")).toInt(), int(here.size()));
    }

private slots:
    void initTestCase()
    {
        // Every sync test runs against a real Radicale installed at this path.
        QVERIFY2(QFile::exists(QStringLiteral("/usr/bin/radicale")), "radicale is not installed (scripts/install-deps.sh)");
        // Nothing else in the case can run without the server, so a failed start stops the case
        // here.
        QVERIFY(server_.start());
    }

    // Rows pair what a user might type with whether the client must accept it.
    void addressesOtherThanHttpsOrThisMachineAreRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://dav.example.com/" << true;
        QTest::newRow("http, this machine") << "http://127.0.0.1:5232/" << true;
        QTest::newRow("http, localhost") << "http://localhost:5232/" << true;
        QTest::newRow("http, ::1") << "http://[::1]:5232/" << true;
        QTest::newRow("http elsewhere") << "http://dav.example.com/" << false;
        // A host that only begins with "localhost" is another machine and must be refused.
        QTest::newRow("http, a name starting like localhost") << "http://localhost.example.com/" << false;
        QTest::newRow("http, the local network") << "http://192.168.1.2/" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/" << false;
        // addressFromUser supplies https when no scheme is typed, so a bare host name is accepted.
        QTest::newRow("no scheme means https") << "dav.example.com" << true;
    }
    void addressesOtherThanHttpsOrThisMachineAreRefused()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        // The same rule is checked two ways: addressProblem returns an empty text for an accepted
        // address, and setAccount throws for a refused one.
        const QUrl url = CardDavClient::addressFromUser(address);
        QCOMPARE(CardDavClient::addressProblem(url).isEmpty(), allowed);
        CardDavClient client;
        bool thrown = false;
        try {
            client.setAccount(url, QStringLiteral("u"), QStringLiteral("p"));
        } catch (const AppError &e) {
            thrown = true;
            // The error names the refused address as the user would see it.
            QVERIFY(e.message().contains(url.toDisplayString()));
        }
        QCOMPARE(thrown, !allowed);
    }

    void discoveryFindsTheUsersAddressBooks()
    {
        // Carol's books are the only ones her discovery should find; the books the other tests
        // make belong to alice.
        const QUrl one = server_.addBook(QStringLiteral("carol"), QStringLiteral("work"), QStringLiteral("同事"));
        const QUrl two = server_.addBook(QStringLiteral("carol"), QStringLiteral("home"), QStringLiteral("家人"));
        CardDavClient client;
        client.setAccount(server_.url(), QStringLiteral("carol"), RadicaleServer::password(QStringLiteral("carol")));
        QStringList found;
        for (const AddressBookInfo &b : client.discover()) {
            // Only the path is compared, since host and port are those of the shared server.
            found << b.displayName + QLatin1Char('=') + b.url.path();
            // Each book found must report that it supports sync-collection.
            QVERIFY(b.syncCollection);
        }
        found.sort();
        QCOMPARE(found, QStringList({QStringLiteral("同事=") + one.path(), QStringLiteral("家人=") + two.path()}));
    }

    void wrongPasswordSaysSo()
    {
        CardDavClient client;
        client.setAccount(server_.url(), QStringLiteral("alice"), QStringLiteral("wrong"));
        try {
            client.discover();
            QFAIL("a wrong password was accepted");
        } catch (const AppError &e) {
            // The message must give the 401 status and mention the password (密码).
            QVERIFY2(e.message().contains(QStringLiteral("401")) && e.message().contains(QStringLiteral("密码")),
                     qPrintable(e.message()));
        }
        // The same through a sync: nothing is written here.
        Local local;
        local.db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
        Run run;
        run.password = QStringLiteral("wrong");
        // The sync fails on the 401 before it writes anything.
        QVERIFY_THROWS_EXCEPTION(AppError, sync(local, newBook(), run));
        QCOMPARE(local.count(), 1);
        // No link rows: a failed first sync leaves the contact file as it was.
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT count(*) FROM sync_link")).toInt(), 0);
    }

    void firstSyncFillsAnEmptyBookFromTheServer()
    {
        const QUrl book = newBook();
        server_.put(book, QStringLiteral("p1.vcf"), phoneCard(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13900000001"), QStringLiteral("老同事")));
        server_.put(book, QStringLiteral("p2.vcf"), phoneCard(QStringLiteral("p2"), QStringLiteral("钱七"), QStringLiteral("13900000011")));
        Local local;
        // The local file was empty, so both server cards are downloaded and nothing else happens.
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("2 0 0 0 0"));
        QCOMPARE(local.names(), QStringLiteral("赵六|钱七"));
        // The card's first mobile goes to 手机号码1 and its second to 手机号码2.
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT 手机号码1 FROM xinxi WHERE 姓名='赵六'")).toString(), QStringLiteral("13900000001"));
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT 手机号码2 FROM xinxi WHERE 姓名='赵六'")).toString(), QStringLiteral("13900000002"));
        // What has no field is shown in the remarks, after the note.
        const QString remarks = local.db.scalar(QStringLiteral("SELECT 备注 FROM xinxi WHERE 姓名='赵六'")).toString();
        // The remarks begin with the card's NOTE and a CRLF. Below that they hold the third number
        // and the ORG, which have no column here.
        QVERIFY2(remarks.startsWith(QStringLiteral("老同事\r\n")) && remarks.contains(QStringLiteral("13900000003"))
                     && remarks.contains(QStringLiteral("星光公司")), qPrintable(remarks));
        // New contacts get ids 1 and 2, in download order.
        QCOMPARE(local.db.column(QStringLiteral("SELECT id FROM xinxi ORDER BY id")), QStringLiteral("1|2"));
        // A second sync right away finds nothing changed on either side.
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 0 0 0 0"));
        checkSameOnBothSides(local, book);
    }

    void firstSyncFillsAnEmptyServerFromTheBook()
    {
        Local local;
        local.db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000001"), QStringLiteral("zs@example.com"));
        local.db.addContact(2, QStringLiteral("李四"), 4, QStringLiteral("13800000002"));
        // The note holds CRLF, a semicolon and a comma, each of which vCard must escape; a
        // birthday and an address are set as well.
        local.db.exec(QStringLiteral("UPDATE xinxi SET 备注='第一行\r\n第二行;有分号,逗号', 生日='1985-03-12', 通信地址='北京市海淀区' WHERE id=1"));
        // An apostrophe and a comma in the name, the first of which would also break quoted SQL
        // text.
        local.db.addContact(3, QStringLiteral("O'Brien, Pat"), 7);
        // The schema of xinxi and leixing is captured so the test can show that the sync did not
        // alter either table.
        const QString tables = QStringLiteral("SELECT sql FROM sqlite_master WHERE name IN ('xinxi', 'leixing') ORDER BY name");
        const QString tablesBefore = local.db.column(tables);
        const QUrl book = newBook();
        // With batch 2 the three contacts go up in two rounds, 2 and 1.
        QCOMPARE(countsText(sync(local, book, Run{.batch = 2})), QStringLiteral("0 3 0 0 0"));
        checkSameOnBothSides(local, book); // every card read by python3-vobject
        QCOMPARE(local.db.column(tables), tablesBefore); // the links live in a table of their own
        // The cards read back as the contacts they came from.
        const QJsonObject cards = server_.cards(book);
        const QList<StoredContact> stored = SyncStore(local.book.connection()).contacts();
        for (const StoredContact &s : stored) {
            bool found = false;
            for (const QJsonValue &card : cards)
                found = found || CardMerge::sameFields(*CardMerge::read(card.toString().toUtf8()), s.contact);
            QVERIFY2(found, qPrintable(s.contact.text(ContactField::Name)));
        }
        // Uploading left nothing to sync, so the etags and links were recorded as well.
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 0 0 0 0"));
    }

    void editsTravelBothWaysAndKeepWhatTheProgramHasNoFieldFor()
    {
        const QUrl book = newBook();
        server_.put(book, QStringLiteral("p1.vcf"), phoneCard(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13900000001"), QStringLiteral("老同事")));
        server_.put(book, QStringLiteral("p2.vcf"), phoneCard(QStringLiteral("p2"), QStringLiteral("钱七"), QStringLiteral("13900000011")));
        Local local;
        sync(local, book);
        // Here: 赵六's mobile and note; on the server, by another client: 钱七's mobile.
        local.db.exec(QStringLiteral("UPDATE xinxi SET 手机号码1='13911111111', 备注=replace(备注, '老同事', '老同学') WHERE 姓名='赵六'"));
        // Another client's change to 钱七, written straight to the server.
        server_.put(book, QStringLiteral("p2.vcf"), phoneCard(QStringLiteral("p2"), QStringLiteral("钱七"), QStringLiteral("13922222222")));
        // One download (钱七's new number) and one upload (赵六's edit); the two contacts do not
        // collide.
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("1 1 0 0 0"));
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT 手机号码1 FROM xinxi WHERE 姓名='钱七'")).toString(), QStringLiteral("13922222222"));
        const QString card = server_.cards(book).value(QStringLiteral("p1.vcf")).toString();
        // The upload replaces the card's mobile instead of adding a second one.
        QVERIFY2(card.contains(QStringLiteral("13911111111")) && !card.contains(QStringLiteral("13900000001")), qPrintable(card));
        // Kept: the photo, the third number, the organisation, the X- property, the UID.
        for (const QString &kept : {QStringLiteral("PHOTO"), QStringLiteral("13900000003"), QStringLiteral("ORG:星光公司"),
                                    QStringLiteral("X-SPOUSE:某人"), QStringLiteral("UID:p1")})
            QVERIFY2(card.contains(kept), qPrintable(kept + QStringLiteral(" lost:\n") + card));
        // The note holds the note only, not the lines made of what stays on the server.
        QVERIFY2(card.contains(QStringLiteral("NOTE:老同学\r\n")), qPrintable(card));
        // The third number must appear once: the remarks lines built from it here are not written
        // back into the card next to the original TEL.
        QCOMPARE(card.count(QStringLiteral("13900000003")), 1);
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 0 0 0 0"));
        checkSameOnBothSides(local, book);
    }

    void deletionsTravelBothWaysAndMoreThanHalfAsksFirst()
    {
        Local local;
        // Six contacts named 联系人1 to 联系人6, with mobiles 13800000001 to 13800000006.
        for (int i = 1; i <= 6; ++i)
            local.db.addContact(i, QStringLiteral("联系人%1").arg(i), 1, QStringLiteral("1380000000%1").arg(i));
        const QUrl book = newBook();
        sync(local, book);
        QJsonObject cards = server_.cards(book);
        QCOMPARE(cards.size(), 6);
        // One deleted here, another on the server: no question.
        local.db.exec(QStringLiteral("DELETE FROM xinxi WHERE 姓名='联系人1'"));
        QString serverVictim;
        // The card file names are not known here, so 联系人2's card is found by its contents.
        for (auto it = cards.begin(); it != cards.end(); ++it)
            if (it.value().toString().contains(QStringLiteral("联系人2")))
                serverVictim = it.key();
        server_.remove(book, serverVictim);
        int asked = 0;
        Run run;
        // Counts questions and answers yes, so the test can show that none was asked.
        run.confirm = [&](SyncEngine::Side, int, int) { ++asked; return true; };
        // One removed here (the card deleted on the server) and one removed on the server (the
        // contact deleted here).
        QCOMPARE(countsText(sync(local, book, run)), QStringLiteral("0 0 1 1 0"));
        // One deletion on each side out of six is not over half, so nothing is asked.
        QCOMPARE(asked, 0);
        checkSameOnBothSides(local, book);

        // Three of four deleted here: asked; "keep" brings them back from the server.
        local.db.exec(QStringLiteral("DELETE FROM xinxi WHERE 姓名 IN ('联系人3', '联系人4', '联系人5')"));
        QList<std::tuple<SyncEngine::Side, int, int>> questions;
        // Records each question and answers "keep".
        run.confirm = [&](SyncEngine::Side side, int count, int total) { questions.append({side, count, total}); return false; };
        // Kept: the three deleted contacts come back down from the server as downloads.
        QCOMPARE(countsText(sync(local, book, run)), QStringLiteral("3 0 0 0 0"));
        QCOMPARE(questions.size(), 1);
        // One question about the server side: 3 of its 4 cards would go, which is more than half.
        QCOMPARE(questions.first(), std::make_tuple(SyncEngine::Side::Server, 3, 4));
        QCOMPARE(local.count(), 4);
        checkSameOnBothSides(local, book);

        // The same again, answered "delete".
        local.db.exec(QStringLiteral("DELETE FROM xinxi WHERE 姓名 IN ('联系人3', '联系人4', '联系人5')"));
        run.confirm = [&](SyncEngine::Side, int, int) { return true; };
        // Answered "delete": the three cards are removed on the server and nothing comes down.
        QCOMPARE(countsText(sync(local, book, run)), QStringLiteral("0 0 0 3 0"));
        // Only 联系人6 is left of the six.
        QCOMPARE(server_.cards(book).size(), 1);
        checkSameOnBothSides(local, book);
    }

    void aContactChangedOnBothSidesIsKeptTwice()
    {
        const QUrl book = newBook();
        server_.put(book, QStringLiteral("p1.vcf"), phoneCard(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13900000001")));
        Local local;
        sync(local, book);
        // Changed here and on the server since the last sync, each to a different mobile.
        local.db.exec(QStringLiteral("UPDATE xinxi SET 手机号码1='13911111111' WHERE 姓名='赵六'"));
        server_.put(book, QStringLiteral("p1.vcf"), phoneCard(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13922222222")));
        // The local version and the conflict copy both reach the server.
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 2 0 0 1"));
        QCOMPARE(local.count(), 2);
        // rowid order: the original row with the local number, then the copy with the server's.
        QCOMPARE(local.db.column(QStringLiteral("SELECT 手机号码1 FROM xinxi ORDER BY rowid")), QStringLiteral("13911111111|13922222222"));
        const QString copyRemarks = local.db.scalar(QStringLiteral("SELECT 备注 FROM xinxi WHERE 手机号码1='13922222222'")).toString();
        // The copy's remarks begin with the engine's conflict line for the sync time.
        QVERIFY2(copyRemarks.startsWith(SyncEngine::conflictLine(now_)), qPrintable(copyRemarks));
        // p1.vcf now holds the local version.
        QCOMPARE(server_.cards(book).value(QStringLiteral("p1.vcf")).toString().contains(QStringLiteral("13911111111")), true);
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 0 0 0 0"));
        checkSameOnBothSides(local, book);
    }

    void aChangeMadeMeanwhileIsNeverOverwritten()
    {
        // Another client writes the card between the sync's look at the server and its upload:
        // the upload's If-Match fails, and the change is fetched and kept as a conflict.
        const QUrl book = newBook();
        server_.put(book, QStringLiteral("p1.vcf"), phoneCard(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13900000001")));
        Local local;
        sync(local, book);
        local.db.exec(QStringLiteral("UPDATE xinxi SET 手机号码1='13911111111' WHERE 姓名='赵六'"));
        Run run;
        bool written = false;
        // The hook runs at the upload stage and writes p1.vcf once, after the engine has read the
        // server's state and before the upload it planned.
        run.onProgress = [&](CardDavClient &, const QString &stage, int) {
            if (stage.contains(QStringLiteral("上传")) && !written) {
                written = true;
                server_.put(book, QStringLiteral("p1.vcf"), phoneCard(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13933333333")));
            }
        };
        const SyncCounts counts = sync(local, book, run);
        QVERIFY(written);
        QCOMPARE(counts.conflicts, 1);
        // The local edit and the meanwhile-written 13933333333 both survive as separate contacts.
        QCOMPARE(local.db.column(QStringLiteral("SELECT 手机号码1 FROM xinxi ORDER BY rowid")), QStringLiteral("13911111111|13933333333"));
        sync(local, book);
        checkSameOnBothSides(local, book);
    }

    void linksSurviveRenumberingEditsAndCompaction()
    {
        Local local;
        for (int i = 1; i <= 8; ++i)
            local.db.addContact(i, QStringLiteral("联系人%1").arg(i), 1, QStringLiteral("1380000000%1").arg(i));
        // Two without a name or a phone: only their fields tell them apart.
        local.db.addContact(9, QString(), 1, QString(), QStringLiteral("a@example.com"));
        local.db.addContact(10, QString(), 1, QString(), QStringLiteral("b@example.com"));
        const QUrl book = newBook();
        sync(local, book);
        // Renumbering by name, an edit, then a compaction after deleting the first rows: the
        // rows of every contact after them move.
        local.book.renumber(RenumberOrder::ByName);
        local.db.exec(QStringLiteral("UPDATE xinxi SET 手机号码1='13999999999' WHERE 姓名='联系人7'"));
        local.db.exec(QStringLiteral("UPDATE xinxi SET 姓名='联系人八' WHERE 姓名='联系人8'"));
        local.db.exec(QStringLiteral("DELETE FROM xinxi WHERE 姓名 IN ('联系人1', '联系人2')"));
        // Row numbers ordered by name and e-mail, to compare with the numbers after the file is
        // rebuilt.
        QString before = local.db.column(QStringLiteral("SELECT rowid FROM xinxi ORDER BY 姓名, 电子邮箱"));
        // The book's connection is closed so the database file can be replaced under it.
        local.book.closeConnection();
        // SQLite keeps the rows' numbers where it can; a compaction may give them anew, as
        // this copy of the table in another order does.
        local.db.exec(QStringLiteral("CREATE TABLE shuffled AS SELECT * FROM xinxi ORDER BY 姓名 DESC"));
        local.db.exec(QStringLiteral("DELETE FROM xinxi"));
        local.db.exec(QStringLiteral("INSERT INTO xinxi SELECT * FROM shuffled"));
        local.db.exec(QStringLiteral("DROP TABLE shuffled"));
        const QString copy = local.db.dir() + QStringLiteral("/compacted.mdb");
        // VACUUM INTO writes a compacted copy, which then replaces the contact file on disk.
        local.db.exec(QStringLiteral("VACUUM INTO '%1'").arg(copy));
        QVERIFY(QFile::remove(local.db.path()));
        QVERIFY(QFile::rename(copy, local.db.path()));
        // Reopens the book on the replaced file, as the program would after a compaction.
        local.book.openInFolder(local.db.dir() + QLatin1Char('/'));
        SyncStore store(local.book.connection());
        QMap<QString, qint64> rowsByName;
        for (const StoredContact &s : store.contacts())
            rowsByName.insert(s.contact.text(ContactField::Name) + QLatin1Char('|') + s.contact.text(ContactField::Email), s.rowid);
        QStringList after;
        for (qint64 row : rowsByName)
            after << QString::number(row);
        // If every row kept its number the test would prove nothing, so it stops here.
        QVERIFY2(before != after.join(QLatin1Char('|')), "the compaction kept every row number: the case is not tried");

        const SyncCounts counts = sync(local, book);
        // Moved by the compaction and edited, 联系人7 (a new number) and 联系人八 (a new name)
        // are no longer the same person by name and phone: each goes up as new and its old
        // card is deleted, beside the two deleted here.
        QCOMPARE(countsText(counts), QStringLiteral("0 2 0 4 0"));
        const QJsonObject cards = server_.cards(book);
        // Ten cards, less four, plus two, leaves eight.
        QCOMPARE(cards.size(), 8);
        QStringList serverPhones;
        for (const QJsonValue &card : cards)
            serverPhones << CardMerge::read(card.toString().toUtf8())->text(ContactField::Mobile1);
        QVERIFY(serverPhones.contains(QStringLiteral("13999999999")));
        QVERIFY(!serverPhones.contains(QStringLiteral("13800000007")));
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 0 0 0 0"));
    }

    void aCancelledSyncLosesNothingAndTheNextOneGoesOn()
    {
        Local local;
        for (int i = 1; i <= 9; ++i)
            local.db.addContact(i, QStringLiteral("联系人%1").arg(i), 1, QStringLiteral("1380000000%1").arg(i));
        const QUrl book = newBook();
        Run run;
        // Batch 3 splits the nine uploads into three rounds.
        run.batch = 3;
        // Cancels once the first round of three has been uploaded.
        run.onProgress = [](CardDavClient &client, const QString &stage, int done) {
            if (stage.contains(QStringLiteral("上传")) && done == 3)
                client.cancel();
        };
        // The cancel surfaces as SyncCancelled, not as an AppError.
        QVERIFY_THROWS_EXCEPTION(SyncCancelled, sync(local, book, run));
        // The three uploaded before the cancel stay on the server, and the local file is
        // untouched.
        QCOMPARE(server_.cards(book).size(), 3);
        QCOMPARE(local.count(), 9);
        // The next sync uploads only the remaining six, so the first three were recorded as
        // synced.
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 6 0 0 0"));
        checkSameOnBothSides(local, book);
    }

    void aSyncKilledMidwayLosesNothing_data()
    {
        // Each row gives a scenario, the stage-text prefix to kill at, the count reached in that
        // stage, and the largest random delay after it.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("atDone");
        QTest::addColumn<int>("maxDelayMs");
        QTest::newRow("a new book, while uploading") << "upload" << "正在上传" << 20 << 40;
        QTest::newRow("an empty book, while downloading") << "download" << "正在从服务器下载" << 20 << 30;
        QTest::newRow("an empty book, while writing here") << "download" << "正在写入本机" << 20 << 4;
        QTest::newRow("both sides changed, while writing here") << "changed" << "正在写入本机" << 10 << 4;
        QTest::newRow("both sides changed, while uploading") << "changed" << "正在上传" << 10 << 30;
    }
    void aSyncKilledMidwayLosesNothing()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, stage);
        QFETCH(int, atDone);
        QFETCH(int, maxDelayMs);
        // 120 contacts in batches of 10, so each stage has many rounds to be killed in.
        const int contacts = 120, batch = 10;
        const QUrl book = newBook();
        Local local;
        QMap<QString, QString> expected;
        // "upload": the local file holds everything and the book is empty.
        if (scenario == QLatin1String("upload")) {
            addTrialContacts(local, 1, contacts);
            for (int i = 1; i <= contacts; ++i)
                expected.insert(trialName(i), trialMobile(i));
        } else {
            // The server filled by another contact book; in "changed" this book was synced
            // with it too, and both sides changed since.
            Local other;
            addTrialContacts(other, 1, contacts);
            sync(other, book);
            for (int i = 1; i <= contacts; ++i)
                expected.insert(trialName(i), trialMobile(i));
            if (scenario == QLatin1String("changed")) {
                // The first sync here downloads all 120.
                QCOMPARE(countsText(sync(local, book)), QStringLiteral("%1 0 0 0 0").arg(contacts));
                // Here: 15 edited, 5 deleted, 15 new.
                // (The numbers here are those the download gave, in its order: by name.)
                local.db.exec(QStringLiteral("UPDATE xinxi SET 手机号码1='139'||substr(手机号码1, 4) WHERE 姓名 <= '%1'").arg(trialName(15)));
                // Contacts 016 to 020 are deleted here.
                local.db.exec(QStringLiteral("DELETE FROM xinxi WHERE 姓名 > '%1' AND 姓名 <= '%2'").arg(trialName(15), trialName(20)));
                addTrialContacts(local, 301, 315);
                // On the server, through the other book: 15 others edited, 5 deleted, 15 new.
                other.db.exec(QStringLiteral("UPDATE xinxi SET 手机号码1='137'||substr(手机号码1, 4) WHERE id > 20 AND id <= 35"));
                other.db.exec(QStringLiteral("DELETE FROM xinxi WHERE id > 35 AND id <= 40"));
                addTrialContacts(other, 401, 415);
                // Its sync uploads 15 edits and 15 new contacts, and deletes 5 cards.
                QCOMPARE(countsText(sync(other, book)), QStringLiteral("0 30 0 5 0"));
                // Expected: 1 to 40 replaced by 1 to 15 with 139 and 21 to 35 with 137, plus
                // 301–315 and 401–415. That makes 120 − 40 + 30 + 30 = 140 contacts.
                for (int i = 1; i <= 40; ++i)
                    expected.remove(trialName(i));
                for (int i = 1; i <= 15; ++i)
                    expected.insert(trialName(i), QStringLiteral("139") + trialMobile(i).mid(3));
                for (int i = 21; i <= 35; ++i)
                    expected.insert(trialName(i), QStringLiteral("137") + trialMobile(i).mid(3));
                for (int i : {301, 401})
                    for (int k = i; k < i + 15; ++k)
                        expected.insert(trialName(k), trialMobile(k));
            }
        }
        // A random delay from 0 to maxDelayMs inclusive, so repeated runs land at different points
        // inside the step.
        const int delay = int(QRandomGenerator::global()->bounded(maxDelayMs + 1));
        // Describes the attempt, so a failure says which stage and delay it came from.
        const QByteArray trial = QByteArray("killed ") + QByteArray::number(delay) + " ms after \"" + stage.toUtf8() + " "
                                 + QByteArray::number(atDone) + "\"";
        QVERIFY2(killSyncMidway(local, book, batch, stage, atDone, delay), trial + ": the sync was not killed midway");

        // The next sync, here, completes what the killed one began, and a further one finds
        // nothing left to do.
        sync(local, book);
        checkBothSidesHold(local, book, expected);
        // Failures in checkBothSidesHold return only from that helper, so the attempt is printed
        // here for any failure it recorded.
        if (QTest::currentTestFailed())
            qWarning("%s", trial.constData());
        // A further sync finds nothing left: the recovery did not leave half-done state behind.
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 0 0 0 0"));
    }

    void anUploadWhoseAnswerWasLostIsNotDoubled()
    {
        // As after a kill between the upload and its record: the link waits with no entity
        // tag, the card is on the server.
        Local local;
        local.db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
        const QUrl book = newBook();
        sync(local, book);
        // An empty etag marks each link as uploaded with no answer recorded.
        local.db.exec(QStringLiteral("UPDATE sync_link SET etag=''"));
        // Without a token the next sync must compare the whole book.
        local.db.exec(QStringLiteral("DELETE FROM sync_state WHERE key='token'"));
        // The card already on the server is matched to the waiting link: no second upload and no
        // conflict.
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 0 0 0 0"));
        checkSameOnBothSides(local, book);
        // The entity tag is filled in from the server.
        QVERIFY(!local.db.scalar(QStringLiteral("SELECT etag FROM sync_link")).toString().isEmpty());
    }

    void serverStoppedMidwayThenTheNextSyncCompletes()
    {
        Local local;
        for (int i = 1; i <= 6; ++i)
            local.db.addContact(i, QStringLiteral("联系人%1").arg(i), 1, QStringLiteral("1380000000%1").arg(i));
        const QUrl book = newBook();
        Run run;
        run.batch = 2;
        // The server stops after the first round of two uploads.
        run.onProgress = [this](CardDavClient &, const QString &stage, int done) {
            if (stage.contains(QStringLiteral("上传")) && done == 2)
                server_.stop();
        };
        try {
            sync(local, book, run);
            QFAIL("a stopped server was not noticed");
        } catch (const AppError &e) {
            // The error names the server's host.
            QVERIFY2(e.message().contains(QStringLiteral("127.0.0.1")), qPrintable(e.message()));
        }
        // Restarted on the same data, so the first two cards are still there.
        QVERIFY(server_.start());
        QCOMPARE(local.count(), 6);
        // Only the remaining four go up.
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 4 0 0 0"));
        checkSameOnBothSides(local, book);
    }

    void withoutSyncCollectionTheEntityTagsAreCompared()
    {
        const QUrl book = newBook();
        server_.put(book, QStringLiteral("p1.vcf"), phoneCard(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13900000001")));
        Local local;
        local.db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
        Run run;
        // Forces the entity-tag comparison instead of a sync-collection report.
        run.syncCollection = false;
        // The server's card comes down and the local contact goes up.
        QCOMPARE(countsText(sync(local, book, run)), QStringLiteral("1 1 0 0 0"));
        server_.put(book, QStringLiteral("p1.vcf"), phoneCard(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13922222222")));
        // A changed etag alone shows that p1.vcf changed, and it is downloaded.
        QCOMPARE(countsText(sync(local, book, run)), QStringLiteral("1 0 0 0 0"));
        // A token the server refuses: the full comparison instead.
        local.db.exec(QStringLiteral("INSERT OR REPLACE INTO sync_state VALUES ('token', 'http://radicale.org/ns/sync/bogus')"));
        // This run uses sync-collection with the bad token; the server refuses it, the full
        // comparison runs, and nothing has changed.
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 0 0 0 0"));
        checkSameOnBothSides(local, book);
    }

    void brokenServerAnswersAreClearErrors_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        // A plain server error, expected to show with its status.
        QTest::newRow("500") << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n") << QStringLiteral("出错（500）");
        // A multistatus cut off inside its first response.
        const QByteArray broken = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/a/b/x.vcf</d:href>";
        QTest::newRow("cut-off XML") << QByteArray("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: ")
                                            + QByteArray::number(broken.size()) + "\r\n\r\n" + broken
                                     << QStringLiteral("不是有效的 XML");
        const QByteArray html = "<html><body>maintenance</body></html>";
        // A 207 whose body is HTML, not XML.
        QTest::newRow("not WebDAV") << QByteArray("HTTP/1.1 207 Multi-Status\r\nContent-Length: ") + QByteArray::number(html.size()) + "\r\n\r\n" + html
                                    << QStringLiteral("不是 WebDAV");
        // An empty answer expects the no-reply message; the client's 500 ms timeout bounds the
        // wait.
        QTest::newRow("silence") << QByteArray() << QStringLiteral("没有回应");
    }
    void brokenServerAnswersAreClearErrors()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        // Every request gets the row's answer.
        FakeDavServer fake([&](const QByteArray &) { return answer; });
        Local local;
        local.db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
        CardDavClient client;
        // A short timeout keeps the silent row quick.
        client.setTimeout(500);
        const QUrl root = fake.url();
        client.setAccount(root, QStringLiteral("alice"), QStringLiteral("pw"));
        SyncStore store(local.book.connection());
        SyncEngine engine(store, client);
        SyncEngine::Options o;
        o.book = root.resolved(QUrl(QStringLiteral("/alice/book/")));
        o.account = QStringLiteral("fake");
        o.now = now_;
        try {
            engine.run(o);
            QFAIL("a broken answer was taken");
        } catch (const AppError &e) {
            // Each error names its cause and the server host.
            QVERIFY2(e.message().contains(expected) && e.message().contains(QStringLiteral("127.0.0.1")), qPrintable(e.message()));
        }
        // A failed sync changes nothing here and writes no links.
        QCOMPARE(local.count(), 1);
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT count(*) FROM sync_link")).toInt(), 0);
    }

    void aCertificateThatDoesNotVerifyIsRefused()
    {
        // A server with a certificate of its own making, which no authority vouches for.
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")),
                       QStringLiteral("-out"), dir.filePath(QStringLiteral("cert.pem"))});
        QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
        QFile certFile(dir.filePath(QStringLiteral("cert.pem"))), keyFile(dir.filePath(QStringLiteral("key.pem")));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        QSslServer server;
        server.setSslConfiguration(tls);
        // Port 0 lets the system choose a free port, read back with serverPort().
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        int requests = 0;
        // Any request that gets through the TLS handshake is counted.
        connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [&requests, socket] {
                    ++requests;
                    // This answer exists only so that a request which did get through is seen and
                    // answered.
                    socket->write("HTTP/1.1 500 Not Reached\r\nContent-Length: 0\r\n\r\n");
                });
        });
        CardDavClient client;
        client.setTimeout(5000);
        client.setAccount(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort())), QStringLiteral("alice"),
                          QStringLiteral("pw"));
        try {
            client.discover();
            QFAIL("a certificate that does not verify was accepted");
        } catch (const AppError &e) {
            // The error mentions the certificate (证书) and names the host.
            QVERIFY2(e.message().contains(QStringLiteral("证书")) && e.message().contains(QStringLiteral("127.0.0.1")),
                     qPrintable(e.message()));
        }
        // The client refused during the handshake, before sending a request.
        QCOMPARE(requests, 0); // nothing, the password least of all, went over the connection
    }

    void anUnreadableCardIsNamedAndSkipped()
    {
        // A server listing one card that is cut off before END:VCARD: the sync completes,
        // names the card, and stores nothing of it.
        FakeDavServer fake([](const QByteArray &request) {
            if (request.contains("sync-collection"))
                return FakeDavServer::reply("207 Multi-Status",
                    "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:sync-token>t1</d:sync-token>"
                    "<d:response><d:href>/alice/book/half.vcf</d:href><d:propstat><d:prop><d:getetag>\"e1\"</d:getetag>"
                    "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>");
            if (request.contains("addressbook-multiget"))
                return FakeDavServer::reply("207 Multi-Status",
                    "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
                    "<d:response><d:href>/alice/book/half.vcf</d:href><d:propstat><d:prop><d:getetag>\"e1\"</d:getetag>"
                    "<c:address-data>BEGIN:VCARD\r\nVERSION:3.0\r\nFN:半张\r\n</c:address-data></d:prop>"
                    "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>");
            return FakeDavServer::reply("500 Internal Server Error", {});
        });
        Local local;
        CardDavClient client;
        client.setTimeout(2000);
        client.setAccount(fake.url(), QStringLiteral("alice"), QStringLiteral("pw"));
        SyncStore store(local.book.connection());
        SyncEngine engine(store, client);
        SyncEngine::Options o;
        o.book = fake.url().resolved(QUrl(QStringLiteral("/alice/book/")));
        o.account = QStringLiteral("fake");
        o.now = now_;
        // The unreadable card does not fail the sync.
        const SyncCounts counts = engine.run(o);
        QCOMPARE(counts.skipped.size(), 1);
        // The skipped entry gives the card's href and the missing END:VCARD.
        QVERIFY2(counts.skipped.first().contains(QStringLiteral("/alice/book/half.vcf"))
                     && counts.skipped.first().contains(QStringLiteral("END:VCARD")), qPrintable(counts.skipped.first()));
        // Nothing from the half card is stored.
        QCOMPARE(local.count(), 0);
        // The user-facing summary names the skipped card.
        QVERIFY(SyncController::summary(counts).contains(QStringLiteral("half.vcf")));
    }

    void theWindowFindsBooksNamesItsInputsAndKeepsThePassword()
    {
        TestPlatform services;
        server_.addBook(QStringLiteral("carol"), QStringLiteral("work"), QStringLiteral("同事"));
        // Starts from empty settings, with TestPlatform's message recorder and secret store in
        // place of the real ones.
        ServerSettingsWindow window(SyncSettings(), *services.messages, *services.secrets);
        window.findChild<QLineEdit *>(QStringLiteral("serverEdit"))->setText(server_.url().toString());
        window.findChild<QLineEdit *>(QStringLiteral("userEdit"))->setText(QStringLiteral("carol"));
        auto *password = window.findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
        // The password field hides what is typed.
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        password->setText(RadicaleServer::password(QStringLiteral("carol")));
        // The lines after the click read the book list right away, so the click must finish its
        // discovery before it returns.
        QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("connectButton")), Qt::LeftButton);
        // On failure, every message the window showed is printed.
        QVERIFY2(services.messages->shown.isEmpty(), qPrintable(services.messages->texts().join(QLatin1Char('\n'))));
        auto *books = window.findChild<QComboBox *>(QStringLiteral("bookCombo"));
        QVERIFY(books->count() >= 1);
        QVERIFY(books->findText(QStringLiteral("同事")) >= 0);
        books->setCurrentIndex(books->findText(QStringLiteral("同事")));
        // Every input and the connect button has an accessible name.
        for (const char *name : {"serverEdit", "userEdit", "passwordEdit", "bookCombo", "syncAtStartCheck", "syncIntervalSpin", "connectButton"})
            QVERIFY2(!window.findChild<QWidget *>(QLatin1String(name))->accessibleName().isEmpty(), name);
        QCOMPARE(window.findChild<QWidget *>(QStringLiteral("serverEdit"))->accessibleName(), QStringLiteral("服务器地址"));
        window.accept();
        QCOMPARE(window.result(), int(QDialog::Accepted));
        const SyncSettings chosen = window.settings();
        QVERIFY(chosen.book.endsWith(QStringLiteral("/carol/work/")));
        // The password is kept in the secret store under the settings' secretKey().
        QCOMPARE(services.secrets->kept.value(chosen.secretKey()), RadicaleServer::password(QStringLiteral("carol")));
        // Kept in QSettings without the password.
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("t.ini")), QSettings::IniFormat);
        // Saving writes only the settings to the INI file.
        chosen.save(settings);
        QFile ini(dir.filePath(QStringLiteral("t.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The saved file is checked for the text "pw-carol".
        QVERIFY(!ini.readAll().contains("pw-carol"));
    }

    void syncNowShowsTheCountsAndRefreshesTheList()
    {
        TestPlatform services;
        Local local;
        local.db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
        const QUrl book = newBook();
        server_.put(book, QStringLiteral("p1.vcf"), phoneCard(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13900000001")));
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("t.ini")), QSettings::IniFormat);
        SyncSettings s = aliceAccount(book);
        s.save(settings);
        // The controller reads alice's account from these settings and syncs the book the test
        // opened.
        SyncController controller(local.book, services.platform(), nullptr, &settings);
        // No password kept yet: said so, nothing synced.
        QVERIFY(!controller.syncNow());
        QVERIFY(services.messages->last().text.contains(QStringLiteral("密码")));
        services.secrets->kept.insert(s.secretKey(), RadicaleServer::password(QStringLiteral("alice")));
        // Watches for the book's signal that its contacts changed.
        QSignalSpy changed(&local.book, &ContactBook::contactsChanged);
        // Loads the list before the sync so the refresh after it can be seen: one contact before,
        // two after.
        local.book.showAll();
        QCOMPARE(local.book.count(), 1);
        QVERIFY(controller.syncNow());
        // The message shown is exactly the controller's summary of the counts.
        QCOMPARE(services.messages->last().text, SyncController::summary(controller.lastCounts()));
        QVERIFY(services.messages->last().text.contains(QStringLiteral("从服务器下载：1 个联系人")));
        QVERIFY(services.messages->last().text.contains(QStringLiteral("上传到服务器：1 个联系人")));
        QVERIFY(changed.count() >= 1);
        // The list refreshed, so 赵六 downloaded from the server is shown next to 张三.
        QCOMPARE(local.book.count(), 2);
    }

    void textsLongerThanTheirColumnsAreKeptWhole()
    {
        // A phone holds no limit of 50 or 250 characters: such texts are stored, listed and
        // sent back whole, as the contact file holds texts of any length.
        const QString name(60, QChar(0x957F));
        // 3 + 80 = 83 characters of address.
        const QString address = QStringLiteral("北京市") + QString(80, QChar(0x8DEF));
        // A 300-character note, over 250.
        const QString note = QString(300, QLatin1Char('n'));
        const QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:long\r\nFN:%1\r\nN:%1;;;;\r\nTEL;TYPE=CELL:13900000001\r\n"
                                            "ADR;TYPE=HOME:;;%2;;;;\r\nNOTE:%3\r\nEND:VCARD\r\n").arg(name, address, note);
        const QUrl book = newBook();
        server_.put(book, QStringLiteral("long.vcf"), card.toUtf8());
        Local local;
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("1 0 0 0 0"));
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT 姓名 FROM xinxi")).toString(), name);
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT 通信地址 FROM xinxi")).toString(), address);
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT 备注 FROM xinxi")).toString(), note);
        local.book.showAll();
        QCOMPARE(local.book.count(), 1);
        // The list row is read back as a contact, so the long texts also survive the list.
        const Contact listed = contactFromListRow(local.book.list(), 0);
        QCOMPARE(listed.text(ContactField::Name), name);
        QCOMPARE(listed.text(ContactField::Remarks), note);
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 0 0 0 0"));

        // Another field changed here: the card goes back with the long texts whole.
        local.db.exec(QStringLiteral("UPDATE xinxi SET 电子邮箱='long@example.com'"));
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 1 0 0 0"));
        std::optional<Contact> onServer = CardMerge::read(server_.cards(book).value(QStringLiteral("long.vcf")).toString().toUtf8());
        QVERIFY(onServer);
        QCOMPARE(onServer->text(ContactField::Name), name);
        QCOMPARE(onServer->text(ContactField::Address), address);
        QCOMPARE(onServer->text(ContactField::Remarks), note);

        // A conflict puts its line before a note already near the limit: the copy's remarks
        // hold both whole, here and on the server.
        const QString nearFull(245, QLatin1Char('m'));
        server_.put(book, QStringLiteral("long.vcf"), QString(card).replace(note, nearFull).toUtf8());
        local.db.exec(QStringLiteral("UPDATE xinxi SET 电子邮箱='other@example.com'"));
        // Both versions go up and one conflict is counted, as in
        // aContactChangedOnBothSidesIsKeptTwice.
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 2 0 0 1"));
        const QString copy = SyncEngine::conflictLine(now_) + QStringLiteral("\r\n") + nearFull;
        QVERIFY(copy.size() > 250);
        // The copy is the row whose e-mail is not the local one; IS NOT is also true when 电子邮箱 is
        // NULL.
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT 备注 FROM xinxi WHERE 电子邮箱 IS NOT 'other@example.com'")).toString(), copy);
        // The local version keeps its own note.
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT 备注 FROM xinxi WHERE 电子邮箱='other@example.com'")).toString(), note);
        QStringList remarksOnServer;
        for (const QJsonValue &c : server_.cards(book))
            remarksOnServer << CardMerge::read(c.toString().toUtf8())->text(ContactField::Remarks);
        remarksOnServer.sort();
        QStringList expected{copy, note};
        expected.sort();
        // Both remarks reach the server whole.
        QCOMPARE(remarksOnServer, expected);
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 0 0 0 0"));
    }

    void startUpSyncsWhenChosenAndSetsTheTimer_data()
    {
        // Rows combine sync-at-start with a repeating interval in minutes, 0 meaning no timer.
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<int>("everyMinutes");
        QTest::newRow("neither") << false << 0;
        QTest::newRow("at start-up") << true << 0;
        QTest::newRow("every 15 minutes") << false << 15;
        QTest::newRow("both") << true << 5;
    }
    void startUpSyncsWhenChosenAndSetsTheTimer()
    {
        QFETCH(bool, atStart);
        QFETCH(int, everyMinutes);
        TestPlatform services;
        Local local;
        local.db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
        const QUrl book = newBook();
        server_.put(book, QStringLiteral("p1.vcf"), phoneCard(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13900000001")));
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("t.ini")), QSettings::IniFormat);
        SyncSettings s = aliceAccount(book);
        s.atStart = atStart;
        s.everyMinutes = everyMinutes;
        s.save(settings);
        services.secrets->kept.insert(s.secretKey(), RadicaleServer::password(QStringLiteral("alice")));
        SyncController controller(local.book, services.platform(), nullptr, &settings);
        QSignalSpy finished(&controller, &SyncController::finished);
        // With atStart the sync runs inside startUp, since finished is counted right after the
        // call.
        controller.startUp();
        QCOMPARE(finished.count(), atStart ? 1 : 0);
        // One contact before; two after a start-up sync that downloaded 赵六 and uploaded 张三.
        QCOMPARE(local.count(), atStart ? 2 : 1);
        QCOMPARE(server_.cards(book).size(), atStart ? 2 : 1);
        // A sync of its own accord shows no closing box.
        QVERIFY2(services.messages->shown.isEmpty(), qPrintable(services.messages->texts().join(QLatin1Char('\n'))));
        // The controller's repeating timer is found by its object name.
        auto *timer = controller.findChild<QTimer *>(QStringLiteral("syncTimer"));
        QVERIFY(timer);
        QCOMPARE(timer->isActive(), everyMinutes > 0);
        if (everyMinutes > 0)
            QCOMPARE(timer->interval(), everyMinutes * 60 * 1000);
    }

    void theTimerSyncsAndARepeatedFailureIsShownOnce()
    {
        TestPlatform services;
        Local local;
        const QUrl book = newBook();
        server_.put(book, QStringLiteral("p1.vcf"), phoneCard(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13900000001")));
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("t.ini")), QSettings::IniFormat);
        SyncSettings s = aliceAccount(book);
        s.everyMinutes = 1;
        s.save(settings);
        const QString rightPassword = RadicaleServer::password(QStringLiteral("alice"));
        services.secrets->kept.insert(s.secretKey(), rightPassword);
        SyncController controller(local.book, services.platform(), nullptr, &settings);
        // Bounds each timed sync to 5 seconds.
        controller.setTimeout(5000);
        QSignalSpy finished(&controller, &SyncController::finished);
        controller.startUp();
        // At start-up no sync runs: only the timer is set.
        QCOMPARE(finished.count(), 0);
        auto *timer = controller.findChild<QTimer *>(QStringLiteral("syncTimer"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 60 * 1000);
        // The timer's syncs, made to come at once.
        timer->setInterval(1);
        // 1 when the last of `count` more syncs completed, 0 when it failed, -1 when they did not come.
        auto awaitSyncs = [&](int count, int milliseconds = 20000) {
            const qsizetype target = finished.count() + count;
            if (!QTest::qWaitFor([&] { return finished.count() >= target; }, milliseconds))
                return -1;
            return finished.last().first().toBool() ? 1 : 0;
        };
        // The first tick syncs 赵六 down, and a sync that succeeds on its own shows nothing.
        QCOMPARE(awaitSyncs(1), 1);
        QCOMPARE(local.names(), QStringLiteral("赵六"));
        QVERIFY(services.messages->shown.isEmpty());

        // The server refuses the password from now on: the first failure is shown, the
        // failures of the following intervals are not.
        services.secrets->kept.insert(s.secretKey(), QStringLiteral("wrong"));
        QCOMPARE(awaitSyncs(3), 0);
        // Three failed ticks, one message.
        QCOMPARE(services.messages->shown.size(), 1);
        QVERIFY2(services.messages->last().text.contains(QStringLiteral("401")), qPrintable(services.messages->last().text));
        // A sync by hand always says how it went; after it the next automatic failure is shown
        // once again.
        QVERIFY(!controller.syncNow());
        QCOMPARE(services.messages->shown.size(), 2);
        // The manual sync reset the silence: three more failures add one message.
        QCOMPARE(awaitSyncs(3), 0);
        QCOMPARE(services.messages->shown.size(), 3);
        // A sync that succeeds ends the silence too.
        services.secrets->kept.insert(s.secretKey(), rightPassword);
        // Success also resets it: the three failures that follow add one more message.
        QCOMPARE(awaitSyncs(1), 1);
        services.secrets->kept.insert(s.secretKey(), QStringLiteral("wrong"));
        QCOMPARE(awaitSyncs(3), 0);
        QCOMPARE(services.messages->shown.size(), 4);

        // No sync comes while a window that writes contacts is open (the detail window is
        // modal); the next tick after it closes syncs.
        services.secrets->kept.insert(s.secretKey(), rightPassword);
        // A modal dialog stands in for the contact detail window.
        QDialog editing;
        editing.setModal(true);
        editing.show();
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
        // 1.5 s of 1 ms ticks while the dialog is open, and no sync finishes.
        QCOMPARE(awaitSyncs(1, 1500), -1); // a tick every millisecond meanwhile
        editing.close();
        // Once the dialog closes, the next tick syncs.
        QCOMPARE(awaitSyncs(1), 1);
        // Stops the ticks so no further sync runs while the test ends.
        timer->stop();
        QCOMPARE(local.names(), QStringLiteral("赵六"));
    }
};

// Returns a new SyncTest with no parent; the caller takes ownership and must delete it.
QObject *makeSyncTest()
{
    return new SyncTest;
}

#include "test_sync.moc"
