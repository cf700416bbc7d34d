// Birthdays ahead: what 生日 may hold, the next birthday across the year's end and on 29
// February, the list in date order with ages, and the start-up notice.
#include "contacts/Birthdays.h"
#include "contacts/ContactBook.h"
#include "support/TempDatabase.h"

#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// Defined in main.cpp as a function-local static vector, so this file's static registrar can push
// into it whatever order the files' statics are initialised in.
std::vector<std::function<std::unique_ptr<QObject>()>> &findingTests();

namespace {

// Stores the birthday as raw text, exactly as 生日 would hold it, so parsing it is left to
// Birthdays::read.
Contact person(int number, const QString &name, const QString &birthday)
{
    Contact c;
    c.set(ContactField::Id, number);
    c.set(ContactField::Name, name);
    c.set(ContactField::Birthday, birthday);
    return c;
}

// Renders each entry as "name ISO-date days age" so a whole list is checked in one comparison; for
// example 张三 on 2026-12-28, 0 days ahead, turning 46.
QStringList describe(const QList<Birthdays::Ahead> &list)
{
    QStringList out;
    for (const Birthdays::Ahead &a : list)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(a.contact.text(ContactField::Name), a.date.toString(Qt::ISODate))
                   .arg(a.days)
                   .arg(a.age);
    return out;
}

} // namespace

class BirthdaysTest : public QObject {
    Q_OBJECT

private slots:
    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "year-month-day", or "" for no birthday
        // Expected values print year, month and day without leading zeros, and year 0 where the
        // text gives no year.
        QTest::newRow("full date") << "1980-05-01" << "1980-5-1";
        QTest::newRow("slashes") << "1980/05/01" << "1980-5-1";
        QTest::newRow("single digits") << "1983-1-5" << "1983-1-5";
        QTest::newRow("blank year") << "    -05-01" << "0-5-1";
        QTest::newRow("blank year, slashes") << "    /12/31" << "0-12-31";
        QTest::newRow("year 0000") << "0000-05-01" << "0-5-1";
        QTest::newRow("month and day") << "05-01" << "0-5-1";
        QTest::newRow("Chinese") << "1980年5月1日" << "1980-5-1";
        QTest::newRow("Chinese without year") << "5月1日" << "0-5-1";
        QTest::newRow("compact") << "19800501" << "1980-5-1";
        QTest::newRow("with a time") << "1980-05-01 00:00:00" << "1980-5-1";
        QTest::newRow("full-width digits") << "１９８０－０５－０１" << "1980-5-1";
        QTest::newRow("29 February, leap year") << "2000-02-29" << "2000-2-29";
        // With no year, 29 February is kept, whereas the same day with a known common year (next
        // row) is rejected.
        QTest::newRow("29 February, no year") << "    -02-29" << "0-2-29";
        QTest::newRow("29 February, common year") << "1981-02-29" << "";
        QTest::newRow("31 April") << "1980-04-31" << "";
        QTest::newRow("month 13") << "1980-13-01" << "";
        QTest::newRow("empty mask") << "    -  -  " << "";
        QTest::newRow("no day") << "1980-05-  " << "";
        QTest::newRow("mixed separators") << "1980-05/01" << "";
        QTest::newRow("free text") << "农历三月初五" << "";
        QTest::newRow("empty") << "" << "";
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // A nullopt result prints as an empty string, which matches the rows that expect no
        // birthday.
        const std::optional<Birthdays::Birthday> b = Birthdays::read(text);
        QCOMPARE(b ? QStringLiteral("%1-%2-%3").arg(b->year).arg(b->month).arg(b->day) : QString(), expected);
    }

    void nextDate_data()
    {
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("expected");
        // Each case expects the first birthday falling on or after "from", so a birthday on that
        // very day returns the same date.
        QTest::newRow("later this year") << "1980-12-31" << QDate(2026, 12, 28) << QDate(2026, 12, 31);
        QTest::newRow("today") << "1980-12-28" << QDate(2026, 12, 28) << QDate(2026, 12, 28);
        QTest::newRow("after the year's end") << "    -01-02" << QDate(2026, 12, 28) << QDate(2027, 1, 2);
        QTest::newRow("passed this year") << "1980-12-27" << QDate(2026, 12, 28) << QDate(2027, 12, 27);
        // In a common year, 29 February is celebrated on 28 February; once the 28th has passed,
        // the next date is 29 February of the following leap year, 2028.
        QTest::newRow("29 Feb, common year") << "2000-02-29" << QDate(2027, 2, 1) << QDate(2027, 2, 28);
        QTest::newRow("29 Feb, on the 28th") << "2000-02-29" << QDate(2027, 2, 28) << QDate(2027, 2, 28);
        QTest::newRow("29 Feb, past the 28th") << "2000-02-29" << QDate(2027, 3, 1) << QDate(2028, 2, 29);
        QTest::newRow("29 Feb, leap year") << "    -02-29" << QDate(2028, 2, 1) << QDate(2028, 2, 29);
        // From 2026-12-28, the year rolls over into 2027, which is not a leap year, so the result
        // is 28 February.
        QTest::newRow("29 Feb, across the end") << "    -02-29" << QDate(2026, 12, 28) << QDate(2027, 2, 28);
    }
    void nextDate()
    {
        QFETCH(QString, birthday);
        QFETCH(QDate, from);
        QFETCH(QDate, expected);
        // Dereferences the parsed value, so every birthday in these rows must be one that read()
        // accepts.
        QCOMPARE(Birthdays::nextDate(*Birthdays::read(birthday), from), expected);
    }

    // Across the year's end, in date order, with ages where the year is known; free text
    // and impossible dates left out.
    void ahead()
    {
        const QList<Contact> contacts{
            person(1, QStringLiteral("李四"), QStringLiteral("    -01-02")),
            person(2, QStringLiteral("张三"), QStringLiteral("1980-12-28")),
            person(3, QStringLiteral("王五"), QStringLiteral("1990/12/31")),
            person(4, QStringLiteral("赵六"), QStringLiteral("农历三月初五")),
            person(5, QStringLiteral("孙七"), QStringLiteral("1981-02-29")),
            person(6, QStringLiteral("周八"), QStringLiteral("1970-01-04")),
            person(7, QStringLiteral("吴九"), QStringLiteral("1970-01-05")),
            person(8, QStringLiteral("郑十"), QStringLiteral("2030-12-30")),
        };
        // The 7-day window includes its end: 周八 on 01-04 is 7 days ahead and listed, while 吴九 on
        // 01-05 is 8 days ahead and left out. The age is counted in the year of the coming date,
        // so 1970 gives 2027-1970 = 57. It is -1 when the year is blank or, as with 2030, later
        // than that date.
        const QList<Birthdays::Ahead> week = Birthdays::ahead(contacts, QDate(2026, 12, 28), 7);
        QCOMPARE(describe(week), (QStringList{QStringLiteral("张三 2026-12-28 0 46"), QStringLiteral("郑十 2026-12-30 2 -1"),
                                              QStringLiteral("王五 2026-12-31 3 36"), QStringLiteral("李四 2027-01-02 5 -1"),
                                              QStringLiteral("周八 2027-01-04 7 57")}));
        // People whose birthday is today are named first; the rest follow with their month and
        // day. Called without a window argument, the text says 7天.
        QCOMPARE(Birthdays::notice(week),
                 QStringLiteral("今天生日：张三；7天内：郑十(12月30日)、王五(12月31日)、李四(1月2日)、周八(1月4日)"));
        // From 12-29 with a window of 3, 12-31 is 2 days ahead, but 李四 on 01-02 is 4 days ahead
        // and drops out.
        QCOMPARE(Birthdays::notice(Birthdays::ahead(contacts, QDate(2026, 12, 29), 3), 3),
                 QStringLiteral("3天内：郑十(12月30日)、王五(12月31日)"));
        // No birthday falls in the window, so the notice is an empty string.
        QCOMPARE(Birthdays::notice(Birthdays::ahead(contacts, QDate(2026, 6, 1), 7)), QString());
    }

    void noticeNamesFiveAtMost()
    {
        QList<Contact> contacts;
        // All seven contacts share 03-01. The notice names only the first five, in list order, and
        // then gives the total count of 7.
        for (int i = 1; i <= 7; ++i)
            contacts << person(i, QStringLiteral("人%1").arg(i), QStringLiteral("    -03-01"));
        QCOMPARE(Birthdays::notice(Birthdays::ahead(contacts, QDate(2027, 3, 1), 7)),
                 QStringLiteral("今天生日：人1、人2、人3、人4、人5等7人"));
    }

    // From the file: listed contacts only, and what 生日 holds is left as it was.
    void fromTheFile()
    {
        TempDatabase db;
        db.addContact(1, QStringLiteral("张三"));
        db.addContact(2, QStringLiteral("李四"));
        db.addContact(3, QStringLiteral("王五"), 11); // a category without a row: not listed
        db.exec(QStringLiteral("UPDATE xinxi SET 生日='1980-12-13' WHERE id IN (1,3)"));
        db.exec(QStringLiteral("UPDATE xinxi SET 生日='农历三月初五' WHERE id=2"));
        ContactBook book;
        book.openInFolder(db.dir() + QLatin1Char('/'));
        // Reads the contacts through the open connection. 李四's free text is skipped, as is 王五,
        // whose category has no row, so only 张三 is left: 1 day ahead, turning 46.
        const QList<Birthdays::Ahead> list = Birthdays::ahead(book.connection(), QDate(2026, 12, 12), 30);
        QCOMPARE(describe(list), QStringList{QStringLiteral("张三 2026-12-13 1 46")});
        QCOMPARE(list[0].contact.value(ContactField::Id).toInt(), 1);
        // The column values come back joined with '|'; this confirms that reading wrote nothing
        // back.
        QCOMPARE(db.column(QStringLiteral("SELECT 生日 FROM xinxi ORDER BY id")),
                 QStringLiteral("1980-12-13|农历三月初五|1980-12-13"));
    }
};

// Runs during static initialisation, before main, which later builds the test from this factory
// and runs it with qExec.
static const bool registered = [] {
    findingTests().push_back([] { return std::make_unique<BirthdaysTest>(); });
    return true;
}();

#include "test_birthdays.moc"
