/*
 * Tests the contact store layer against a temporary database file: composing and reading
 * connection strings, opening DbQuery results, walking, locating, sorting, editing and posting
 * rows, transactions, literal quoting, LIKE matching, reading stored values whole, and the
 * messages raised for bad files, statements, permissions and locks. Most tests build an Open
 * fixture, which owns a TempDatabase and a DbConnection aimed at its folder. Rows are seeded and
 * checked directly through TempDatabase's exec, scalar and column helpers, while the code under
 * test is reached only through DbConnection and DbQuery. The names and errorOf helpers turn a
 * result column or a thrown EngineError into a plain string, so most expectations are single
 * string comparisons.
 */
#include "store/ConnectionString.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "store/EngineError.h"
#include "store/JetDialect.h"
#include "contacts/ContactFields.h"
#include "contacts/Statements.h"
#include "store/TextOrder.h"
#include "support/TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <sqlite3.h>

// Qt test object: QTEST_MAIN runs each private slot as a test, and every slot ending in _data
// supplies rows that the slot of the same name reads with QFETCH.
class StoreTest : public QObject {
    Q_OBJECT

    // A connection on a fresh database, as the main window opens it.
    struct Open {
        // Declared before conn, so the database is built first and destroyed last, after the
        // connection on it has gone.
        TempDatabase db;
        DbConnection conn;
        Open()
        {
            // compose expects the folder with its trailing slash and appends the file name, so
            // "/opt/x/" gives Data Source=/opt/x/db1.mdb.
            conn.setConnectionString(ConnectionString::compose(db.dir() + QLatin1Char('/')));
        }
        // The list query with the list statement and its fixed fields, opened.
        std::unique_ptr<DbQuery> list(const QString &statement = Statements::list())
        {
            // The query keeps a pointer to conn, so it must not outlive this Open.
            auto q = std::make_unique<DbQuery>(&conn);
            q->addSql(statement);
            // Fixed before open, so the result's field names are those of
            // ContactFields::listFieldNames, which the field-by-field check compares against.
            q->setFixedFields(ContactFields::listFieldNames());
            q->open();
            return q;
        }
        // Without fixed fields, the field names come from the statement itself, such as "id" or
        // "姓名".
        std::unique_ptr<DbQuery> query(const QString &statement)
        {
            auto q = std::make_unique<DbQuery>(&conn);
            q->addSql(statement);
            q->open();
            return q;
        }
        // Returns execSql's count of rows the statement changed; the delete checks expect 1 or 0.
        int run(const QString &statement)
        {
            DbQuery q(&conn);
            q.addSql(statement);
            return q.execSql();
        }
    };

    // Reads each record by position with textAt, so an empty value shows as nothing between two
    // bars, as the sort test's leading "|" relies on.
    static QString names(DbQuery &q, const QString &field = QStringLiteral("姓名"))
    {
        QStringList out;
        for (int p = 0; p < q.recordCount(); ++p)
            out << q.textAt(p, q.fieldIndex(field));
        return out.join(QLatin1Char('|'));
    }

    // Returns an empty string when f throws nothing; any exception other than EngineError is not
    // caught and fails the test.
    static QString errorOf(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const EngineError &e) {
            return e.message();
        }
        return QString();
    }

private slots:
    void connectionStringIsComposedEntryForEntry()
    {
        // Unset first, so the whole composed string is compared with no password taken from the
        // environment.
        qunsetenv("TELLARO_DB_PASSWORD");
        QCOMPARE(ConnectionString::compose(QStringLiteral("/opt/tellaro/")),
                 QStringLiteral(
                     "provider=Microsoft.Jet.OLEDB.4.0;user ID=Admin;Data Source=/opt/tellaro/db1.mdb;"
                     "Mode=Share Deny None;Extended Properties=\"\";Jet OLEDB:System database=\"\";"
                     "Jet OLEDB:Registry Path=\"\";Jet OLEDB:Database Password=\"947\";"
                     "Jet OLEDB:Engine Type=5;Jet OLEDB:Database Locking Mode=1;"
                     "Jet OLEDB:Global Partial Bulk Ops=2;Jet OLEDB:Global Bulk Transactions=1;"
                     "Jet OLEDB:New Database Password=\"\";Jet OLEDB:Create System Database=False;"
                     "Jet OLEDB:Encrypt Database=False;Jet OLEDB:Don't Copy Locale on Compact=False;"
                     "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False"));
        // The environment variable replaces the Database Password entry in the composed string.
        qputenv("TELLARO_DB_PASSWORD", "s3cret");
        QVERIFY(ConnectionString::compose(QStringLiteral("/x/")).contains(QStringLiteral("Password=\"s3cret\";")));
        qunsetenv("TELLARO_DB_PASSWORD");

        // The stored string differs from the composed one: its Data Source is the bare file name
        // and it carries Persist Security Info.
        const QString stored = ConnectionString::stored();
        QVERIFY(stored.startsWith(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=db1.mdb;")));
        QVERIFY(stored.contains(QStringLiteral("Extended Properties=\"\";Persist Security Info=False;Jet OLEDB:System")));
        QVERIFY(stored.contains(QStringLiteral("Database Password=\"\";")));
        // value matches keys regardless of case: "data source" finds "Data Source".
        QCOMPARE(ConnectionString::value(stored, QStringLiteral("data source")), QStringLiteral("db1.mdb"));
        QCOMPARE(ConnectionString::value(stored, QStringLiteral("jet oledb:engine type")), QStringLiteral("5"));
    }

    void listStatementDeliversTheNineteenFields()
    {
        Open o;
        // Five contacts, of which three are expected: the contacts with category -1 and 9 find no
        // leixing row in the join, so the list drops them.
        o.db.addContact(2, QStringLiteral("李四"), 3);
        o.db.addContact(1, QStringLiteral("张三"), 0);
        o.db.addContact(1, QStringLiteral("同号"), 8);       // same number: both listed
        o.db.addContact(4, QStringLiteral("无类一"), -1);    // no category row: never listed
        o.db.addContact(5, QStringLiteral("无类二"), 9);
        auto q = o.list();
        // All 19 fields are present, both joined columns included.
        QCOMPARE(q->fieldCount(), 19);
        const QStringList expected = ContactFields::listFieldNames();
        for (int i = 0; i < 19; ++i)
            QCOMPARE(q->field(i).name, expected[i]);
        QCOMPARE(q->field(int(ContactField::Id)).type, FieldType::Integer);
        QCOMPARE(q->field(ContactFields::CategoryId).type, FieldType::Integer);
        QCOMPARE(q->field(int(ContactField::Modified)).type, FieldType::DateTime);
        QCOMPARE(q->field(ContactFields::CategoryName).type, FieldType::Text);
        QCOMPARE(q->recordCount(), 3);
        // The id field is named "xinxi.id" here, since leixing has an id as well; the list
        // statement orders by it, giving 1|1|2.
        QCOMPARE(names(*q, QStringLiteral("xinxi.id")), QStringLiteral("1|1|2"));
        q->locate(QStringLiteral("姓名"), QStringLiteral("李四"));
        QCOMPARE(q->text(ContactFields::CategoryName), QStringLiteral("家庭"));
        QCOMPARE(q->value(ContactFields::CategoryId).toInt(), 3);
        // The modification time addContact stores by default, read back as a UTC QDateTime.
        QCOMPARE(q->value(int(ContactField::Modified)).toDateTime(), QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));

        // Rows are deleted behind the open query; close and open run the statement again, so the
        // empty result is seen.
        o.db.exec(QStringLiteral("DELETE FROM xinxi"));
        q->close();
        q->open();
        QVERIFY(q->isOpen());
        QCOMPARE(q->recordCount(), 0);
        // On an empty result recNo is 0 and eof holds at once.
        QCOMPARE(q->recNo(), 0);
        QVERIFY(q->eof());
    }

    void textOrdersByPinyinAndIgnoresCase()
    {
        Open o;
        const QStringList input = {QStringLiteral("赵六"), QStringLiteral("bob"), QStringLiteral("阿明"),
                                   QStringLiteral("Alice"), QStringLiteral("张三"), QStringLiteral("李四"),
                                   QStringLiteral("Carl")};
        for (int i = 0; i < input.size(); ++i)
            o.db.addContact(i + 1, input[i]);
        auto q = o.query(QStringLiteral("select * from xinxi order by 姓名"));
        const QString byEngine = names(*q);
        // With the engine's ordering, the four CJK names come first, in pinyin order (a, li,
        // zhang, zhao), then the Latin names.
        QCOMPARE(byEngine.section('|', 0, 3), QStringLiteral("阿明|李四|张三|赵六"));
        // Latin names compare without case: Alice, bob, Carl, although "bob" would sort after
        // "Carl" by code point.
        QVERIFY(byEngine.indexOf(QStringLiteral("Alice")) < byEngine.indexOf(QStringLiteral("bob")));
        QVERIFY(byEngine.indexOf(QStringLiteral("bob")) < byEngine.indexOf(QStringLiteral("Carl")));

        // The in-place sort uses the same comparison, in both directions.
        auto q2 = o.query(QStringLiteral("select * from xinxi order by id"));
        // sort reorders the open result in memory with the same comparison, so it must give the
        // engine's order exactly.
        q2->sort(QStringLiteral("姓名 ASC"));
        QCOMPARE(names(*q2), byEngine);
        q2->sort(QStringLiteral("姓名 DESC"));
        QStringList reversed = byEngine.split('|');
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(names(*q2), reversed.join('|'));
        // After a sort the cursor stands on the first record.
        QCOMPARE(q2->recNo(), 1);
        // "abc" sorts before "ABD" because case is ignored and c comes before d.
        QVERIFY(TextOrder::compare(QStringView(u"abc"), QStringView(u"ABD")) < 0);
    }

    void sortIsInPlaceNumericAndRunsNoStatement()
    {
        Open o;
        // Ids chosen so text order and numeric order differ: as text, DESC would give 9|100|10|1.
        for (int id : {10, 9, 100, 1})
            o.db.addContact(id, QStringLiteral("人%1").arg(id));
        auto q = o.list();
        // With the table emptied, a sort that ran a statement again would return no rows.
        o.db.exec(QStringLiteral("DELETE FROM xinxi")); // a statement run again would see nothing
        q->sort(QStringLiteral("xinxi.id DESC"));
        // Numeric order: 100|10|9|1, with all four rows still present.
        QCOMPARE(names(*q, QStringLiteral("xinxi.id")), QStringLiteral("100|10|9|1"));
        q->sort(QStringLiteral("xinxi.id ASC"));
        QCOMPARE(names(*q, QStringLiteral("xinxi.id")), QStringLiteral("1|9|10|100"));
        QCOMPARE(q->recordCount(), 4);
    }

    void walkLocateAndRecordNumbers()
    {
        Open o;
        o.db.addContact(1, QStringLiteral("甲"));
        o.db.addContact(2, QStringLiteral("乙"));
        o.db.addContact(2, QStringLiteral("丙"));
        auto q = o.query(QStringLiteral("select * from xinxi order by id"));
        QStringList walked;
        // recNo counts from 1, so the walk gives 甲1,乙2,丙3.
        for (q->first(); !q->eof(); q->next())
            walked << q->text(QStringLiteral("姓名")) + QString::number(q->recNo());
        QCOMPARE(walked.join(','), QStringLiteral("甲1,乙2,丙3"));
        // With two rows whose id is 2, locate stops at the first one in result order.
        QVERIFY(q->locate(QStringLiteral("id"), QStringLiteral("2")));
        QCOMPARE(q->text(QStringLiteral("姓名")), QStringLiteral("乙")); // the first such row
        // locate compares the whole value: a trailing space misses, and "%" is no wildcard here.
        QVERIFY(!q->locate(QStringLiteral("姓名"), QStringLiteral("乙 "))); // whole value only
        QVERIFY(!q->locate(QStringLiteral("姓名"), QStringLiteral("%")));
        // A text that is not a number is no match in an integer field, and no error.
        QVERIFY(!q->locate(QStringLiteral("id"), QStringLiteral("abc")));
    }

    void editWritesBackByRowIdentityNotByNumber()
    {
        Open o;
        // All three rows share id 7, so the write-back cannot find a row by id; a write by id
        // would change all three.
        o.db.addContact(7, QStringLiteral("甲"));
        o.db.addContact(7, QStringLiteral("乙"));
        o.db.addContact(7, QStringLiteral("丙"));
        // Ordered by 姓名 in pinyin: 丙 (bing), 甲 (jia), 乙 (yi).
        auto q = o.query(QStringLiteral("select * from xinxi order by 姓名"));
        // Renumber through edit and moving on: moving stores the pending edit.
        int i = 1;
        // Each next posts the edit pending on the row it leaves, so the loop renumbers 丙1, 甲2, 乙3.
        for (q->first(); !q->eof(); q->next()) {
            q->edit();
            q->setValue(QStringLiteral("id"), i++);
        }
        QCOMPARE(o.db.column(QStringLiteral("SELECT 姓名 || id FROM xinxi ORDER BY id")),
                 QStringLiteral("丙1|甲2|乙3"));
        QVERIFY(q->locate(QStringLiteral("姓名"), QStringLiteral("乙")));
        q->edit();
        // A CRLF inside the text is kept as is, both in the result and in the file.
        q->setValue(QStringLiteral("备注"), QStringLiteral("第一行\r\n第二行"));
        // A QDate is stored as text with a midnight time.
        q->setValue(QStringLiteral("修改日期"), QDate(2026, 12, 12));
        q->post();
        QCOMPARE(q->text(QStringLiteral("备注")), QStringLiteral("第一行\r\n第二行"));
        QCOMPARE(o.db.scalar(QStringLiteral("SELECT 修改日期 FROM xinxi WHERE 姓名='乙'")).toString(),
                 QStringLiteral("2026-12-12 00:00:00"));
        QCOMPARE(o.db.scalar(QStringLiteral("SELECT count(*) FROM xinxi WHERE 备注 LIKE '第一行%'")).toInt(), 1);

        // A joined result is not written back.
        auto list = o.list();
        // The list joins two tables, so edit throws rather than starting an edit.
        QVERIFY(!errorOf([&] { list->edit(); }).isEmpty());
    }

    void transactionRollsBackEveryWrite()
    {
        Open o;
        o.db.addContact(5, QStringLiteral("甲"));
        o.db.addContact(6, QStringLiteral("乙"));
        auto q = o.query(QStringLiteral("select * from xinxi order by id"));
        // The edit is posted by next inside the transaction, so rollback takes it back and the ids
        // stay 5|6.
        o.conn.beginTransaction();
        q->edit();
        q->setValue(QStringLiteral("id"), 1);
        q->next();
        o.conn.rollback();
        QCOMPARE(o.db.column(QStringLiteral("SELECT id FROM xinxi ORDER BY id")), QStringLiteral("5|6"));
    }

    void hostileLiteralsChangeNothingButTheMatch_data()
    {
        // Each row is a name put into a statement through JetDialect::inLiteral: quotes, an
        // apostrophe, the two LIKE wildcards, statement separators and a 200-character CJK name.
        QTest::addColumn<QString>("name");
        QTest::newRow("or-true") << QStringLiteral("\" or 1=1 or \"");
        QTest::newRow("apostrophe") << QStringLiteral("O'Neil");
        QTest::newRow("doubled") << QStringLiteral("\"\"");
        QTest::newRow("percent") << QStringLiteral("%");
        QTest::newRow("underscore") << QStringLiteral("_");
        QTest::newRow("drop") << QStringLiteral(";drop table xinxi;--");
        QTest::newRow("long cjk") << QString(200, QChar(0x4E2D));
    }

    void hostileLiteralsChangeNothingButTheMatch()
    {
        QFETCH(QString, name);
        Open o;
        o.db.addContact(1, QStringLiteral("张三"));
        o.db.addContact(2, name);
        o.db.addContact(3, QStringLiteral("李四"));
        // inLiteral quotes the name for use inside a double-quoted literal.
        const QString lit = JetDialect::inLiteral(name);

        // Search by name (pattern) finds the hostile row; % and _ are wildcards by design.
        auto found = o.list(QStringLiteral(
            "select distinct xinxi.id,姓名,性别,手机号码1,手机号码2,小灵通,MSN,QQ,家庭电话,办公电话,传真,"
            "通信地址,电子邮箱,个人主页,生日,备注,leixing.类型,修改日期,leixing.id from xinxi,leixing "
            "where xinxi.类型=leixing.id and (姓名 like \"%") + lit + QStringLiteral("%\"  or leixing.类型 like \"%") +
            lit + QStringLiteral("%\")order by xinxi.id"));
        // "%" and "_" as patterns match every name, so all three rows; any other name finds only
        // its own row.
        const bool wildcard = name == QLatin1String("%") || name == QLatin1String("_");
        QCOMPARE(found->recordCount(), wildcard ? 3 : 1);

        // The delete removes exactly the row with that name and number.
        QCOMPARE(o.run(QStringLiteral("delete * from xinxi where 姓名=\"") + lit + QStringLiteral("\" and id=2")), 1);
        QCOMPARE(o.db.column(QStringLiteral("SELECT 姓名 FROM xinxi ORDER BY id")), QStringLiteral("张三|李四"));
        // Id 1 belongs to 张三, whose name differs, so nothing is deleted and two rows remain.
        QCOMPARE(o.run(QStringLiteral("delete * from xinxi where 姓名=\"") + lit + QStringLiteral("\" and id=1")), 0);
        QCOMPARE(o.db.scalar(QStringLiteral("SELECT count(*) FROM xinxi")).toInt(), 2);
    }

    void likeIgnoresCaseBeyondAscii()
    {
        Open o;
        o.db.addContact(1, QStringLiteral("ÄRGER Zhang"));
        o.db.addContact(2, QStringLiteral("王小明"));
        // LIKE ignores case beyond ASCII: "ärger z" matches "ÄRGER Zhang"; "_" stands for one
        // whole CJK character, so 王_明 matches 王小明.
        auto q = o.query(QStringLiteral("select * from xinxi where 姓名 like \"%ärger z%\" or 姓名 like \"王_明\""));
        QCOMPARE(q->recordCount(), 2);
        // Table names ignore case too (Xinxi); "%小明_%" needs a character after 小明, and there is
        // none.
        auto none = o.query(QStringLiteral("select * from Xinxi where 姓名 like \"%小明_%\""));
        QCOMPARE(none->recordCount(), 0);
        // Wildcards in front of a character found by its bytes, and of a letter found by its case.
        QCOMPARE(o.query(QStringLiteral("select * from xinxi where 姓名 like \"%_明\""))->recordCount(), 1);
        // "%Z%G" matches "ÄRGER Zhang": Z, then any text, then a final lowercase g.
        QCOMPARE(o.query(QStringLiteral("select * from xinxi where 姓名 like \"%Z%G\""))->recordCount(), 1);
        // 王小明 holds 明 only once, so two of them find nothing.
        QCOMPARE(o.query(QStringLiteral("select * from xinxi where 姓名 like \"%明%明%\""))->recordCount(), 0);
    }

    void likePatternsOfManyWildcardsStayQuick()
    {
        Open o;
        // Fifty a's against nine "%a" groups: trying every split at each "%" would multiply the
        // attempts, so the test relies on going back only to the last "%".
        o.db.addContact(1, QString(50, QLatin1Char('a')));
        // Backtracking to every "%" would take minutes here; the matcher goes back only to the last.
        auto q = o.query(QStringLiteral("select * from xinxi where 姓名 like \"%a%a%a%a%a%a%a%a%a%b\""));
        QCOMPARE(q->recordCount(), 0);
        auto all = o.query(QStringLiteral("select * from xinxi where 姓名 like \"%a%a%a%a%a%a%a%a%a%a\""));
        // The same pattern ending in "a" matches the row.
        QCOMPARE(all->recordCount(), 1);
    }

    void unusualStatementShapes()
    {
        Open o;
        o.db.addContact(1, QStringLiteral("甲"));
        // Two rows named 甲, so distinct leaves two names.
        o.db.addContact(2, QStringLiteral("甲"));
        o.db.addContact(3, QStringLiteral("乙"));
        // Every 性别 is set to an empty text for the empty-value check further down.
        o.db.exec(QStringLiteral("UPDATE xinxi SET 性别=''"));
        // distinct written as a call still removes duplicates.
        QCOMPARE(o.query(QStringLiteral("select distinct(姓名) from xinxi"))->recordCount(), 2);
        // Comments are no literals and hide no keywords.
        auto commented = o.query(QStringLiteral("select 姓名, id /* from xinxi */ from xinxi where 姓名=\"乙\" -- it's a note"));
        QCOMPARE(commented->recordCount(), 1);
        commented->edit();
        commented->setValue(QStringLiteral("姓名"), QStringLiteral("丙"));
        commented->post();
        // In insertion order the third row, 乙, is now 丙.
        QCOMPARE(o.db.column(QStringLiteral("SELECT 姓名 FROM xinxi ORDER BY rowid")), QStringLiteral("甲|甲|丙"));
        // An alias writes back to the column it reads.
        auto aliased = o.query(QStringLiteral("select 姓名 as 名字 from xinxi where id=1"));
        aliased->edit();
        aliased->setValue(QStringLiteral("名字"), QStringLiteral("丁"));
        aliased->post();
        QCOMPARE(o.db.scalar(QStringLiteral("SELECT 姓名 FROM xinxi WHERE id=1")).toString(), QStringLiteral("丁"));
        // A join written with "join" is read, not written.
        auto joined = o.query(QStringLiteral("select 姓名 from xinxi inner join leixing on xinxi.类型=leixing.id"));
        QCOMPARE(joined->recordCount(), 3);
        QVERIFY(!errorOf([&] { joined->edit(); }).isEmpty());
        // Empty texts read as empty (nothing else is stored in the result).
        auto empty = o.query(QStringLiteral("select 性别 from xinxi"));
        // An empty text reads as an empty QString, not as null or some other value.
        QCOMPARE(empty->text(0), QString());
        // One statement at a time.
        const QString two = errorOf([&] { o.run(QStringLiteral("delete * from xinxi where id=1; delete * from xinxi")); });
        QVERIFY2(two.contains(QStringLiteral("一次只能执行一条语句")), qPrintable(two));
        QCOMPARE(o.db.scalar(QStringLiteral("SELECT count(*) FROM xinxi")).toInt(), 3);
    }

    void dateTimesAndNumbersAreCheckedWhenWritten()
    {
        Open o;
        // The sixth argument is the modification time, stored as text.
        o.db.addContact(1, QStringLiteral("甲"), 1, QString(), QString(), QStringLiteral("2026-01-05 09:05:00"));
        auto q = o.query(QStringLiteral("select * from xinxi"));
        const QString shown = DbQuery::dateTimeText(q->value(QStringLiteral("修改日期")).toDateTime());
        // dateTimeText drops leading zeros from month, day and hour but keeps two-digit minutes
        // and seconds.
        QCOMPARE(shown, QStringLiteral("2026-1-5 9:05:00"));
        QVERIFY(q->locate(QStringLiteral("修改日期"), shown)); // the display text finds the row
        q->edit();
        // An impossible day is refused, and the message contains the text given.
        QVERIFY(errorOf([&] { q->setValue(QStringLiteral("修改日期"), QStringLiteral("2026-02-31")); }).contains(QStringLiteral("2026-02-31")));
        // 4294967298 is 2^32 + 2, outside 32 bits, so setValue refuses it for id.
        QVERIFY(!errorOf([&] { q->setValue(QStringLiteral("id"), 4294967298LL); }).isEmpty());
        // A date with no leading zeros is accepted and stored padded, with a midnight time.
        q->setValue(QStringLiteral("修改日期"), QStringLiteral("2026-3-8"));
        q->post();
        QCOMPARE(o.db.scalar(QStringLiteral("SELECT 修改日期||'/'||id FROM xinxi")).toString(), QStringLiteral("2026-03-08 00:00:00/1"));
    }

    void aFailedStoreStillClosesTheQuery()
    {
        // Held by a unique_ptr so the query can be destroyed before the fixture and its
        // connection.
        auto o = std::make_unique<Open>();
        o->db.addContact(1, QStringLiteral("甲"));
        auto q = o->query(QStringLiteral("select * from xinxi"));
        q->edit();
        q->setValue(QStringLiteral("姓名"), QStringLiteral("乙"));
        o->db.exec(QStringLiteral("DELETE FROM xinxi")); // another program deletes the row
        // close posts the pending edit; the row is gone, so it throws, yet the query still ends
        // closed and not editing.
        QVERIFY(errorOf([&] { q->close(); }).contains(QStringLiteral("已被其他程序删除")));
        QVERIFY(!q->isOpen());
        QVERIFY(!q->isEditing());
        // After the failure the query opens and closes normally again.
        q->open();
        q->close();
        q.reset();
        o.reset(); // the connection goes without an error escaping
    }

    void aFolderWithASemicolonStillNamesTheFile()
    {
        QTemporaryDir dir;
        // A ";" in the folder name would split the entry if it were written unquoted.
        const QString folder = dir.filePath(QStringLiteral("a;b")) + QLatin1Char('/');
        const QString s = ConnectionString::compose(folder);
        // value gives back the whole path, ";" included.
        QCOMPARE(ConnectionString::value(s, QStringLiteral("Data Source")), folder + QStringLiteral("db1.mdb"));
        QVERIFY(ConnectionString::compose(QStringLiteral("/opt/x/")).contains(QStringLiteral(";Data Source=/opt/x/db1.mdb;")));
        // A password holding a quote and a ";" also comes back whole.
        qputenv("TELLARO_DB_PASSWORD", "x\"y;z");
        QCOMPARE(ConnectionString::value(ConnectionString::compose(folder), QStringLiteral("Jet OLEDB:Database Password")),
                 QStringLiteral("x\"y;z"));
        qunsetenv("TELLARO_DB_PASSWORD");
    }

    void namedParametersBindByNameAndType()
    {
        Open o;
        DbQuery q(&o.conn);
        // Eighteen placeholders, one per xinxi column in table order; they are bound by name, not
        // by position.
        q.addSql(QStringLiteral("insert into Xinxi values(:id,:xm,:xb,:sr,:sjhm1,:sjhm2,:xlt,:msn,:qq,:jtdh,:bgdh,"
                                ":czhm,:txdz,:dzyx,:grzy,:bz,:lx,:xgrq)"));
        const QStringList texts = {QStringLiteral("xb"), QStringLiteral("sr"), QStringLiteral("sjhm1"),
                                   QStringLiteral("sjhm2"), QStringLiteral("xlt"), QStringLiteral("msn"),
                                   QStringLiteral("qq"), QStringLiteral("jtdh"), QStringLiteral("bgdh"),
                                   QStringLiteral("czhm"), QStringLiteral("txdz"), QStringLiteral("dzyx"),
                                   QStringLiteral("grzy"), QStringLiteral("bz")};
        // Typed Integer, the text "12" is stored as the number 12.
        q.addParameter(QStringLiteral("id"), FieldType::Integer, QStringLiteral("12"));
        // Quotes in a bound value are stored as written.
        q.addParameter(QStringLiteral("xm"), FieldType::Text, QStringLiteral("\"引号\"'"));
        for (const QString &t : texts)
            q.addParameter(t, FieldType::Text, t.toUpper());
        q.addParameter(QStringLiteral("lx"), FieldType::Integer, 4);
        // A DateTime parameter is stored as "yyyy-MM-dd HH:mm:ss" text, as the column check below
        // reads it.
        q.addParameter(QStringLiteral("xgrq"), FieldType::DateTime, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        QCOMPARE(q.execSql(), 1);
        // 生日 and 备注 hold SR and BZ, the uppercased parameter names bound to :sr and :bz.
        QCOMPARE(o.db.column(QStringLiteral("SELECT id||'/'||姓名||'/'||生日||'/'||备注||'/'||类型||'/'||修改日期 FROM xinxi")),
                 QStringLiteral("12/\"引号\"'/SR/BZ/4/2026-03-04 05:06:07"));
    }

    void badInputIsAClearErrorAndWritesNothing()
    {
        // Set so the test can check that the error text never contains the password.
        qputenv("TELLARO_DB_PASSWORD", "pw-never-shown");
        QTemporaryDir dir;
        DbConnection missing;
        missing.setConnectionString(ConnectionString::compose(dir.path() + QLatin1Char('/')));
        // The folder is empty: open fails, names the folder, and creates no file.
        const QString noFile = errorOf([&] { missing.open(); });
        QVERIFY2(noFile.contains(QStringLiteral("找不到数据库文件")) && noFile.contains(dir.path()), qPrintable(noFile));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("db1.mdb")))); // opening creates nothing
        QVERIFY(!noFile.contains(QStringLiteral("pw-never-shown")));

        QFile junk(dir.filePath(QStringLiteral("db1.mdb")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // 4096 filler bytes make a file that exists but is no database.
        junk.write(QByteArray(4096, '\x5a'));
        junk.close();
        const QString notDb = errorOf([&] { missing.open(); });
        QVERIFY2(notDb.contains(QStringLiteral("不是有效的数据库")), qPrintable(notDb));
        // The failed open leaves the file's size unchanged.
        QCOMPARE(QFileInfo(junk.fileName()).size(), 4096);
        qunsetenv("TELLARO_DB_PASSWORD");

        Open o;
        // A missing table, a missing column and a misspelled statement each give their own
        // message, which names the table where there is one.
        const QString noTable = errorOf([&] { o.query(QStringLiteral("select * from nothere")); });
        QVERIFY2(noTable.contains(QStringLiteral("找不到表")) && noTable.contains(QStringLiteral("nothere")), qPrintable(noTable));
        const QString noColumn = errorOf([&] { o.query(QStringLiteral("select 无此字段 from xinxi")); });
        QVERIFY2(noColumn.contains(QStringLiteral("找不到字段")), qPrintable(noColumn));
        const QString malformed = errorOf([&] { o.query(QStringLiteral("selec * form xinxi")); });
        QVERIFY2(malformed.contains(QStringLiteral("SQL 语句有误")), qPrintable(malformed));
        // A query with no statement fails to open and stays closed.
        DbQuery empty(&o.conn);
        QVERIFY(!errorOf([&] { empty.open(); }).isEmpty());
        QVERIFY(!empty.isOpen());
    }

    // A file or folder the user made read-only is read, never written, whoever runs the
    // program: a write is refused with the file named, and nothing appears beside the file.
    void readOnlyFilesAreOnlyRead_data()
    {
        QTest::addColumn<bool>("folderReadOnly");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder") << true;
    }
    void readOnlyFilesAreOnlyRead()
    {
        QFETCH(bool, folderReadOnly);
        Open o;
        o.db.addContact(1, QStringLiteral("张三"));
        const QString path = o.db.path();
        const QString folder = o.db.dir();
        // Read-only for everyone; the folder row also makes the folder read and search only for
        // its owner.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        if (folderReadOnly)
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // The bytes are kept to prove later that the file was never written.
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();

        // Reading still works on the read-only file.
        QCOMPARE(o.list()->recordCount(), 1);
        const QString refused = errorOf([&] { o.run(QStringLiteral("delete * from xinxi")); });
        QVERIFY2(refused.contains(QStringLiteral("不能写入")) && refused.contains(path), qPrintable(refused));
        // No other file, such as a journal, appears next to the database.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("db1.mdb")});
        // Closed first so that nothing can still be written before the bytes are compared.
        o.conn.close();
        QVERIFY(before.open(QIODevice::ReadOnly));
        QCOMPARE(before.readAll(), bytes);
        // Gives the owner write access to the folder again, which the read-only-folder row
        // removed.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void aFolderNamedLikeTheFileIsNamedAsSuch()
    {
        QTemporaryDir dir;
        // A folder named db1.mdb stands where the file is expected.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("db1.mdb")));
        DbConnection conn;
        conn.setConnectionString(ConnectionString::compose(dir.path() + QLatin1Char('/')));
        const QString error = errorOf([&] { conn.open(); });
        QVERIFY2(error.contains(QStringLiteral("是文件夹，不是数据库文件")) && error.contains(dir.path()), qPrintable(error));
    }

    // Values another program wrote, read back as they are stored: whole 64-bit numbers,
    // texts in a number column, NUL characters, bytes that are not UTF-8, very long texts.
    void storedValuesAreReadWhole_data()
    {
        // column is the xinxi column to overwrite, sql the raw SQL expression stored in it, shown
        // the text expected back, isNull whether the value reads as invalid.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("isNull");
        QTest::newRow("number over 32 bits") << "id" << "5000000000" << "5000000000" << false;
        QTest::newRow("smallest 64-bit number") << "id" << "-9223372036854775808" << "-9223372036854775808" << false;
        QTest::newRow("largest 64-bit number") << "id" << "9223372036854775807" << "9223372036854775807" << false;
        QTest::newRow("text in a number column") << "id" << "'abc'" << "abc" << false;
        QTest::newRow("fraction in a number column") << "id" << "2.5" << "2.5" << false;
        QTest::newRow("no number") << "id" << "NULL" << "" << true;
        QTest::newRow("NUL inside a text") << "姓名" << "CAST(X'E5BCA000E4B889' AS TEXT)" << QString::fromUtf8("张\0三", 7) << false;
        QTest::newRow("bytes that are not UTF-8") << "姓名" << "CAST(X'61FF62' AS TEXT)" << QStringLiteral("a\uFFFDb") << false;
        // zeroblob gives 1,000,000 zero bytes, hex turns them into 2,000,000 '0' digits, and each
        // "00" becomes one 中, giving 1,000,000 characters.
        QTest::newRow("1 000 000 characters")
            << "通信地址" << "replace(hex(zeroblob(1000000)),'00','中')" << QString(1000000, QChar(0x4E2D)) << false;
        // 8,500,000 bytes make 17,000,000 hex digits, each turned into 'x': 17,000,000 characters,
        // more than 16 MiB (16,777,216).
        QTest::newRow("over 16 MiB of text")
            << "备注" << "replace(hex(zeroblob(8500000)),'0','x')" << QString(17000000, QLatin1Char('x')) << false;
    }

    void storedValuesAreReadWhole()
    {
        QFETCH(QString, column);
        QFETCH(QString, sql);
        QFETCH(QString, shown);
        QFETCH(bool, isNull);
        Open o;
        o.db.addContact(1, QStringLiteral("甲"));
        // The expression is spliced in as SQL, so it is evaluated by the database, not stored as
        // text.
        o.db.exec(QStringLiteral("UPDATE xinxi SET \"%1\"=%2").arg(column, sql));
        // In the list, id must be qualified, since leixing has an id as well.
        const QString field = column == QLatin1String("id") ? QStringLiteral("xinxi.id") : column;
        auto q = o.list();
        QCOMPARE(q->recordCount(), 1);
        const int f = q->fieldIndex(field);
        // The sizes are compared on their own first, then the full text with QVERIFY.
        QCOMPARE(q->textAt(0, f).size(), shown.size());
        QVERIFY(q->textAt(0, f) == shown);
        // Only the NULL row reads as an invalid QVariant; an empty text would not.
        QCOMPARE(q->valueAt(0, f).isValid(), !isNull);
        if (column == QLatin1String("id") && !isNull)
            QVERIFY(q->locate(field, shown)); // the look-ups find the number as it is shown
        // An edit of another field leaves the value's bytes as they were.
        const QString before = o.db.scalar(QStringLiteral("SELECT hex(\"%1\") FROM xinxi").arg(column)).toString();
        auto table = o.query(QStringLiteral("select * from xinxi"));
        table->edit();
        table->setValue(QStringLiteral("性别"), QStringLiteral("女"));
        table->post();
        QCOMPARE(o.db.scalar(QStringLiteral("SELECT hex(\"%1\") FROM xinxi").arg(column)).toString(), before);
        QCOMPARE(table->text(column).size(), shown.size());
    }

    // Numbers sort as numbers, whatever their size; no value first, texts after the numbers.
    void numbersOfEverySizeSort()
    {
        Open o;
        // Raw SQL values: numbers of several sizes, two texts differing only in case, and NULL.
        const QStringList ids{QStringLiteral("10"), QStringLiteral("'abc'"), QStringLiteral("5000000000"),
                              QStringLiteral("NULL"), QStringLiteral("-9223372036854775808"), QStringLiteral("2"),
                              QStringLiteral("'Abd'")};
        for (int i = 0; i < ids.size(); ++i) {
            o.db.addContact(i, QStringLiteral("人%1").arg(i));
            // The row is found by its name, since the id it was added with is being replaced.
            o.db.exec(QStringLiteral("UPDATE xinxi SET id=%1 WHERE 姓名='人%2'").arg(ids[i]).arg(i));
        }
        auto q = o.list();
        q->sort(QStringLiteral("xinxi.id ASC"));
        // NULL first, then the numbers by value, then the texts with case ignored: abc before Abd.
        QCOMPARE(names(*q, QStringLiteral("xinxi.id")), QStringLiteral("|-9223372036854775808|2|10|5000000000|abc|Abd"));
        q->sort(QStringLiteral("xinxi.id DESC"));
        // DESC is the exact reverse, NULL last.
        QCOMPARE(names(*q, QStringLiteral("xinxi.id")), QStringLiteral("Abd|abc|5000000000|10|2|-9223372036854775808|"));
        // Renumbering over them writes plain numbers, shown as such.
        auto pass = o.query(QStringLiteral("select * from xinxi order by 姓名"));
        // No first() call: a freshly opened query already stands on its first record, and each
        // next posts the previous edit.
        for (int n = 1; !pass->eof(); ++n, pass->next()) {
            pass->edit();
            pass->setValue(QStringLiteral("id"), n);
        }
        QCOMPARE(names(*pass, QStringLiteral("id")), QStringLiteral("1|2|3|4|5|6|7"));
        // GROUP BY typeof gives one row per stored type, so a single "integer" means every id is
        // now a plain number.
        QCOMPARE(o.db.column(QStringLiteral("SELECT typeof(id) FROM xinxi GROUP BY typeof(id)")), QStringLiteral("integer"));
    }

    void anotherWriterBeyondTheWaitIsAnError()
    {
        Open o;
        o.db.addContact(1, QStringLiteral("甲"));
        auto q = o.query(QStringLiteral("select * from xinxi"));
        sqlite3 *other = nullptr;
        // A second, direct SQLite connection on the same file stands in for another program.
        QCOMPARE(sqlite3_open(o.db.path().toUtf8().constData(), &other), SQLITE_OK);
        // The exclusive transaction holds the file, so the post below has to fail once its wait
        // runs out.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        q->edit();
        q->setValue(QStringLiteral("姓名"), QStringLiteral("乙"));
        const QString busy = errorOf([&] { q->post(); });
        QVERIFY2(busy.contains(QStringLiteral("正被其他程序使用")), qPrintable(busy));
        // Rolling back releases the lock; the other connection's update then commits on its own.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        // Once the other program lets go, the same file is read and written normally.
        sqlite3_exec(other, "UPDATE xinxi SET 备注='外部'", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // cancel drops the pending edit, so close has nothing to post.
        q->cancel();
        q->close();
        // Reopening runs the statement again and sees the other connection's text.
        q->open();
        QCOMPARE(q->text(QStringLiteral("备注")), QStringLiteral("外部"));
        QCOMPARE(o.run(QStringLiteral("delete * from xinxi where id=1")), 1);
    }
};

// QTEST_MAIN provides main and runs every slot; the class sits in this .cpp, so the moc output is
// included here.
QTEST_MAIN(StoreTest)
#include "test_store.moc"
