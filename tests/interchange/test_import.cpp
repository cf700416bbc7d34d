/*
 * Tests the import of contacts from vCard, CSV and workbook files into a contact book on a
 * temporary database. Each test follows the same order: ImportSource::open reads a file into
 * contacts, ImportPlan::check compares them with the book and marks each one new, already there or
 * unreadable, and ContactImporter::store writes the plan with a choice for duplicates, a default
 * category and a time of change. Book pairs a temporary database with a book opened in its folder,
 * and lets a test read the result through the book or through SQL. Inputs are written into one
 * temporary folder held by the test object. The class adds itself to the shared interchangeTests()
 * list when the program loads.
 */
#include "contacts/ContactBook.h"
#include "contacts/ContactIdentity.h"
#include "export/ContactExporter.h"
#include "interchange/ContactImporter.h"
#include "interchange/Csv.h"
#include "interchange/ImportSource.h"
#include "contacts/VCard.h"
#include "platform/Guard.h"
#include "spreadsheet/SpreadsheetFactory.h"
#include "store/DbConnection.h"
#include "store/EngineError.h"
#include "support/TempDatabase.h"
#include "support/TestPlatform.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// The shared list of factories for the interchange test classes; the static initializer at the end
// of this file appends one that makes an ImportTest.
std::vector<std::function<std::unique_ptr<QObject>()>> &interchangeTests();

namespace {

using F = ContactField;
using Status = ImportCheck::Status;

// The time of change passed to every store call; the expected rows compare stored dates of change
// with this time's text and the round trip compares Modified with it.
const QDateTime importTime(QDate(2026, 12, 12), QTime(9, 30, 0), Qt::UTC);

// A contact book on a fresh temporary database.
struct Book {
    // Declared before book, so it is built first and its folder exists when the constructor opens
    // the book in it; the folder is passed with a trailing '/'.
    TempDatabase db;
    ContactBook book;
    Book() { book.openInFolder(db.dir() + QLatin1Char('/')); }

    QList<Contact> listed()
    {
        // showAll comes before count and contactAt, so the list is read from the book as shown
        // after that call, in the book's own order.
        book.showAll();
        QList<Contact> contacts;
        for (int i = 0; i < book.count(); ++i)
            contacts << book.contactAt(i);
        return contacts;
    }
    // Counts rows in xinxi straight from the database, apart from the book's list, so a
    // rolled-back import can be seen to leave the table as it was.
    int stored() { return db.scalar(QStringLiteral("SELECT count(*) FROM xinxi")).toInt(); }
};

// Every text field is set to an empty text before the given texts, so a field that is not named
// holds "" rather than no value, as contacts read back from a file do. The number, category and
// date of change are set last; the round trip skips the number and the date when it compares.
Contact contact(int number, std::initializer_list<std::pair<F, QString>> texts, int category)
{
    Contact c;
    for (const ContactFieldInfo &f : ContactFields::all())
        if (f.type == FieldType::Text)
            c.set(f.field, QString(QLatin1String("")));
    for (const auto &[field, text] : texts)
        c.set(field, text);
    c.set(F::Id, number);
    c.set(F::Category, category);
    c.set(F::Modified, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    return c;
}

// The contacts a round trip must bring back whole: every field filled, Chinese, line breaks,
// commas, quotes and semicolons, a compound surname, a second mobile number with the first
// empty, a birthday without its year, a Latin name.
QList<Contact> roundTripContacts()
{
    return {
        contact(1, {{F::Name, QStringLiteral("欧阳娜娜")}, {F::Sex, QStringLiteral("女")},
                    {F::Mobile1, QStringLiteral("+86 139 1234 5678")}, {F::HomePhone, QStringLiteral("020-1234567")},
                    {F::OfficePhone, QStringLiteral("020-7654321")}, {F::Mobile2, QStringLiteral("13900002222")},
                    {F::Phs, QStringLiteral("020-5555")}, {F::Fax, QStringLiteral("020-7654322")},
                    {F::Msn, QStringLiteral("nana@msn.com")}, {F::Qq, QStringLiteral("55667788")},
                    {F::Address, QStringLiteral("广州市天河区体育西路1号, \"金利来\"大厦;3楼")},
                    {F::Email, QStringLiteral("nana@example.cn")}, {F::HomePage, QStringLiteral("http://nana.cn/?a=1;b=2")},
                    {F::Birthday, QStringLiteral("1988-12-03")},
                    {F::Remarks, QStringLiteral("第一行\r\n他说：\"好\",逗号;分号\\反斜线\r\n\t缩进")}},
                2),
        contact(2, {{F::Name, QStringLiteral("司马光")}, {F::Sex, QStringLiteral("男")},
                    {F::Mobile2, QStringLiteral("13700001111")}, {F::Birthday, QStringLiteral("    -02-29")},
                    {F::Remarks, QStringLiteral("两行\r\n备注")}},
                5),
        contact(3, {{F::Name, QStringLiteral("John Smith")}, {F::Mobile1, QStringLiteral("13600000000")},
                    {F::Address, QStringLiteral("1 Main St, Springfield")}, {F::Birthday, QStringLiteral("农历三月初五")}},
                0),
        contact(4, {{F::Name, QStringLiteral("诸葛亮")}, {F::Email, QStringLiteral("kongming@example.com")}}, 8),
    };
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only if the file opens and every byte is written; a short write counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every check of a plan, as "status line reason" lines.
QStringList described(const ImportPlan &plan)
{
    QStringList lines;
    for (qsizetype i = 0; i < plan.size(); ++i) {
        const ImportCheck e = plan.entry(i);
        // Maps the three statuses to short words; any status other than New and AlreadyThere
        // prints as "unreadable".
        const char *status = e.status == Status::New ? "new" : e.status == Status::AlreadyThere ? "there" : "unreadable";
        lines << QStringLiteral("%1 %2 %3").arg(QLatin1String(status)).arg(e.imported.line).arg(e.reason).trimmed();
    }
    return lines;
}

// A vCard file of small cards: name, then "FIELD=value" pairs.
QByteArray cards(const QList<QStringList> &list)
{
    // Each card takes four lines of its own (BEGIN, VERSION, FN, END) plus one per extra line, all
    // ended by CR LF. A card with two extra lines therefore spans six lines, and that fixes the
    // line numbers the plan reports.
    QByteArray out;
    for (const QStringList &card : list) {
        out += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + card.first().toUtf8() + "\r\n";
        // Extra lines are copied as written, so a test can give any property, including a
        // malformed one.
        for (const QString &line : card.mid(1))
            out += line.toUtf8() + "\r\n";
        out += "END:VCARD\r\n";
    }
    return out;
}

} // namespace

class ImportTest : public QObject {
    Q_OBJECT

private:
    // One folder for the whole test object; every file() and filePath() call writes into it, and a
    // name used twice replaces the earlier file.
    QTemporaryDir files_;

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = files_.filePath(name);
        // qFatal ends the whole run, because no test can go on without its input file.
        if (!writeFile(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // The plan of a file against a book, and what storing it did.
    ImportOutcome import(Book &into, const QString &path, DuplicateChoice choice = DuplicateChoice::Skip,
                         int category = 0)
    {
        // The plan is checked against the book as it stands before storing, so duplicates are
        // judged against those contents and against earlier entries of the same file.
        const ImportPlan plan = ImportPlan::check(ImportSource::open(path).contacts(), into.book);
        return ContactImporter::store(into.book, plan, choice, category, importTime);
    }

private slots:
    // Every later test writes into files_, so an unusable folder stops the run here.
    void initTestCase() { QVERIFY(files_.isValid()); }

    // Contacts exported as vCard, as CSV and as the program's own workbook, imported into
    // an empty file: the same contacts, field for field; the numbers and the date of
    // change are the import's.
    void roundTrip_data()
    {
        // The kind becomes the file's suffix; the round trip then opens the file by that name
        // alone.
        QTest::addColumn<QString>("kind");
        QTest::newRow("vCard") << "vcf";
        QTest::newRow("CSV") << "csv";
        QTest::newRow("workbook") << "xlsx";
    }
    void roundTrip()
    {
        QFETCH(QString, kind);
        Book from;
        for (const Contact &c : roundTripContacts())
            from.book.insert(c);
        const QList<Contact> original = from.listed();
        QCOMPARE(original.size(), 4);

        const QString path = files_.filePath(QStringLiteral("round trip.") + kind);
        // Any file left at this path is removed first, so the existence check after the workbook
        // export shows that this export wrote the file.
        QFile::remove(path);
        if (kind == QLatin1String("vcf")) {
            QVERIFY(writeFile(path, VCard::write(original)));
        } else if (kind == QLatin1String("csv")) {
            QVERIFY(writeFile(path, Csv::write(original)));
        } else {
            TestPlatform platform;
            // The exporter's save dialog answers with this path, so the workbook is written where
            // the import will look for it.
            platform.saveDialog->answer = path;
            platform.printers->list = {QStringLiteral("HP LaserJet")}; // else the export warns that none is installed
            ContactExporter exporter(std::make_shared<InProcessSpreadsheetFactory>(platform.messages, platform.saveDialog),
                                     *platform.messages, *platform.printers, *platform.saveDialog, *platform.clock);
            exporter.exportToFile(from.book.list(), nullptr);
            // No message may be shown during the export; if one is, the failure prints the texts
            // of all of them.
            QVERIFY2(platform.messages->shown.isEmpty(), qPrintable(platform.messages->texts().join(QLatin1Char('\n'))));
            QVERIFY(QFile::exists(path));
        }

        Book into;
        // The spy shows that the whole import changes the book once, not once per contact.
        QSignalSpy changed(&into.book, &ContactBook::contactsChanged);
        const ImportSource source = ImportSource::open(path);
        const ImportPlan plan = ImportPlan::check(source.contacts(), into.book);
        // Counts the text "new" in every described line joined together; with four new contacts
        // and empty reasons this gives 4, so the check also fails if a reason contains that word.
        QCOMPARE(described(plan).join(QLatin1Char('|')).count(QStringLiteral("new")), 4);
        QCOMPARE(plan.count(Status::New), 4);
        // Category 7 is only a default for contacts whose file names no category. Each contact
        // read back must keep its own category, so every format has to carry all four, category 0
        // included.
        const ImportOutcome outcome = ContactImporter::store(into.book, plan, DuplicateChoice::Skip, 7, importTime);
        QCOMPARE(outcome.added, 4);
        QVERIFY(!outcome.cancelled);
        // Exactly one change signal for four stored contacts.
        QCOMPARE(changed.count(), 1);

        const QList<Contact> back = into.listed();
        QCOMPARE(back.size(), original.size());
        for (qsizetype i = 0; i < back.size(); ++i) {
            for (const ContactFieldInfo &f : ContactFields::all()) {
                // The number and the date of change are the import's own, so they are checked
                // apart below.
                if (f.field == F::Id || f.field == F::Modified)
                    continue;
                QVERIFY2(back[i].value(f.field) == original[i].value(f.field),
                         qPrintable(QStringLiteral("%1 %2: got \"%3\", expected \"%4\"")
                                        .arg(original[i].text(F::Name), f.label, back[i].text(f.field),
                                             original[i].text(f.field))));
            }
            // The book starts empty and the file keeps the export's order, so the contacts are
            // numbered 1 to 4 in list order.
            QCOMPARE(back[i].value(F::Id).toInt(), int(i) + 1);
            QCOMPARE(back[i].value(F::Modified).toDateTime(), importTime);
        }
    }

    // New contacts are numbered after the highest whole number stored, get the chosen
    // category when the file names none, and are stored as the detail window stores them.
    void numbersAndCategories()
    {
        Book into;
        // Numbers 7 and 3 are stored in that order, so the next number must follow the highest one
        // (7) and not the one stored last: the imported contacts get 8 and 9.
        into.db.addContact(7, QStringLiteral("旧"), 1);
        into.db.addContact(3, QStringLiteral("更旧"), 1);
        const QString path = file(QStringLiteral("numbers.vcf"),
                                  cards({{QStringLiteral("甲"), QStringLiteral("CATEGORIES:朋友")}, {QStringLiteral("乙")}}));
        const ImportOutcome outcome = import(into, path, DuplicateChoice::Skip, 5);
        QCOMPARE(outcome.added, 2);
        QCOMPARE(into.db.column(QStringLiteral("SELECT id || ':' || 姓名 || ':' || 类型 || ':' || 修改日期 FROM xinxi WHERE id > 7 ORDER BY id")),
                 QStringLiteral("8:甲:4:2026-12-12 09:30:00|9:乙:5:2026-12-12 09:30:00"));
        // Empty fields as texts, not missing values: the searches find them as they find
        // contacts added by hand.
        QCOMPARE(into.db.scalar(QStringLiteral("SELECT count(*) FROM xinxi WHERE id > 7 AND 手机号码1 = '' AND 备注 = ''")).toInt(), 2);
    }

    // Already there: the same folded name and a phone number in common, with a stored
    // contact or with one earlier in the same file; skipped, imported anyway, or used to
    // fill only the empty fields.
    void alreadyThere_data()
    {
        // The expected counts of added, filled and skipped contacts, and every stored row as its
        // fields joined by ':' with rows joined by '|'.
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("filled");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QString>("stored");
        // id:name:mobile1:address:email:qq:date of change
        QTest::newRow("skip") << int(DuplicateChoice::Skip) << 2 << 0 << 2
                              << QStringLiteral("1:张三:13800000001:北京::10001:2026-01-01 00:00:00|"
                                                "2:李四:13900000002::::2026-12-12 09:30:00|"
                                                "3:王五:::::2026-12-12 09:30:00");
        // Import anyway: all four cards are stored as numbers 2 to 5, and stored contact 1 keeps
        // its own fields and date of change.
        QTest::newRow("import anyway") << int(DuplicateChoice::ImportAnyway) << 4 << 0 << 0
                                       << QStringLiteral("1:张三:13800000001:北京::10001:2026-01-01 00:00:00|"
                                                         "2:张 三:+86 138 0000 0001:上海:zs@example.com::2026-12-12 09:30:00|"
                                                         "3:李四:13900000002::::2026-12-12 09:30:00|"
                                                         "4:李四:139-0000-0002:::10002:2026-12-12 09:30:00|"
                                                         "5:王五:::::2026-12-12 09:30:00");
        // Fill empty fields: contact 1 gets the e-mail it lacked, keeps its address, and takes the
        // import's date of change; the first 李四 takes the QQ of the card that duplicates it; only
        // the two cards that match nothing are added.
        QTest::newRow("fill empty fields") << int(DuplicateChoice::FillEmptyFields) << 2 << 2 << 0
                                           << QStringLiteral("1:张三:13800000001:北京:zs@example.com:10001:2026-12-12 09:30:00|"
                                                             "2:李四:13900000002:::10002:2026-12-12 09:30:00|"
                                                             "3:王五:::::2026-12-12 09:30:00");
    }
    void alreadyThere()
    {
        QFETCH(int, choice);
        QFETCH(int, added);
        QFETCH(int, filled);
        QFETCH(int, skipped);
        QFETCH(QString, stored);
        Book into;
        // The stored contact has an empty e-mail, a filled address and an older date of change, so
        // the fill rows can show which fields were taken and that the date moves.
        into.db.exec(QStringLiteral("INSERT INTO xinxi (id, 姓名, 手机号码1, 通信地址, 电子邮箱, QQ, 类型, 修改日期) "
                                    "VALUES (1, '张三', '13800000001', '北京', '', '10001', 1, '2026-01-01 00:00:00')"));
        const QString path = file(QStringLiteral("duplicates.vcf"),
                                  cards({{QStringLiteral("张 三"), QStringLiteral("TEL;TYPE=CELL:+86 138 0000 0001"),
                                          QStringLiteral("ADR:;;上海;;;;"), QStringLiteral("EMAIL:zs@example.com")},
                                         {QStringLiteral("李四"), QStringLiteral("TEL;TYPE=CELL:13900000002")},
                                         {QStringLiteral("李四"), QStringLiteral("TEL;TYPE=CELL:139-0000-0002"),
                                          QStringLiteral("X-QQ:10002")},
                                         {QStringLiteral("王五")}}));
        const ImportPlan plan = ImportPlan::check(ImportSource::open(path).contacts(), into.book);
        QCOMPARE(described(plan), (QStringList{QStringLiteral("there 1 与已有的联系人“张三”（序号 1）相同"),
                                               QStringLiteral("new 8"), QStringLiteral("there 13 与文件第 8 行的联系人相同"),
                                               QStringLiteral("new 19")}));
        // storedNumber is the number of the matched stored contact; sameAsEntry is the zero-based
        // index of the earlier plan entry, here 1 for the second card, not a line number.
        QCOMPARE(plan.entry(0).storedNumber.toInt(), 1);
        QCOMPARE(plan.entry(2).sameAsEntry, 1);
        QCOMPARE(plan.count(Status::AlreadyThere), 2);

        const ImportOutcome outcome =
            ContactImporter::store(into.book, plan, DuplicateChoice(choice), 0, importTime);
        QCOMPARE(outcome.added, added);
        QCOMPARE(outcome.filled, filled);
        QCOMPARE(outcome.skipped, skipped);
        QCOMPARE(into.db.column(QStringLiteral("SELECT id || ':' || 姓名 || ':' || 手机号码1 || ':' || 通信地址 || ':' || "
                                               "电子邮箱 || ':' || QQ || ':' || 修改日期 FROM xinxi ORDER BY id")),
                 stored);
    }

    // A file's names and numbers fold, in UTF-8, to the bytes of what the stored contacts'
    // texts fold to: blanks, case, full-width forms, country codes, digits of other scripts.
    void utf8FoldingsAgree_data()
    {
        // The texts cover blanks, case, full-width forms, letters outside the basic plane, digits
        // of another script, a lone plus, a leading byte order mark and an empty text.
        QTest::addColumn<QString>("text");
        for (const QString &t : {QStringLiteral("张三"), QStringLiteral("张 三"), QStringLiteral(" Zhang\tSAN "),
                                 QStringLiteral("ＺＨＡＮＧ　san"), QStringLiteral("Ösel Straße"), QStringLiteral("𠀀李"),
                                 QStringLiteral("+86 138-0000-0001"), QStringLiteral("0086(10)12345678"),
                                 QStringLiteral("+1 555 0100"), QStringLiteral("１３８００００００００"),
                                 QStringLiteral("٠١٢٣"), QStringLiteral("+"), QStringLiteral("\uFEFF李四"),
                                 QStringLiteral("\uFEFF138 0000 0001"), QString()})
            QTest::newRow(qPrintable(t)) << t;
    }
    void utf8FoldingsAgree()
    {
        QFETCH(QString, text);
        // Both outputs start with "kept:", so the comparison also shows that the append functions
        // add to what the string already holds rather than replacing it.
        std::string name("kept:"), digits("kept:");
        ContactIdentity::appendFoldedName(name, text.toUtf8());
        ContactIdentity::appendPhoneDigits(digits, text.toUtf8());
        // The byte-level folding of the UTF-8 input must give exactly the UTF-8 of the text-level
        // folding.
        QCOMPARE(QByteArray::fromStdString(name), "kept:" + ContactIdentity::foldedName(text).toUtf8());
        QCOMPARE(QByteArray::fromStdString(digits), "kept:" + ContactIdentity::phoneDigits(text).toUtf8());
    }

    // A contact of the file that is the same as an earlier one which is the same as a stored
    // one fills the stored one, though it has no number of the stored one itself.
    void fillThroughAnEarlierDuplicate()
    {
        Book into;
        // Stored contact 4 has the first card's first number, and its second mobile and QQ are
        // empty, so a fill has somewhere to go.
        into.db.exec(QStringLiteral("INSERT INTO xinxi (id, 姓名, 手机号码1, 手机号码2, QQ, 类型) VALUES (4, '张三', '13800000001', '', '', 1)"));
        const QString path = file(QStringLiteral("chain.vcf"),
                                  cards({{QStringLiteral("张三"), QStringLiteral("TEL;TYPE=CELL:13800000001"),
                                          QStringLiteral("TEL;TYPE=CELL:13900000009")},
                                         {QStringLiteral("张三"), QStringLiteral("TEL;TYPE=HOME:13900000009"),
                                          QStringLiteral("X-QQ:10001")}}));
        const ImportPlan plan = ImportPlan::check(ImportSource::open(path).contacts(), into.book);
        // The second card shares only 13900000009 with the first card and nothing with contact 4,
        // yet it is marked as the same as entry 0.
        QCOMPARE(plan.entry(1).sameAsEntry, 0);
        const ImportOutcome outcome =
            ContactImporter::store(into.book, plan, DuplicateChoice::FillEmptyFields, 0, importTime);
        QCOMPARE(outcome.added, 0);
        // Both cards fill contact 4: the first adds its second mobile number, the second adds the
        // home phone and the QQ. The stored contact is still counted as filled once.
        QCOMPARE(outcome.filled, 1);
        QCOMPARE(into.db.column(QStringLiteral("SELECT id || ':' || 手机号码2 || ':' || 家庭电话 || ':' || QQ FROM xinxi")),
                 QStringLiteral("4:13900000009:13900000009:10001"));
    }

    // Among many contacts, stored and of the file, a contact is the same as the first one
    // with its name and any of its numbers, whichever of its numbers that one has; also in a
    // file big enough to be checked in two halves, whose doubles lie in both.
    void sameAsTheFirstOfMany_data()
    {
        QTest::addColumn<int>("others");
        QTest::newRow("a small file") << 0;
        QTest::newRow("a file checked in halves") << 5000;
    }
    void sameAsTheFirstOfMany()
    {
        QFETCH(int, others);
        Book into;
        // A recursive query stores 200 contacts, 甲1 to 甲200, each with a mobile number of
        // "1380000" and its number padded to four digits.
        into.db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                                    "INSERT INTO xinxi (id, 姓名, 手机号码1, 类型) "
                                    "SELECT i, '甲' || i, '1380000' || printf('%04d', i), 0 FROM n"));
        QList<QStringList> list;
        // 300 new contacts 乙0 to 乙299, with numbers of the same pattern under "1390000".
        for (int k = 0; k < 300; ++k)
            list << QStringList{QStringLiteral("乙%1").arg(k), QStringLiteral("TEL;TYPE=CELL:1390000%1").arg(k, 4, 10, QLatin1Char('0'))};
        // Extra contacts with distinct names and numbers that push the last six cards far enough
        // for a large file to be checked in two halves; o shifts their indexes.
        for (int k = 0; k < others; ++k)
            list << QStringList{QStringLiteral("丁%1").arg(k), QStringLiteral("TEL;TYPE=CELL:136%1").arg(k, 8, 10, QLatin1Char('0'))};
        const int o = others;
        // Entry o+300 is new. Entry o+301 has the same name but no number in common with it, so it
        // is new too. Entry o+302 has both numbers and must match o+300, the first such entry, not
        // o+301.
        list << QStringList{QStringLiteral("丙"), QStringLiteral("TEL;TYPE=CELL:13700000001")}   // 300
             << QStringList{QStringLiteral("丙"), QStringLiteral("TEL;TYPE=CELL:13700000002")}   // 301: another number
             << QStringList{QStringLiteral("丙"), QStringLiteral("TEL;TYPE=CELL:13700000002"),   // 302: both numbers
                            QStringLiteral("TEL;TYPE=HOME:13700000001")}
             << QStringList{QStringLiteral("乙250"), QStringLiteral("TEL;TYPE=WORK:139-0000-0250")} // 303
             << QStringList{QStringLiteral("甲150"), QStringLiteral("TEL;TYPE=CELL:+86 138 0000 0150")} // 304
             << QStringList{QStringLiteral("甲150"), QStringLiteral("TEL;TYPE=CELL:13800000151")};  // 305
        const ImportPlan plan = ImportPlan::check(ImportSource::open(file(QStringLiteral("many.vcf"), cards(list))).contacts(),
                                                  into.book);
        // New: the 300 乙 cards, the o extra cards, entries o+300 and o+301, and o+305, which gives
        // 303 + o. The other three entries are already there.
        QCOMPARE(plan.size(), 306 + o);
        QCOMPARE(plan.count(Status::New), 303 + o);
        QCOMPARE(plan.entry(o + 301).status, Status::New);
        QCOMPARE(plan.entry(o + 302).status, Status::AlreadyThere);
        QCOMPARE(plan.entry(o + 302).sameAsEntry, o + 300);
        // A work number in another format folds to the digits of entry 250's mobile number, and
        // the name matches.
        QCOMPARE(plan.entry(o + 303).sameAsEntry, 250);
        QCOMPARE(plan.entry(o + 304).status, Status::AlreadyThere);
        // A match with a stored contact has no earlier entry (-1) and carries the stored number:
        // the +86 prefix folds away to contact 150's digits.
        QCOMPARE(plan.entry(o + 304).sameAsEntry, -1);
        QCOMPARE(plan.entry(o + 304).storedNumber.toInt(), 150);
        // 甲150 with contact 151's number matches no one, because name and number must both agree
        // with the same contact.
        QCOMPARE(plan.entry(o + 305).status, Status::New);
    }

    // A big file is read whole, its halves side by side: every card comes in its place.
    void bigFilesOpenedWhole()
    {
        QList<QStringList> list;
        for (int k = 0; k < 40001; ++k)
            list << QStringList{QStringLiteral("联系人%1").arg(k), QStringLiteral("NOTE:") + QString(60 + k % 7, QLatin1Char('x'))};
        const QByteArray bytes = cards(list);
        // More than 4 MiB, the size this test counts on for the reader to split the file.
        QVERIFY(bytes.size() > 4 * 1024 * 1024);
        const QList<ImportedContact> read = ImportSource::open(file(QStringLiteral("big.vcf"), bytes)).contacts();
        QCOMPARE(read.size(), list.size());
        for (qsizetype k = 0; k < read.size(); ++k)
            if (read[k].record.text(F::Name) != list[k].first() || !read[k].error.isEmpty())
                QFAIL(qPrintable(QStringLiteral("card %1: %2 %3").arg(k).arg(read[k].record.text(F::Name), read[k].error)));
    }

    // Cancelling from the progress, at the start or midway, stores nothing.
    void cancelStoresNothing_data()
    {
        QTest::addColumn<int>("cancelAt");
        // The callback cancels once it sees a done value at or past cancelAt. Because the last
        // call must equal cancelAt exactly, progress has to be reported at 0, at 256 and at 600,
        // so cancelling after all 600 are written still stores nothing.
        QTest::newRow("at the start") << 0;
        QTest::newRow("midway") << 256;
        QTest::newRow("at the end") << 600;
    }
    void cancelStoresNothing()
    {
        QFETCH(int, cancelAt);
        Book into;
        // One contact is there before the import, so a count of 1 afterwards shows that every
        // written row was rolled back.
        into.db.addContact(1, QStringLiteral("已有"), 1);
        QByteArray csv = "姓名,手机\r\n";
        for (int i = 0; i < 600; ++i)
            csv += QStringLiteral("联系人%1,1380000%2\r\n").arg(i).arg(i, 4, 10, QLatin1Char('0')).toUtf8();
        const ImportPlan plan = ImportPlan::check(ImportSource::open(file(QStringLiteral("many.csv"), csv)).contacts(), into.book);
        QCOMPARE(plan.count(Status::New), 600);
        QSignalSpy changed(&into.book, &ContactBook::contactsChanged);
        QList<int> calls;
        const ImportOutcome outcome =
            ContactImporter::store(into.book, plan, DuplicateChoice::Skip, 0, importTime, [&](int done, int total) {
                calls << done;
                return !(done >= cancelAt && total == 600);
            });
        QVERIFY(outcome.cancelled);
        QCOMPARE(outcome.added, 0);
        QCOMPARE(calls.last(), cancelAt);
        QCOMPARE(into.stored(), 1);
        QCOMPARE(changed.count(), 0);
        // Cancelling closes the transaction, so the book's connection can be used again.
        QVERIFY(!into.book.connection().inTransaction());
        // Not cancelled, the same plan stores every contact; the progress ends at the total.
        calls.clear();
        // The same plan stored again without cancelling adds all 600; progress starts at 0 and
        // ends at the total.
        const ImportOutcome whole = ContactImporter::store(into.book, plan, DuplicateChoice::Skip, 0, importTime,
                                                           [&](int done, int) { calls << done; return true; });
        QCOMPARE(whole.added, 600);
        QCOMPARE(calls.first(), 0);
        QCOMPARE(calls.last(), 600);
        QCOMPARE(into.stored(), 601);
    }

    // A write the file refuses midway rolls back what the import stored before it, and the
    // error comes out after the rollback.
    void failedWriteStoresNothing()
    {
        Book into;
        // The trigger refuses only the third card, so two inserts succeed before the failure and
        // must be undone.
        into.db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON xinxi WHEN NEW.姓名='坏' "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const QString path = file(QStringLiteral("refused.vcf"),
                                  cards({{QStringLiteral("好一")}, {QStringLiteral("好二")}, {QStringLiteral("坏")},
                                         {QStringLiteral("好三")}}));
        const ImportPlan plan = ImportPlan::check(ImportSource::open(path).contacts(), into.book);
        QSignalSpy changed(&into.book, &ContactBook::contactsChanged);
        QVERIFY_THROWS_EXCEPTION(EngineError,
                                 ContactImporter::store(into.book, plan, DuplicateChoice::Skip, 0, importTime));
        QCOMPARE(into.stored(), 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!into.book.connection().inTransaction());
        // Without the trigger the same plan stores all four contacts, so a failed store leaves the
        // plan usable.
        into.db.exec(QStringLiteral("DROP TRIGGER refuse"));
        QCOMPARE(ContactImporter::store(into.book, plan, DuplicateChoice::Skip, 0, importTime).added, 4);
    }

    // Why a contact cannot be stored, with the line it starts on: the readers' reasons and
    // the importer's own (no name, a text longer than its column).
    void unreadableReasons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("broken cards") << "broken.vcf"
            << QByteArray("BEGIN:VCARD\r\nFN:甲\r\nno colon here\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nFN:乙\r\nTEL;TYPE=CELL:13800000001\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nFN:丙\r\n")
            << QStringList{QStringLiteral("unreadable 1 第3行不是“名称:值”的形式：no colon here"), QStringLiteral("new 5"),
                           QStringLiteral("unreadable 9 名片没有结束行（END:VCARD），文件在第10行就结束了")};
        QTest::newRow("too long, no name") << "long.vcf"
            << cards({{QString(51, QChar(0x957F))}, {QStringLiteral("丁"), QStringLiteral("NOTE:") + QString(251, QLatin1Char('x'))},
                      {QString(50, QChar(0x957F)), QStringLiteral("NOTE:") + QString(250, QLatin1Char('x'))},
                      {QStringLiteral(" "), QStringLiteral("TEL:1")}})
            << QStringList{QStringLiteral("unreadable 1 姓名有 51 个字符，最多 50 个"),
                           QStringLiteral("unreadable 5 备注有 251 个字符，最多 250 个"), QStringLiteral("new 10"),
                           QStringLiteral("unreadable 15 没有姓名")};
        QTest::newRow("CSV row with too many columns") << "columns.csv"
            << QByteArray("姓名,手机\r\n张三,138\r\n李四,139,多余\r\n王五,137\r\n")
            << QStringList{QStringLiteral("new 2"), QStringLiteral("unreadable 3 这一行有 3 列，比标题行的 2 列多"),
                           QStringLiteral("new 4")};
        // A byte order mark and one empty line count as an empty file.
        QTest::newRow("empty vCard file") << "empty.vcf" << QByteArray("\xEF\xBB\xBF\r\n")
            << QStringList{QStringLiteral("unreadable 1 文件是空的，没有可以导入的内容")};
        QTest::newRow("empty CSV file") << "empty.csv" << QByteArray()
            << QStringList{QStringLiteral("unreadable 1 文件是空的，没有可以导入的内容")};
        QTest::newRow("CSV in a vCard file") << "table.vcf" << QByteArray("姓名,手机\r\n张三,138\r\n")
            << QStringList{QStringLiteral("unreadable 1 第1行起的内容不在任何名片中（没有 BEGIN:VCARD）：姓名,手机")};
        // Files named with another suffix are read by their content, as a vCard or as a CSV table.
        QTest::newRow("vCard under another name") << "contacts.dat" << cards({{QStringLiteral("张三")}})
            << QStringList{QStringLiteral("new 1")};
        QTest::newRow("CSV under another name") << "contacts.dat" << QByteArray("Name\nJohn\n")
            << QStringList{QStringLiteral("new 2")};
    }
    void unreadableReasons()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        Book into;
        const QString path = file(name, bytes);
        const ImportPlan plan = ImportPlan::check(ImportSource::open(path).contacts(), into.book);
        QCOMPARE(described(plan), expected);
        // The rest is still stored.
        const ImportOutcome outcome = ContactImporter::store(into.book, plan, DuplicateChoice::Skip, 0, importTime);
        // The readable contacts are stored whatever else the file held, and the unreadable ones
        // are counted apart.
        QCOMPARE(outcome.added, plan.count(Status::New));
        QCOMPARE(outcome.unreadable, plan.count(Status::Unreadable));
        QCOMPARE(into.stored(), plan.count(Status::New));
    }

    // Files that cannot be read at all: an error naming the file.
    void unopenableFiles()
    {
        // A file that does not exist, text named as a workbook, and the folder itself; each open
        // must throw an AppError whose message contains the path.
        const QString missing = files_.filePath(QStringLiteral("没有这个文件.vcf"));
        const QString notWorkbook = file(QStringLiteral("fake.xlsx"), QByteArray("姓名\r\n张三\r\n"));
        for (const QString &path : {missing, notWorkbook, files_.path()}) {
            try {
                ImportSource::open(path);
                QFAIL(qPrintable(QStringLiteral("opened %1").arg(path)));
            } catch (const AppError &e) {
                QVERIFY2(e.message().contains(path), qPrintable(e.message()));
            }
        }
    }

    // A table's columns go where they are guessed until the user chooses otherwise.
    void tableColumnsChosen()
    {
        // A tab-separated .txt file is read as a CSV table; the "Phone" column holding a mobile
        // number goes to the first mobile, and the unknown column goes to the remarks under its
        // header.
        const QString path = file(QStringLiteral("columns.txt"), QByteArray("Name\tPhone\tWhatever\r\nJohn\t13800000001\tx\r\n"));
        ImportSource source = ImportSource::open(path);
        QCOMPARE(source.kind(), ImportSource::Kind::Csv);
        QCOMPARE(source.columns().size(), 3);
        QCOMPARE(source.contacts().first().contact().text(F::Mobile1), QStringLiteral("13800000001"));
        QCOMPARE(source.contacts().first().contact().text(F::Remarks), QStringLiteral("Whatever: x"));
        // contacts() is worked out again after each setColumn, so the new targets take effect at
        // once.
        source.setColumn(1, ColumnTarget{ColumnTarget::Kind::Field, F::Qq});
        // A default ColumnTarget leaves the column out of the contact, as the empty remarks below
        // show.
        source.setColumn(2, ColumnTarget{});
        source.setColumn(9, ColumnTarget{}); // no such column: nothing happens
        const Contact c = source.contacts().first().contact();
        QCOMPARE(c.text(F::Mobile1), QString());
        QCOMPARE(c.text(F::Qq), QStringLiteral("13800000001"));
        QCOMPARE(c.text(F::Remarks), QString());
    }
};

// Runs when the program loads and adds a factory for this class to the shared list; the bool only
// exists so the lambda is called.
static const bool registered = [] {
    interchangeTests().push_back([] { return std::make_unique<ImportTest>(); });
    return true;
}();

#include "test_import.moc"
