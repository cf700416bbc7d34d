// Faults found by reading the sync: a link taken by another person, the password sent to
// another server, a conflict doubled by a stopped sync, the numbering and date of a download,
// and one password for two servers on one host.
#include "FakeDavServer.h"
#include "RadicaleServer.h"
#include "support/TempDatabase.h"

#include "contacts/ContactBook.h"
#include "platform/Guard.h"
#include "store/EngineError.h"
#include "sync/CardDavClient.h"
#include "sync/CardMerge.h"
#include "sync/SyncEngine.h"
#include "sync/SyncSettings.h"
#include "sync/SyncStore.h"

#include <QJsonObject>
#include <QTest>

namespace {

// A contact file of the test with the program's contact book open on it.
struct LocalBook {
    TempDatabase db;
    ContactBook book;
    LocalBook() { book.openInFolder(db.dir() + QLatin1Char('/')); }
    int count() { return db.scalar(QStringLiteral("SELECT count(*) FROM xinxi")).toInt(); }
};

QString countsText(const SyncCounts &c)
{
    return QStringLiteral("%1 %2 %3 %4 %5").arg(c.downloaded).arg(c.uploaded).arg(c.deletedHere).arg(c.deletedOnServer).arg(c.conflicts);
}

// A card with a mobile number and a home number that stays, and something the program has no
// field for.
QByteArray card(const QString &uid, const QString &name, const QString &mobile)
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nN:%3;%4;;;\r\nTEL;TYPE=CELL:%5\r\n"
                          "TEL;TYPE=HOME:010-66660000\r\nORG:星光公司\r\nEND:VCARD\r\n")
        .arg(uid, name, name.left(1), name.mid(1), mobile)
        .toUtf8();
}

// Where the new contact of a link test lies: in a row of its own, in the deleted contact's row
// given again (it was the last), or in its row below another (the contact edited in place).
enum Row { Another, LastGivenAgain, EditedInPlace };

} // namespace

class ReviewTest : public QObject {
    Q_OBJECT

private:
    RadicaleServer server_;
    int books_ = 0;
    const QDateTime now_ = QDateTime(QDate(2026, 12, 12), QTime(15, 30));

    QUrl newBook()
    {
        return server_.addBook(QStringLiteral("alice"), QStringLiteral("review%1").arg(++books_), QStringLiteral("家人"));
    }

    SyncCounts sync(LocalBook &local, const QUrl &book,
                    const std::function<void(CardDavClient &, const QString &stage)> &onProgress = {})
    {
        CardDavClient client;
        client.setTimeout(5000);
        client.setAccount(server_.url(), QStringLiteral("alice"), RadicaleServer::password(QStringLiteral("alice")));
        SyncStore store(local.book.connection());
        SyncEngine engine(store, client);
        SyncEngine::Options o;
        o.book = book;
        o.account = QStringLiteral("alice@") + book.toString();
        o.now = now_;
        return engine.run(o, [&](const QString &stage, int, int) { if (onProgress) onProgress(client, stage); });
    }

    // The server's cards by resource name, each as the contact it reads as.
    QMap<QString, Contact> serverContacts(const QUrl &book)
    {
        QMap<QString, Contact> out;
        const QJsonObject cards = server_.cards(book);
        for (auto it = cards.begin(); it != cards.end(); ++it) {
            const std::optional<Contact> c = CardMerge::read(it.value().toString().toUtf8());
            if (c)
                out.insert(it.key(), *c);
        }
        return out;
    }

    static QString namesOf(const QList<Contact> &contacts)
    {
        QStringList names;
        for (const Contact &c : contacts)
            names << c.text(ContactField::Name);
        names.sort();
        return names.join(QLatin1Char('|'));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(QStringLiteral("/usr/bin/radicale")), "radicale is not installed (scripts/install-deps.sh)");
        QVERIFY(server_.start());
    }

    // A synced contact is deleted here and a new one added that shares its name or a number,
    // in a row of its own or in the row SQLite gives again (the last one): the deletion
    // travels and the new contact goes up as new. Only the same name with a number in common
    // is the same person, and only when no other contact could be; in its own row a contact
    // that kept its name is the one edited (a namesake given a deleted contact's row cannot be
    // told from a number changed in place, and the edit is by far the likelier), and a row
    // that cannot have been given again (one above it kept its contact) holds the contact
    // edited when it kept a number.
    void aLinkIsKeptOnlyByTheSamePerson_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("phoneColumn");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("linkKept");
        QTest::newRow("another name, the office number") << "张三" << "李四" << "办公电话" << "010 8888 6666" << int(Another) << 1 << false;
        QTest::newRow("the same name, another number") << "张伟" << "张伟" << "手机号码1" << "13900000009" << int(Another) << 1 << false;
        QTest::newRow("its row again, another name, the office number") << "张三" << "李四" << "办公电话" << "010 8888 6666" << int(LastGivenAgain) << 1 << false;
        QTest::newRow("its row again, the same name, another number") << "张伟" << "张伟" << "手机号码1" << "13900000009" << int(LastGivenAgain) << 1 << true;
        QTest::newRow("two that could be the one") << "张伟" << "张伟" << "手机号码1" << "138-0000-0001" << int(Another) << 2 << false;
        QTest::newRow("its row again, the same person") << "张伟" << "张伟" << "手机号码1" << "+86 13800000001" << int(LastGivenAgain) << 1 << true;
        QTest::newRow("moved, the same person") << "张伟" << "张伟" << "手机号码1" << "13800000001" << int(Another) << 1 << true;
        QTest::newRow("edited in place, its only number") << "张三" << "张三" << "办公电话" << "010-12345678" << int(EditedInPlace) << 1 << true;
        QTest::newRow("edited in place, its name") << "张三" << "张小三" << "办公电话" << "010-88886666" << int(EditedInPlace) << 1 << true;
    }
    void aLinkIsKeptOnlyByTheSamePerson()
    {
        QFETCH(QString, deleted);
        QFETCH(QString, newName);
        QFETCH(QString, phoneColumn);
        QFETCH(QString, phone);
        QFETCH(int, row);
        QFETCH(int, copies);
        QFETCH(bool, linkKept);
        LocalBook local;
        local.db.addContact(1, QStringLiteral("王五"), 1, QStringLiteral("13700000003"));
        // The deleted contact in the last row, unless it is edited in place below another.
        const bool last = row != EditedInPlace;
        const QString other = deleted == QStringLiteral("张三") ? QStringLiteral("张伟") : QStringLiteral("张三");
        for (const QString &name : last ? QStringList{other, deleted} : QStringList{deleted, other}) {
            const int id = local.count() + 1;
            if (name == QStringLiteral("张三")) {
                local.db.addContact(id, name, 1);
                local.db.exec(QStringLiteral("UPDATE xinxi SET 办公电话='010-88886666' WHERE id=%1").arg(id));
            } else {
                local.db.addContact(id, name, 1, QStringLiteral("13800000001"), QStringLiteral("a@example.com"));
            }
        }
        const QUrl book = newBook();
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 3 0 0 0"));
        QString oldCard;
        QList<Contact> others;
        const QMap<QString, Contact> before = serverContacts(book);
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (it.value().text(ContactField::Name) == deleted)
                oldCard = it.key();
            else
                others << it.value();
        }
        QVERIFY(!oldCard.isEmpty());

        const qint64 oldRow = local.db.scalar(QStringLiteral("SELECT rowid FROM xinxi WHERE 姓名='%1'").arg(deleted)).toLongLong();
        QCOMPARE(oldRow == local.db.scalar(QStringLiteral("SELECT max(rowid) FROM xinxi")).toLongLong(), last);
        local.db.exec(QStringLiteral("DELETE FROM xinxi WHERE 姓名='%1'").arg(deleted));
        for (int i = 0; i < copies; ++i) {
            local.db.addContact(10 + i, newName, 1, QString(), QStringLiteral("new%1@example.com").arg(i));
            local.db.exec(QStringLiteral("UPDATE xinxi SET %1='%2' WHERE id=%3").arg(phoneColumn, phone).arg(10 + i));
        }
        if (row == Another) // where a compaction would put it
            local.db.exec(QStringLiteral("UPDATE xinxi SET rowid=rowid+100 WHERE id>=10"));
        else
            local.db.exec(QStringLiteral("UPDATE xinxi SET rowid=%1 WHERE id=10").arg(oldRow));

        const SyncCounts counts = sync(local, book);
        const QMap<QString, Contact> after = serverContacts(book);
        QStringList expectedNames = namesOf(others).split(QLatin1Char('|'));
        for (int i = 0; i < copies; ++i)
            expectedNames << newName;
        expectedNames.sort();
        QCOMPARE(namesOf(after.values()), expectedNames.join(QLatin1Char('|')));
        if (linkKept) {
            // An edit of the same contact: its card is changed, keeping what has no field here.
            QCOMPARE(countsText(counts), QStringLiteral("0 1 0 0 0"));
            QVERIFY(after.contains(oldCard));
            QCOMPARE(after.value(oldCard).text(ContactField::Email), QStringLiteral("new0@example.com"));
            QVERIFY(server_.cards(book).value(oldCard).toString().contains(QStringLiteral("UID:")));
        } else {
            // The deleted contact's card is gone; the new ones are cards of their own.
            QCOMPARE(countsText(counts), QStringLiteral("0 %1 0 1 0").arg(copies));
            QVERIFY2(!after.contains(oldCard), qPrintable(server_.cards(book).value(oldCard).toString()));
        }
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 0 0 0 0"));
        QCOMPARE(local.db.scalar(QStringLiteral("SELECT count(*) FROM sync_link")).toInt(), local.count());
    }

    // Whatever address an answer or a stored setting names, the user name and password go
    // only to the account's server: a request anywhere else is refused before it is sent.
    void thePasswordGoesOnlyToTheAccountsServer_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("a principal on another server") << "principal";
        QTest::newRow("a stored address book on another server") << "book";
        QTest::newRow("a stored path naming another server") << "path";
        QTest::newRow("another host on this machine") << "host";
    }
    void thePasswordGoesOnlyToTheAccountsServer()
    {
        QFETCH(QString, where);
        QList<QByteArray> elsewhere;
        FakeDavServer other([&](const QByteArray &request) {
            elsewhere << request;
            return FakeDavServer::reply("500 Internal Server Error", {});
        });
        const QString otherRoot = QStringLiteral("http://%1:%2").arg(where == QLatin1String("host") ? QStringLiteral("localhost")
                                                                                                      : QStringLiteral("127.0.0.1"))
                                      .arg(other.port());
        FakeDavServer home([&](const QByteArray &request) {
            if (request.startsWith("PROPFIND") && request.contains("current-user-principal"))
                return FakeDavServer::reply("207 Multi-Status",
                    "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/</d:href><d:propstat><d:prop>"
                    "<d:current-user-principal><d:href>" + otherRoot.toUtf8() + "/principals/alice/</d:href></d:current-user-principal>"
                    "<d:resourcetype><d:collection/></d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                    "</d:response></d:multistatus>");
            return FakeDavServer::reply("500 Internal Server Error", {});
        });
        CardDavClient client;
        client.setTimeout(3000);
        client.setAccount(home.url(), QStringLiteral("alice"), QStringLiteral("pw"));
        LocalBook local;
        QString expectedUrl = otherRoot;
        try {
            if (where == QLatin1String("book")) {
                SyncStore store(local.book.connection());
                SyncEngine engine(store, client);
                SyncEngine::Options o;
                o.book = QUrl(otherRoot + QStringLiteral("/alice/book/"));
                o.account = QStringLiteral("fake");
                o.now = now_;
                engine.run(o);
            } else if (where == QLatin1String("path")) {
                client.etagOf(QStringLiteral("//127.0.0.1:%1/alice/book/x.vcf").arg(other.port()));
            } else {
                client.discover();
            }
            QFAIL("a request to another server was made");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(expectedUrl) && e.message().contains(QStringLiteral("没有发出")), qPrintable(e.message()));
        }
        QVERIFY2(elsewhere.isEmpty(), elsewhere.isEmpty() ? "" : elsewhere.first().constData());
    }

    // Changed on both sides, and the sync stopped after the server's version was added here
    // but before anything was uploaded: the next sync sends the change here over the server's
    // version (If-Match) and the copy once; it makes no second copy.
    void aConflictStoppedBeforeItsUploadsIsNotDoubled()
    {
        const QUrl book = newBook();
        server_.put(book, QStringLiteral("p1.vcf"), card(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13900000001")));
        LocalBook local;
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("1 0 0 0 0"));
        local.db.exec(QStringLiteral("UPDATE xinxi SET 手机号码1='13911111111' WHERE 姓名='赵六'"));
        server_.put(book, QStringLiteral("p1.vcf"), card(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13922222222")));
        bool stopped = false;
        QVERIFY_THROWS_EXCEPTION(SyncCancelled, sync(local, book, [&](CardDavClient &client, const QString &stage) {
            if (stage.contains(QStringLiteral("上传"))) {
                stopped = true;
                client.cancel();
            }
        }));
        QVERIFY(stopped);
        QCOMPARE(local.count(), 2);
        QCOMPARE(server_.cards(book).size(), 1);

        const SyncCounts counts = sync(local, book);
        QCOMPARE(counts.conflicts, 0);
        QCOMPARE(counts.uploaded, 2);
        QCOMPARE(local.db.column(QStringLiteral("SELECT 手机号码1 FROM xinxi ORDER BY 手机号码1")), QStringLiteral("13911111111|13922222222"));
        const QMap<QString, Contact> cards = serverContacts(book);
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards.value(QStringLiteral("p1.vcf")).text(ContactField::Mobile1), QStringLiteral("13911111111"));
        QStringList phones;
        for (const Contact &c : cards)
            phones << c.text(ContactField::Mobile1);
        phones.sort();
        QCOMPARE(phones.join(QLatin1Char('|')), QStringLiteral("13911111111|13922222222"));
        QVERIFY(server_.cards(book).value(QStringLiteral("p1.vcf")).toString().contains(QStringLiteral("ORG:星光公司")));
        QCOMPARE(countsText(sync(local, book)), QStringLiteral("0 0 0 0 0"));
    }

    // A contact downloaded is numbered as the program numbers new contacts (a number past the
    // largest is refused, and nothing of the batch is stored) and carries the day as its
    // date of change, as the detail window stores it.
    void aDownloadIsNumberedAndDatedAsTheProgramDoes()
    {
        const QUrl book = newBook();
        server_.put(book, QStringLiteral("p1.vcf"), card(QStringLiteral("p1"), QStringLiteral("赵六"), QStringLiteral("13900000001")));
        {
            LocalBook local;
            local.db.addContact(7, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
            sync(local, book);
            QCOMPARE(local.db.scalar(QStringLiteral("SELECT id FROM xinxi WHERE 姓名='赵六'")).toLongLong(), 8);
            QCOMPARE(local.db.scalar(QStringLiteral("SELECT 修改日期 FROM xinxi WHERE 姓名='赵六'")).toString(),
                     QStringLiteral("2026-12-12 00:00:00"));
        }
        server_.put(book, QStringLiteral("p2.vcf"), card(QStringLiteral("p2"), QStringLiteral("钱七"), QStringLiteral("13900000002")));
        LocalBook full;
        full.db.addContact(2147483646, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
        try {
            sync(full, book);
            QFAIL("a number past the largest was stored");
        } catch (const EngineError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("2147483647")), qPrintable(e.message()));
        }
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.db.scalar(QStringLiteral("SELECT max(id) FROM xinxi")).toLongLong(), 2147483646);
    }

    // Two servers on one host, told apart by port or scheme, keep a password each; one
    // server written in different ways keeps one.
    void eachServerKeepsAPasswordOfItsOwn_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("another port") << "https://dav.example.com/" << "https://dav.example.com:8443/" << false;
        QTest::newRow("another scheme") << "http://127.0.0.1:5232/" << "https://127.0.0.1:5232/" << false;
        QTest::newRow("another host") << "https://a.example.com/" << "https://b.example.com/" << false;
        QTest::newRow("the default port written out") << "dav.example.com" << "https://dav.example.com:443/dav/" << true;
        QTest::newRow("capitals") << "HTTPS://DAV.Example.com/" << "https://dav.example.com" << true;
    }
    void eachServerKeepsAPasswordOfItsOwn()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        SyncSettings a, b;
        a.user = b.user = QStringLiteral("alice");
        a.server = first;
        b.server = second;
        QCOMPARE(a.secretKey() == b.secretKey(), same);
        b.user = QStringLiteral("bob");
        QVERIFY(a.secretKey() != b.secretKey());
    }
};

QObject *makeReviewTest()
{
    return new ReviewTest;
}

#include "test_review.moc"
