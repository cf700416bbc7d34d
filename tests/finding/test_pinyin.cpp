// Finding names by their pinyin: the matching rule, the readings ICU gives, the searches
// that use it, and the connection's text predicates it runs on.
#include "contacts/ContactBook.h"
#include "contacts/PinyinIndex.h"
#include "contacts/Statements.h"
#include "store/ConnectionString.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "store/EngineError.h"
#include "support/TempDatabase.h"

#include <QTest>

#include <functional>
#include <memory>
#include <vector>

std::vector<std::function<std::unique_ptr<QObject>()>> &findingTests();

namespace {

// The names listed now, in the list's order.
QStringList listedNames(const ContactBook &book)
{
    QStringList names;
    for (int i = 0; i < book.count(); ++i)
        names << book.contactAt(i).text(ContactField::Name);
    return names;
}

// The rows a statement finds on the book's connection, as "number name".
QStringList rowsOf(ContactBook &book, const QString &statement)
{
    DbQuery query(&book.connection());
    query.addSql(statement);
    query.open();
    QStringList rows;
    for (int i = 0; i < query.recordCount(); ++i)
        rows << query.textAt(i, 0) + QLatin1Char(' ') + query.textAt(i, 1);
    return rows;
}

bool isSubsequence(const QStringList &part, const QStringList &whole)
{
    qsizetype at = 0;
    for (const QString &row : part) {
        at = whole.indexOf(row, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

} // namespace

class PinyinTest : public QObject {
    Q_OBJECT

private slots:
    void matching_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("found");
        const QString zsf = QStringLiteral("张三丰");
        // Initials, full syllables and mixes of the two, anywhere in the name.
        for (const char *k : {"zs", "zsf", "sf", "f", "zhangsan", "zhang", "zhangs", "zsfeng", "zhsanf",
                              "zhangsanfeng", "sanfeng", "ZS", "Zhang San", "z s f"})
            QTest::addRow("张三丰 %s", k) << zsf << QString::fromLatin1(k) << true;
        // Not consecutive, not the beginning of a syllable, longer than the name, one
        // letter too many inside a syllable.
        for (const char *k : {"zf", "hang", "ang", "zhangsanfengx", "fz", "zhangxsan", "zsx", "sanzhang"})
            QTest::addRow("张三丰 %s", k) << zsf << QString::fromLatin1(k) << false;
        // A keyword that fits only across the cut between two syllables (xi an / xian).
        QTest::newRow("西安 xian") << QStringLiteral("西安") << QStringLiteral("xian") << true;
        QTest::newRow("西安 xa") << QStringLiteral("西安") << QStringLiteral("xa") << true;
        // Surnames read as surnames, and the plain reading counts too.
        QTest::newRow("单田芳 shan") << QStringLiteral("单田芳") << QStringLiteral("shan") << true;
        QTest::newRow("单田芳 stf") << QStringLiteral("单田芳") << QStringLiteral("stf") << true;
        QTest::newRow("单田芳 dan") << QStringLiteral("单田芳") << QStringLiteral("dantianfang") << true;
        QTest::newRow("曾国藩 zgf") << QStringLiteral("曾国藩") << QStringLiteral("zgf") << true;
        QTest::newRow("曾国藩 zengguofan") << QStringLiteral("曾国藩") << QStringLiteral("zengguofan") << true;
        QTest::newRow("曾国藩 ceng") << QStringLiteral("曾国藩") << QStringLiteral("ceng") << true;
        QTest::newRow("区 ou") << QStringLiteral("区永华") << QStringLiteral("ouyh") << true;
        QTest::newRow("区 qu") << QStringLiteral("区永华") << QStringLiteral("qu") << true;
        QTest::newRow("仇 qiu") << QStringLiteral("仇英") << QStringLiteral("qiuying") << true;
        QTest::newRow("仇 chou") << QStringLiteral("仇英") << QStringLiteral("cy") << true;
        QTest::newRow("解 xie") << QStringLiteral("解缙") << QStringLiteral("xiej") << true;
        QTest::newRow("解 jie") << QStringLiteral("解缙") << QStringLiteral("jiejin") << true;
        QTest::newRow("解 gj") << QStringLiteral("解缙") << QStringLiteral("gj") << false;
        // ü typed as u or v.
        QTest::newRow("吕 lv") << QStringLiteral("吕布") << QStringLiteral("lvbu") << true;
        QTest::newRow("吕 lu") << QStringLiteral("吕布") << QStringLiteral("lub") << true;
        // Latin names: each word a syllable; full-width forms and accents folded.
        QTest::newRow("Tom Lee tl") << QStringLiteral("Tom Lee") << QStringLiteral("tl") << true;
        QTest::newRow("Tom Lee tomlee") << QStringLiteral("Tom Lee") << QStringLiteral("tomlee") << true;
        QTest::newRow("Tom Lee tomle") << QStringLiteral("Tom Lee") << QStringLiteral("tomle") << true;
        QTest::newRow("Tom Lee oml") << QStringLiteral("Tom Lee") << QStringLiteral("oml") << false;
        QTest::newRow("José") << QStringLiteral("José Díaz") << QStringLiteral("josed") << true;
        QTest::newRow("full-width") << QStringLiteral("Ｔｏｍ") << QStringLiteral("tom") << true;
        // Chinese and Latin in one name.
        QTest::newRow("张Tom zt") << QStringLiteral("张Tom") << QStringLiteral("zt") << true;
        QTest::newRow("张Tom zhangtom") << QStringLiteral("张Tom") << QStringLiteral("zhangtom") << true;
        QTest::newRow("Tom张 tomz") << QStringLiteral("Tom 张") << QStringLiteral("tomz") << true;
        QTest::newRow("李Ａ la") << QStringLiteral("李Ａ") << QStringLiteral("la") << true;
        QTest::newRow("张3丰 zf") << QStringLiteral("张3丰") << QStringLiteral("zf") << true;
        // Nothing to match.
        QTest::newRow("王五 zs") << QStringLiteral("王五") << QStringLiteral("zs") << false;
        QTest::newRow("digits only") << QStringLiteral("12345") << QStringLiteral("a") << false;
        QTest::newRow("empty name") << QString() << QStringLiteral("a") << false;
    }
    void matching()
    {
        QFETCH(QString, name);
        QFETCH(QString, keyword);
        QFETCH(bool, found);
        PinyinIndex index;
        QVERIFY(PinyinIndex::isPinyinKeyword(keyword));
        QCOMPARE(index.matches(name, PinyinIndex::keyOf(keyword)), found);
    }

    // The readings behind the rule: one syllable per character, both readings of a
    // surname, tone marks gone.
    void readings()
    {
        PinyinIndex index;
        const QList<QStringList> r = index.readings(QStringLiteral("单 Tom曾"));
        QCOMPARE(r.size(), 3);
        QCOMPARE(r[0], (QStringList{QStringLiteral("shan"), QStringLiteral("dan")}));
        QCOMPARE(r[1], QStringList{QStringLiteral("tom")});
        QCOMPARE(r[2], (QStringList{QStringLiteral("zeng"), QStringLiteral("ceng")}));
        QCOMPARE(index.readings(QStringLiteral("吕")), (QList<QStringList>{{QStringLiteral("lu"), QStringLiteral("lv")}}));
        QCOMPARE(index.keptNames(), size_t(2));
        index.readings(QStringLiteral("吕"));
        QCOMPARE(index.keptNames(), size_t(2));
    }

    void keywords_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("latin");
        QTest::newRow("letters") << QStringLiteral("zs") << true;
        QTest::newRow("blanks and case") << QStringLiteral(" Zhang San ") << true;
        QTest::newRow("only blanks") << QStringLiteral("   ") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("Chinese") << QStringLiteral("张s") << false;
        QTest::newRow("digit") << QStringLiteral("zs1") << false;
        QTest::newRow("sign") << QStringLiteral("z-s") << false;
        QTest::newRow("wildcard") << QStringLiteral("z%") << false;
        QTest::newRow("full-width letters") << QStringLiteral("ｚｓ") << false;
        QTest::newRow("accented") << QStringLiteral("josé") << false;
    }
    void keywords()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, latin);
        QCOMPARE(PinyinIndex::isPinyinKeyword(keyword), latin);
    }

    // The statement with pinyin is the mode's statement with one more alternative and
    // nothing else changed; the modes that do not look in names keep theirs.
    void statements()
    {
        for (SearchMode mode : {SearchMode::All, SearchMode::NameOrCategory}) {
            QString withPinyin = Statements::pinyinSearch(mode, QStringLiteral("Z s"), QStringLiteral("zs"));
            const QString term = QStringLiteral(" or pinyin_match(姓名,\"zs\")");
            QCOMPARE(withPinyin.count(term), 1);
            QCOMPARE(withPinyin.remove(term), Statements::search(mode, QStringLiteral("Z s")));
        }
        for (SearchMode mode : {SearchMode::MobileOrPhs, SearchMode::PhoneOrFax})
            QCOMPARE(Statements::pinyinSearch(mode, QStringLiteral("zs"), QStringLiteral("zs")),
                     Statements::search(mode, QStringLiteral("zs")));
    }

    // Through the contact book: every row the plain statement finds, in its order, with
    // the pinyin matches merged in; switched off, a non-Latin keyword or another mode, the
    // plain statement exactly.
    void searching_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("pinyin");
        QTest::addColumn<QStringList>("expected");
        const int all = int(SearchMode::All), names = int(SearchMode::NameOrCategory);
        // 所有 orders by name (pinyin order); 姓名/类型 by number.
        QTest::newRow("所有 zs") << all << QStringLiteral("zs") << true
                               << QStringList{QStringLiteral("曾山"), QStringLiteral("张三"), QStringLiteral("张三丰"),
                                              QStringLiteral("周顺")};
        QTest::newRow("姓名/类型 zs") << names << QStringLiteral("zs") << true
                                  << QStringList{QStringLiteral("张三"), QStringLiteral("张三丰"), QStringLiteral("周顺"),
                                                 QStringLiteral("曾山")};
        QTest::newRow("姓名/类型 Zhang S") << names << QStringLiteral("Zhang S") << true
                                       << QStringList{QStringLiteral("张三"), QStringLiteral("张三丰")};
        QTest::newRow("off") << all << QStringLiteral("zs") << false << QStringList{QStringLiteral("周顺")};
        QTest::newRow("Chinese keyword") << names << QStringLiteral("张") << true
                                         << QStringList{QStringLiteral("张三"), QStringLiteral("张三丰")};
        QTest::newRow("mixed keyword") << names << QStringLiteral("z三") << true << QStringList{};
        QTest::newRow("手机/小灵通") << int(SearchMode::MobileOrPhs) << QStringLiteral("zs") << true << QStringList{};
    }
    void searching()
    {
        QFETCH(int, mode);
        QFETCH(QString, keyword);
        QFETCH(bool, pinyin);
        QFETCH(QStringList, expected);
        TempDatabase db;
        db.addContact(1, QStringLiteral("张三"));
        db.addContact(2, QStringLiteral("李四"));
        db.addContact(3, QStringLiteral("张三丰"), 4);
        // Found by the plain statement of 所有 too: "zs" in its MSN. The e-mail address of
        // 王五 holds it as well, but no mode searches e-mail addresses.
        db.addContact(4, QStringLiteral("周顺"), 2);
        db.exec(QStringLiteral("UPDATE xinxi SET MSN='zs@example.com' WHERE id=4"));
        db.addContact(5, QStringLiteral("曾山"), 3);
        db.addContact(6, QStringLiteral("王五"), 1, QString(), QStringLiteral("zs@example.com"));
        ContactBook book;
        book.openInFolder(db.dir() + QLatin1Char('/'));
        book.setPinyinMatching(pinyin);
        const auto searchMode = SearchMode(mode);
        book.search(searchMode, keyword);
        QCOMPARE(listedNames(book), expected);
        QCOMPARE(book.count(), int(expected.size()));

        const QStringList plain = rowsOf(book, Statements::search(searchMode, keyword));
        const QStringList found = rowsOf(book, book.searchStatement(searchMode, keyword));
        QVERIFY2(isSubsequence(plain, found), qPrintable(plain.join(',') + " / " + found.join(',')));
        if (!pinyin || !PinyinIndex::isPinyinKeyword(keyword) || !Statements::searchesNames(searchMode))
            QCOMPARE(book.searchStatement(searchMode, keyword), Statements::search(searchMode, keyword));
    }

    // The readings outlive the connection: closed and opened again (compaction does this),
    // the search still finds by pinyin.
    void searchAfterReopening()
    {
        TempDatabase db;
        db.addContact(1, QStringLiteral("张三"));
        ContactBook book;
        book.openInFolder(db.dir() + QLatin1Char('/'));
        book.search(SearchMode::All, QStringLiteral("zs"));
        QCOMPARE(book.count(), 1);
        book.closeConnection();
        book.search(SearchMode::All, QStringLiteral("zhangsan"));
        QCOMPARE(book.count(), 1);
    }

    // The store's text predicates: defined before or after opening, kept through closing,
    // null for null values, replaced by a new definition, and a throw is an engine error.
    void textPredicates()
    {
        TempDatabase db;
        db.addContact(1, QStringLiteral("张三"));
        db.exec(QStringLiteral("INSERT INTO xinxi (id, 姓名, 类型) VALUES (2, NULL, 1)"));
        DbConnection connection;
        connection.setConnectionString(ConnectionString::compose(db.dir() + QLatin1Char('/')));
        int calls = 0;
        connection.defineTextPredicate("starts_with", [&](std::string_view text, std::string_view argument) {
            ++calls;
            return text.substr(0, argument.size()) == argument;
        });
        auto count = [&](const QString &where) {
            DbQuery q(&connection);
            q.addSql(QStringLiteral("select id from xinxi where ") + where);
            q.open();
            return q.recordCount();
        };
        QCOMPARE(count(QStringLiteral("starts_with(姓名, \"张\")")), 1);
        QCOMPARE(calls, 1); // the null name is never handed over
        QCOMPARE(count(QStringLiteral("starts_with(姓名, \"张\") is null")), 1);
        connection.close();
        QCOMPARE(count(QStringLiteral("starts_with(姓名, \"李\")")), 0);
        connection.defineTextPredicate("STARTS_WITH", [](std::string_view, std::string_view) { return true; });
        QCOMPARE(count(QStringLiteral("starts_with(姓名, \"李\")")), 1);
        connection.defineTextPredicate("starts_with", [](std::string_view, std::string_view) -> bool {
            throw std::runtime_error("readings unavailable");
        });
        try {
            count(QStringLiteral("starts_with(姓名, \"李\")"));
            QFAIL("a throwing predicate must fail the statement");
        } catch (const EngineError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("readings unavailable")), e.what());
        }
    }
};

static const bool registered = [] {
    findingTests().push_back([] { return std::make_unique<PinyinTest>(); });
    return true;
}();

#include "test_pinyin.moc"
