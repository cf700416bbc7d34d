/*
 * Tests the vCard reader and writer. Input bytes go to VCard::read, and each ImportedContact it
 * returns is flattened by describe into sorted "label=value" lines, so expected and actual cards
 * compare as whole lists. VCard::write output is checked for its line format, for how names are
 * split, and for reading back to the same fields. Phone fixtures are loaded from the source tree.
 * An external Python script parses the files written here and writes cards for the reader to read,
 * so those two tests need a python3 interpreter. Each _data slot fills the rows its same-named
 * slot fetches, and the test object is registered from a static initializer instead of being run
 * by a main here.
 */
#include "contacts/VCard.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// Shared list of test-object factories. It is declared here and only appended to, by the static
// initializer at the end of the file.
std::vector<std::function<std::unique_ptr<QObject>()>> &interchangeTests();

namespace {

using F = ContactField;

// The fields describe prints. The function-local static is built once, on the first call. Their
// order does not matter because describe sorts its lines, but a field left out of this list can
// never show up as a difference.
const QList<F> &userFields()
{
    static const QList<F> fields{F::Name, F::Sex, F::Mobile1, F::HomePhone, F::OfficePhone, F::Mobile2,
                                 F::Phs, F::Fax, F::Msn, F::Qq, F::Address, F::Email, F::HomePage,
                                 F::Birthday, F::Remarks, F::Category};
    return fields;
}

// A contact as "label=value" lines of its filled fields (sorted), with its error and whether
// the file named its category: one comparison shows every field that differs.
QStringList describe(const ImportedContact &imported)
{
    QStringList lines;
    // Empty texts are skipped, so an unset field and one set to an empty string both produce no
    // line.
    for (F field : userFields())
        if (!imported.contact().text(field).isEmpty())
            lines << ContactFields::info(field).label + QLatin1Char('=') + imported.contact().text(field);
    // This marker is kept apart from the Category text (所属类型). A card that has a category index
    // but did not name it in the file then differs from one that did.
    if (imported.hasCategory())
        lines << QStringLiteral("有类型");
    if (!imported.error.isEmpty())
        lines << QStringLiteral("error=") + imported.error;
    // Expected lists must be sorted the same way, through sorted() or by being written in order,
    // or equal contents compare as different.
    lines.sort();
    return lines;
}

// Both lists whole when they differ: a list comparison alone names only the first difference.
#define COMPARE_LINES(actual, expected)                                                                     \
    do {                                                                                                    \
        const QStringList actualLines = (actual), expectedLines = (expected);                              \
        if (actualLines != expectedLines)                                                                   \
            qWarning().noquote() << "read:\n" << actualLines.join(QLatin1Char('\n')) << "\nexpected:\n"     \
                                 << expectedLines.join(QLatin1Char('\n'));                                 \
        QCOMPARE(actualLines, expectedLines);                                                               \
    } while (false)

// Takes the list by value, so a braced literal can be sorted and returned without a named
// variable.
QStringList sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

// Values are QVariant so that Category can be given as an int index while the other fields are
// strings.
Contact contactOf(const QList<std::pair<F, QVariant>> &values)
{
    Contact c;
    for (const auto &[field, value] : values)
        c.set(field, value);
    return c;
}

QByteArray fixture(const QString &name)
{
    // The source-directory macro is joined to the literal at compile time, so fixtures are read
    // from the source tree wherever the test binary runs.
    QFile file(QStringLiteral(TELLARO_SOURCE_DIR "/tests/interchange/fixtures/") + name);
    // A missing or unreadable fixture gives an empty array, which phoneFiles rejects and reports
    // with the file name.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The independent parser: python3-vobject from Debian, through tests/interchange/vcard_peer.py.
QByteArray runPeer(const QStringList &arguments, const QByteArray &input)
{
    QProcess python;
    // Prefers the interpreter at /usr/bin/python3 and otherwise uses whatever python3 the PATH
    // finds.
    const QString interpreter = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
    // The script path comes first, then the caller's arguments, such as {"parse", path} or
    // {"write"}.
    python.start(interpreter, QStringList{QStringLiteral(TELLARO_SOURCE_DIR "/tests/interchange/vcard_peer.py")} + arguments);
    python.write(input);
    // Closing stdin signals end of input, so a script that reads stdin to the end can go on. With
    // empty input it just sees nothing.
    python.closeWriteChannel();
    // A timeout after 60 seconds, a crash or a non-zero exit code all return an empty array after
    // logging stderr. The callers then fail on their own size or content checks.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        qWarning("vcard_peer.py failed: %s", python.readAllStandardError().constData());
        return {};
    }
    return python.readAllStandardOutput();
}

// Wraps property lines in a minimal 3.0 card. The body must end each of its lines with CRLF
// itself, because END:VCARD is appended directly; for example card("FN:甲\r\n").
QByteArray card(const QByteArray &body)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}

// Contacts with every field and the texts that are hard to carry.
QList<std::pair<const char *, Contact>> sampleContacts()
{
    // Holds the characters a text value must escape (comma, semicolon, backslash), a colon that
    // needs none, CRLF breaks including one empty line, and a line long enough that writing must
    // fold it.
    const QString longRemarks = QStringLiteral("第一行：备注里有逗号, 分号; 反斜杠\\ 和冒号:\r\n第二行很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长\r\n\r\n空行之后");
    // Category is given as an index (4, 0, 8). Four spaces in place of the year are the program's
    // form for a birthday without a year, as the birthdays rows show.
    return {
        {"every field",
         contactOf({{F::Name, QStringLiteral("欧阳娜娜")}, {F::Sex, QStringLiteral("女")},
                    {F::Mobile1, QStringLiteral("13800138000")}, {F::HomePhone, QStringLiteral("010-62345678")},
                    {F::OfficePhone, QStringLiteral("010-87654321")}, {F::Mobile2, QStringLiteral("13900139000")},
                    {F::Phs, QStringLiteral("0755-28881234")}, {F::Fax, QStringLiteral("010-87654322")},
                    {F::Msn, QStringLiteral("nana@hotmail.com")}, {F::Qq, QStringLiteral("10001")},
                    {F::Address, QStringLiteral("广东省深圳市南山区科技园, 深南大道;10000号")},
                    {F::Email, QStringLiteral("nana@example.com")}, {F::HomePage, QStringLiteral("http://example.com/a,b;c")},
                    {F::Birthday, QStringLiteral("1990-05-01")}, {F::Remarks, longRemarks}, {F::Category, 4}})},
        {"second mobile only, year left out",
         contactOf({{F::Name, QStringLiteral("司马相如")}, {F::Mobile2, QStringLiteral("13700137000")},
                    {F::Birthday, QStringLiteral("    -02-29")}, {F::Category, 0}})},
        {"texts where the reader looks for forms",
         contactOf({{F::Name, QStringLiteral("John Smith")}, {F::Sex, QStringLiteral("M")},
                    {F::Birthday, QStringLiteral("19850315")}, {F::Phs, QStringLiteral("8888")}})},
        {"sex and birthday as free texts",
         contactOf({{F::Name, QStringLiteral("上官婉儿")}, {F::Sex, QStringLiteral("保密")},
                    {F::Birthday, QStringLiteral("农历三月初五")}, {F::Fax, QStringLiteral("020-1234")},
                    {F::Category, 8}})},
        {"no name", contactOf({{F::Mobile1, QStringLiteral("13500135000")}})},
    };
}

} // namespace

// Each private slot is one Qt Test function. The test object is created through the factory
// registered below.
class VCardTest : public QObject {
    Q_OBJECT

private slots:
    // Files as phones write them: every card, field for field.
    void phoneFiles_data()
    {
        // Columns: the fixture name, the line each card starts on, and the expected describe lines
        // of each card.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QList<QStringList>>("cards");

        QTest::newRow("Android 2.1, quoted-printable GBK and UTF-8, GB2312, photo")
            << QStringLiteral("android-2.1-gbk.vcf") << QList<int>{1, 32, 45}
            << QList<QStringList>{
                   {QStringLiteral("姓名=张三"), QStringLiteral("手机号码1=13800138000"), QStringLiteral("手机号码2=13900139000"),
                    QStringLiteral("家庭电话=010-62345678"), QStringLiteral("传真=010-62345679"),
                    QStringLiteral("电子邮箱=zhangsan@example.com"), QStringLiteral("通信地址=中国北京市海淀区中关村大街1号 100080"),
                    QStringLiteral("生日=1985-03-15"),
                    QStringLiteral("备注=大学同学，毕业后在北京工作。\r\n喜欢打篮球，周末常去奥森公园跑步，联系前先发短信。\r\n"
                                   "单位: 北京某某科技有限公司\r\n职务: 工程师")},
                   {QStringLiteral("姓名=欧阳娜娜"), QStringLiteral("手机号码1=+86 186 0000 1234"), QStringLiteral("小灵通=0755-2888 1234"),
                    QStringLiteral("电子邮箱=nana@example.com"), QStringLiteral("QQ=10001"),
                    QStringLiteral("备注=寻呼机: 95950123\r\n电子邮箱: nana.home@example.com\r\n昵称: 娜娜子")},
                   {QStringLiteral("姓名=李四"), QStringLiteral("性别=女"), QStringLiteral("办公电话=020-87654322"),
                    QStringLiteral("备注=电话: 020-87654321")},
               };
        // The first card's long note only reads right if a fold that splits a multi-byte character
        // is joined again before decoding. The other-mobile and "Father" labels come through into
        // the remarks as written.
        QTest::newRow("iOS 3.0, folded inside a character, grouped labels")
            << QStringLiteral("ios-3.0-folded.vcf") << QList<int>{1, 39}
            << QList<QStringList>{
                   {QStringLiteral("姓名=王小明"), QStringLiteral("手机号码1=+86 138 0013 8000"), QStringLiteral("手机号码2=139 0013 9000"),
                    QStringLiteral("家庭电话=010-8888 6666"), QStringLiteral("办公电话=010-6666 8888"), QStringLiteral("传真=010-6666 8889"),
                    QStringLiteral("电子邮箱=wangxm@example.com"), QStringLiteral("通信地址=中国广东省深圳市科技园南区深南大道10000号 518057"),
                    QStringLiteral("个人主页=http://www.example.com/wang"), QStringLiteral("QQ=10002"), QStringLiteral("生日=    -07-21"),
                    QStringLiteral("所属类型=4"), QStringLiteral("有类型"),
                    QStringLiteral("备注=这是一段很长的备注，苹果手机在七十五个字节处折行，折行可能落在一个汉字的中间\r\n"
                                   "第二行：记得带伞，下雨天路上堵车要早点出门\r\n单位: 腾讯科技 微信事业群\r\n职务: 产品经理\r\n"
                                   "手机号码: 137 0013 7000\r\nFather: 王大明\r\n类型: 同事")},
                   {QStringLiteral("姓名=上官婉儿"), QStringLiteral("手机号码1=13500135000"), QStringLiteral("生日=1992-11-30")},
               };
        // A second instant-messaging address that fits neither QQ nor MSN, and a second address,
        // go to the remarks. The second card has no FN, so its name is built from the parts of N,
        // prefix included.
        QTest::newRow("4.0 with IMPP, GENDER, tel: addresses, a name from N only")
            << QStringLiteral("vcard-4.0-impp-gender.vcf") << QList<int>{1, 18}
            << QList<QStringList>{
                   {QStringLiteral("姓名=李雷"), QStringLiteral("性别=男"), QStringLiteral("生日=1990-01-01"),
                    QStringLiteral("手机号码1=+86-138-0000-1111"), QStringLiteral("办公电话=+86-10-1234-5678"),
                    QStringLiteral("QQ=123456789"), QStringLiteral("MSN=lilei@hotmail.com"),
                    QStringLiteral("电子邮箱=lilei@example.com"), QStringLiteral("通信地址=北京北京市中关村大街27号 100080"),
                    QStringLiteral("备注=即时通讯: xmpp:lilei@jabber.org\r\n家庭地址: 北京北京市五道口华清嘉园 100083")},
                   {QStringLiteral("姓名=Dr. John Q Smith"), QStringLiteral("性别=女"), QStringLiteral("生日=    -04-15"),
                    QStringLiteral("家庭电话=+1 555 0100"), QStringLiteral("通信地址=123 Main St, Springfield, IL, 62701, USA"),
                    QStringLiteral("所属类型=7"), QStringLiteral("有类型"),
                    QStringLiteral("备注=Line one\r\nLine two, with comma; semicolon and a back\\slash")},
               };
    }
    void phoneFiles()
    {
        QFETCH(QString, file);
        QFETCH(QList<int>, lines);
        QFETCH(QList<QStringList>, cards);
        const QByteArray bytes = fixture(file);
        // An empty array means the fixture could not be read. The file name is printed with the
        // failure.
        QVERIFY2(!bytes.isEmpty(), qPrintable(file));
        const QList<ImportedContact> read = VCard::read(bytes);
        // Checking the count first keeps cards[i] in range in the loop. lines must have the same
        // length as cards.
        QCOMPARE(read.size(), cards.size());
        for (qsizetype i = 0; i < read.size(); ++i) {
            COMPARE_LINES(describe(read[i]), sorted(cards[i]));
            // line is the line of the input on which the card starts, counted from 1.
            QCOMPARE(read[i].line, lines[i]);
        }
    }

    // One card in the encodings and line ends files come in reads the same.
    void fileEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The note has an escaped comma and an escaped newline. Every row must read them as ", "
        // and as a CRLF in the remarks.
        const QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nNOTE:喜欢\\, 篮球\\n周末\r\nEND:VCARD\r\n");
        // The GB18030 encoder serves the gbk row; for the common Chinese characters here it gives
        // the same bytes as GBK. Neither encoder writes a byte order mark, so the rows below
        // prepend one by hand where they need it.
        QStringEncoder gbk("GB18030"), utf16(QStringEncoder::Utf16LE);
        QTest::newRow("utf-8") << text.toUtf8();
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QTest::newRow("gbk") << QByteArray(gbk.encode(text));
        QTest::newRow("utf-16 with bom") << QByteArray("\xFF\xFE") + QByteArray(utf16.encode(text));
        // Only real CRLF pairs become LF. The note's escaped \n is a backslash and a letter, so it
        // survives the replacement.
        QTest::newRow("lf only") << QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
        // There is no charset parameter and =0D=0A is a raw CRLF inside the value. The reader has
        // to choose the decoding of the quoted-printable bytes itself, and must reach the same
        // name and note as the other rows.
        QTest::newRow("2.1 quoted-printable GBK, no charset named")
            << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:=D5=C5=C8=FD\r\n"
                          "NOTE;ENCODING=QUOTED-PRINTABLE:=CF=B2=BB=B6, =C0=BA=C7=F2=0D=0A=D6=DC=C4=A9\r\nEND:VCARD\r\n");
    }
    void fileEncodings()
    {
        QFETCH(QByteArray, bytes);
        const QList<ImportedContact> read = VCard::read(bytes);
        QCOMPARE(read.size(), 1);
        // All rows compare to exactly these two lines, so no encoding may add a field or an error.
        COMPARE_LINES(describe(read[0]), sorted({QStringLiteral("姓名=张三"), QStringLiteral("备注=喜欢, 篮球\r\n周末")}));
    }

    // A card may name any character set Qt knows for a value, in quotes or not.
    void charsetsNamedByCards()
    {
        QStringEncoder big5("Big5");
        // Big5 support depends on the Qt build. Without it the encoder is invalid and the test
        // stops here instead of failing later.
        QVERIFY(big5.isValid());
        const QByteArray name = big5.encode(QStringLiteral("陳大文"));
        // One charset name is upper case and bare, the other mixed case and quoted, so the reader
        // must match names regardless of case and strip the quotes.
        for (const QByteArray &charset : {QByteArray("BIG5"), QByteArray("\"Big5\"")}) {
            const QList<ImportedContact> read = VCard::read(card("FN;CHARSET=" + charset + ':' + name + "\r\n"));
            QCOMPARE(read.size(), 1);
            QCOMPARE(read[0].record.text(F::Name), QStringLiteral("陳大文"));
        }
    }

    void namesPutTogether_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        // Chinese family and given names join without a blank. Latin ones are put given-first with
        // a blank, as in "John Smith". When there is an FN, it is used instead of N.
        QTest::newRow("chinese, no blank") << QByteArray("N:张;三;;;\r\n") << QStringLiteral("张三");
        QTest::newRow("compound surname") << QByteArray("N:司马;相如;;;\r\n") << QStringLiteral("司马相如");
        QTest::newRow("family name only") << QByteArray("N:王;;;;\r\n") << QStringLiteral("王");
        QTest::newRow("given family") << QByteArray("N:Smith;John;;;\r\n") << QStringLiteral("John Smith");
        QTest::newRow("given only") << QByteArray("N:;Madonna;;;\r\n") << QStringLiteral("Madonna");
        QTest::newRow("FN wins over N") << QByteArray("N:Smith;John;;;\r\nFN:Johnny\\, the boss\r\n") << QStringLiteral("Johnny, the boss");
        // The C++ text holds O\;Neil. The escaped semicolon stays inside the family part instead
        // of splitting it, which gives "Pat O;Neil".
        QTest::newRow("escaped separator in a part") << QByteArray("N:O\\;Neil;Pat;;;\r\n") << QStringLiteral("Pat O;Neil");
    }
    void namesPutTogether()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, name);
        const QList<ImportedContact> read = VCard::read(card(body));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0].contact().text(F::Name), name);
        QCOMPARE(read[0].contact().text(F::Remarks), QString()); // N is the name, not a remark
    }

    void birthdays_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("birthday");
        // Dates are normalised to YYYY-MM-DD, and a missing year becomes four spaces: "--0315"
        // gives "    -03-15". A time part is dropped.
        QTest::newRow("YYYY-MM-DD") << QByteArray("BDAY:1985-03-15") << QStringLiteral("1985-03-15");
        QTest::newRow("YYYYMMDD") << QByteArray("BDAY:19850315") << QStringLiteral("1985-03-15");
        QTest::newRow("--MMDD") << QByteArray("BDAY:--0315") << QStringLiteral("    -03-15");
        QTest::newRow("--MM-DD") << QByteArray("BDAY:--03-15") << QStringLiteral("    -03-15");
        QTest::newRow("date and time") << QByteArray("BDAY:1985-03-15T08:00:00Z") << QStringLiteral("1985-03-15");
        // The year named by X-APPLE-OMIT-YEAR equals the value's year, so that year is a
        // placeholder and is dropped.
        QTest::newRow("iOS year left out") << QByteArray("BDAY;X-APPLE-OMIT-YEAR=1604:1604-03-15") << QStringLiteral("    -03-15");
        QTest::newRow("leap day without a year") << QByteArray("BDAY:--0229") << QStringLiteral("    -02-29");
        // Impossible dates and words are kept as written, and so is any value declared VALUE=text,
        // even when it looks like a date.
        QTest::newRow("no such day, kept as written") << QByteArray("BDAY:1985-02-30") << QStringLiteral("1985-02-30");
        QTest::newRow("words") << QByteArray("BDAY:农历三月初五") << QStringLiteral("农历三月初五");
        QTest::newRow("declared text") << QByteArray("BDAY;VALUE=text:19850315") << QStringLiteral("19850315");
    }
    void birthdays()
    {
        QFETCH(QByteArray, property);
        QFETCH(QString, birthday);
        // FN is present so the card has a name and the only field that varies is the birthday.
        const QList<ImportedContact> read = VCard::read(card("FN:甲\r\n" + property + "\r\n"));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0].contact().text(F::Birthday), birthday);
    }

    // A UTF-8 value is taken apart as it stands; the same value with a character set named
    // goes through the general decoding. Both readings give the same fields.
    void valuesReadAlikeWithAndWithoutCharset_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("parameters");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("fields");
        // Adds the line FN:甲 produces and sorts the result. The test compares against fields
        // without sorting again.
        const auto with = [](QStringList fields) { return sorted(fields << QStringLiteral("姓名=甲")); };
        // ADR parts are post-office box; extended; street; locality; region; postal code; country.
        QTest::newRow("address, one part") << QByteArray("ADR") << QByteArray() << QByteArray(";;北京市海淀区中关村大街1号;;;;")
                                           << with({QStringLiteral("通信地址=北京市海淀区中关村大街1号")});
        // Chinese parts are put in large-to-small order with no blanks and the postal code after
        // one blank: country 中国, region 广东省, locality 深圳市, then the street, then " 518057".
        QTest::newRow("address, Chinese order and postal code")
            << QByteArray("ADR") << QByteArray() << QByteArray(";;科技园南区深南大道10000号;深圳市;广东省;518057;中国")
            << with({QStringLiteral("通信地址=中国广东省深圳市科技园南区深南大道10000号 518057")});
        // A Chinese locality next to a Latin street still comes first, but with a blank between
        // them.
        QTest::newRow("address, Chinese next to Latin") << QByteArray("ADR") << QByteArray() << QByteArray(";;Room 5;北京;;;")
                                                         << with({QStringLiteral("通信地址=北京 Room 5")});
        // The locality is a character outside the basic plane (a surrogate pair in UTF-16), and it
        // must still count as Chinese.
        QTest::newRow("address, characters beyond the basic plane")
            << QByteArray("ADR") << QByteArray() << QByteArray(";;野家;𠮷;;;") << with({QStringLiteral("通信地址=𠮷野家")});
        // In Latin addresses the non-blank parts are joined with ", " in their written order. The
        // part made of one blank is dropped.
        QTest::newRow("address, Latin with blank parts")
            << QByteArray("ADR") << QByteArray(";TYPE=HOME") << QByteArray("PO;;123 Main St;Springfield; ;62701;USA")
            << with({QStringLiteral("通信地址=PO, 123 Main St, Springfield, 62701, USA")});
        // A part holding only a no-break space counts as blank too.
        QTest::newRow("address, a part of a no-break space") << QByteArray("ADR") << QByteArray() << QByteArray(";;Main St;\xC2\xA0;;;")
                                                              << with({QStringLiteral("通信地址=Main St")});
        QTest::newRow("address, postal code only") << QByteArray("ADR") << QByteArray() << QByteArray(";;;;;100080;")
                                                    << with({QStringLiteral("通信地址=100080")});
        // The category name maps to index 4 and sets the marker for a category named by the file.
        QTest::newRow("category") << QByteArray("CATEGORIES") << QByteArray() << QByteArray("朋友")
                                  << with({QStringLiteral("所属类型=4"), QStringLiteral("有类型")});
        // The value is wrapped in an ideographic space and a trailing blank, both trimmed before
        // the name is matched.
        QTest::newRow("category between ideographic spaces")
            << QByteArray("CATEGORIES") << QByteArray() << QByteArray("\xE3\x80\x80朋友 ")
            << with({QStringLiteral("所属类型=4"), QStringLiteral("有类型")});
        // The first name that matches a category is used. The names that match none go to the
        // remarks, joined with commas and no blanks.
        QTest::newRow("category after another name") << QByteArray("CATEGORIES") << QByteArray() << QByteArray("同事, 朋友,家庭")
                                                     << with({QStringLiteral("所属类型=4"), QStringLiteral("有类型"),
                                                              QStringLiteral("备注=类型: 同事,家庭")});
        // A UTF-8 byte order mark at the start of a value is dropped.
        QTest::newRow("mail address after a byte order mark")
            << QByteArray("EMAIL") << QByteArray() << QByteArray("\xEF\xBB\xBFjia@example.com")
            << with({QStringLiteral("电子邮箱=jia@example.com")});
        QTest::newRow("birthday as shown") << QByteArray("BDAY") << QByteArray() << QByteArray("1990-05-01")
                                           << with({QStringLiteral("生日=1990-05-01")});
        // Year 0000 is read as no year.
        QTest::newRow("birthday in year 0") << QByteArray("BDAY") << QByteArray() << QByteArray("0000-05-01")
                                            << with({QStringLiteral("生日=    -05-01")});
        QTest::newRow("birthday on no such day") << QByteArray("BDAY") << QByteArray() << QByteArray("1990-02-30")
                                                 << with({QStringLiteral("生日=1990-02-30")});
        QTest::newRow("birthday, year left out") << QByteArray("BDAY") << QByteArray(";X-APPLE-OMIT-YEAR=1604")
                                                 << QByteArray("1604-07-21") << with({QStringLiteral("生日=    -07-21")});
        QTest::newRow("birthday, declared text") << QByteArray("BDAY") << QByteArray(";VALUE=text") << QByteArray("1990-05-01")
                                                 << with({QStringLiteral("生日=1990-05-01")});
        // Gender letters and words match regardless of case and leading blanks, and map to 男 or 女.
        // VALUE=text and unknown words keep the text as written.
        QTest::newRow("sex M") << QByteArray("X-GENDER") << QByteArray() << QByteArray("M") << with({QStringLiteral("性别=男")});
        QTest::newRow("sex f") << QByteArray("X-GENDER") << QByteArray() << QByteArray("f") << with({QStringLiteral("性别=女")});
        QTest::newRow("sex Female") << QByteArray("X-GENDER") << QByteArray() << QByteArray(" Female") << with({QStringLiteral("性别=女")});
        QTest::newRow("sex as a text") << QByteArray("X-GENDER") << QByteArray(";VALUE=text") << QByteArray("M")
                                       << with({QStringLiteral("性别=M")});
        QTest::newRow("sex in words") << QByteArray("X-GENDER") << QByteArray() << QByteArray("保密") << with({QStringLiteral("性别=保密")});
    }
    void valuesReadAlikeWithAndWithoutCharset()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, parameters);
        QFETCH(QByteArray, value);
        QFETCH(QStringList, fields);
        QList<QByteArray> stored[2]; // the texts as they go into the file, byte for byte
        for (int i = 0; i < 2; ++i) {
            // The first pass gives no charset and the second inserts ;CHARSET=UTF-8 before the
            // row's own parameters, so the two paths named in the comment above are both taken.
            const QByteArray charset = i == 0 ? QByteArray() : QByteArray(";CHARSET=UTF-8");
            const QList<ImportedContact> read = VCard::read(card("FN:甲\r\n" + name + charset + parameters + ':' + value + "\r\n"));
            QCOMPARE(read.size(), 1);
            COMPARE_LINES(describe(read[0]), fields);
            // Every field in ContactFields::all() is compared, not only those describe prints, so
            // the stored UTF-8 forms must also match between the two readings.
            for (const ContactFieldInfo &f : ContactFields::all())
                stored[i] << read[0].record.utf8(f.field).toByteArray();
        }
        QCOMPARE(stored[0], stored[1]);
    }

    // A broken card comes back with its reason and line; the cards around it are read.
    void brokenCards()
    {
        // Covers a line without a colon inside a card, a card cut short by the next BEGIN, text
        // outside any card, a property name containing a blank, a stray END and a card running to
        // the end of the file.
        const QByteArray file = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:好人一\r\nEND:VCARD\r\n"          // 1-4
                                "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:坏人一\r\n这一行没有冒号\r\n"   // 5-8
                                "TEL;TYPE=CELL:13800000000\r\nEND:VCARD\r\n"                       // 9-10
                                "BEGIN:VCARD\r\nFN:没有结束\r\n"                                   // 11-12
                                "BEGIN:VCARD\r\nFN:好人二\r\nEND:VCARD\r\n"                        // 13-15
                                "random text\r\nmore: text\r\n"                                    // 16-17
                                "BEGIN:VCARD\r\nFN:好人三\r\nbad name:value\r\nEND:VCARD\r\n"      // 18-21
                                "END:VCARD\r\n"                                                    // 22
                                "BEGIN:VCARD\r\nFN:到文件尾\r\n";                                   // 23-24
        const QList<ImportedContact> read = VCard::read(file);
        QList<QStringList> described;
        QList<int> lines;
        for (const ImportedContact &c : read) {
            described << describe(c);
            lines << c.line;
        }
        QCOMPARE(lines, (QList<int>{1, 5, 11, 13, 16, 18, 22, 23}));
        // A bad line does not end its card: the TEL after it is still read. The error for an
        // unfinished card names the line of the next BEGIN, or the file's last line when the file
        // ends first.
        QCOMPARE(described, (QList<QStringList>{
                                {QStringLiteral("姓名=好人一")},
                                sorted({QStringLiteral("姓名=坏人一"), QStringLiteral("手机号码1=13800000000"),
                                        QStringLiteral("error=第8行不是“名称:值”的形式：这一行没有冒号")}),
                                sorted({QStringLiteral("姓名=没有结束"),
                                        QStringLiteral("error=名片没有结束行（END:VCARD），第13行已是下一张名片")}),
                                {QStringLiteral("姓名=好人二")},
                                {QStringLiteral("error=第16行起的内容不在任何名片中（没有 BEGIN:VCARD）：random text")},
                                sorted({QStringLiteral("姓名=好人三"),
                                        QStringLiteral("error=第20行不是“名称:值”的形式：bad name:value")}),
                                {QStringLiteral("error=第22行起的内容不在任何名片中（没有 BEGIN:VCARD）：END:VCARD")},
                                sorted({QStringLiteral("姓名=到文件尾"),
                                        QStringLiteral("error=名片没有结束行（END:VCARD），文件在第24行就结束了")}),
                            }));
    }

    // A big file is read in parts side by side: it reads as the same blocks one after the
    // other would, whatever card the parts meet at (a card without its END, text outside
    // any card, a line that is not "name:value").
    void bigFilesReadAsTheirBlocks()
    {
        const QByteArray block = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:好人一\r\nNOTE:" + QByteArray(300, 'x') + "\r\nEND:VCARD\r\n" // 1-5
                                 "BEGIN:VCARD\r\nFN:坏人\r\n这一行没有冒号\r\nEND:VCARD\r\n"                                   // 6-9
                                 "random text\n"                                                                           // 10
                                 "ended by CR alone\r"                                                                     // 11
                                 "BEGIN:VCARD\r\nFN:没有结束\r\n"                                                           // 12-13
                                 "BEGIN:VCARD\r\nFN:好人二\r\nbad name:value\r\nEND:VCARD\r\n"                              // 14-17
                                 "BEGIN:VCARD\r\nFN:到块尾\r\n";                                                             // 18-19
        const int linesPerBlock = 19;
        // Each added block shifts the total size, so the places where the parts meet fall at
        // different points inside the block.
        for (int blocks = 2700; blocks < 2708; ++blocks) {
            QByteArray file;
            for (int b = 0; b < blocks; ++b)
                file += block;
            QVERIFY(file.size() > (1 << 20));
            const QList<ImportedContact> read = VCard::read(file);
            // Six entries per block: the good card, the bad-line card, the stray text, the
            // unfinished card, the card with "bad name:value", and the card cut by the next block
            // or by the end of the file.
            QCOMPARE(read.size(), qsizetype(blocks) * 6);
            for (int b = 0; b < blocks; ++b) {
                const int o = b * linesPerBlock;
                // The last card of a block is cut by the next block's BEGIN at o + 20. In the last
                // block it reaches the file's end at o + 19.
                const QString end = b + 1 < blocks
                                        ? QStringLiteral("名片没有结束行（END:VCARD），第%1行已是下一张名片").arg(o + 20)
                                        : QStringLiteral("名片没有结束行（END:VCARD），文件在第%1行就结束了").arg(o + 19);
                const QList<std::pair<int, QString>> expected{
                    {o + 1, QString()},
                    {o + 6, QStringLiteral("第%1行不是“名称:值”的形式：这一行没有冒号").arg(o + 8)},
                    {o + 10, QStringLiteral("第%1行起的内容不在任何名片中（没有 BEGIN:VCARD）：random text").arg(o + 10)},
                    {o + 12, QStringLiteral("名片没有结束行（END:VCARD），第%1行已是下一张名片").arg(o + 14)},
                    {o + 14, QStringLiteral("第%1行不是“名称:值”的形式：bad name:value").arg(o + 16)},
                    {o + 18, end},
                };
                for (int c = 0; c < 6; ++c) {
                    const ImportedContact &got = read[b * 6 + c];
                    // QVERIFY2 instead of QCOMPARE, so a failure shows the block count, block and
                    // card involved.
                    QVERIFY2(got.line == expected[c].first && got.error == expected[c].second,
                             qPrintable(QStringLiteral("%1 blocks, block %2, card %3: line %4, \"%5\"")
                                            .arg(blocks).arg(b).arg(c).arg(got.line).arg(got.error)));
                }
                // The name of the card cut short by the next BEGIN must still be read, whichever
                // part it lands in.
                QCOMPARE(read[b * 6 + 3].record.text(F::Name), QStringLiteral("没有结束"));
            }
        }
    }

    void filesWithoutCards()
    {
        // Empty input and input of blank lines give no entries at all.
        QCOMPARE(VCard::read(QByteArray()).size(), 0);
        QCOMPARE(VCard::read("\r\n  \r\n").size(), 0);
        const QList<ImportedContact> csv = VCard::read("姓名,手机\r\n张三,138\r\n李四,139\r\n");
        QCOMPARE(csv.size(), 1);
        QCOMPARE(csv[0].line, 1);
        QVERIFY(csv[0].error.startsWith(QStringLiteral("第1行起的内容不在任何名片中")));
    }

    // The written file as other programs expect it: 3.0, UTF-8, CRLF, lines of at most 75
    // octets folded between characters; the first contact card exactly.
    void writtenForm()
    {
        QList<Contact> contacts;
        for (const auto &[name, contact] : sampleContacts())
            contacts << contact;
        const QByteArray file = VCard::write(contacts);
        QVERIFY(file.endsWith("\r\n"));
        // Because the file ends with CRLF, splitting on LF leaves an empty last element, which is
        // removed here.
        QList<QByteArray> lines = file.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QStringList unfolded;
        for (const QByteArray &line : lines) {
            QVERIFY2(line.endsWith('\r'), line.constData());
            const QByteArray content = line.chopped(1);
            QVERIFY2(!content.contains('\r'), line.constData());
            // The limit excludes the CRLF, which chopped(1) and the split have already removed.
            QVERIFY2(content.size() <= 75, content.constData());
            // A new decoder for each line means a character split across a fold leaves an
            // incomplete sequence and fails the check, instead of being finished by the next line.
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString text = utf8.decode(content);
            QVERIFY2(!utf8.hasError(), content.constData()); // no character cut in two
            // A continuation line starts with exactly one blank, which is dropped before the rest
            // is joined to the previous line.
            if (content.startsWith(' '))
                unfolded.last() += text.mid(1);
            else
                unfolded << text;
        }
        // The first card runs up to and including its END:VCARD line.
        const QStringList firstCard = unfolded.mid(0, unfolded.indexOf(QStringLiteral("END:VCARD")) + 1);
        // Fixed property order. Sex 女 is written as F. The whole address goes into the street part
        // with its comma and semicolon escaped. The remarks' CRLFs become \n. Category index 4 is
        // written by its name.
        QCOMPARE(firstCard, (QStringList{
                                QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0"), QStringLiteral("N:欧阳;娜娜;;;"),
                                QStringLiteral("FN:欧阳娜娜"), QStringLiteral("X-GENDER:F"), QStringLiteral("BDAY:1990-05-01"),
                                QStringLiteral("TEL;TYPE=CELL:13800138000"), QStringLiteral("TEL;TYPE=CELL,X-MOBILE2:13900139000"),
                                QStringLiteral("TEL;TYPE=HOME:010-62345678"), QStringLiteral("TEL;TYPE=WORK:010-87654321"),
                                QStringLiteral("TEL;TYPE=FAX:010-87654322"), QStringLiteral("TEL;TYPE=X-PHS:0755-28881234"),
                                QStringLiteral("X-QQ:10001"), QStringLiteral("X-MSN:nana@hotmail.com"),
                                QStringLiteral("ADR:;;广东省深圳市南山区科技园\\, 深南大道\\;10000号;;;;"),
                                QStringLiteral("EMAIL:nana@example.com"), QStringLiteral("URL:http://example.com/a\\,b\\;c"),
                                QStringLiteral("NOTE:第一行：备注里有逗号\\, 分号\\; 反斜杠\\\\ 和冒号:\\n第二行很长很长很长很长很长很长很长很长"
                                               "很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长\\n\\n空行之后"),
                                QStringLiteral("CATEGORIES:朋友"), QStringLiteral("END:VCARD")}));
        // One card per contact, including the one without a name.
        QCOMPARE(unfolded.count(QStringLiteral("BEGIN:VCARD")), contacts.size());
    }

    void familyAndGivenName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("n");
        // A two-character compound surname is split off as the family name. A name that is only
        // such a surname splits one character each ("欧阳" gives 欧 and 阳).
        QTest::newRow("single surname") << QStringLiteral("张三") << QStringLiteral("N:张;三;;;");
        QTest::newRow("欧阳") << QStringLiteral("欧阳娜娜") << QStringLiteral("N:欧阳;娜娜;;;");
        QTest::newRow("司马") << QStringLiteral("司马相如") << QStringLiteral("N:司马;相如;;;");
        QTest::newRow("诸葛") << QStringLiteral("诸葛亮") << QStringLiteral("N:诸葛;亮;;;");
        QTest::newRow("上官") << QStringLiteral("上官婉儿") << QStringLiteral("N:上官;婉儿;;;");
        QTest::newRow("two characters starting like 欧阳") << QStringLiteral("欧阳") << QStringLiteral("N:欧;阳;;;");
        QTest::newRow("surname beyond the basic plane") << QStringLiteral("𠮷野家") << QStringLiteral("N:𠮷;野家;;;");
        // A blank in a Chinese name divides the family and given names. In Latin names the last
        // word is the family name, and a single word is the given name.
        QTest::newRow("chinese with a blank") << QStringLiteral("张 小三") << QStringLiteral("N:张;小三;;;");
        QTest::newRow("given family") << QStringLiteral("John Ronald Tolkien") << QStringLiteral("N:Tolkien;John Ronald;;;");
        QTest::newRow("one word") << QStringLiteral("Madonna") << QStringLiteral("N:;Madonna;;;");
    }
    void familyAndGivenName()
    {
        QFETCH(QString, name);
        QFETCH(QString, n);
        const QString written = QString::fromUtf8(VCard::write({contactOf({{F::Name, name}})}));
        // CRLF on both sides makes the N line match as a whole line, not as part of a longer one.
        QVERIFY2(written.contains(QStringLiteral("\r\n") + n + QStringLiteral("\r\n")), qPrintable(written));
    }

    // What the program writes it reads back to the same fields.
    void roundTrip_data()
    {
        QTest::addColumn<Contact>("contact");
        for (const auto &[name, contact] : sampleContacts())
            QTest::newRow(name) << contact;
    }
    void roundTrip()
    {
        QFETCH(Contact, contact);
        const QList<ImportedContact> read = VCard::read(VCard::write({contact}));
        QCOMPARE(read.size(), 1);
        ImportedContact expected;
        expected.line = 1;
        expected.record = ContactRecord::fromContact(contact);
        COMPARE_LINES(describe(read[0]), describe(expected));
        QCOMPARE(read[0].line, 1);
    }

    // python3-vobject parses every card the program writes, to the same fields.
    void vobjectReadsWrittenCards()
    {
        QList<Contact> contacts;
        for (const auto &[name, contact] : sampleContacts())
            contacts << contact;
        // The directory and the file inside it are removed when dir goes out of scope.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("written.vcf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(VCard::write(contacts));
        // The file is closed before the script opens it by path, so all bytes are on disk.
        file.close();
        // The script takes the path as an argument and gets nothing on stdin. Its output is a JSON
        // array with one array of properties per card.
        const QByteArray json = runPeer({QStringLiteral("parse"), file.fileName()}, {});
        const QJsonArray cards = QJsonDocument::fromJson(json).array();
        QCOMPARE(cards.size(), contacts.size());

        // What vobject found, and what each field of the contact should have become.
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            QStringList found;
            for (const QJsonValue &value : cards[i].toArray()) {
                const QJsonObject p = value.toObject();
                const QString name = p[QStringLiteral("name")].toString();
                // VERSION is left out of both sides.
                if (name == QLatin1String("VERSION"))
                    continue;
                QStringList types;
                // TYPE parameters are joined with commas and structured values with "|", giving
                // entries such as "TEL CELL=13800138000" or "N=欧阳|娜娜|||".
                for (const QJsonValue &type : p[QStringLiteral("params")].toObject()[QStringLiteral("TYPE")].toArray())
                    types << type.toString();
                QStringList parts;
                if (p[QStringLiteral("value")].isArray())
                    for (const QJsonValue &part : p[QStringLiteral("value")].toArray())
                        parts << part.toString();
                else
                    parts << p[QStringLiteral("value")].toString();
                found << name + (types.isEmpty() ? QString() : QLatin1Char(' ') + types.join(QLatin1Char(',')))
                             + QLatin1Char('=') + parts.join(QLatin1Char('|'));
            }
            const Contact &c = contacts[i];
            auto t = [&c](F field) { return c.text(field); };
            // The family and given parts each sample's name should be split into. An empty name
            // gives two empty parts.
            const QMap<QString, QString> familyGiven{
                {QStringLiteral("欧阳娜娜"), QStringLiteral("欧阳|娜娜")}, {QStringLiteral("司马相如"), QStringLiteral("司马|相如")},
                {QStringLiteral("John Smith"), QStringLiteral("Smith|John")}, {QStringLiteral("上官婉儿"), QStringLiteral("上官|婉儿")},
                {QString(), QStringLiteral("|")}};
            const QString name = t(F::Name);
            // Every sample name must be in this map, so adding a sample to sampleContacts needs an
            // entry here as well.
            QVERIFY2(familyGiven.contains(name), qPrintable(name));
            const QString n = QStringLiteral("N=") + familyGiven[name] + QStringLiteral("|||");
            QStringList expected{QStringLiteral("FN=") + name, n};
            const std::pair<F, QString> simple[] = {
                {F::Mobile1, QStringLiteral("TEL CELL")}, {F::Mobile2, QStringLiteral("TEL CELL,X-MOBILE2")},
                {F::HomePhone, QStringLiteral("TEL HOME")}, {F::OfficePhone, QStringLiteral("TEL WORK")},
                {F::Fax, QStringLiteral("TEL FAX")}, {F::Phs, QStringLiteral("TEL X-PHS")},
                {F::Qq, QStringLiteral("X-QQ")}, {F::Msn, QStringLiteral("X-MSN")}, {F::Email, QStringLiteral("EMAIL")},
                {F::HomePage, QStringLiteral("URL")}, {F::Birthday, QStringLiteral("BDAY")},
            };
            for (const auto &[field, property] : simple) {
                QString value = t(field);
                if (field == F::Birthday && value.startsWith(QLatin1String("    -")))
                    value = QStringLiteral("--") + value.mid(5).remove(QLatin1Char('-'));
                if (!value.isEmpty())
                    expected << property + QLatin1Char('=') + value;
            }
            if (!t(F::Sex).isEmpty())
                expected << QStringLiteral("X-GENDER=")
                                + (t(F::Sex) == QStringLiteral("男") ? QStringLiteral("M")
                                   : t(F::Sex) == QStringLiteral("女") ? QStringLiteral("F") : t(F::Sex));
            if (!t(F::Address).isEmpty())
                expected << QStringLiteral("ADR=||%1||||").arg(t(F::Address));
            if (!t(F::Remarks).isEmpty())
                expected << QStringLiteral("NOTE=") + QString(t(F::Remarks)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            // The category is checked by its value, not its text, and is expected under the name
            // at that index.
            if (!c.value(F::Category).isNull())
                expected << QStringLiteral("CATEGORIES=") + Categories::names().at(c.value(F::Category).toInt());
            COMPARE_LINES(sorted(found), sorted(expected));
        }
    }

    // Cards python3-vobject writes (its own escapes and folds) read to the fields they name.
    void writtenByVobject()
    {
        // Builds one property object for the script's write mode: a name, a value that is a string
        // or an array of parts, and TYPE parameters when any are given.
        auto property = [](const char *name, const QJsonValue &value, const QStringList &types = {}) {
            QJsonObject p{{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("value"), value}};
            if (!types.isEmpty())
                p[QStringLiteral("params")] = QJsonObject{{QStringLiteral("TYPE"), QJsonArray::fromStringList(types)}};
            return p;
        };
        // Quotes, a comma, a semicolon, a backslash and LF breaks test the script's escaping.
        // Forty copies of one character make the line long enough that it must fold.
        const QString note = QStringLiteral("他说：“周末, 一起去爬山; 别迟到”\n第二行 C:\\路径\n") + QString(40, QChar(0x957F));
        // Three CELL numbers fill the two mobile fields and send the third to the remarks. WORK
        // with VOICE becomes the office phone and WORK with FAX the fax. A second mail address and
        // the ORG parts go to the remarks, and the category 其他 is index 8.
        const QJsonArray cards{
            QJsonArray{
                property("N", QJsonArray{QStringLiteral("诸葛"), QStringLiteral("亮"), "", "", ""}),
                property("FN", QStringLiteral("诸葛亮")), property("X-GENDER", QStringLiteral("M")),
                property("BDAY", QStringLiteral("1981-07-23")),
                property("TEL", QStringLiteral("13800000001"), {QStringLiteral("CELL")}),
                property("TEL", QStringLiteral("13800000002"), {QStringLiteral("CELL")}),
                property("TEL", QStringLiteral("13800000003"), {QStringLiteral("CELL")}),
                property("TEL", QStringLiteral("028-1111"), {QStringLiteral("HOME")}),
                property("TEL", QStringLiteral("028-2222"), {QStringLiteral("WORK"), QStringLiteral("VOICE")}),
                property("TEL", QStringLiteral("028-3333"), {QStringLiteral("WORK"), QStringLiteral("FAX")}),
                property("TEL", QStringLiteral("028-4444"), {QStringLiteral("X-PHS")}),
                property("X-QQ", QStringLiteral("20002")), property("X-MSN", QStringLiteral("kongming@hotmail.com")),
                property("EMAIL", QStringLiteral("kongming@example.com"), {QStringLiteral("INTERNET")}),
                property("EMAIL", QStringLiteral("zhuge@example.com"), {QStringLiteral("INTERNET")}),
                property("URL", QStringLiteral("http://example.com/wolong")),
                property("ADR", QJsonArray{"", "", QStringLiteral("武侯祠大街231号"), QStringLiteral("成都市"),
                                           QStringLiteral("四川省"), QStringLiteral("610041"), QStringLiteral("中国")}),
                property("ORG", QJsonArray{QStringLiteral("蜀汉"), QStringLiteral("丞相府")}),
                property("NOTE", note), property("CATEGORIES", QJsonArray{QStringLiteral("其他")}),
            },
            QJsonArray{
                property("N", QJsonArray{QStringLiteral("Li"), QStringLiteral("Lei"), "", "", ""}),
                property("FN", QStringLiteral("Li Lei")), property("TITLE", QStringLiteral("Engineer, R&D")),
            },
        };
        const QByteArray file = runPeer({QStringLiteral("write")}, QJsonDocument(cards).toJson());
        QVERIFY(file.contains("\r\n "));  // vobject folded at least one line
        const QList<ImportedContact> read = VCard::read(file);
        // The second card has only a name and a title, and must still be read as a separate card.
        QCOMPARE(read.size(), 2);
        COMPARE_LINES(describe(read[0]),
                 sorted({QStringLiteral("姓名=诸葛亮"), QStringLiteral("性别=男"), QStringLiteral("生日=1981-07-23"),
                         QStringLiteral("手机号码1=13800000001"), QStringLiteral("手机号码2=13800000002"),
                         QStringLiteral("家庭电话=028-1111"), QStringLiteral("办公电话=028-2222"), QStringLiteral("传真=028-3333"),
                         QStringLiteral("小灵通=028-4444"), QStringLiteral("QQ=20002"), QStringLiteral("MSN=kongming@hotmail.com"),
                         QStringLiteral("电子邮箱=kongming@example.com"), QStringLiteral("个人主页=http://example.com/wolong"),
                         QStringLiteral("通信地址=中国四川省成都市武侯祠大街231号 610041"), QStringLiteral("所属类型=8"),
                         QStringLiteral("有类型"),
                         QStringLiteral("备注=") + QString(note).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))
                             // vobject writes properties sorted by name
                             + QStringLiteral("\r\n电子邮箱: zhuge@example.com\r\n单位: 蜀汉 丞相府\r\n手机号码: 13800000003")}));
        // The title has no field, so it is expected in the remarks as 职务. There is no error and
        // nothing else.
        QCOMPARE(describe(read[1]), sorted({QStringLiteral("姓名=Li Lei"), QStringLiteral("备注=职务: Engineer, R&D")}));
    }
};

// The initializer runs before main and adds a factory, so the runner creates a fresh VCardTest
// itself. The flag only exists to make that happen.
static const bool registered = [] {
    interchangeTests().push_back([] { return std::make_unique<VCardTest>(); });
    return true;
}();

#include "test_vcard.moc"
