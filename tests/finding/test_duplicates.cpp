// Duplicate contacts: which contacts group together, merging a group without losing any
// value, and groups the user dismissed staying away.
#include "contacts/ContactBook.h"
#include "contacts/DuplicateContacts.h"
#include "store/DbConnection.h"
#include "store/EngineError.h"
#include "support/TempDatabase.h"

#include <QTest>

#include <functional>
#include <memory>
#include <vector>

std::vector<std::function<std::unique_ptr<QObject>()>> &findingTests();

namespace {

using F = ContactField;

// Adds a contact with the given columns (others empty), category 1 unless given.
void addRow(TempDatabase &db, int id, const QList<std::pair<QString, QString>> &columns, int category = 1)
{
    QStringList names{QStringLiteral("id"), QStringLiteral("类型"), QStringLiteral("修改日期")};
    QStringList values{QString::number(id), QString::number(category), QStringLiteral("'2026-01-01 00:00:00'")};
    for (const auto &[column, value] : columns) {
        names << column;
        values << QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
    db.exec(QStringLiteral("INSERT INTO xinxi (%1) VALUES (%2)").arg(names.join(','), values.join(',')));
}

QStringList numbersOf(const DuplicateGroup &group)
{
    QStringList numbers;
    for (const DuplicateMember &m : group.members)
        numbers << m.number;
    return numbers;
}

QList<QStringList> numbersOf(const QList<DuplicateGroup> &groups)
{
    QList<QStringList> all;
    for (const DuplicateGroup &g : groups)
        all << numbersOf(g);
    return all;
}

// What each group's members share, as "name 张三", "phone 138...", "email a@b".
QList<QStringList> sharedOf(const QList<DuplicateGroup> &groups)
{
    QList<QStringList> all;
    for (const DuplicateGroup &g : groups) {
        QStringList keys;
        for (const DuplicateKey &k : g.shared)
            keys << QStringLiteral("%1 %2").arg(k.kind == DuplicateKey::Kind::Name    ? "name"
                                                : k.kind == DuplicateKey::Kind::Phone ? "phone"
                                                                                      : "email",
                                                k.value);
        all << keys;
    }
    return all;
}

// The trial's book (see groupsAreOneKeyEach).
struct TrialBook {
    TempDatabase db;
    ContactBook book;
    TrialBook()
    {
        addRow(db, 5, {{"姓名", "张伟"}, {"家庭电话", "010-62345678"}});
        addRow(db, 6, {{"姓名", "张三"}, {"家庭电话", "010-62345678"}, {"手机号码1", "13800000006"}});
        addRow(db, 9, {{"姓名", "王小明"}, {"家庭电话", "010-88886666"}});
        addRow(db, 12, {{"姓名", "San Zhang"}, {"家庭电话", "010 6234 5678"}, {"办公电话", "(010) 8888-6666"}});
        addRow(db, 17, {{"姓名", "张三"}, {"手机号码1", "138 0000 0006"}, {"小灵通", "+86 13800000006"}});
        book.openInFolder(db.dir() + QLatin1Char('/'));
    }
};

// A book on a file with three groups: 1, 2 (a folded name), 1, 3 (a phone number written
// another way) and 4, 5 (an e-mail address in another case); 6 alone; 7 has the name of 1
// but a category without a row, so it is not listed and not grouped.
struct Fixture {
    TempDatabase db;
    ContactBook book;
    Fixture()
    {
        addRow(db, 1, {{"姓名", "张三"}, {"手机号码1", "13800000001"}});
        addRow(db, 2, {{"姓名", "张　三"}});
        addRow(db, 3, {{"姓名", "李四"}, {"家庭电话", "+86 138-0000-0001"}});
        addRow(db, 4, {{"姓名", "王五"}, {"电子邮箱", "WW@Example.com"}});
        addRow(db, 5, {{"姓名", "赵六"}, {"电子邮箱", "ww@example.com "}});
        addRow(db, 6, {{"姓名", "孙七"}, {"电子邮箱", "sun@example.com"}});
        addRow(db, 7, {{"姓名", "张三"}}, 11);
        book.openInFolder(db.dir() + QLatin1Char('/'));
    }
};

} // namespace

class DuplicatesTest : public QObject {
    Q_OBJECT

private slots:
    void groups()
    {
        Fixture f;
        DuplicateContacts finder(f.book.connection());
        QList<DuplicateGroup> groups = finder.findGroups();
        QCOMPARE(numbersOf(groups), (QList<QStringList>{{"1", "2"}, {"1", "3"}, {"4", "5"}}));
        QCOMPARE(sharedOf(groups), (QList<QStringList>{{"name 张三"}, {"phone 13800000001"}, {"email ww@example.com"}}));
        QCOMPARE(groups[0].members[1].name, QStringLiteral("张　三"));
        QVERIFY(!groups[1].membersRead);
        QVERIFY(groups[1].members[1].contact.text(F::HomePhone).isEmpty());
        for (DuplicateGroup &g : groups) {
            finder.readMembers(g);
            QVERIFY(g.membersRead);
            QList<Contact> contacts;
            for (const DuplicateMember &m : std::as_const(g.members)) {
                QCOMPARE(m.contact.text(F::Id), m.number);
                contacts << m.contact;
            }
            // Worked out while finding, the signature is the one of the whole contacts: groups
            // dismissed before stay dismissed.
            QCOMPARE(g.signature(), DuplicateContacts::signatureOf(contacts));
        }
        QCOMPARE(groups[1].members[1].contact.text(F::HomePhone), QStringLiteral("+86 138-0000-0001"));
        QCOMPARE(DuplicateContacts::differingFields(groups[2]), (QList<ContactField>{F::Name, F::Email}));
    }

    // The book of a new-user trial: a home switchboard number shared by 张伟, 张三(6) and
    // San Zhang, whose office number is 王小明's home number; only 张三(6) and 张三(17) are
    // one person. A phone number shared by different names is a group of its own (the rule
    // is "or a same phone number"), but groups never chain: each is the contacts of one key.
    void groupsAreOneKeyEach()
    {
        TrialBook t;
        DuplicateContacts finder(t.book.connection());
        const QList<DuplicateGroup> groups = finder.findGroups();
        QCOMPARE(numbersOf(groups), (QList<QStringList>{{"5", "6", "12"}, {"6", "17"}, {"9", "12"}}));
        // The same contacts sharing a name and a phone are one group naming both; a number
        // written twice in one contact makes it a member once.
        QCOMPARE(sharedOf(groups), (QList<QStringList>{{"phone 01062345678"}, {"name 张三", "phone 13800000006"},
                                                       {"phone 01088886666"}}));
        for (const DuplicateGroup &g : groups)
            QVERIFY(!(numbersOf(g).contains("6") && numbersOf(g).contains("9")));

        // Dismissing the switchboard's group leaves the real pair listed.
        finder.dismiss(groups[0]);
        QCOMPARE(numbersOf(finder.findGroups()), (QList<QStringList>{{"6", "17"}, {"9", "12"}}));
        // Merging the pair touches no one else.
        DuplicateGroup pair = finder.findGroups().at(0);
        finder.merge(pair, 0, QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
        QCOMPARE(t.db.column(QStringLiteral("SELECT id FROM xinxi ORDER BY id")), QStringLiteral("5|6|9|12"));
        QCOMPARE(numbersOf(finder.findGroups()), (QList<QStringList>{{"9", "12"}}));
    }

    // Dismissed: kept in the file, not in the contact tables, and the group stays away
    // through reopening and renumbering; it comes back once another contact joins it.
    void dismissedGroupsStayAway()
    {
        Fixture f;
        const QString tablesBefore = f.db.column(QStringLiteral("SELECT sql FROM sqlite_master WHERE name IN ('xinxi','leixing')"));
        DuplicateContacts(f.book.connection()).dismiss(DuplicateContacts(f.book.connection()).findGroups().at(2));
        QCOMPARE(f.db.column(QStringLiteral("SELECT sql FROM sqlite_master WHERE name IN ('xinxi','leixing')")), tablesBefore);
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT count(*) FROM dismissed_duplicates")).toInt(), 1);
        // The stored form files already hold: SHA-256 of the members' identities (folded name,
        // phone numbers, e-mail address), sorted and joined.
        QCOMPARE(f.db.scalar(QStringLiteral("SELECT signature FROM dismissed_duplicates")).toString(),
                 QStringLiteral("ffa0c1ed0754d50b762650927f0f9d21dc44afafc05a7a95425a81775b210255"));
        QCOMPARE(numbersOf(DuplicateContacts(f.book.connection()).findGroups()), (QList<QStringList>{{"1", "2"}, {"1", "3"}}));

        ContactBook again;
        again.openInFolder(f.db.dir() + QLatin1Char('/'));
        again.renumber(RenumberOrder::ByName);
        QCOMPARE(DuplicateContacts(again.connection()).findGroups().size(), 2);

        addRow(f.db, 8, {{"姓名", "钱八"}, {"电子邮箱", "ww@EXAMPLE.com"}});
        const QList<DuplicateGroup> groups = DuplicateContacts(again.connection()).findGroups();
        QCOMPARE(groups.size(), 3);
        QCOMPARE(sharedOf(groups).count(QStringList{QStringLiteral("email ww@example.com")}), 1);
        for (const DuplicateGroup &g : groups)
            if (g.shared.first().kind == DuplicateKey::Kind::Email)
                QCOMPARE(g.members.size(), 3);
    }

    void merge_data()
    {
        QTest::addColumn<int>("kept");
        QTest::newRow("lowest number") << 0;
        QTest::newRow("another member") << 1;
    }
    // Every value of every merged contact is in the one kept: in its field, or as a line
    // of its 备注; the others are gone and the rest of the file is as it was.
    void merge()
    {
        QFETCH(int, kept);
        TempDatabase db;
        addRow(db, 3, {{"姓名", "张三"}, {"手机号码1", "13800000001"}, {"备注", "老同学"}, {"生日", "1980-05-01"}});
        addRow(db, 9, {{"姓名", "张三"}, {"手机号码1", "13900000009"}, {"电子邮箱", "zs@example.com"},
                       {"通信地址", "北京"}, {"备注", "第二行"}, {"性别", "男"}}, 4);
        addRow(db, 12, {{"姓名", "张 三"}, {"手机号码2", "13800000001"}, {"通信地址", "上海"}, {"QQ", "10001"},
                        {"备注", "老同学"}});
        addRow(db, 20, {{"姓名", "李四"}, {"备注", "不相干"}});
        ContactBook book;
        book.openInFolder(db.dir() + QLatin1Char('/'));
        DuplicateContacts finder(book.connection());
        QList<DuplicateGroup> groups = finder.findGroups();
        QCOMPARE(numbersOf(groups), (QList<QStringList>{{"3", "9", "12"}, {"3", "12"}}));
        finder.readMembers(groups.first());
        const DuplicateGroup group = groups.first();
        const QString keptNumber = group.members[kept].contact.text(F::Id);

        const QDateTime now(QDate(2026, 12, 12), QTime(15, 30, 45));
        finder.merge(group, kept, now);

        QCOMPARE(db.column(QStringLiteral("SELECT id FROM xinxi ORDER BY id")), keptNumber + QStringLiteral("|20"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 备注 FROM xinxi WHERE id=20")).toString(), QStringLiteral("不相干"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 修改日期 FROM xinxi WHERE id=%1").arg(keptNumber)).toString(),
                 QStringLiteral("2026-12-12 00:00:00")); // the day, as every write stores it
        book.showAll();
        Contact merged;
        for (int i = 0; i < book.count(); ++i)
            if (book.contactAt(i).text(F::Id) == keptNumber)
                merged = book.contactAt(i);
        QCOMPARE(merged.value(F::Category), group.members[kept].contact.value(F::Category));
        const QString remarks = merged.text(F::Remarks);
        for (const DuplicateMember &m : group.members) {
            for (const ContactFieldInfo &info : ContactFields::all()) {
                if (info.field == F::Id || info.field == F::Modified || info.field == F::Category)
                    continue;
                const QString value = m.contact.text(info.field);
                if (value.isEmpty() || merged.text(info.field) == value)
                    continue;
                const QString line = info.field == F::Remarks ? value : info.label + QStringLiteral(": ") + value;
                QVERIFY2(remarks.split(QStringLiteral("\r\n")).contains(line) || remarks.contains(value),
                         qPrintable(QStringLiteral("%1 of %2 lost: %3").arg(info.label, m.contact.text(F::Id), remarks)));
            }
            if (m.contact.value(F::Category) != merged.value(F::Category))
                QVERIFY(remarks.contains(QStringLiteral("所属类型: ") + m.contact.categoryName()));
        }
        // A value the kept contact has already is not repeated.
        QCOMPARE(remarks.count(QStringLiteral("老同学")), 1);
        // An empty field is filled rather than noted.
        QCOMPARE(merged.text(F::Email), QStringLiteral("zs@example.com"));
        QVERIFY(!remarks.contains(QStringLiteral("电子邮箱")));
    }

    void mergeOfAChangedGroupChangesNothing_data()
    {
        QTest::addColumn<int>("group"); // 0: the name of 1 and 2, 1: the phone of 1 and 3
        QTest::addColumn<bool>("readFirst");
        QTest::addColumn<QString>("change");
        QTest::newRow("another field, after reading") << 1 << true << QStringLiteral("UPDATE xinxi SET 通信地址='改了' WHERE id=3");
        QTest::newRow("the phone that tied it, before reading")
            << 1 << false << QStringLiteral("UPDATE xinxi SET 家庭电话='13800000003' WHERE id=3");
        QTest::newRow("the name that tied it, before reading")
            << 0 << false << QStringLiteral("UPDATE xinxi SET 姓名='张三丰' WHERE id=2");
        QTest::newRow("a member deleted, before reading") << 0 << false << QStringLiteral("DELETE FROM xinxi WHERE id=2");
        QTest::newRow("a member no longer listed, before reading")
            << 1 << false << QStringLiteral("UPDATE xinxi SET 类型=11 WHERE id=3");
        QTest::newRow("another key of a member, before reading")
            << 0 << false << QStringLiteral("UPDATE xinxi SET 电子邮箱='zs@example.com' WHERE id=1");
    }
    // A member changed after the groups were found (after its contacts were read, or before,
    // in what made it a member): nothing is merged or deleted.
    void mergeOfAChangedGroupChangesNothing()
    {
        QFETCH(int, group);
        QFETCH(bool, readFirst);
        QFETCH(QString, change);
        Fixture f;
        DuplicateContacts finder(f.book.connection());
        DuplicateGroup found = finder.findGroups().at(group);
        if (readFirst)
            finder.readMembers(found);
        f.db.exec(change);
        if (!readFirst) {
            QVERIFY_THROWS_EXCEPTION(EngineError, finder.readMembers(found));
            QVERIFY(!found.membersRead);
        }
        const QString before = f.db.column(QStringLiteral("SELECT id||姓名||ifnull(备注,'') FROM xinxi ORDER BY id"));
        QVERIFY_THROWS_EXCEPTION(EngineError, finder.merge(found, 0, QDateTime::currentDateTime()));
        QCOMPARE(f.db.column(QStringLiteral("SELECT id||姓名||ifnull(备注,'') FROM xinxi ORDER BY id")), before);
        QVERIFY(!f.book.connection().inTransaction());
    }
};

static const bool registered = [] {
    findingTests().push_back([] { return std::make_unique<DuplicatesTest>(); });
    return true;
}();

#include "test_duplicates.moc"
