#include "contacts/ContactBook.h"
#include "contacts/ContactFields.h"
#include "contacts/Statements.h"
#include "store/DbQuery.h"
#include "support/TempDatabase.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A contact book on a temporary database with two contacts.
struct Book {
    TempDatabase db;
    ContactBook book;

    Book()
    {
        db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
        db.addContact(2, QStringLiteral("李四"), 4, QStringLiteral("13800000002"));
        book.openInFolder(db.dir() + QLatin1Char('/'));
    }
};

// Every field with a value of its own, the way the detail window hands a contact over.
Contact fullContact(const QString &number, const QString &name)
{
    Contact c;
    for (const ContactFieldInfo &f : ContactFields::all())
        c.set(f.field, f.column + QStringLiteral("值"));
    c.set(ContactField::Id, number);
    c.set(ContactField::Name, name);
    c.set(ContactField::Category, 3);
    c.set(ContactField::Modified, QDateTime(QDate(2026, 5, 6), QTime(0, 0)));
    return c;
}

} // namespace

class ContactsTest : public QObject {
    Q_OBJECT

private slots:
    // The field table is the one place the fields are written out: it must agree with the
    // file's columns (the insert gives them by position) and with the list's fields.
    void fieldTableMatchesTheFile()
    {
        TempDatabase db;
        QStringList columns;
        for (ContactField f : ContactFields::tableOrder())
            columns << ContactFields::info(f).column;
        QCOMPARE(columns.join(QLatin1Char('|')), db.column(QStringLiteral("SELECT name FROM pragma_table_info('xinxi')")));
        for (int i = 0; i < contactFieldCount; ++i)
            QCOMPARE(int(ContactFields::all()[i].field), i);
        QCOMPARE(Statements::insert(),
                 QStringLiteral("insert into Xinxi values(:id,:xm,:xb,:sr,:sjhm1,:sjhm2,:xlt,:msn,:qq,:jtdh,:bgdh,"
                                ":czhm,:txdz,:dzyx,:grzy,:bz,:lx,:xgrq)"));
        QCOMPARE(Categories::names().join(QLatin1Char('|')),
                 db.column(QStringLiteral("SELECT 类型 FROM leixing ORDER BY id")));
    }

    void insertedContactComesBackWhole()
    {
        Book b;
        QSignalSpy changed(&b.book, &ContactBook::contactsChanged);
        b.book.insert(fullContact(QStringLiteral("7"), QStringLiteral("王五")));
        QCOMPARE(changed.count(), 1);
        b.book.showAll();
        QCOMPARE(b.book.count(), 3);
        const Contact back = b.book.contactAt(2);
        for (const ContactFieldInfo &f : ContactFields::all()) {
            if (f.type == FieldType::Text && f.field != ContactField::Name)
                QCOMPARE(back.text(f.field), f.column + QStringLiteral("值"));
        }
        QCOMPARE(back.value(ContactField::Id).toInt(), 7);
        QCOMPARE(back.text(ContactField::Name), QStringLiteral("王五"));
        QCOMPARE(back.value(ContactField::Category).toInt(), 3);
        QCOMPARE(back.categoryName(), QStringLiteral("家庭"));
        QCOMPARE(back.value(ContactField::Modified).toDateTime().date(), QDate(2026, 5, 6));
    }

    void updateFindsByNameAndNumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("mayWrite");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("stored");
        using R = ContactBook::UpdateResult;
        QTest::newRow("found and written") << "李四" << "2" << true << int(R::Updated) << "1张三|2李四";
        QTest::newRow("name unknown") << "王五" << "2" << true << int(R::NotFound) << "1张三|2李四";
        QTest::newRow("number unknown") << "李四" << "9" << true << int(R::NotFound) << "1张三|2李四";
        QTest::newRow("declined once found") << "李四" << "2" << false << int(R::Declined) << "1张三|2李四";
    }
    void updateFindsByNameAndNumber()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(bool, mayWrite);
        QFETCH(int, result);
        QFETCH(QString, stored);
        Book b;
        QSignalSpy changed(&b.book, &ContactBook::contactsChanged);
        Contact values = fullContact(QStringLiteral("99"), name);
        const auto outcome = b.book.update(name, number, values, [mayWrite] { return mayWrite; });
        QCOMPARE(int(outcome), result);
        // The number is never rewritten by an update.
        QCOMPARE(b.db.column(QStringLiteral("SELECT id || 姓名 FROM xinxi ORDER BY rowid")), stored);
        const bool written = outcome == ContactBook::UpdateResult::Updated;
        QCOMPARE(changed.count(), written ? 1 : 0);
        QCOMPARE(b.db.scalar(QStringLiteral("SELECT 通信地址 FROM xinxi WHERE id=2")).toString(),
                 written ? QStringLiteral("通信地址值") : QString());
    }

    void refusedUpdateStoresNothing()
    {
        Book b;
        b.db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON xinxi BEGIN SELECT RAISE(ABORT, 'no'); END"));
        QSignalSpy changed(&b.book, &ContactBook::contactsChanged);
        const auto outcome = b.book.update(QStringLiteral("李四"), QStringLiteral("2"),
                                           fullContact(QStringLiteral("2"), QStringLiteral("李四")));
        QCOMPARE(outcome, ContactBook::UpdateResult::Refused);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(b.db.scalar(QStringLiteral("SELECT 通信地址 FROM xinxi WHERE id=2")).toString(), QString());
    }

    // Only the given fields are written; every other column keeps its bytes.
    void updateWritesOnlyTheGivenFields()
    {
        Book b;
        b.db.exec(QStringLiteral("UPDATE xinxi SET 通信地址=CAST(X'E58C97FF' AS TEXT), 生日=NULL WHERE id=2"));
        const QString others = QStringLiteral("SELECT hex(姓名)||'/'||hex(通信地址)||'/'||typeof(生日)||'/'||hex(备注) FROM xinxi WHERE id=2");
        const QString before = b.db.scalar(others).toString();
        b.book.showAll();
        const Contact shown = b.book.contactAt(1);
        QVERIFY(!shown.isExact(ContactField::Address));
        QVERIFY(shown.isExact(ContactField::Name) && shown.isExact(ContactField::Id));
        Contact values = fullContact(QStringLiteral("2"), QStringLiteral("李四"));
        QCOMPARE(b.book.update(QStringLiteral("李四"), QStringLiteral("2"), values,
                               {ContactField::Mobile1, ContactField::Id, ContactField::Modified}),
                 ContactBook::UpdateResult::Updated);
        QCOMPARE(b.db.scalar(others).toString(), before);
        QCOMPARE(b.db.scalar(QStringLiteral("SELECT id||手机号码1||修改日期 FROM xinxi WHERE id=2")).toString(),
                 QStringLiteral("2手机号码1值2026-05-06 00:00:00"));
    }

    // A number another program wrote, 64-bit or a text, is found and deleted as it is
    // stored, never as the number a text would read as.
    void numbersAsStoredAreLookedUp_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("over 32 bits") << "5000000000" << "5000000000";
        QTest::newRow("smallest 64-bit") << "-9223372036854775808" << "-9223372036854775808";
        QTest::newRow("a text") << "'abc'" << "abc";
        QTest::newRow("a text that reads as 0") << "'0x'" << "0x";
    }
    void numbersAsStoredAreLookedUp()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Book b;
        b.db.addContact(0, QStringLiteral("王五"), 1); // the same name under number 0 stays
        b.db.addContact(7, QStringLiteral("王五"), 1);
        b.db.exec(QStringLiteral("UPDATE xinxi SET id=%1 WHERE id=7").arg(stored));
        b.book.showAll();
        QStringList listed;
        for (int p = 0; p < b.book.count(); ++p)
            listed << b.book.contactAt(p).text(ContactField::Id);
        QVERIFY2(listed.contains(shown), qPrintable(listed.join(QLatin1Char('|'))));
        QCOMPARE(b.book.update(QStringLiteral("王五"), shown, fullContact(shown, QStringLiteral("王五")),
                               {ContactField::Remarks}),
                 ContactBook::UpdateResult::Updated);
        QCOMPARE(b.db.scalar(QStringLiteral("SELECT count(*) FROM xinxi WHERE 备注='备注值' AND id=%1").arg(stored)).toInt(), 1);
        QCOMPARE(b.book.remove(QStringLiteral("王五"), shown), 1);
        QCOMPARE(b.db.column(QStringLiteral("SELECT id || 姓名 FROM xinxi ORDER BY rowid")), QStringLiteral("1张三|2李四|0王五"));
        QCOMPARE(b.book.remove(QStringLiteral("王五"), QStringLiteral("00")), 1);
    }

    void removeTakesOnlyRowsWithBothNameAndNumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("left");
        QTest::newRow("both match") << "张三" << "1" << 1 << "2李四";
        QTest::newRow("name of one, number of the other") << "张三" << "2" << 0 << "1张三|2李四";
        QTest::newRow("unknown name") << "王五" << "1" << -1 << "1张三|2李四";
        QTest::newRow("quote in the name stays in its literal") << "张三\" or \"\"=\"" << "1" << -1 << "1张三|2李四";
    }
    void removeTakesOnlyRowsWithBothNameAndNumber()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(int, deleted);
        QFETCH(QString, left);
        Book b;
        QSignalSpy changed(&b.book, &ContactBook::contactsChanged);
        QCOMPARE(b.book.remove(name, number), deleted);
        QCOMPARE(b.db.column(QStringLiteral("SELECT id || 姓名 FROM xinxi ORDER BY rowid")), left);
        QCOMPARE(changed.count(), deleted > 0 ? 1 : 0);
    }

    void searchAndShowAllReplaceTheListStatement()
    {
        Book b;
        b.book.search(SearchMode::NameOrCategory, QStringLiteral("李"));
        QCOMPARE(b.book.count(), 1);
        QCOMPARE(b.book.list().statement(), Statements::search(SearchMode::NameOrCategory, QStringLiteral("李")));
        // Closed and opened again, the list shows the same selection refreshed.
        b.book.closeList();
        b.db.addContact(3, QStringLiteral("李娜"), 2);
        b.book.openList();
        QCOMPARE(b.book.count(), 2);
        b.book.showAll();
        QCOMPARE(b.book.count(), 3);
        QCOMPARE(b.book.list().statement(), Statements::list());
    }
};

QTEST_GUILESS_MAIN(ContactsTest)
#include "test_contacts.moc"
