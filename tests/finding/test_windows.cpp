// The windows of finding, driven through their controls by object name.
#include "contacts/ContactBook.h"
#include "finding/BirthdaysWindow.h"
#include "finding/DuplicatesWindow.h"
#include "support/TempDatabase.h"
#include "support/TestPlatform.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// The list of test-class factories that the registrar at the end of this file appends to; it is
// only declared here, so the program linking this file must define it once.
std::vector<std::function<std::unique_ptr<QObject>()>> &findingTests();

namespace {

// Looks up a descendant of the window by object name and type with findChild, which searches
// recursively. If the control is missing, qFatal stops the whole run instead of returning null, so
// callers dereference the result without a check.
template <typename T>
T *named(QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control named %s", name);
    return found;
}

// Every input of a window carries a name for screen readers (the controls it names, not
// the parts Qt builds inside them).
void requireAccessibleNames(QWidget &window)
{
    // Walks every descendant widget but checks only named combo boxes and item views (lists,
    // tables). QVERIFY2 reports the offending object name; it returns from this helper only, so
    // the calling test records the failure and carries on.
    for (QWidget *w : window.findChildren<QWidget *>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))
            && (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractItemView *>(w)))
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
}

// Ids 1 and 2 share a name and differ in the third argument and the mobile number. Ids 3 and 4
// have addresses that differ only in letter case. Id 5 matches nobody. The tests expect exactly
// two groups from this. Members are declared in this order, so db exists before book opens its
// folder and is destroyed after book.
struct Duplicates {
    TempDatabase db;
    ContactBook book;
    RecordingMessages messages;
    FakeClock clock;
    Duplicates()
    {
        db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
        db.addContact(2, QStringLiteral("张三"), 4, QStringLiteral("13900000002"));
        db.addContact(3, QStringLiteral("王五"), 1, QString(), QStringLiteral("w@example.com"));
        db.addContact(4, QStringLiteral("赵六"), 1, QString(), QStringLiteral("W@example.com"));
        db.addContact(5, QStringLiteral("孙七"));
        book.openInFolder(db.dir() + QLatin1Char('/'));
    }
};

// The book of a new-user trial: 张伟(5), 张三(6) and San Zhang(12) share a home switchboard
// number, San Zhang's office number is 王小明(9)'s home number, 张三(6) and 张三(17) are one
// person.
struct TrialBook {
    TempDatabase db;
    ContactBook book;
    RecordingMessages messages;
    FakeClock clock;
    TrialBook()
    {
        db.addContact(5, QStringLiteral("张伟"));
        db.addContact(6, QStringLiteral("张三"), 1, QStringLiteral("13800000006"));
        db.addContact(9, QStringLiteral("王小明"));
        db.addContact(12, QStringLiteral("San Zhang"));
        db.addContact(17, QStringLiteral("张三"), 4, QStringLiteral("13800000006"));
        // The phones are written with plain UPDATEs after the inserts; the id lists must name ids
        // added above, or no row changes.
        db.exec(QStringLiteral("UPDATE xinxi SET 家庭电话='010-62345678' WHERE id IN (5,6,12)"));
        db.exec(QStringLiteral("UPDATE xinxi SET 家庭电话='010-88886666' WHERE id=9"));
        db.exec(QStringLiteral("UPDATE xinxi SET 办公电话='010-88886666' WHERE id=12"));
        book.openInFolder(db.dir() + QLatin1Char('/'));
    }
};

// Collects every row's text in list order, so one QCOMPARE checks titles, their order and their
// count together.
QStringList itemTexts(QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

// Each slot builds its own fixture and window, so no test sees another's database or dismissals.
class FindingWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void duplicatesWindowShowsGroups()
    {
        Duplicates d;
        DuplicatesWindow window(d.book, d.messages, d.clock);
        window.findAndShow();
        // The clean fixture must find its groups without showing any message.
        QVERIFY(d.messages.shown.isEmpty());
        requireAccessibleNames(window);
        auto *groups = named<QListWidget>(window, "groupList");
        auto *table = named<QTableWidget>(window, "membersTable");
        auto *kept = named<QComboBox>(window, "keptBox");
        QCOMPARE(itemTexts(groups), (QStringList{QStringLiteral("同名：张三（2 人）"),
                                                 QStringLiteral("邮箱 w@example.com：王五、赵六（2 人）")}));
        // The first group is selected after finding, with one table column per member and the
        // first member kept by default.
        QCOMPARE(groups->currentRow(), 0);
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(kept->currentIndex(), 0);
        QVERIFY(table->horizontalHeaderItem(0)->text().startsWith(QStringLiteral("【保留】")));
        // Rows whose values differ say so; the same name does not.
        QStringList marked;
        // Only vertical headers ending in " ≠" are collected. For ids 1 and 2 that is the mobile
        // row and the type row: their values are 13800000001/13900000002 and 1/4.
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->verticalHeaderItem(r)->text().endsWith(QStringLiteral(" ≠")))
                marked << table->verticalHeaderItem(r)->text();
        QCOMPARE(marked, (QStringList{QStringLiteral("手机号码1 ≠"), QStringLiteral("所属类型 ≠")}));
        // Choosing the second member moves the kept prefix to column 1 and removes it from column
        // 0, so exactly one header carries it.
        kept->setCurrentIndex(1);
        QVERIFY(table->horizontalHeaderItem(1)->text().startsWith(QStringLiteral("【保留】")));
        QVERIFY(!table->horizontalHeaderItem(0)->text().startsWith(QStringLiteral("【保留】")));
    }

    // Merging into the contact the user picked, after the question; the list reopened.
    void duplicatesWindowMerges()
    {
        Duplicates d;
        DuplicatesWindow window(d.book, d.messages, d.clock);
        QSignalSpy merged(&window, &DuplicatesWindow::contactsMerged);
        window.findAndShow();
        // Five contacts before the merge are the baseline for the four expected after it.
        QCOMPARE(d.book.count(), 5);
        // Index 1 keeps id 2, so id 1 is the contact to be deleted.
        named<QComboBox>(window, "keptBox")->setCurrentIndex(1);
        d.messages.answers << 1; // 否: nothing happens
        QTest::mouseClick(named<QPushButton>(window, "mergeButton"), Qt::LeftButton);
        QCOMPARE(merged.count(), 0);
        QCOMPARE(window.groupCount(), 2);
        // With no answer queued, this second question goes ahead, as the following checks show.
        QTest::mouseClick(named<QPushButton>(window, "mergeButton"), Qt::LeftButton);
        QCOMPARE(d.messages.last().kind, MessageKind::Question);
        QCOMPARE(merged.count(), 1);
        QCOMPARE(merged.first().first().toInt(), 1);
        QCOMPARE(window.groupCount(), 1);
        // Only id 2 still bears the shared name, and its note now holds id 1's mobile number as
        // "手机号码1: 13800000001". The value lost in the merge is kept there.
        QCOMPARE(d.db.column(QStringLiteral("SELECT id FROM xinxi WHERE 姓名='张三'")), QStringLiteral("2"));
        QVERIFY(d.db.scalar(QStringLiteral("SELECT 备注 FROM xinxi WHERE id=2")).toString()
                    .contains(QStringLiteral("手机号码1: 13800000001")));
        QVERIFY(d.book.isListOpen());
        QCOMPARE(d.book.count(), 4);
    }

    // Groups of one key each, titled by it; merging a group the merged contacts share with
    // others: the groups are found again, so the others show what is stored now and none of
    // them names a deleted contact.
    void duplicatesWindowAfterAMergeShowsTheGroupsAsStored()
    {
        TrialBook t;
        DuplicatesWindow window(t.book, t.messages, t.clock);
        window.findAndShow();
        auto *groups = named<QListWidget>(window, "groupList");
        // Phone keys are shown without the dash, e.g. 010-62345678 as 01062345678. A group whose
        // members match on both name and phone gets one title naming both keys.
        QCOMPARE(itemTexts(groups), (QStringList{QStringLiteral("电话 01062345678：张伟、张三、San Zhang（3 人）"),
                                                 QStringLiteral("同名，电话 13800000006：张三（2 人）"),
                                                 QStringLiteral("电话 01088886666：王小明、San Zhang（2 人）")}));
        groups->setCurrentRow(1);
        named<QComboBox>(window, "keptBox")->setCurrentIndex(1); // keep 17, delete 6
        QTest::mouseClick(named<QPushButton>(window, "mergeButton"), Qt::LeftButton);
        // Id 6 is gone and 17 remains: the other four ids are untouched.
        QCOMPARE(t.db.column(QStringLiteral("SELECT id FROM xinxi ORDER BY id")), QStringLiteral("5|9|12|17"));
        // 17 took 6's home number: the switchboard's group now holds 17.
        QCOMPARE(itemTexts(groups), (QStringList{QStringLiteral("电话 01062345678：张伟、San Zhang、张三（3 人）"),
                                                 QStringLiteral("电话 01088886666：王小明、San Zhang（2 人）")}));
        // After the groups are found again, the selection stays at row index 1, which now holds
        // the 01088886666 group.
        QCOMPARE(groups->currentRow(), 1);
        auto *table = named<QTableWidget>(window, "membersTable");
        // Every remaining group must still be mergeable and show at least two members. A group
        // still naming the deleted id 6 would fail here.
        for (int row = 0; row < groups->count(); ++row) {
            groups->setCurrentRow(row);
            QVERIFY(named<QPushButton>(window, "mergeButton")->isEnabled());
            QVERIFY(table->columnCount() >= 2);
        }
        // The last row selected, 王小明 and San Zhang, has exactly two columns.
        QCOMPARE(table->columnCount(), 2);
        groups->setCurrentRow(0);
        // Column 2, the third member of the switchboard group, must be id 17.
        QVERIFY(table->horizontalHeaderItem(2)->text().contains(QStringLiteral("序号 17")));
        // The merge's question is the only message: finding again reports no error.
        QCOMPARE(t.messages.shown.size(), 1);
        QCOMPARE(t.messages.last().kind, MessageKind::Question);
    }

    // 不是重复 asks first: 否 keeps the group listed and stores nothing.
    void duplicatesWindowAsksBeforeDismissing()
    {
        Duplicates d;
        DuplicatesWindow window(d.book, d.messages, d.clock);
        window.findAndShow();
        // Answer 1 declines the question, as in the merge test.
        d.messages.answers << 1;
        QTest::mouseClick(named<QPushButton>(window, "notDuplicateButton"), Qt::LeftButton);
        QCOMPARE(d.messages.shown.size(), 1);
        QCOMPARE(d.messages.last().kind, MessageKind::Question);
        // The question quotes the title of the selected group.
        QVERIFY(d.messages.last().text.contains(QStringLiteral("同名：张三（2 人）")));
        QCOMPARE(window.groupCount(), 2);
        // A fresh window on the same book still finds both groups, so the declined dismissal
        // stored nothing.
        DuplicatesWindow again(d.book, d.messages, d.clock);
        again.findAndShow();
        QCOMPARE(again.groupCount(), 2);
    }

    // No answer is queued, so each dismissal goes ahead. The inner block destroys the first window
    // before `again` is built, so the second search sees only what was stored.
    void duplicatesWindowDismisses()
    {
        Duplicates d;
        {
            DuplicatesWindow window(d.book, d.messages, d.clock);
            window.findAndShow();
            QTest::mouseClick(named<QPushButton>(window, "notDuplicateButton"), Qt::LeftButton);
            QCOMPARE(window.groupCount(), 1);
            QCOMPARE(named<QListWidget>(window, "groupList")->count(), 1);
            QTest::mouseClick(named<QPushButton>(window, "notDuplicateButton"), Qt::LeftButton);
            QCOMPARE(window.groupCount(), 0);
            QVERIFY(!named<QPushButton>(window, "mergeButton")->isEnabled());
            // With no groups left, the merge button is disabled and the label changes from a count
            // to this text.
            QCOMPARE(named<QLabel>(window, "groupCountLabel")->text(), QStringLiteral("没有重复的联系人"));
        }
        DuplicatesWindow again(d.book, d.messages, d.clock);
        again.findAndShow();
        QCOMPARE(again.groupCount(), 0);
        // All five contacts remain: a dismissal stores the group as not duplicate and deletes
        // nobody.
        QCOMPARE(d.db.scalar(QStringLiteral("SELECT count(*) FROM xinxi")).toInt(), 5);
    }

    // A group changed between finding and showing it: said so, it cannot be merged but can
    // still be dismissed.
    void duplicatesWindowShowsAChangedGroup()
    {
        Duplicates d;
        DuplicatesWindow window(d.book, d.messages, d.clock);
        window.findAndShow();
        // The change goes straight to the database after finding. Id 4's address no longer matches
        // id 3's, so the stored email group is out of date.
        d.db.exec(QStringLiteral("UPDATE xinxi SET 电子邮箱='z@example.com' WHERE id=4"));
        named<QListWidget>(window, "groupList")->setCurrentRow(1);
        // Selecting the stale group must report exactly one error, disable merging and leave the
        // members table empty.
        QCOMPARE(d.messages.shown.size(), 1);
        QCOMPARE(d.messages.last().kind, MessageKind::ErrorReport);
        QVERIFY(!named<QPushButton>(window, "mergeButton")->isEnabled());
        QCOMPARE(named<QTableWidget>(window, "membersTable")->columnCount(), 0);
        QTest::mouseClick(named<QPushButton>(window, "notDuplicateButton"), Qt::LeftButton);
        // The dismissal still works on the stale group. The name group that remains is then shown
        // with its two members and can be merged.
        QCOMPARE(window.groupCount(), 1);
        QVERIFY(named<QPushButton>(window, "mergeButton")->isEnabled());
        QCOMPARE(named<QTableWidget>(window, "membersTable")->columnCount(), 2);
    }

    // A file without its tables: the error is reported, the window stays usable.
    void duplicatesWindowReportsErrors()
    {
        Duplicates d;
        // The table is renamed after the fixture has already opened the book, so the failure only
        // appears when the window searches.
        d.db.exec(QStringLiteral("ALTER TABLE xinxi RENAME TO other"));
        DuplicatesWindow window(d.book, d.messages, d.clock);
        window.findAndShow();
        QCOMPARE(d.messages.shown.size(), 1);
        QCOMPARE(d.messages.last().kind, MessageKind::ErrorReport);
        QCOMPARE(window.groupCount(), 0);
    }

    void birthdaysWindow()
    {
        TempDatabase db;
        db.addContact(1, QStringLiteral("张三"));
        db.addContact(2, QStringLiteral("李四"));
        db.addContact(3, QStringLiteral("王五"));
        // Contact 1 has a birthday with a blank year. Against the clock's 2026-12-12, contact 2's
        // birthday is today and contact 3's was yesterday.
        db.exec(QStringLiteral("UPDATE xinxi SET 生日='    -01-05' WHERE id=1"));
        db.exec(QStringLiteral("UPDATE xinxi SET 生日='1980-12-12' WHERE id=2"));
        db.exec(QStringLiteral("UPDATE xinxi SET 生日='1980-12-11' WHERE id=3"));
        ContactBook book;
        book.openInFolder(db.dir() + QLatin1Char('/'));
        RecordingMessages messages;
        FakeClock clock; // 2026-12-12
        BirthdaysWindow window(book, messages, clock);
        QSignalSpy chosen(&window, &BirthdaysWindow::contactChosen);
        window.refreshAndShow();
        requireAccessibleNames(window);
        auto *table = named<QTableWidget>(window, "birthdayTable");
        // Only two rows are expected: 王五, whose birthday was yesterday, is left out.
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("李四"));
        QVERIFY(table->item(0, 1)->text().contains(QStringLiteral("今天")));
        // Today's birthday comes first, with age 2026 − 1980 = 46. 张三's 5 January follows in the
        // next year, with an empty age because no year is stored.
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("46岁"));
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("张三"));
        QVERIFY(table->item(1, 1)->text().startsWith(QStringLiteral("1月5日")));
        QCOMPARE(table->item(1, 2)->text(), QString());

        // The mouse events need real item geometry, so the window must first be shown on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint second = table->visualItemRect(table->item(1, 0)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second);
        // A click and then a double-click on row 1 must choose the contact only once, carrying 张三.
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.last().first().value<Contact>().text(ContactField::Name), QStringLiteral("张三"));
        table->setCurrentCell(0, 0);
        // Return on the current cell chooses row 0 as well, so the second signal carries id 2.
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.last().first().value<Contact>().value(ContactField::Id).toInt(), 2);
    }
};

// The lambda runs during static initialisation, before main, and appends this class's factory to
// the shared list. The bool only forces the lambda to run.
static const bool registered = [] {
    findingTests().push_back([] { return std::make_unique<FindingWindowsTest>(); });
    return true;
}();

#include "test_windows.moc"
