// The 编辑 menu's finding entries in the main window: pinyin matching with its remembered
// choice, the duplicate finder, the birthdays ahead and the start-up notice.
#include "support/MainWindowFixture.h"
#include "finding/DuplicatesWindow.h"
#include "finding/BirthdaysWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

// Each test builds its own MainWindowFixture, seeds contacts through db before start(), then
// drives the window through its menu actions and controls.
class FindingEntriesTest : public QObject {
    Q_OBJECT

    static void search(MainWindowFixture &f, const QString &keyword)
    {
        // The first mode button is 所有, so every search here runs in that mode whatever was checked
        // before.
        f.control<QRadioButton>(QStringLiteral("RadioButton1"))->setChecked(true);
        f.control<QLineEdit>(QStringLiteral("seachEdit"))->setText(keyword);
        f.click(QStringLiteral("seachButton"));
    }

private slots:
    // Clears stored settings before each test, so a pinyin choice turned off in one test does not
    // reach the next. Inside one test, both fixtures share what was stored.
    void init() { QSettings().clear(); }

    void editMenuHoldsTheEntriesWithTheirHints()
    {
        MainWindowFixture f;
        f.start();
        auto *edit = f.window->findChild<QMenu *>(QStringLiteral("N6"));
        QStringList names;
        for (QAction *a : edit->actions())
            names << (a->menu() ? a->menu()->objectName() : a->objectName());
        // A submenu is named by its menu's object name, any other entry by its action's, and the
        // order is checked as shown.
        QCOMPARE(names, (QStringList{"N36", "pinyinMatching", "findDuplicates", "upcomingBirthdays"}));
        QVERIFY(f.action(QStringLiteral("pinyinMatching"))->isCheckable());
        // Pinyin matching starts checked when nothing is stored, which init ensures.
        QVERIFY(f.action(QStringLiteral("pinyinMatching"))->isChecked());
        for (const char *name : {"pinyinMatching", "findDuplicates", "upcomingBirthdays"})
            QVERIFY2(!f.action(QString::fromLatin1(name))->statusTip().isEmpty(), name);
    }

    void pinyinMatchingIsSwitchedAndRemembered()
    {
        {
            MainWindowFixture f;
            f.db.addContact(1, QStringLiteral("张三丰"));
            f.db.addContact(2, QStringLiteral("李四"));
            f.start();
            // With matching on, the initials zsf find 张三丰 but not 李四.
            search(f, QStringLiteral("zsf"));
            QCOMPARE(f.book().count(), 1);
            QCOMPARE(f.book().contactAt(0).text(ContactField::Name), QStringLiteral("张三丰"));
            // Triggering the checkable entry unchecks it; the same keyword then finds nothing.
            f.action(QStringLiteral("pinyinMatching"))->trigger(); // off
            search(f, QStringLiteral("zsf"));
            QCOMPARE(f.book().count(), 0);
        }
        // The next start keeps the choice.
        MainWindowFixture f;
        f.db.addContact(1, QStringLiteral("张三丰"));
        f.start();
        // The fresh fixture reads the choice stored by the first one, so the entry starts
        // unchecked and zsf still finds nothing.
        QVERIFY(!f.action(QStringLiteral("pinyinMatching"))->isChecked());
        search(f, QStringLiteral("zsf"));
        QCOMPARE(f.book().count(), 0);
    }

    void startUpNamesTheBirthdaysAhead()
    {
        MainWindowFixture f; // the clock stands on 2026-12-12
        f.db.addContact(1, QStringLiteral("王五"));
        f.db.addContact(2, QStringLiteral("赵六"));
        f.db.addContact(3, QStringLiteral("孙七"));
        f.db.exec(QStringLiteral("update xinxi set 生日='1990-12-12' where id=1"));
        // A birthday with blanks in place of the year still counts by month and day.
        f.db.exec(QStringLiteral("update xinxi set 生日='    -12-15' where id=2"));
        f.db.exec(QStringLiteral("update xinxi set 生日='2000-12-25' where id=3")); // beyond a week
        f.start();
        // 王五's birthday falls on the clock's day and 赵六's three days later. 孙七's, thirteen days
        // later, is left out of the notice.
        QCOMPARE(f.panel(0), QStringLiteral("今天生日：王五；7天内：赵六(12月15日)"));

        f.trigger(QStringLiteral("upcomingBirthdays"));
        auto *birthdays = f.window->findChild<BirthdaysWindow *>();
        QVERIFY(birthdays && birthdays->isVisible());
        // The window opened from the menu counts all three contacts, including the one the notice
        // left out.
        QCOMPARE(birthdays->count(), 3);
    }

    void duplicatesAreFoundFromTheMenu()
    {
        MainWindowFixture f;
        f.db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000000"));
        f.db.addContact(2, QStringLiteral("张 三"), 2, QStringLiteral("+86 138 0000 0000"));
        f.db.addContact(3, QStringLiteral("李四"), 1, QStringLiteral("13900000000"));
        f.start();
        f.trigger(QStringLiteral("findDuplicates"));
        auto *duplicates = f.window->findChild<DuplicatesWindow *>();
        QVERIFY(duplicates && duplicates->isVisible());
        // The first two differ only in a blank in the name and in the phone's prefix and spacing.
        // One group is expected, with 李四 apart.
        QCOMPARE(duplicates->groupCount(), 1);
    }
};

int runFindingEntriesTests(int argc, char *argv[])
{
    // qExec returns 0 when every test passed and a nonzero value otherwise, which the caller
    // passes on.
    FindingEntriesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_finding_entries.moc"
