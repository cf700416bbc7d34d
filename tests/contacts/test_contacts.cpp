/*
 * Runs the contact book against a temporary SQLite file, covering the field table, statements,
 * insert, update, remove, search, the identity folding used to spot the same person, and the batch
 * writer. Each test builds a fresh Book, so no state passes between tests. A test acts through
 * ContactBook or ContactBatch, then reads the file with the fixture's own SQL to see what was
 * really stored. A signal spy counts contactsChanged to check that only writes which store
 * something announce a change.
 */
#include "contacts/ContactBatch.h"
#include "contacts/ContactBook.h"
#include "contacts/ContactIdentity.h"
#include "contacts/ContactFields.h"
#include "contacts/Statements.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "store/EngineError.h"
#include "support/TempDatabase.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A contact book on a temporary database with two contacts.
struct Book {
    // Declared before the book, so it is built first and, by member order, destroyed after the
    // book.
    TempDatabase db;
    ContactBook book;

    Book()
    {
        // Categories 1 and 4 with their mobile numbers; later tests read category 4 back through
        // the batch.
        db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
        db.addContact(2, QStringLiteral("李四"), 4, QStringLiteral("13800000002"));
        // Opened only after both rows exist; the folder path is passed with a trailing separator.
        book.openInFolder(db.dir() + QLatin1Char('/'));
    }
};

// Every field with a value of its own, the way the detail window hands a contact over.
Contact fullContact(const QString &number, const QString &name)
{
    Contact c;
    // Each text field gets its own column name plus a suffix, so a stored value shows which column
    // it came from, e.g. the address column holds "通信地址值".
    for (const ContactFieldInfo &f : ContactFields::all())
        c.set(f.field, f.column + QStringLiteral("值"));
    // Number, name, category and modification date are then set again with typed values, since
    // those columns are not plain text.
    c.set(ContactField::Id, number);
    c.set(ContactField::Name, name);
    c.set(ContactField::Category, 3);
    c.set(ContactField::Modified, QDateTime(QDate(2026, 5, 6), QTime(0, 0)));
    return c;
}

} // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot of
// the same name.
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
        // all() must be indexed by the enum value, so entry i describes field i for every field.
        for (int i = 0; i < contactFieldCount; ++i)
            QCOMPARE(int(ContactFields::all()[i].field), i);
        QCOMPARE(Statements::insert(),
                 QStringLiteral("insert into Xinxi values(:id,:xm,:xb,:sr,:sjhm1,:sjhm2,:xlt,:msn,:qq,:jtdh,:bgdh,"
                                ":czhm,:txdz,:dzyx,:grzy,:bz,:lx,:xgrq)"));
        // The category names must follow the rows of the category table in id order.
        QCOMPARE(Categories::names().join(QLatin1Char('|')),
                 db.column(QStringLiteral("SELECT 类型 FROM leixing ORDER BY id")));
    }

    void insertedContactComesBackWhole()
    {
        Book b;
        // The spy is made before the insert so it counts exactly that one emission.
        QSignalSpy changed(&b.book, &ContactBook::contactsChanged);
        b.book.insert(fullContact(QStringLiteral("7"), QStringLiteral("王五")));
        QCOMPARE(changed.count(), 1);
        // The list is refreshed before counting; the new contact is third, at position 2, after
        // the two fixture rows.
        b.book.showAll();
        QCOMPARE(b.book.count(), 3);
        const Contact back = b.book.contactAt(2);
        for (const ContactFieldInfo &f : ContactFields::all()) {
            // Name is skipped because fullContact overwrote it, and only text fields carry the
            // column-name values.
            if (f.type == FieldType::Text && f.field != ContactField::Name)
                QCOMPARE(back.text(f.field), f.column + QStringLiteral("值"));
        }
        QCOMPARE(back.value(ContactField::Id).toInt(), 7);
        QCOMPARE(back.text(ContactField::Name), QStringLiteral("王五"));
        QCOMPARE(back.value(ContactField::Category).toInt(), 3);
        // Category 3 comes back with its name from the category table.
        QCOMPARE(back.categoryName(), QStringLiteral("家庭"));
        QCOMPARE(back.value(ContactField::Modified).toDateTime().date(), QDate(2026, 5, 6));
    }

    void updateFindsByNameAndNumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        // mayWrite is what the confirm callback returns; stored is the expected number-and-name of
        // each row afterwards.
        QTest::addColumn<bool>("mayWrite");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("stored");
        using R = ContactBook::UpdateResult;
        QTest::newRow("found and written") << "李四" << "2" << true << int(R::Updated) << "1张三|2李四";
        // An unknown name or an unknown number alone is enough for NotFound, even though the
        // callback would allow the write.
        QTest::newRow("name unknown") << "王五" << "2" << true << int(R::NotFound) << "1张三|2李四";
        QTest::newRow("number unknown") << "李四" << "9" << true << int(R::NotFound) << "1张三|2李四";
        // Declined is reported only when a row matched and the callback said no.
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
        // The values carry number 99, yet the stored number stays 2 in every row.
        Contact values = fullContact(QStringLiteral("99"), name);
        // The callback is asked whether to write the found row; returning false leaves the row
        // untouched.
        const auto outcome = b.book.update(name, number, values, [mayWrite] { return mayWrite; });
        QCOMPARE(int(outcome), result);
        // The number is never rewritten by an update.
        QCOMPARE(b.db.column(QStringLiteral("SELECT id || 姓名 FROM xinxi ORDER BY rowid")), stored);
        const bool written = outcome == ContactBook::UpdateResult::Updated;
        QCOMPARE(changed.count(), written ? 1 : 0);
        // The fixture row has no address, so the suffixed address value is present only after a
        // real write.
        QCOMPARE(b.db.scalar(QStringLiteral("SELECT 通信地址 FROM xinxi WHERE id=2")).toString(),
                 written ? QStringLiteral("通信地址值") : QString());
    }

    void refusedUpdateStoresNothing()
    {
        Book b;
        // The trigger aborts every update of the table, so the engine refuses the write.
        b.db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON xinxi BEGIN SELECT RAISE(ABORT, 'no'); END"));
        QSignalSpy changed(&b.book, &ContactBook::contactsChanged);
        // Without a confirm callback the write is attempted at once; the refusal comes back as
        // Refused rather than as an exception.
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
        // The address gets raw bytes cast to text and the birthday NULL, so the check can see
        // whether update rewrites either.
        b.db.exec(QStringLiteral("UPDATE xinxi SET 通信地址=CAST(X'E58C97FF' AS TEXT), 生日=NULL WHERE id=2"));
        // hex and typeof compare raw bytes and storage type, not the text as read back.
        const QString others = QStringLiteral("SELECT hex(姓名)||'/'||hex(通信地址)||'/'||typeof(生日)||'/'||hex(备注) FROM xinxi WHERE id=2");
        const QString before = b.db.scalar(others).toString();
        b.book.showAll();
        const Contact shown = b.book.contactAt(1);
        // The list flags such an address as not exact, while name and number read back exactly.
        QVERIFY(!shown.isExact(ContactField::Address));
        QVERIFY(shown.isExact(ContactField::Name) && shown.isExact(ContactField::Id));
        Contact values = fullContact(QStringLiteral("2"), QStringLiteral("李四"));
        // Only mobile 1, number and modification date are written; the number is the same 2, so
        // only the other two change.
        QCOMPARE(b.book.update(QStringLiteral("李四"), QStringLiteral("2"), values,
                               {ContactField::Mobile1, ContactField::Id, ContactField::Modified}),
                 ContactBook::UpdateResult::Updated);
        QCOMPARE(b.db.scalar(others).toString(), before);
        // The modification date is stored as date-and-time text.
        QCOMPARE(b.db.scalar(QStringLiteral("SELECT id||手机号码1||修改日期 FROM xinxi WHERE id=2")).toString(),
                 QStringLiteral("2手机号码1值2026-05-06 00:00:00"));
    }

    // A number another program wrote, 64-bit or a text, is found and deleted as it is
    // stored, never as the number a text would read as.
    void numbersAsStoredAreLookedUp_data()
    {
        QTest::addColumn<QString>("stored");
        // stored is an SQL literal put into the number column; shown is how the list presents that
        // number.
        QTest::addColumn<QString>("shown");
        QTest::newRow("over 32 bits") << "5000000000" << "5000000000";
        QTest::newRow("smallest 64-bit") << "-9223372036854775808" << "-9223372036854775808";
        QTest::newRow("a text") << "'abc'" << "abc";
        // A text that would read as 0 must not be taken for the row numbered 0 added below.
        QTest::newRow("a text that reads as 0") << "'0x'" << "0x";
    }
    void numbersAsStoredAreLookedUp()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Book b;
        b.db.addContact(0, QStringLiteral("王五"), 1); // the same name under number 0 stays
        b.db.addContact(7, QStringLiteral("王五"), 1);
        // Moves contact 7 to the literal, so the number column holds a different storage type per
        // row.
        b.db.exec(QStringLiteral("UPDATE xinxi SET id=%1 WHERE id=7").arg(stored));
        b.book.showAll();
        QStringList listed;
        for (int p = 0; p < b.book.count(); ++p)
            listed << b.book.contactAt(p).text(ContactField::Id);
        // On failure the message lists every shown number.
        QVERIFY2(listed.contains(shown), qPrintable(listed.join(QLatin1Char('|'))));
        QCOMPARE(b.book.update(QStringLiteral("王五"), shown, fullContact(shown, QStringLiteral("王五")),
                               {ContactField::Remarks}),
                 ContactBook::UpdateResult::Updated);
        QCOMPARE(b.db.scalar(QStringLiteral("SELECT count(*) FROM xinxi WHERE 备注='备注值' AND id=%1").arg(stored)).toInt(), 1);
        // Only the moved row goes; the row numbered 0 with the same name stays, as the next check
        // shows.
        QCOMPARE(b.book.remove(QStringLiteral("王五"), shown), 1);
        QCOMPARE(b.db.column(QStringLiteral("SELECT id || 姓名 FROM xinxi ORDER BY rowid")), QStringLiteral("1张三|2李四|0王五"));
        // The digits "00" still find the row stored as integer 0, so a text that is wholly a whole
        // number is compared as that number.
        QCOMPARE(b.book.remove(QStringLiteral("王五"), QStringLiteral("00")), 1);
    }

    void removeTakesOnlyRowsWithBothNameAndNumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        // deleted is -1 when no row has the name and 0 when the name exists but not with that
        // number.
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("left");
        QTest::newRow("both match") << "张三" << "1" << 1 << "2李四";
        QTest::newRow("name of one, number of the other") << "张三" << "2" << 0 << "1张三|2李四";
        QTest::newRow("unknown name") << "王五" << "1" << -1 << "1张三|2李四";
        // The quotes would make the condition always true if pasted into SQL; -1 shows the whole
        // string is matched as one name.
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
        // The change signal comes only when at least one row was deleted.
        QCOMPARE(changed.count(), deleted > 0 ? 1 : 0);
    }

    void searchAndShowAllReplaceTheListStatement()
    {
        Book b;
        // Only one fixture name contains the searched character, so one contact is listed.
        b.book.search(SearchMode::NameOrCategory, QStringLiteral("李"));
        QCOMPARE(b.book.count(), 1);
        // The list keeps exactly the statement text that Statements::search builds.
        QCOMPARE(b.book.list().statement(), Statements::search(SearchMode::NameOrCategory, QStringLiteral("李")));
        // Closed and opened again, the list shows the same selection refreshed.
        b.book.closeList();
        // Added while the list is closed, with a name the kept search matches.
        b.db.addContact(3, QStringLiteral("李娜"), 2);
        // Reopening runs the kept statement again, so the new row is counted: 2.
        b.book.openList();
        QCOMPARE(b.book.count(), 2);
        // showAll swaps back to the plain list statement and shows all three rows.
        b.book.showAll();
        QCOMPARE(b.book.count(), 3);
        QCOMPARE(b.book.list().statement(), Statements::list());
    }
    // Who counts as one person: names and numbers as people type them differently.
    void identityFoldings_data()
    {
        QTest::addColumn<QString>("nameA");
        QTest::addColumn<QString>("phoneA");
        QTest::addColumn<QString>("nameB");
        QTest::addColumn<QString>("phoneB");
        QTest::addColumn<bool>("same");
        // Turns UTF-8 literals into QString, since the rows are written as raw char strings.
        const auto row = [](const char *tag, const char *nameA, const char *phoneA, const char *nameB, const char *phoneB,
                            bool same) {
            QTest::newRow(tag) << QString::fromUtf8(nameA) << QString::fromUtf8(phoneA) << QString::fromUtf8(nameB)
                               << QString::fromUtf8(phoneB) << same;
        };
        row("exactly the same", "张三", "13800000001", "张三", "13800000001", true);
        // A leading +86 or 0086 and any separators are ignored when numbers are compared.
        row("+86 and blanks", "张三", "+86 138 0000 0001", "张三", "13800000001", true);
        row("0086 and dashes", "张三", "0086-138-0000-0001", "张三", "13800000001", true);
        row("brackets around the area code", "张三", "(010) 6234-5678", "张三", "010-62345678", true);
        // A full-width blank in the name and full-width digits fold to the plain forms.
        row("full-width digits and blank in the name", "张　三", "１３８００００００01", "张三", "13800000001", true);
        // Latin names match regardless of case and of leading or repeated blanks.
        row("Latin name, other case and blanks", "John  SMITH", "13800000001", " john smith", "138 0000 0001", true);
        row("full-width letters", "ＪＯＨＮ", "13800000001", "john", "13800000001", true);
        // 86 is dropped only as a leading country code, so 01086123456 and 010123456 stay
        // different.
        row("86 inside a number is kept", "张三", "010-86123456", "张三", "010-123456", false);
        row("same name, other number", "张三", "13800000001", "张三", "13800000002", false);
        row("same number, other name", "张三", "13800000001", "张四", "13800000001", false);
        // Empty numbers, numbers with no digits and empty names never make a match, even when both
        // sides are equal.
        row("no number at all", "张三", "", "张三", "", false);
        row("a number of no digits", "张三", "无", "张三", "无", false);
        row("no name", "", "13800000001", "", "13800000001", false);
    }
    void identityFoldings()
    {
        QFETCH(QString, nameA);
        QFETCH(QString, phoneA);
        QFETCH(QString, nameB);
        QFETCH(QString, phoneB);
        QFETCH(bool, same);
        Contact a, b;
        a.set(ContactField::Name, nameA);
        a.set(ContactField::HomePhone, phoneA);
        b.set(ContactField::Name, nameB);
        b.set(ContactField::Mobile2, phoneB); // any phone field against any other
        QCOMPARE(ContactIdentity::isSamePerson(a, b), same);
        // Both orders are checked, since the match must not depend on which contact comes first.
        QCOMPARE(ContactIdentity::isSamePerson(b, a), same);
    }

    // The digits of a number in the forms people write it: ASCII digits alone (with or
    // without a country code), separators, full-width and other scripts' digits.
    void phoneDigitForms_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("digits");
        QTest::newRow("digits alone") << QStringLiteral("13800000001") << QStringLiteral("13800000001");
        QTest::newRow("+86 before digits") << QStringLiteral("+8613800000001") << QStringLiteral("13800000001");
        QTest::newRow("0086 before digits") << QStringLiteral("008613800000001") << QStringLiteral("13800000001");
        // Without + or 00 in front, a leading 86 is kept as part of the number.
        QTest::newRow("86 without + stays") << QStringLiteral("8613800000001") << QStringLiteral("8613800000001");
        // For other codes only the + goes; the code's digits stay.
        QTest::newRow("another country code") << QStringLiteral("+15550100") << QStringLiteral("15550100");
        // 0086 is stripped only at the very start, so after a + only the plus is dropped.
        QTest::newRow("+ before 0086 goes alone") << QStringLiteral("+0086138") << QStringLiteral("0086138");
        // A country code with nothing after it leaves no digits at all, not "86".
        QTest::newRow("the country code alone") << QStringLiteral("+86") << QString();
        QTest::newRow("a plus alone") << QStringLiteral("+") << QString();
        QTest::newRow("nothing") << QString() << QString();
        QTest::newRow("dashes") << QStringLiteral("010-1234") << QStringLiteral("0101234");
        QTest::newRow("+86 with blanks") << QStringLiteral("+86 138 0000 0001") << QStringLiteral("13800000001");
        // A full-width plus and digits fold like their ASCII forms, then +86 is dropped.
        QTest::newRow("full-width") << QStringLiteral("＋８６１３８００") << QStringLiteral("13800");
        // Digits of other scripts become ASCII digits; the dash is dropped.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661\u0662-3") << QStringLiteral("123");
    }
    void phoneDigitForms()
    {
        QFETCH(QString, number);
        QFETCH(QString, digits);
        QCOMPARE(ContactIdentity::phoneDigits(number), digits);
    }

    // A copy of a contact is a value of its own: changing it, or the one it was copied from,
    // leaves the other as it was.
    void contactCopiesAreValues()
    {
        using F = ContactField;
        Contact a;
        // A fresh contact has no values, marks every field exact and has no category name.
        QVERIFY(!a.value(F::Name).isValid() && a.isExact(F::Name) && a.categoryName().isEmpty());
        a.set(F::Name, QStringLiteral("张三"));
        a.setCategoryName(QStringLiteral("朋友"));
        Contact b = a;
        // c is copied from b before b changes, so it must keep the first values.
        const Contact c = b;
        b.set(F::Name, QStringLiteral("李四"));
        b.set(F::Qq, 10001);
        // The exact flag belongs to each copy as well.
        b.setExact(F::Address, false);
        b.setCategoryName(QStringLiteral("家庭"));
        a.set(F::Mobile1, QStringLiteral("13800000001"));
        QCOMPARE(a.text(F::Name), QStringLiteral("张三"));
        QVERIFY(!a.value(F::Qq).isValid() && a.isExact(F::Address));
        QCOMPARE(a.categoryName(), QStringLiteral("朋友"));
        QCOMPARE(b.text(F::Name), QStringLiteral("李四"));
        QCOMPARE(b.value(F::Qq).toInt(), 10001);
        QVERIFY(!b.isExact(F::Address) && !b.value(F::Mobile1).isValid());
        QCOMPARE(b.categoryName(), QStringLiteral("家庭"));
        QCOMPARE(c.text(F::Name), QStringLiteral("张三"));
        QVERIFY(!c.value(F::Qq).isValid() && c.isExact(F::Address) && !c.value(F::Mobile1).isValid());
        QCOMPARE(c.categoryName(), QStringLiteral("朋友"));
    }

    void identityPieces()
    {
        QCOMPARE(ContactIdentity::phoneDigits(QStringLiteral("+86 (138) 0000-0001")), QStringLiteral("13800000001"));
        QCOMPARE(ContactIdentity::phoneDigits(QStringLiteral("+1 555 0100")), QStringLiteral("15550100"));
        // A dash alone gives no digits.
        QCOMPARE(ContactIdentity::phoneDigits(QStringLiteral("—")), QString());
        // E-mail folding trims blanks and lowercases.
        QCOMPARE(ContactIdentity::foldedEmail(QStringLiteral("  Zhang.San@Example.COM ")), QStringLiteral("zhang.san@example.com"));
        // Full-width letters, at sign and dot fold to ASCII too.
        QCOMPARE(ContactIdentity::foldedEmail(QStringLiteral("ｚｈａｎｇ＠ｅｘａｍｐｌｅ．ｃｎ")), QStringLiteral("zhang@example.cn"));
        Contact c;
        c.set(ContactField::Mobile1, QStringLiteral("138 0000 0001"));
        c.set(ContactField::Mobile2, QStringLiteral("+8613800000001"));
        c.set(ContactField::Fax, QStringLiteral("010-1234"));
        c.set(ContactField::Phs, QStringLiteral("-"));
        // Mobile 2 folds to the same digits as mobile 1 and gives no second key; the dash has no
        // digits and gives none.
        QCOMPARE(ContactIdentity::phoneKeys(c), (QStringList{QStringLiteral("13800000001"), QStringLiteral("0101234")}));
    }

    // A batch adds through one prepared insert, each row with its own values, numbers after
    // the highest whole number stored; nothing is stored until it commits.
    void batchInsertsAndCommits()
    {
        Book b;
        // With a text number, 41 and 3.5 stored, only whole numbers count: the highest is 41, so
        // the batch starts at 42.
        b.db.exec(QStringLiteral("INSERT INTO xinxi (id, 姓名, 类型) VALUES ('x7', '文字序号', 0), (41, '四十一', 0), (3.5, '小数', 0)"));
        QSignalSpy changed(&b.book, &ContactBook::contactsChanged);
        {
            ContactBatch batch(b.book);
            QCOMPARE(batch.nextNumber(), 42);
            for (int i = 0; i < 3; ++i) {
                // Each insert takes the next number, so the three rows get 42, 43 and 44.
                Contact c = fullContact(QString::number(batch.nextNumber()), QStringLiteral("新%1").arg(i));
                c.set(ContactField::Mobile1, QStringLiteral("1390000000%1").arg(i));
                batch.insert(c);
            }
            // After three inserts the next number has moved on to 45.
            QCOMPARE(batch.nextNumber(), 45);
            // Not yet stored for anyone else.
            QCOMPARE(b.db.scalar(QStringLiteral("SELECT count(*) FROM xinxi")).toInt(), 5);
            batch.commit();
        }
        // The whole batch announces one change, not one per row.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(b.db.column(QStringLiteral("SELECT id || ':' || 姓名 || ':' || 手机号码1 FROM xinxi WHERE 姓名 LIKE '新%' ORDER BY id")),
                 QStringLiteral("42:新0:13900000000|43:新1:13900000001|44:新2:13900000002"));
        QCOMPARE(b.db.scalar(QStringLiteral("SELECT 通信地址 || 类型 || 修改日期 FROM xinxi WHERE id=43")).toString(),
                 QStringLiteral("通信地址值32026-05-06 00:00:00"));
        // Committing ends the batch's transaction on the book's connection.
        QVERIFY(!b.book.connection().inTransaction());
    }

    void batchWithoutCommitStoresNothing()
    {
        Book b;
        QSignalSpy changed(&b.book, &ContactBook::contactsChanged);
        {
            ContactBatch batch(b.book);
            // Two fixture rows numbered 1 and 2 give 3.
            QCOMPARE(batch.nextNumber(), 3);
            batch.insert(fullContact(QStringLiteral("3"), QStringLiteral("王五")));
            // Position 0 of the stored rows is the contact numbered 1, the row read back below.
            Contact filled = batch.stored(0);
            filled.set(ContactField::Address, QStringLiteral("北京"));
            // The fill and the insert both go with the batch when it is left without commit.
            batch.fill(0, filled, {ContactField::Address});
        }
        QCOMPARE(changed.count(), 0);
        QCOMPARE(b.db.scalar(QStringLiteral("SELECT count(*) FROM xinxi")).toInt(), 2);
        QCOMPARE(b.db.scalar(QStringLiteral("SELECT 通信地址 FROM xinxi WHERE id=1")).toString(), QString());
        // The connection is free for the next writer.
        b.book.insert(fullContact(QStringLiteral("9"), QStringLiteral("赵六")));
        QCOMPARE(b.db.scalar(QStringLiteral("SELECT count(*) FROM xinxi")).toInt(), 3);
    }

    // Filling writes only the fields given into the stored row found by position.
    void batchFillsStoredRows()
    {
        Book b;
        ContactBatch batch(b.book);
        // Counts the two fixture rows already in the file.
        QCOMPARE(batch.storedCount(), 2);
        Contact li = batch.stored(1);
        QCOMPARE(li.text(ContactField::Name), QStringLiteral("李四"));
        QCOMPARE(li.value(ContactField::Category).toInt(), 4);
        li.set(ContactField::Qq, QStringLiteral("10002"));
        // The name changes only in this copy; it is not in the field list, so the stored name
        // stays.
        li.set(ContactField::Name, QStringLiteral("不写"));
        batch.fill(1, li, {ContactField::Qq});
        batch.commit();
        QCOMPARE(b.db.column(QStringLiteral("SELECT 姓名 || ':' || QQ FROM xinxi ORDER BY id")), QStringLiteral("张三:|李四:10002"));
    }

    // A row the file refuses fails the insert with the engine's error; the earlier rows of
    // the batch go with the rollback.
    void batchFailureRollsBack()
    {
        Book b;
        // Only rows with this one name are refused.
        b.db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON xinxi WHEN NEW.姓名='坏' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        {
            ContactBatch batch(b.book);
            batch.insert(fullContact(QStringLiteral("3"), QStringLiteral("好")));
            // The refused row throws EngineError out of insert.
            QVERIFY_THROWS_EXCEPTION(EngineError, batch.insert(fullContact(QStringLiteral("4"), QStringLiteral("坏"))));
            // The statement stays usable after a refused row.
            batch.insert(fullContact(QStringLiteral("5"), QStringLiteral("也好")));
        }
        // No commit is made, so both good rows, the one before and the one after the failure, are
        // gone: only the fixture's two remain.
        QCOMPARE(b.db.scalar(QStringLiteral("SELECT count(*) FROM xinxi")).toInt(), 2);
    }

    void batchRefusesNumbersPastTheLargest()
    {
        Book b;
        // 2147483647 is the largest 32-bit int, so the next number would not fit.
        b.db.exec(QStringLiteral("UPDATE xinxi SET id=2147483647 WHERE id=2"));
        ContactBatch batch(b.book);
        // The batch throws rather than hand out a number past that value.
        QVERIFY_THROWS_EXCEPTION(EngineError, batch.nextNumber());
    }

    // The look-up of who is already there reads names and numbers with a query of its own.
    void identitiesAreReadWithoutTheList()
    {
        Book b;
        b.book.search(SearchMode::NameOrCategory, QStringLiteral("李"));
        QStringList seen;
        // The callback runs once per stored contact with its number, name, mobile 1 and e-mail,
        // here in number order.
        ContactBatch::readIdentities(b.book, [&](const Contact &c) {
            seen << c.value(ContactField::Id).toString() + QLatin1Char(':') + c.text(ContactField::Name) + QLatin1Char(':')
                        + c.text(ContactField::Mobile1) + QLatin1Char(':') + c.text(ContactField::Email);
        });
        // Both contacts come back even though the search lists only one; e-mail is empty in the
        // fixture.
        QCOMPARE(seen, (QStringList{QStringLiteral("1:张三:13800000001:"), QStringLiteral("2:李四:13800000002:")}));
        QCOMPARE(b.book.count(), 1); // the search stays listed
    }
};

// Builds main with a non-GUI application; the moc include follows because the Q_OBJECT class lives
// in this file.
QTEST_GUILESS_MAIN(ContactsTest)
#include "test_contacts.moc"
