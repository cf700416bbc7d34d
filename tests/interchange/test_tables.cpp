/*
 * Tests how tables become contacts: Csv::read and XlsxReader::read turn bytes or a workbook file
 * into an ImportedTable of headers, a header line, rows with their line numbers and errors.
 * TableImport::guessColumns maps each header to a ColumnTarget, and toContacts applies those
 * targets to each row to make ImportedContacts. Expected contacts are maps keyed by field label,
 * compared field by field. Fixture files come from the source tree. initTestCase runs a Python
 * script that writes test workbooks into a temporary folder, and the CSV round trip has Python's
 * csv module read what the program writes.
 */
#include "interchange/Csv.h"
#include "interchange/TableImport.h"
#include "interchange/XlsxReader.h"
#include "platform/Guard.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// The shared list of test factories; the static initializer at the end of this file appends one
// that makes a TablesTest.
std::vector<std::function<std::unique_ptr<QObject>()>> &interchangeTests();

namespace {

using Kind = ColumnTarget::Kind;
using F = ContactField;

QString fixture(const QString &name)
{
    // TELLARO_SOURCE_DIR is a string literal joined to the rest at compile time, so fixtures are
    // read from the source tree whatever the working folder is.
    return QStringLiteral(TELLARO_SOURCE_DIR "/tests/interchange/fixtures/") + name;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An empty result stands for an unreadable file; tests that use fixtures check for it before
    // parsing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString python()
{
    // Uses the system interpreter when it is at that path, else the first python3 found on the
    // search path.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

QList<ImportedContact> import(const ImportedTable &table)
{
    // Guesses targets from the headers alone and converts every row, as an import does when the
    // user changes no column.
    return TableImport::toContacts(table, TableImport::guessColumns(table.headers));
}

// An expected contact: field label → text ("所属类型" as the category's number; present
// only when the file named a category), "line", and "error" (empty for a readable row).
using Expected = QVariantMap;

// Every field but the number and the date of change, which the importer gives.
void compareContact(const ImportedContact &actual, const Expected &expected)
{
    QCOMPARE(actual.line, expected.value(QStringLiteral("line")).toInt());
    // An expected contact with no "error" key gives an empty text, so a readable row must have no
    // error.
    QCOMPARE(actual.error, expected.value(QStringLiteral("error")).toString());
    for (const ContactFieldInfo &f : ContactFields::all()) {
        if (f.field == F::Id || f.field == F::Modified)
            continue;
        const QString got = actual.contact().text(f.field);
        // A line break in an expected text is one as the program stores it: CR LF.
        const QString want = expected.value(f.label).toString().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        QVERIFY2(got == want, qPrintable(QStringLiteral("line %1, %2: got \"%3\", expected \"%4\"")
                                             .arg(actual.line).arg(f.label, got, want)));
    }
    // The category key is present only when the file named a category, so this checks that
    // hasCategory() tells a named category from an unnamed one, even for category 0.
    QCOMPARE(actual.hasCategory(), expected.contains(QStringLiteral("所属类型")));
}

void compareContacts(const QList<ImportedContact> &actual, const QVariantList &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        compareContact(actual[i], expected[i].toMap());
        // Stops at the first failing contact, so one mismatch gives one report and not one per
        // later row.
        if (QTest::currentTestFailed())
            return;
    }
}

Expected contact(int line, std::initializer_list<std::pair<const char *, QString>> fields, const QString &error = {})
{
    // The error defaults to an empty text, the value a readable row has.
    Expected e{{QStringLiteral("line"), line}, {QStringLiteral("error"), error}};
    for (const auto &[label, text] : fields)
        e.insert(QString::fromUtf8(label), text);
    return e;
}

} // namespace

class TablesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir workbooks_;

private slots:
    void initTestCase()
    {
        QVERIFY(workbooks_.isValid());
        QProcess maker;
        // The script is given the temporary folder and writes there the workbooks that workbooks()
        // and workbookCells() read.
        maker.start(python(), {QStringLiteral(TELLARO_SOURCE_DIR "/tests/interchange/make_workbooks.py"), workbooks_.path()});
        // Waits up to 60 seconds; a script that hangs fails the whole class here.
        QVERIFY2(maker.waitForFinished(60000), "the workbook maker did not finish");
        // A crash or a nonzero exit fails with the script's standard error as the message.
        QVERIFY2(maker.exitStatus() == QProcess::NormalExit && maker.exitCode() == 0, maker.readAllStandardError().constData());
    }

    // How a CSV text splits into header and rows: delimiters found from the file, quotes,
    // line breaks inside fields, empty rows, short and long rows.
    void csvSplitting_data()
    {
        // The expected headers, the header's line, the cell texts of each row, and the line each
        // row starts on.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<int>("headerLine");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QList<int>>("lines");
        const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("quoted delimiter, doubled quote")
            << QByteArray("a,b\r\n\"x,1\",\"say \"\"hi\"\"\"\r\n") << ab << 1
            << QList<QStringList>{{QStringLiteral("x,1"), QStringLiteral("say \"hi\"")}} << QList<int>{2};
        // The delimiter is the semicolon of the header, so the commas in the data stay inside one
        // cell.
        QTest::newRow("semicolons, commas in the data") << QByteArray("a;b\n1,5;2\n") << ab << 1
                                                        << QList<QStringList>{{QStringLiteral("1,5"), QStringLiteral("2")}} << QList<int>{2};
        QTest::newRow("tabs, a tab in quotes") << QByteArray("a\tb\n\"x\ty\"\tz\n") << ab << 1
                                               << QList<QStringList>{{QStringLiteral("x\ty"), QStringLiteral("z")}} << QList<int>{2};
        // The semicolon in the quoted header cell does not count, so the comma decides and "1;2"
        // stays one cell.
        QTest::newRow("a quoted delimiter in the header does not decide")
            << QByteArray("\"a;b\",c\n1;2,3\n") << QStringList{QStringLiteral("a;b"), QStringLiteral("c")} << 1
            << QList<QStringList>{{QStringLiteral("1;2"), QStringLiteral("3")}} << QList<int>{2};
        QTest::newRow("line breaks inside fields move the lines") << QByteArray("a,b\n\"1\r\n2\",\"3\n\n4\"\n5,6\n") << ab << 1
            << QList<QStringList>{{QStringLiteral("1\r\n2"), QStringLiteral("3\n\n4")}, {QStringLiteral("5"), QStringLiteral("6")}}
            << QList<int>{2, 6};
        QTest::newRow("lines ended by CR alone, none at the end") << QByteArray("a,b\r1,2\r3,4") << ab << 1
            << QList<QStringList>{{QStringLiteral("1"), QStringLiteral("2")}, {QStringLiteral("3"), QStringLiteral("4")}}
            << QList<int>{2, 3};
        QTest::newRow("empty rows skipped") << QByteArray("\n\na,b\n\n , \n1,2\n\n") << ab << 3
                                            << QList<QStringList>{{QStringLiteral("1"), QStringLiteral("2")}} << QList<int>{6};
        // The header's empty third cell is dropped; "1" is padded with an empty cell, and the
        // empty cells after "3" are dropped.
        QTest::newRow("short rows filled, empty fields past the header dropped")
            << QByteArray("a,b,\n1\n2,3,,,\n") << ab << 1
            << QList<QStringList>{{QStringLiteral("1"), QString()}, {QStringLiteral("2"), QStringLiteral("3")}} << QList<int>{2, 3};
        QTest::newRow("a quote inside an unquoted field is text") << QByteArray("a,b\n5\"3,x\"y\"\n") << ab << 1
            << QList<QStringList>{{QStringLiteral("5\"3"), QStringLiteral("x\"y\"")}} << QList<int>{2};
        // After a closing quote the rest of the field is plain text, so "x"y"z" gives xy"z"; empty
        // quotes give an empty cell; a CR inside quotes stays in the cell and starts no new line.
        QTest::newRow("text after a closing quote, empty quotes, a CR inside quotes")
            << QByteArray("a,b\n\"x\"y\"z\",\"\"\n\"1\r2\",3\n") << ab << 1
            << QList<QStringList>{{QStringLiteral("xy\"z\""), QString()}, {QStringLiteral("1\r2"), QStringLiteral("3")}}
            << QList<int>{2, 3};
        // Blanks around header cells are removed, and a file with only a header has no rows.
        QTest::newRow("header only") << QByteArray(" a , b \r\n") << ab << 1 << QList<QStringList>{} << QList<int>{};
        // The decoder takes one more byte order mark after the first, as part of the mark.
        QTest::newRow("two byte order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a,b\n1,2\n") << ab << 1
                                             << QList<QStringList>{{QStringLiteral("1"), QStringLiteral("2")}} << QList<int>{2};
    }
    void csvSplitting()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, headers);
        QFETCH(int, headerLine);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QList<int>, lines);
        const ImportedTable table = Csv::read(bytes);
        // None of these texts may yield a table error; each part of the table is then compared on
        // its own.
        QVERIFY(table.errors.isEmpty());
        QCOMPARE(table.headers, headers);
        QCOMPARE(table.headerLine, headerLine);
        QCOMPARE(table.rows.toLists(), rows);
        QCOMPARE(table.rowLines, lines);
    }

    // A cell's text is stored whole, a byte order mark at its start too, also when the
    // remarks are put together from several cells.
    void cellsStoredWhole()
    {
        // The name and the remarks cell both start with a byte order mark, and the third column
        // has a header the guesser does not know.
        const QByteArray file = QStringLiteral("姓名,备注,爱好\r\n\uFEFF张三,\uFEFF备注,x\r\n").toUtf8();
        const QList<ImportedContact> read = import(Csv::read(file));
        QCOMPARE(read.size(), 1);
        // Compared as UTF-8 bytes, so the mark must be kept, not dropped or changed.
        QCOMPARE(read[0].record.utf8(F::Name).toByteArray(), QStringLiteral("\uFEFF张三").toUtf8());
        // Remarks are the 备注 cell, then CR LF and the unknown column as "header: text"; the mark
        // at the start stays.
        QCOMPARE(read[0].record.utf8(F::Remarks).toByteArray(), QStringLiteral("\uFEFF备注\r\n爱好: x").toUtf8());
        QCOMPARE(read[0].record.text(F::Remarks), QStringLiteral("\uFEFF备注\r\n爱好: x"));
    }

    // A big file is read in two parts side by side: it reads as its rows one after the other,
    // whether the parts meet between rows or inside a quoted field that spans lines.
    void bigCsvFilesReadAsTheirRows()
    {
        const QString address = QStringLiteral("北京市海淀区") + QString(120, QLatin1Char('x'));
        // Each block is two rows over four lines: a row whose quoted address holds two CR LF
        // breaks, spanning three lines, and a plain row.
        const QByteArray block = ("张三,\"" + address + "\r\n第二行\r\n第三行\",13800000000\r\n" // 4 lines
                                  "李四,普通,139\r\n")
                                     .toUtf8();
        // Twelve file sizes, so the point where the two parts meet falls at different places:
        // between rows, or inside the quoted address.
        for (int blocks = 6400; blocks < 6412; ++blocks) {
            QByteArray file = "姓名,地址,电话\r\n";
            for (int b = 0; b < blocks; ++b)
                file += block;
            // Each file is over 2^20 characters, the size the test relies on for the reader to
            // split the text.
            QVERIFY(QString::fromUtf8(file).size() > (1 << 20));
            const ImportedTable table = Csv::read(file);
            QVERIFY(table.errors.isEmpty());
            QCOMPARE(table.rows.size(), qsizetype(blocks) * 2);
            for (int b = 0; b < blocks; ++b) {
                const QStringList quoted{QStringLiteral("张三"), address + QStringLiteral("\r\n第二行\r\n第三行"),
                                         QStringLiteral("13800000000")};
                const QStringList plain{QStringLiteral("李四"), QStringLiteral("普通"), QStringLiteral("139")};
                QVERIFY2(table.rows[2 * b] == quoted && table.rowLines[2 * b] == 2 + 4 * b
                             && table.rows[2 * b + 1] == plain && table.rowLines[2 * b + 1] == 5 + 4 * b,
                         qPrintable(QStringLiteral("%1 blocks, block %2: lines %3 and %4")
                                        .arg(blocks).arg(b).arg(table.rowLines[2 * b]).arg(table.rowLines[2 * b + 1])));
            }
        }
    }

    // The files mail programs, phones and spreadsheet programs write, in their encodings.
    void csvFromOtherPrograms_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QVariantList>("expected");
        // Fields the program has no place for go to the remarks as "header: text": the job title,
        // an unknown category and an unknown gender value.
        QTest::newRow("mail program, English, UTF-8") << "outlook_en.csv" << QVariantList{
            contact(2, {{"姓名", "San Zhang"}, {"办公电话", "010-88886666"}, {"家庭电话", "010-62345678"},
                        {"手机号码1", "+86 138 1234 5678"}, {"传真", "010-88886667"}, {"电子邮箱", "zhang@example.com"},
                        {"个人主页", "http://zhang.example.com"}, {"生日", "1990-05-01"},
                        {"备注", "Line one, with a comma\nline two \"quoted\"\nJob Title: Engineer"}, {"所属类型", "7"},
                        {"性别", "男"}}),
            contact(4, {{"姓名", "John Smith"}, {"手机号码1", "13900001111"},
                        {"备注", "Categories: Friends\nGender: Unspecified"}})};
        QTest::newRow("mail program, Chinese, UTF-8 with BOM, semicolons") << "mail_cn_bom.csv" << QVariantList{
            contact(2, {{"姓名", "欧阳娜娜"}, {"手机号码1", "13912345678"}, {"家庭电话", "020-1234567"},
                        {"办公电话", "020-7654321"}, {"传真", "020-7654322"}, {"电子邮箱", "nana@example.cn"},
                        {"个人主页", "www.nana.cn"}, {"生日", "1988-12-03"}, {"备注", "分号;在引号里"}, {"所属类型", "2"},
                        {"性别", "女"}, {"QQ", "55667788"}, {"MSN", "nana@msn.com"}, {"通信地址", "广州市天河区体育西路"}})};
        // A birthday with no year is kept with four blanks for the year, as the program writes it.
        QTest::newRow("phone export, GBK") << "phone_gbk.csv" << QVariantList{
            contact(2, {{"姓名", "李四"}, {"手机号码1", "13700000001"}, {"手机号码2", "13700000002"},
                        {"家庭电话", "0755-1234567"}, {"QQ", "10002"}, {"所属类型", "4"}, {"生日", "1990-05-01"},
                        {"通信地址", "深圳市南山区"}, {"电子邮箱", "lisi@example.com"}}),
            contact(3, {{"姓名", "王五"}, {"手机号码1", "13600000000"}, {"生日", "    -03-15"}, {"备注", "分组: 同事"}})};
        QTest::newRow("unicode text, UTF-16, tabs, the program's labels") << "unicode_text.txt" << QVariantList{
            contact(2, {{"姓名", "赵六"}, {"性别", "男"}, {"手机号码1", "13500000000"}, {"小灵通", "0755-7654321"},
                        {"生日", "1975-07-07"}, {"备注", "两行\n备注"}, {"所属类型", "5"}})};
    }
    void csvFromOtherPrograms()
    {
        QFETCH(QString, file);
        QFETCH(QVariantList, expected);
        const QByteArray bytes = readFile(fixture(file));
        // An empty read means the fixture is missing or unreadable, which would otherwise pass as
        // an empty-file case.
        QVERIFY(!bytes.isEmpty());
        const ImportedTable table = Csv::read(bytes);
        QVERIFY(table.errors.isEmpty());
        compareContacts(import(table), expected);
    }

    // Rows that cannot be stored come back with their line and reason, in file order,
    // between the rows that can.
    void badRows()
    {
        const QList<ImportedContact> rows = import(Csv::read(readFile(fixture(QStringLiteral("bad_rows.csv")))));
        compareContacts(rows, QVariantList{
            contact(2, {{"姓名", "张三"}, {"手机号码1", "13800000000"}, {"备注", "好"}}),
            contact(3, {}, QStringLiteral("这一行有 4 列，比标题行的 3 列多")),
            contact(6, {{"手机号码1", "13800000001"}, {"备注", "没有名字"}}, QStringLiteral("没有姓名")),
            contact(7, {{"姓名", QString(51, QChar(0x957F))}, {"手机号码1", "137"}}, QStringLiteral("姓名有 51 个字符，最多 50 个")),
            contact(8, {{"姓名", "王五"}, {"手机号码1", "137"}, {"备注", "跨\n两行"}}),
            contact(10, {}, QStringLiteral("引号从这一行起没有结束"))});
    }

    void unreadableCsvFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("文件是空的，没有可以导入的内容");
        // A byte order mark and blank lines count as empty, just as no bytes do.
        QTest::newRow("only blank lines") << QByteArray("\xEF\xBB\xBF\r\n \r\n") << QStringLiteral("文件是空的，没有可以导入的内容");
        // The starting bytes of a workbook and binary bytes with NULs are both refused as not CSV
        // text; the lengths are given because the data holds NUL bytes.
        QTest::newRow("a workbook") << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10)
                                    << QStringLiteral("这不是 CSV 文本文件，无法读取");
        QTest::newRow("binary") << QByteArray("\x01\x00\x02\x00\xff\xfe\x00", 7) << QStringLiteral("这不是 CSV 文本文件，无法读取");
    }
    void unreadableCsvFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const ImportedTable table = Csv::read(bytes);
        QVERIFY(table.rows.isEmpty());
        // Exactly one error, with no rows; its second member holds the reason.
        QCOMPARE(table.errors.size(), 1);
        QCOMPARE(table.errors.first().second, reason);
        const QList<ImportedContact> contacts = import(table);
        // toContacts turns the table error into a single unreadable contact with the same reason.
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(contacts.first().error, reason);
    }

    void guessedColumns_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("field");
        // The field and other helpers add one row each; other passes F::Name only to fill the
        // column, since the field is compared only for Kind::Field.
        const auto field = [](const char *name, const char *header, F f) {
            QTest::newRow(name) << QString::fromUtf8(header) << int(Kind::Field) << int(f);
        };
        const auto other = [](const char *name, const char *header, Kind k) {
            QTest::newRow(name) << QString::fromUtf8(header) << int(k) << int(F::Name);
        };
        field("own label", "手机号码1", F::Mobile1);
        field("own grid title of the category", "所属类型", F::Category);
        // The program's own labels, the export's column names and a label with a trailing colon
        // all map to their field; the number, the date of change and an empty header are skipped.
        field("export's category field", "类型", F::Category);
        field("label with the detail window's colon", "生日:", F::Birthday);
        other("export's number", "xinxi.id", Kind::Skip);
        other("grid's number", "序号", Kind::Skip);
        other("date of change", "修改日期", Kind::Skip);
        other("empty header", "  ", Kind::Skip);
        field("name", "Name", F::Name);
        other("given name", "First Name", Kind::GivenName);
        other("family name, other case", "last name", Kind::FamilyName);
        other("名", "名", Kind::GivenName);
        other("姓", "姓", Kind::FamilyName);
        field("手机", "手机", F::Mobile1);
        field("Mobile Phone", "Mobile Phone", F::Mobile1);
        field("住宅电话", "住宅电话", F::HomePhone);
        field("Home Phone, blanks around", " Home  Phone ", F::HomePhone);
        field("单位电话", "单位电话", F::OfficePhone);
        field("Business Phone", "Business Phone", F::OfficePhone);
        field("传真", "传真", F::Fax);
        field("Business Fax", "Business Fax", F::Fax);
        field("电子邮件", "电子邮件", F::Email);
        field("E-mail Address", "E-mail Address", F::Email);
        // Full-width letters and case are folded before matching, as are blanks around and inside
        // the header.
        field("full-width letters", "Ｅ－ｍａｉｌ", F::Email);
        field("网页", "网页", F::HomePage);
        field("Web Page", "Web Page", F::HomePage);
        field("Birthday", "Birthday", F::Birthday);
        field("备注", "备注", F::Remarks);
        field("Notes", "Notes", F::Remarks);
        field("QQ", "qq", F::Qq);
        field("QQ号码, full width", "ＱＱ号码", F::Qq);
        field("MSN", "MSN", F::Msn);
        field("性别", "性别", F::Sex);
        field("Gender", "Gender", F::Sex);
        field("地址", "地址", F::Address);
        field("分组", "分组", F::Category);
        field("Categories", "Categories", F::Category);
        field("小灵通", "小灵通", F::Phs);
        // A phone column of no kind is decided per cell, as cellsAsFields shows; a header nothing
        // matches goes to the remarks.
        other("phone of no kind", "电话", Kind::Phone);
        other("unknown header", "Job Title", Kind::Remarks);
    }
    void guessedColumns()
    {
        QFETCH(QString, header);
        QFETCH(int, kind);
        QFETCH(int, field);
        const QList<ColumnTarget> targets = TableImport::guessColumns({header});
        // One header gives exactly one target.
        QCOMPARE(targets.size(), 1);
        QCOMPARE(int(targets.first().kind), kind);
        if (targets.first().kind == Kind::Field)
            QCOMPARE(int(targets.first().field), field);
    }

    // A second mobile column is the second mobile number, unless the table has one.
    void secondMobileColumn()
    {
        const ColumnTarget m1{Kind::Field, F::Mobile1}, m2{Kind::Field, F::Mobile2};
        // The second mobile-like header becomes the second mobile number, and the third goes back
        // to the first mobile, since the second is taken.
        QCOMPARE(TableImport::guessColumns({QStringLiteral("手机"), QStringLiteral("Mobile Phone"), QStringLiteral("手机")}),
                 (QList<ColumnTarget>{m1, m2, m1}));
        // An explicit second-mobile column keeps the second mobile, so both generic mobile columns
        // map to the first.
        QCOMPARE(TableImport::guessColumns({QStringLiteral("手机"), QStringLiteral("手机"), QStringLiteral("手机号码2")}),
                 (QList<ColumnTarget>{m1, m1, m2}));
        // The third mobile number of a row, with both fields filled, goes to the remarks.
        ImportedTable table;
        table.headers = QStringList{QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("手机"), QStringLiteral("手机")};
        // Three mobile columns with values: the third finds both fields filled and goes to the
        // remarks under its header.
        table.rows.addRow({QStringLiteral("张三"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        table.rowLines = {2};
        compareContacts(import(table), QVariantList{contact(2, {{"姓名", "张三"}, {"手机号码1", "1"}, {"手机号码2", "2"},
                                                                {"备注", "手机: 3"}})});
    }

    // A cell's text as the field keeps it; what has no place in the field goes to the
    // remarks under its header.
    void cellsAsFields_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("remarks");
        // One row: the header and cell read beside a name column, the field label and text
        // expected, and the remarks expected, empty by default.
        const auto row = [](const char *name, const char *header, const char *cell, const char *label, const char *text,
                            const char *remarks = "") {
            QTest::newRow(name) << QString::fromUtf8(header) << QString::fromUtf8(cell) << QString::fromUtf8(label)
                                << QString::fromUtf8(text) << QString::fromUtf8(remarks);
        };
        row("date", "生日", "1990-05-01", "生日", "1990-05-01");
        // Dates in other forms are written as year-month-day with two-digit month and day; a date
        // with a time loses the time.
        row("date, one-digit month and day", "生日", "1990-5-1", "生日", "1990-05-01");
        row("date with slashes", "生日", "1990/05/01", "生日", "1990-05-01");
        row("date with dots", "生日", "1990.5.1", "生日", "1990-05-01");
        row("Chinese date", "生日", "1990年5月1日", "生日", "1990-05-01");
        row("digits only", "生日", "19900501", "生日", "1990-05-01");
        row("with a time", "生日", "1990-05-01 00:00:00", "生日", "1990-05-01");
        // Under the mail program's Birthday header, 5/1/1990 is read month first; 25/12/1990 can
        // only be day first.
        row("month first, mail program", "Birthday", "5/1/1990", "生日", "1990-05-01");
        row("day first", "Birthday", "25/12/1990", "生日", "1990-12-25");
        row("a spreadsheet's day number", "生日", "32994", "生日", "1990-05-01");
        // Dates without a year take four blanks as the year, the form the detail window shows.
        row("no year", "生日", "--0501", "生日", "    -05-01");
        row("no year, as the detail window shows it", "生日", "    -05-01", "生日", "    -05-01");
        row("no year, 29 February", "生日", "--0229", "生日", "    -02-29");
        row("no year, Chinese", "生日", "5月1日", "生日", "    -05-01");
        // Texts that are no date of the calendar are kept as written, and the mail program's empty
        // date gives no birthday.
        row("no date of the calendar, kept", "生日", "1990-02-30", "生日", "1990-02-30");
        row("not a date, kept", "生日", "农历三月初五", "生日", "农历三月初五");
        row("mail program's empty date", "Birthday", "0/0/00", "生日", "");
        row("sex M", "Gender", "M", "性别", "男");
        row("sex female", "性别", "Female", "性别", "女");
        row("sex 女", "性别", "女", "性别", "女");
        // A sex value that is not recognised leaves the field empty and goes to the remarks.
        row("sex unknown", "性别", "未知", "性别", "", "性别: 未知");
        row("category by name", "类型", "家庭", "所属类型", "3");
        row("category by number", "所属类型", "8", "所属类型", "8");
        // Categories are matched by name or number; a name or number with no category gives no
        // category and goes to the remarks.
        row("category 未分类", "分组", "未分类", "所属类型", "0");
        row("no such category", "分组", "同事", "所属类型", "", "分组: 同事");
        row("no such category number", "类型", "9", "所属类型", "", "类型: 9");
        // A phone of no kind goes to the first mobile when the digits look like a mobile number
        // with its country code, and to the home phone otherwise.
        row("phone of no kind: mobile", "电话", "+86 139-0000-1111", "手机号码1", "+86 139-0000-1111");
        row("phone of no kind: other", "Phone", "010-12345678", "家庭电话", "010-12345678");
        row("blanks around a cell", "QQ", "  10001 ", "QQ", "10001");
        // Blanks of any kind, ideographic and no-break ones included, are trimmed before sex,
        // dates and categories are read.
        row("blanks of any kind around a sex", "性别", "\u3000男\u00A0", "性别", "男");
        row("blanks around a date", "生日", "\t1990-05-01 ", "生日", "1990-05-01");
        row("blanks around a category", "类型", "\u3000家庭 ", "所属类型", "3");
        // A lone CR inside a cell becomes LF like the other break; compareContact then expects
        // both as CR LF.
        row("line breaks inside a cell", "地址", "北京\n海淀\r上地", "通信地址", "北京\n海淀\n上地");
        row("unknown header", "Job Title", "Engineer", "备注", "", "Job Title: Engineer");
    }
    void cellsAsFields()
    {
        QFETCH(QString, header);
        QFETCH(QString, cell);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QString, remarks);
        ImportedTable table;
        table.headers = QStringList{QStringLiteral("姓名"), header};
        table.rows.addRow({QStringLiteral("张三"), cell});
        table.rowLines = {2};
        Expected expected = contact(2, {{"姓名", "张三"}, {"备注", remarks}});
        // An empty category text means the file named no category, so the key must be absent
        // (contact() never adds it). An empty remarks text is not inserted, so the remarks given
        // above stay the expected text.
        if (label == QStringLiteral("所属类型") && text.isEmpty())
            expected.remove(label);
        else if (label != QStringLiteral("备注") || !text.isEmpty())
            expected.insert(label, text);
        compareContacts(import(table), QVariantList{expected});
    }

    // Two name columns make one name: a Chinese one family name first without a blank,
    // others "given family"; halves that differ from a name column are kept in the remarks.
    void namesInTwoColumns_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("remarks");
        // A Chinese name is family name then given name with no blank; others are "given family".
        // The column order in the table does not decide.
        QTest::newRow("Chinese") << QStringList{QStringLiteral("名"), QStringLiteral("姓")}
                                 << QStringList{QStringLiteral("娜娜"), QStringLiteral("欧阳")} << QStringLiteral("欧阳娜娜") << QString();
        QTest::newRow("English") << QStringList{QStringLiteral("Last Name"), QStringLiteral("First Name")}
                                 << QStringList{QStringLiteral("Smith"), QStringLiteral("John")} << QStringLiteral("John Smith")
                                 << QString();
        // An empty half leaves just the other half.
        QTest::newRow("family name only") << QStringList{QStringLiteral("First Name"), QStringLiteral("Last Name")}
                                          << QStringList{QString(), QStringLiteral("Smith")} << QStringLiteral("Smith") << QString();
        QTest::newRow("name column says the same")
            << QStringList{QStringLiteral("Name"), QStringLiteral("Given Name"), QStringLiteral("Family Name")}
            << QStringList{QStringLiteral("John Smith"), QStringLiteral("John"), QStringLiteral("Smith")}
            << QStringLiteral("John Smith") << QString();
        // When the name column differs from the two halves, the name column wins and both halves
        // go to the remarks, family name first.
        QTest::newRow("name column says something else")
            << QStringList{QStringLiteral("姓名"), QStringLiteral("名"), QStringLiteral("姓")}
            << QStringList{QStringLiteral("小王"), QStringLiteral("伟"), QStringLiteral("王")} << QStringLiteral("小王")
            << QStringLiteral("姓: 王\n名: 伟");
    }
    // A second column for a field that is filled already goes to the remarks as it is
    // written, not as the field would have taken it.
    void secondValuesAsWritten()
    {
        ImportedTable table;
        // A second column for sex, birthday and category each; the first of each fills the field,
        // and each later one goes to the remarks as written, trimmed of blanks but not
        // reformatted.
        table.headers = QStringList{QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("Gender"), QStringLiteral("生日"),
                                    QStringLiteral("出生日期"), QStringLiteral("类型"), QStringLiteral("分组")};
        table.rows.addRow({QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("F"), QStringLiteral("1990-05-01"),
                           QStringLiteral(" 1990/5/1 "), QStringLiteral("朋友"), QStringLiteral("家庭")});
        table.rowLines = {2};
        // 朋友 is stored as category 4, as in the import tests.
        compareContacts(import(table), QVariantList{contact(2, {{"姓名", "张三"}, {"性别", "男"}, {"生日", "1990-05-01"},
                                                                {"所属类型", "4"},
                                                                {"备注", "Gender: F\n出生日期: 1990/5/1\n分组: 家庭"}})});
    }

    void namesInTwoColumns()
    {
        QFETCH(QStringList, headers);
        QFETCH(QStringList, cells);
        QFETCH(QString, name);
        QFETCH(QString, remarks);
        ImportedTable table;
        table.headers = headers;
        table.rows.addRow(cells);
        table.rowLines = {2};
        compareContacts(import(table), QVariantList{contact(2, {{"姓名", name}, {"备注", remarks}})});
    }

    // What the program writes, another reader reads cell for cell, and the program reads
    // back to the same fields.
    void csvRoundTrip()
    {
        Contact full;
        // A contact with every field filled, including line breaks, quotes, commas and a category
        // with a name, and a sparse one with category 0 and a birthday without its year.
        full.set(F::Id, 12);
        full.set(F::Name, QStringLiteral("欧阳娜娜"));
        full.set(F::Sex, QStringLiteral("女"));
        full.set(F::Mobile1, QStringLiteral("+86 139 1234 5678"));
        full.set(F::HomePhone, QStringLiteral("020-1234567"));
        full.set(F::OfficePhone, QStringLiteral("020-7654321"));
        full.set(F::Mobile2, QStringLiteral("13900002222"));
        full.set(F::Phs, QStringLiteral("020-5555"));
        full.set(F::Fax, QStringLiteral("020-7654322"));
        full.set(F::Msn, QStringLiteral("nana@msn.com"));
        full.set(F::Qq, QStringLiteral("55667788"));
        full.set(F::Address, QStringLiteral("广州市天河区体育西路1号, 3楼"));
        full.set(F::Email, QStringLiteral("nana@example.cn"));
        full.set(F::HomePage, QStringLiteral("http://nana.cn/?a=1;b=2"));
        full.set(F::Birthday, QStringLiteral("1988-12-03"));
        full.set(F::Remarks, QStringLiteral("第一行\r\n他说：\"好\"\r\n\t缩进,逗号"));
        full.set(F::Category, 2);
        full.setCategoryName(QStringLiteral("中学同学"));
        full.set(F::Modified, QDateTime(QDate(2026, 12, 1), QTime(10, 20, 30)));
        Contact sparse;
        sparse.set(F::Id, 13);
        sparse.set(F::Name, QStringLiteral("John Smith"));
        sparse.set(F::Birthday, QStringLiteral("    -02-29"));
        sparse.set(F::Remarks, QStringLiteral("两行\r\n备注"));
        sparse.set(F::Category, 0);
        const QList<Contact> contacts{full, sparse};

        const QByteArray bytes = Csv::write(contacts);
        // The file starts with a UTF-8 byte order mark and then a header of every field label in
        // ContactFields order, and ends with CR LF.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList labels;
        for (const ContactFieldInfo &f : ContactFields::all())
            labels << f.label;
        QVERIFY(bytes.mid(3).startsWith((labels.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8()));
        QVERIFY(bytes.endsWith("\r\n"));

        // Python's csv reader, as a spreadsheet program would read the file.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("contacts.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QProcess reader;
        // Python's csv reader in strict mode fails on any badly quoted field; utf-8-sig drops the
        // byte order mark, and the rows are printed as JSON.
        reader.start(python(), {QStringLiteral("-c"),
                                QStringLiteral("import csv, json, sys\n"
                                               "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                               "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
                                path});
        QVERIFY(reader.waitForFinished(60000));
        // A nonzero exit, such as a strict-mode parse error, fails with the reader's error output.
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        const QJsonArray read = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
        QList<QStringList> cells;
        for (const QJsonValue &row : read)
            cells << row.toVariant().toStringList();
        // The category is written as its name, and 未分类 for category 0. The date of change is
        // "yyyy-MM-dd hh:mm:ss", and empty fields are written as empty cells.
        const QList<QStringList> written{
            labels,
            {QStringLiteral("12"), QStringLiteral("欧阳娜娜"), QStringLiteral("女"), QStringLiteral("+86 139 1234 5678"),
             QStringLiteral("020-1234567"), QStringLiteral("020-7654321"), QStringLiteral("13900002222"), QStringLiteral("020-5555"),
             QStringLiteral("020-7654322"), QStringLiteral("nana@msn.com"), QStringLiteral("55667788"),
             QStringLiteral("广州市天河区体育西路1号, 3楼"), QStringLiteral("nana@example.cn"), QStringLiteral("http://nana.cn/?a=1;b=2"),
             QStringLiteral("1988-12-03"), QStringLiteral("第一行\r\n他说：\"好\"\r\n\t缩进,逗号"), QStringLiteral("中学同学"),
             QStringLiteral("2026-12-01 10:20:30")},
            {QStringLiteral("13"), QStringLiteral("John Smith"), QString(), QString(), QString(), QString(), QString(), QString(),
             QString(), QString(), QString(), QString(), QString(), QString(), QStringLiteral("    -02-29"),
             QStringLiteral("两行\r\n备注"), QStringLiteral("未分类"), QString()}};
        QCOMPARE(cells, written);

        const QList<ImportedContact> back = import(Csv::read(bytes));
        QCOMPARE(back.size(), contacts.size());
        for (qsizetype i = 0; i < back.size(); ++i) {
            QCOMPARE(back[i].line, i == 0 ? 2 : 5); // the first contact's remarks hold two line breaks
            QVERIFY2(back[i].error.isEmpty(), qPrintable(back[i].error));
            // The category is written by name, so both contacts read back as naming a category.
            QVERIFY(back[i].hasCategory());
            for (const ContactFieldInfo &f : ContactFields::all())
                if (f.field != F::Id && f.field != F::Modified)
                    QVERIFY2(back[i].contact().text(f.field) == contacts[i].text(f.field), qPrintable(f.label));
        }
    }

    void workbooks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("headerLine");
        QTest::addColumn<QVariantList>("expected");
        // In this workbook the header is on row 2, so the contacts begin on row 3; the second one
        // is on row 5.
        QTest::newRow("the program's export to a file, edited in a spreadsheet program") << "export.xlsx" << 2 << QVariantList{
            contact(3, {{"姓名", "张三"}, {"性别", "男"}, {"手机号码1", "13812345678"}, {"MSN", "zhangsan@hotmail.com"},
                        {"QQ", "10001"}, {"家庭电话", "010-62345678"}, {"办公电话", "010-88886666"}, {"传真", "010-88886667"},
                        {"通信地址", "北京市海淀区中关村大街1号"}, {"电子邮箱", "zhangsan@example.com"},
                        {"个人主页", "http://zhangsan.example.com"}, {"生日", "1980-03-15"}, {"备注", "第一行\n第二行"},
                        {"所属类型", "1"}}),
            contact(5, {{"姓名", "欧阳娜娜"}, {"性别", "女"}, {"手机号码1", "13900001111"}, {"手机号码2", "13900002222"},
                        {"QQ", "123456789"}, {"生日", "1990-05-01"}, {"所属类型", "3"}})};
        QTest::newRow("the shown workbook, saved") << "shown.xlsx" << 2 << QVariantList{
            contact(3, {{"姓名", "李四"}, {"性别", "男"}, {"手机号码1", "13700000000"}, {"小灵通", "0755-1234567"},
                        {"生日", "    -12-24"}, {"所属类型", "4"}})};
    }
    void workbooks()
    {
        QFETCH(QString, file);
        QFETCH(int, headerLine);
        QFETCH(QVariantList, expected);
        // The path points to the workbooks the Python script wrote in initTestCase.
        const ImportedTable table = XlsxReader::read(workbooks_.filePath(file));
        QVERIFY(table.errors.isEmpty());
        QCOMPARE(table.headerLine, headerLine);
        compareContacts(import(table), expected);
    }

    // The cells as the parts of the workbook hold them: the first sheet of the workbook,
    // shared strings with their runs but without phonetic readings, inline strings, cells
    // without references, a formula's value, numbers and truth values as text.
    void workbookCells()
    {
        const ImportedTable table = XlsxReader::read(workbooks_.filePath(QStringLiteral("handmade.xlsx")));
        QVERIFY(table.errors.isEmpty());
        QCOMPARE(table.headerLine, 1);
        // A header with runs is joined into one text, and a header cell with no value is an empty
        // text.
        QCOMPARE(table.headers, (QStringList{QStringLiteral("姓名"), QStringLiteral("手机 号码"), QString(), QStringLiteral("备注")}));
        // A number is kept in the text the workbook holds (1.5E3), and a truth value as TRUE.
        QCOMPARE(table.rows.toLists(), (QList<QStringList>{
                                 {QStringLiteral("王"), QStringLiteral("13612345678"), QString(), QStringLiteral("内联文字")},
                                 {QStringLiteral("赵六"), QStringLiteral("1.5E3"), QString(), QStringLiteral("TRUE")}}));
        // The header is row 1 and the rows are 3 and 4, so the row numbers come from the
        // workbook's own rows, not from their order.
        QCOMPARE(table.rowLines, (QList<int>{3, 4}));
    }

    void notAWorkbook_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        // Each reason is a part of the message; the message starts with a prefix naming the path,
        // which notAWorkbook checks.
        QTest::newRow("text") << "通讯录.xlsx" << QByteArray("姓名,手机\r\n张三,138\r\n") << QStringLiteral("它不是 .xlsx 工作簿文件");
        QTest::newRow("empty file") << "empty.xlsx" << QByteArray("") << QStringLiteral("不是 .xlsx 工作簿文件");
        // The start of an old-format file, padded with zeros to 512 bytes.
        QTest::newRow("old format") << "old.xlsx" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1").append(504, '\0')
                                    << QStringLiteral("旧格式（.xls）");
        QTest::newRow("archive without a workbook") << "parts.xlsx" << QByteArray() << QStringLiteral("其中没有工作簿");
        QTest::newRow("missing") << "nothing.xlsx" << QByteArray() << QStringLiteral("找不到这个文件");
    }
    void notAWorkbook()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = workbooks_.filePath(file);
        // A file is written only when there are bytes, or for the empty-file row. The archive and
        // missing rows write nothing and read whatever that path holds in the workbook folder.
        if (!bytes.isEmpty() || file == QStringLiteral("empty.xlsx")) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        try {
            XlsxReader::read(path);
            QFAIL("read without an error");
        } catch (const AppError &e) {
            // Every failure message starts with the same prefix naming the path, followed by the
            // reason.
            QVERIFY2(e.message().startsWith(QStringLiteral("无法读取工作簿“%1”：").arg(path)), qPrintable(e.message()));
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
    }
};

// Runs when the program loads and adds a factory for this class to the shared list; the bool only
// exists so the lambda is called.
static const bool registered = [] {
    interchangeTests().push_back([] { return std::make_unique<TablesTest>(); });
    return true;
}();

#include "test_tables.moc"
