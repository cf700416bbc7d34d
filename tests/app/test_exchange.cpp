// Contact exchange from the main window: the 系统 menu's import and export entries, the
// files they write, the preview window and the stored import.
#include "contacts/ContactFields.h"
#include "interchange/Csv.h"
#include "interchange/ImportWindow.h"
#include "contacts/VCard.h"
#include "platform/DurableFile.h"
#include "support/MainWindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using F = ContactField;

// Every field of a contact as the fixture stores it, by field.
using Fields = QMap<ContactField, QString>;

// Two contacts named 张 and one other: a search for 张 lists the first two. 张三 has a value in
// every field, with what files must quote: commas, semicolons, quotes, a line break.
const Fields zhangSan{
    {F::Id, "1"}, {F::Name, "张三"}, {F::Sex, "男"}, {F::Mobile1, "13800000001"}, {F::HomePhone, "010-62750001"},
    {F::OfficePhone, "010-62750002"}, {F::Mobile2, "13900000002"}, {F::Phs, "01062750003"}, {F::Fax, "010-62750004"},
    {F::Msn, "zhang@msn.com"}, {F::Qq, "123456"}, {F::Address, "北京市海淀区中关村大街1号;2层, 201室"},
    {F::Email, "zhang@example.cn"}, {F::HomePage, "http://zhang.example.cn"}, {F::Birthday, "农历三月初五"},
    {F::Remarks, "第一行，\"引号\", 逗号\r\n第二行"}, {F::Category, "4"}};
// Only five fields are set, so the missing ones read back as an empty QString and export checks
// expect an empty value for each of them.
const Fields zhangXiaohong{{F::Id, "2"}, {F::Name, "张小红"}, {F::Sex, "女"}, {F::Mobile1, "13700000007"},
                           {F::Category, "1"}};
// Not matched by a search for 张, but it is the only contact a search for 李 lists.
const Fields liSi{{F::Id, "3"}, {F::Name, "李四"}, {F::Mobile1, "13600000006"}, {F::Category, "2"}};

// Builds one insert with a column for each key in the map and quotes every value as text, Id and
// Category included. The fixed 修改日期 is what the CSV export check expects in its Modified column.
void store(TempDatabase &db, const Fields &fields)
{
    QStringList columns, values;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        columns << ContactFields::info(it.key()).column;
        QString value = it.value();
        // QString::replace works in place, which is why the value is copied first; doubling a
        // quote turns it's into 'it''s' inside the literal.
        values << QStringLiteral("'%1'").arg(value.replace(QLatin1Char('\''), QStringLiteral("''")));
    }
    db.exec(QStringLiteral("insert into xinxi(%1, 修改日期) values(%2, '2026-01-01 00:00:00')")
                .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to empty
// bytes.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY in a void helper records the failure and returns from the helper only; the calling test
// keeps running.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Runs `step` once the next modal window's event loop runs.
void whenShown(std::function<void()> step)
{
    // A zero timer fires on the next pass of any event loop. Triggering an entry that opens a
    // modal window runs that window's loop, so the step runs while the window is up and before the
    // trigger returns. It must therefore be queued before the trigger.
    QTimer::singleShot(0, qApp, std::move(step));
}

// The main window on the fixture's three contacts, with the search for 张 run when asked.
struct ExchangeWindow : MainWindowFixture {
    // Holds every file the tests write or export; it is removed with the fixture.
    QTemporaryDir out;

    // The rows are stored before start(), so the window lists all three when it comes up.
    ExchangeWindow()
    {
        store(db, zhangSan);
        store(db, zhangXiaohong);
        store(db, liSi);
        start();
    }

    QString path(const QString &name) const { return out.path() + QLatin1Char('/') + name; }

    // RadioButton4 is checked before the click so the search runs in that mode on the keyword.
    void searchName(const QString &keyword)
    {
        control<QRadioButton>(QStringLiteral("RadioButton4"))->setChecked(true);
        control<QLineEdit>(QStringLiteral("seachEdit"))->setText(keyword);
        click(QStringLiteral("seachButton"));
    }

    // Null while no dialog named importForm is a child of the main window; a closed one may still
    // be found but hidden.
    QDialog *importWindow() const { return window->findChild<QDialog *>(QStringLiteral("importForm")); }
    // Yields nullptr when no import window exists, so callers that dereference the result check
    // importWindow() first.
    template <typename T>
    T *inImport(const QString &name) const
    {
        QDialog *w = importWindow();
        return w ? w->findChild<T *>(name) : nullptr;
    }
};

} // namespace

// Drives the main window through its system menu, with services from the fixture that answer file
// dialogs and record message boxes.
class ExchangeTest : public QObject {
    Q_OBJECT

private slots:
    // --- The menu ------------------------------------------------------------------------

    // The three entries stand after the two export entries and before 压缩数据库, each with
    // its hint in the first panel; the entries around them are as they were.
    void systemMenuHoldsTheExchangeEntries()
    {
        MainWindowFixture f;
        f.start();
        // The system menu is looked up by object name; it holds the entries checked below.
        auto *system = f.window->findChild<QMenu *>(QStringLiteral("N1"));
        QStringList names, texts;
        for (QAction *a : system->actions()) {
            names << a->objectName();
            texts << a->text();
        }
        // The names are compared in menu order, so inserting or moving an entry fails here.
        QCOMPARE(names, (QStringList{"N2", "N3", "importContacts", "exportVCard", "exportCsv", "serverSettings",
                                     "syncNow", "N32", "N15", "N5"}));
        // Only the first eight texts are compared; the last two entries are checked by name alone.
        QCOMPARE(texts.mid(0, 8), (QStringList{"导出到Excel", "导出到文件", "导入联系人…", "导出为 vCard…",
                                               "导出为 CSV…", "通讯录服务器…", "立即同步", "压缩数据库"}));
        // The window must be exposed and active, or the click on the menu bar does not open the
        // menu.
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // Opened from the menu bar, as the user opens it.
        QMenuBar *bar = f.window->menuBar();
        // Clicks the centre of the menu's title in the bar.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(system->menuAction()).center());
        // Polls until the menu shows, since it opens through the event loop.
        QTRY_VERIFY(system->isVisible());
        const std::pair<const char *, QString> hints[] = {
            {"importContacts", QStringLiteral("从vCard、CSV或Excel文件导入联系人")},
            {"exportVCard", QStringLiteral("把当前列出的联系人导出为vCard文件")},
            {"exportCsv", QStringLiteral("把当前列出的联系人导出为CSV文件")},
            {"serverSettings", QStringLiteral("设置通讯录服务器的地址、用户名和密码")},
            {"syncNow", QStringLiteral("与通讯录服务器双向同步联系人")},
            {"N32", QStringLiteral("压缩/修复Access数据库")},
        };
        // Highlighting each action in turn must put its hint into panel 0.
        for (const auto &[name, hint] : hints) {
            system->setActiveAction(f.action(QString::fromLatin1(name)));
            QCOMPARE(f.panel(0), hint);
        }
        // Closes the menu so it does not stay open after the test.
        system->close();
    }

    // --- Export ----------------------------------------------------------------------------

    void exportWritesTheListedContactsOnly_data()
    {
        // entry is the action triggered; proposed, filter and suffix are what the save dialog must
        // be given.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("vCard") << "exportVCard" << "Tellaro (2026-12-12).vcf" << "vCard (*.vcf)" << "vcf";
        QTest::newRow("CSV") << "exportCsv" << "Tellaro (2026-12-12).csv" << "CSV (*.csv)" << "csv";
    }

    // After a search for 张 only the two found are written, in the list's order, every
    // field as stored; an existing file is replaced and keeps its permissions.
    void exportWritesTheListedContactsOnly()
    {
        QFETCH(QString, entry);
        QFETCH(QString, proposed);
        QFETCH(QString, filter);
        QFETCH(QString, suffix);
        ExchangeWindow w;
        w.searchName(QStringLiteral("张"));
        // Two of the three contacts are listed, so a correct export writes exactly two.
        QCOMPARE(w.book().count(), 2);
        const QString target = w.path(QStringLiteral("contacts.") + suffix);
        // The target already exists with content and mode 0640, so the test sees whether it is
        // replaced and keeps its permissions.
        writeFile(target, "old");
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
        // The fake save dialog returns this path as if the user chose it.
        w.services.saveDialog->answer = target;
        // Cleared so that only boxes raised by the export are counted.
        w.messages().clear();

        w.trigger(entry);

        // A successful export raises no message box at all.
        QCOMPARE(w.messages().texts(), QStringList());
        QCOMPARE(w.services.saveDialog->asked, 1);
        QCOMPARE(w.services.saveDialog->proposedName, proposed);
        QCOMPARE(w.services.saveDialog->filter, filter);
        QCOMPARE(w.services.saveDialog->defaultSuffix, suffix);
        // Hidden files are listed too, so a leftover temporary file beside the target would show
        // here.
        QCOMPARE(QDir(w.out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"contacts." + suffix});
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(target).constData(), &st) == 0);
        // Only the permission bits are compared, after masking with 0777.
        QCOMPARE(int(st.st_mode & 0777), 0640);
        // Panel 0 must report both the count and the path written.
        QVERIFY2(w.panel(0).contains(QStringLiteral("2 个联系人")) && w.panel(0).contains(target), qPrintable(w.panel(0)));

        const QByteArray bytes = readFile(target);
        const QList<Fields> expected{zhangSan, zhangXiaohong};
        if (suffix == QLatin1String("vcf")) {
            // The file is read back with the project's own vCard reader, and each field is
            // compared with what was stored.
            const QList<ImportedContact> read = VCard::read(bytes);
            QCOMPARE(read.size(), 2);
            for (int i = 0; i < 2; ++i) {
                QCOMPARE(read[i].error, QString());
                for (const ContactFieldInfo &info : ContactFields::all()) {
                    // Id and Modified are not written to vCard, so they are skipped.
                    if (info.field == F::Id || info.field == F::Modified)
                        continue; // not written
                    QCOMPARE(read[i].contact().text(info.field), expected[i].value(info.field));
                }
            }
        } else {
            // The CSV must start with the UTF-8 byte order mark.
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
            const ImportedTable table = Csv::read(bytes);
            QStringList labels;
            for (const ContactFieldInfo &info : ContactFields::all())
                labels << info.label;
            // The header row holds every field's label, in the order ContactFields::all() gives
            // them.
            QCOMPARE(table.headers, labels);
            QCOMPARE(table.rows.size(), 2);
            for (int i = 0; i < 2; ++i)
                for (const ContactFieldInfo &info : ContactFields::all()) {
                    QString value = expected[i].value(info.field);
                    // Category is stored as a number but exported by name: 张三's "4" becomes
                    // Categories::names()[4].
                    if (info.field == F::Category)
                        value = Categories::names()[value.toInt()];
                    // Modified is exported as the fixed time store() wrote.
                    if (info.field == F::Modified)
                        value = QStringLiteral("2026-01-01 00:00:00");
                    // Each value is read at the field's listPosition in the row.
                    QCOMPARE(table.rows[i][info.listPosition], value);
                }
        }
    }

    void exportOfAnEmptyListSaysSo_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("vCard") << "exportVCard";
        QTest::newRow("CSV") << "exportCsv";
    }

    void exportOfAnEmptyListSaysSo()
    {
        QFETCH(QString, entry);
        ExchangeWindow w;
        // A keyword no contact matches leaves the list empty.
        w.searchName(QStringLiteral("没有这个人"));
        QCOMPARE(w.book().count(), 0);
        w.messages().clear();
        // An answer is ready, so a dialog asked by mistake would write a file and fail the
        // empty-folder check.
        w.services.saveDialog->answer = w.path(QStringLiteral("x"));

        w.trigger(entry);

        // An empty list stops the export before any save dialog opens.
        QCOMPARE(w.services.saveDialog->asked, 0);
        QCOMPARE(w.messages().shown.size(), 1);
        QVERIFY2(w.messages().last().text.contains(QStringLiteral("没有可以导出")), qPrintable(w.messages().last().text));
        QVERIFY(QDir(w.out.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void cancelledExportWritesNothing()
    {
        ExchangeWindow w;
        for (const char *entry : {"exportVCard", "exportCsv"}) {
            // A cleared answer stands for a cancelled save dialog.
            w.services.saveDialog->answer.reset();
            w.trigger(QString::fromLatin1(entry));
            QVERIFY(w.messages().shown.isEmpty());
        }
        // The same fixture serves both entries, so each one asked once makes two.
        QCOMPARE(w.services.saveDialog->asked, 2);
        QVERIFY(QDir(w.out.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void failedExportKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        // The expected reason for a write cut short by the size limit is the system text for
        // EFBIG.
        const QString tooLarge = DurableFile::systemErrorText(EFBIG);
        QTest::newRow("vCard, write fails") << "exportVCard" << "file size limit" << tooLarge;
        QTest::newRow("CSV, write fails") << "exportCsv" << "file size limit" << tooLarge;
        // A folder stands where the file should go.
        QTest::newRow("a folder chosen") << "exportVCard" << "folder" << "已经有同名的文件夹";
        // The parent folder does not exist, so no file can be made.
        QTest::newRow("folder missing") << "exportCsv" << "no folder" << "不存在";
    }

    // A write that fails leaves the file that was there and no temporary file; the box
    // names the file and the system's reason.
    void failedExportKeepsTheOldFile()
    {
        QFETCH(QString, entry);
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        ExchangeWindow w;
        QString target = w.path(QStringLiteral("contacts.out"));
        // Only the size-limit rows start with an old file; the other two causes leave nothing at
        // the target.
        if (cause == "folder")
            QVERIFY(QDir(w.out.path()).mkdir(QStringLiteral("contacts.out")));
        else if (cause == "no folder")
            target = w.path(QStringLiteral("missing/contacts.out"));
        else
            writeFile(target, "old contents");
        // The folder's entries afterwards must equal these, so no temporary file may remain.
        const QStringList before = QDir(w.out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        w.services.saveDialog->answer = target;
        w.messages().clear();

        // Files may grow no further than 64 bytes: the write fails part way.
        rlimit saved{};
        // The current limits are saved so they can be restored right after the trigger.
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; while it
        // is ignored, the write fails with EFBIG instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (cause == "file size limit") {
            // At 64 bytes the old 12-byte file already fits, but the export of three contacts goes
            // over.
            rlimit small = saved;
            small.rlim_cur = 64;
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        w.trigger(entry);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(w.messages().shown.size(), 1);
        const QString text = w.messages().last().text;
        QCOMPARE(w.messages().last().kind, MessageKind::ErrorReport);
        // The box must name the target in native separators together with the reason.
        QVERIFY2(text.contains(QDir::toNativeSeparators(target)) && text.contains(reason), qPrintable(text));
        QCOMPARE(QDir(w.out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        // Only the size-limit rows had an old file whose contents can be checked.
        if (cause == "file size limit")
            QCOMPARE(readFile(target), QByteArray("old contents"));
        // The busy cursor must be taken down on the failure path too.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // --- Import ----------------------------------------------------------------------------

    void importAsksForAFileOfTheKindsItReads()
    {
        ExchangeWindow w;
        // The open dialog is answered with a cancel, so only its arguments are checked.
        w.services.openDialog->answer.reset();
        w.trigger(QStringLiteral("importContacts"));
        QCOMPARE(w.services.openDialog->asked, 1);
        QCOMPARE(w.services.openDialog->caption, QStringLiteral("导入联系人"));
        // Qt separates file dialog filters with ";;".
        const QStringList filters = w.services.openDialog->filter.split(QStringLiteral(";;"));
        QCOMPARE(filters, (QStringList{"所有支持的文件 (*.vcf *.csv *.txt *.xlsx)", "vCard (*.vcf)", "CSV (*.csv *.txt)",
                                       "Excel 工作簿 (*.xlsx)"}));
        // The filter for all supported files is preselected.
        QCOMPARE(w.services.openDialog->selectedFilter, filters.first());
        QVERIFY(w.messages().shown.isEmpty());
        // Cancelling the file choice opens no preview.
        QVERIFY(!w.importWindow());
    }

    void unreadableFileIsNamed()
    {
        ExchangeWindow w;
        const QString missing = w.path(QStringLiteral("不在.vcf"));
        // The path names a file that is never written.
        w.services.openDialog->answer = missing;
        w.trigger(QStringLiteral("importContacts"));
        QCOMPARE(w.messages().shown.size(), 1);
        QCOMPARE(w.messages().last().kind, MessageKind::ErrorReport);
        QVERIFY2(w.messages().last().text.contains(missing), qPrintable(w.messages().last().text));
        // The failed import stores nothing; the fixture's three contacts remain.
        QCOMPARE(w.db.scalar(QStringLiteral("select count(*) from xinxi")).toInt(), 3);
    }

    void importStoresWhatThePreviewShows_data()
    {
        QTest::addColumn<QString>("name");
        // Both rows carry the same four records, so they share one set of expected counts.
        QTest::addColumn<QByteArray>("file");
        // 张三 with his stored mobile number is already there; 王五 and 赵六 are new; the row
        // without a name cannot be read.
        QTest::newRow("CSV") << "new.csv"
                             << QByteArray("姓名,手机,电子邮件\r\n王五,13500000005,wang@example.cn\r\n"
                                           "张三,+86 138 0000 0001,\r\n,13400000004,\r\n赵六,13300000003,\r\n");
        // The third card has no FN line, which makes it the unreadable record.
        QTest::newRow("vCard") << "new.vcf"
                               << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王五\r\nTEL;TYPE=CELL:13500000005\r\n"
                                             "EMAIL:wang@example.cn\r\nEND:VCARD\r\n"
                                             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nTEL;TYPE=CELL:+86 138 0000 0001\r\nEND:VCARD\r\n"
                                             "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL;TYPE=CELL:13400000004\r\nEND:VCARD\r\n"
                                             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:赵六\r\nTEL;TYPE=CELL:13300000003\r\nEND:VCARD\r\n");
    }

    // The file shown in the preview with its counts and the unreadable row; the category
    // chosen there goes to the contacts without one; 导入 stores the new ones, skips the
    // one already there, shows the whole list again with its count and closes with a box.
    void importStoresWhatThePreviewShows()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, file);
        ExchangeWindow w;
        // A narrowed list first, so the test can see that a finished import lists every contact
        // again.
        w.searchName(QStringLiteral("李"));
        w.services.openDialog->answer = w.path(name);
        writeFile(w.path(name), file);
        w.messages().clear();
        // Filled in by the step while the preview is open and compared once the trigger returns.
        QString counts, category, unreadable, previewName;
        // Starts at -1, so a step that never ran fails the row-count check.
        int previewRows = -1;
        whenShown([&] {
            QDialog *window = w.importWindow();
            // With no preview the captures stay empty and the checks below fail.
            if (!window)
                return;
            counts = w.inImport<QLabel>(QStringLiteral("countsLabel"))->text();
            auto *list = w.inImport<QListWidget>(QStringLiteral("unreadableList"));
            // One item gives its text; any other count is recorded as the number, which makes a
            // mismatch show how many there were.
            unreadable = list->count() == 1 ? list->item(0)->text() : QString::number(list->count());
            auto *box = w.inImport<QComboBox>(QStringLiteral("categoryBox"));
            category = box->currentText();
            // Changing the category while the preview is open must update the preview and the
            // stored rows.
            box->setCurrentIndex(Categories::numberOf(QStringLiteral("朋友")));
            auto *preview = w.inImport<QTableWidget>(QStringLiteral("previewTable"));
            previewRows = preview->rowCount();
            // Row 0 is 王五; column 2 and the last column give name and category.
            previewName = preview->item(0, 2)->text() + QLatin1Char('/')
                          + preview->item(0, preview->columnCount() - 1)->text(); // 姓名 / 所属类型
            // Clicking 导入 ends the preview's modal loop, so the trigger can return.
            QTest::mouseClick(w.inImport<QAbstractButton>(QStringLiteral("importButton")), Qt::LeftButton);
        });

        w.trigger(QStringLiteral("importContacts"));

        // The counts are separated by full-width spaces: two new, one already stored, one
        // unreadable.
        QCOMPARE(counts, QStringLiteral("新联系人：2　　已存在：1　　无法读取：1"));
        QVERIFY2(unreadable.startsWith(QStringLiteral("第 ")) && unreadable.contains(QStringLiteral("姓名")),
                 qPrintable(unreadable));
        QCOMPARE(category, QStringLiteral("未分类"));
        // The preview shows four rows for the file's four records.
        QCOMPARE(previewRows, 4);
        QCOMPARE(previewName, QStringLiteral("王五/朋友"));
        // 王五 and 赵六 are added with category 4, the one picked as 朋友 in the step; 张三 is not stored
        // a second time.
        QCOMPARE(w.db.column(QStringLiteral("select 姓名 || ':' || 类型 from xinxi order by id")),
                 QStringLiteral("张三:4|张小红:1|李四:2|王五:4|赵六:4"));
        QCOMPARE(w.db.column(QStringLiteral("select 电子邮箱 from xinxi where 姓名 = '王五'")),
                 QStringLiteral("wang@example.cn"));
        QCOMPARE(w.messages().shown.size(), 1);
        const QString closing = w.messages().last().text;
        QVERIFY2(closing.contains(QStringLiteral("新增联系人：2")) && closing.contains(QStringLiteral("跳过的联系人：1"))
                     && closing.contains(QStringLiteral("无法读取的联系人：1")),
                 qPrintable(closing));
        // After storing, the whole list is shown again and its total is written to panel 1.
        QVERIFY(w.book().isListOpen());
        QCOMPARE(w.book().count(), 5); // the whole list, not the search for 李
        QCOMPARE(w.panel(1), QStringLiteral(" 当前数据总数： 5"));
        // The preview may be gone or only hidden.
        QVERIFY(!w.importWindow() || !w.importWindow()->isVisible());
    }

    // Another target for a column reads the rows again: with the mobile column skipped
    // 张三 no longer shares a number with the stored one and counts as new.
    void changingAColumnChecksTheRowsAgain()
    {
        ExchangeWindow w;
        w.services.openDialog->answer = w.path(QStringLiteral("t.csv"));
        // 张三 carries the stored number 13800000001, so before any change he counts as already
        // stored.
        writeFile(w.path(QStringLiteral("t.csv")), "姓名,手机\r\n张三,13800000001\r\n王五,13500000005\r\n");
        QString before, after, mobileShown, targetText;
        whenShown([&] {
            if (!w.importWindow())
                return;
            auto *counts = w.inImport<QLabel>(QStringLiteral("countsLabel"));
            before = counts->text();
            // column1 is the box for the file's second column, 手机.
            auto *mobile = w.inImport<QComboBox>(QStringLiteral("column1"));
            targetText = mobile->currentText();
            // The counts are read right after the change, so the rows must be checked again at
            // once.
            mobile->setCurrentIndex(mobile->findText(QStringLiteral("跳过")));
            after = counts->text();
            // The preview cell that showed the mobile number is empty once the column is skipped.
            mobileShown = w.inImport<QTableWidget>(QStringLiteral("previewTable"))->item(0, 4)->text();
            QTest::mouseClick(w.inImport<QAbstractButton>(QStringLiteral("importButton")), Qt::LeftButton);
        });

        w.trigger(QStringLiteral("importContacts"));

        QCOMPARE(targetText, QStringLiteral("手机号码1"));
        QCOMPARE(before, QStringLiteral("新联系人：1　　已存在：1　　无法读取：0"));
        QCOMPARE(after, QStringLiteral("新联系人：2　　已存在：0　　无法读取：0"));
        QCOMPARE(mobileShown, QString());
        // The rows past id 3 are the new ones; both are stored without a mobile number, and ifnull
        // turns NULL into an empty string.
        QCOMPARE(w.db.column(QStringLiteral("select 姓名 || ':' || ifnull(手机号码1, '') from xinxi where id > 3 order by id")),
                 QStringLiteral("张三:|王五:"));
    }

    void cancellingStoresNothing_data()
    {
        // False presses 取消 in the preview; true presses 导入 and then cancels the progress.
        QTest::addColumn<bool>("inProgress");
        QTest::newRow("取消 in the preview") << false;
        QTest::newRow("cancel while storing") << true;
    }

    void cancellingStoresNothing()
    {
        QFETCH(bool, inProgress);
        ExchangeWindow w;
        // Three hundred rows keep the storing busy long enough for the progress window to show and
        // take events.
        QByteArray file("姓名,手机\r\n");
        for (int i = 0; i < 300; ++i)
            file += QStringLiteral("人%1,135%2\r\n").arg(i).arg(i, 8, 10, QLatin1Char('0')).toUtf8();
        w.services.openDialog->answer = w.path(QStringLiteral("many.csv"));
        writeFile(w.path(QStringLiteral("many.csv")), file);
        w.messages().clear();
        bool progressSeen = false;
        // The progress bar's cancel, pressed as soon as the storing lets events through.
        QTimer poll;
        // A zero interval polls on every pass of the event loop while storing runs.
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *progress = w.window->findChild<QProgressDialog *>(QStringLiteral("importProgress"));
            if (progress && progress->isVisible()) {
                progressSeen = true;
                // Cancels once, then stops polling so the cancel is not repeated.
                progress->cancel();
                poll.stop();
            }
        });
        whenShown([&] {
            if (!w.importWindow())
                return;
            // Polling starts only when the progress is to be cancelled.
            if (inProgress)
                poll.start();
            QTest::mouseClick(w.inImport<QAbstractButton>(
                                  inProgress ? QStringLiteral("importButton") : QStringLiteral("cancelButton")),
                              Qt::LeftButton);
        });

        w.trigger(QStringLiteral("importContacts"));
        // Stopped here as well, in case the progress window never showed.
        poll.stop();

        // A cancel during storing keeps none of the rows stored before it.
        QCOMPARE(w.db.scalar(QStringLiteral("select count(*) from xinxi")).toInt(), 3);
        QCOMPARE(progressSeen, inProgress);
        // Only a cancel during storing reports that nothing was saved; 取消 in the preview says
        // nothing.
        QCOMPARE(w.messages().texts(), inProgress ? QStringList{"导入已取消，没有保存任何联系人。"} : QStringList());
        // In both cases the full list stays open with its three contacts.
        QVERIFY(w.book().isListOpen());
        QCOMPARE(w.book().count(), 3);
    }

    // --- The preview window ------------------------------------------------------------------

    // Every input is named by its label's text; a column's box offers the targets a table
    // column can have and starts on the guess.
    void previewInputsAreNamedByTheirLabels()
    {
        // The preview window is built on its own, with no main window.
        ImportWindow window;
        // Three columns: the second has no header, and its empty ColumnTarget means skip.
        window.setSource(QStringLiteral("/tmp/x.csv"), {QStringLiteral("姓名"), QString(), QStringLiteral("手机")},
                         {ColumnTarget{ColumnTarget::Kind::Field, F::Name}, ColumnTarget{},
                          ColumnTarget{ColumnTarget::Kind::Phone}});
        const QList<QComboBox *> boxes = window.findChildren<QComboBox *>();
        // The three column boxes and one more.
        QCOMPARE(boxes.size(), 4);
        QList<QWidget *> inputs{window.findChild<QWidget *>(QStringLiteral("previewTable")),
                                window.findChild<QWidget *>(QStringLiteral("unreadableList"))};
        for (QComboBox *box : boxes)
            inputs << box;
        for (QWidget *input : inputs) {
            QLabel *label = nullptr;
            // Finds the label whose buddy is this input; the last match is kept.
            for (QLabel *l : window.findChildren<QLabel *>())
                if (l->buddy() == input)
                    label = l;
            QVERIFY2(label, qPrintable(input->objectName()));
            // The accessible name plus a full-width colon gives the label's text.
            QCOMPARE(input->accessibleName() + QStringLiteral("："), label->text());
        }
        auto *first = window.findChild<QComboBox *>(QStringLiteral("column0"));
        // A column with a header is named by its number and the header; one without is named by
        // its number alone.
        QCOMPARE(first->accessibleName(), QStringLiteral("第1列“姓名”"));
        QCOMPARE(first->currentText(), QStringLiteral("姓名"));
        QCOMPARE(window.findChild<QComboBox *>(QStringLiteral("column1"))->accessibleName(), QStringLiteral("第2列"));
        QCOMPARE(window.findChild<QComboBox *>(QStringLiteral("column1"))->currentText(), QStringLiteral("跳过"));
        QStringList offered;
        for (int i = 0; i < first->count(); ++i)
            offered << first->itemText(i);
        // Id and Modified are not offered as targets.
        QVERIFY(!offered.contains(QStringLiteral("序号")) && !offered.contains(QStringLiteral("修改日期")));
        QCOMPARE(offered.first(), QStringLiteral("跳过"));
        QCOMPARE(offered.mid(offered.size() - 4), (QStringList{"名", "姓", "电话", "备注（带列名）"}));
        // One skip entry, sixteen field targets and the four extra targets at the end.
        QCOMPARE(offered.size(), 1 + 16 + 4);
        // With no user change, columns() returns the guesses it was given.
        QCOMPARE(window.columns(), (QList<ColumnTarget>{ColumnTarget{ColumnTarget::Kind::Field, F::Name}, ColumnTarget{},
                                                        ColumnTarget{ColumnTarget::Kind::Phone}}));
        // With no choice made, the default category is 0 and duplicates are skipped.
        QCOMPARE(window.defaultCategory(), 0);
        QCOMPARE(window.duplicateChoice(), DuplicateChoice::Skip);
        // A vCard file has no columns to choose.
        window.setSource(QStringLiteral("/tmp/x.vcf"), {}, {});
        QVERIFY(window.findChild<QComboBox *>(QStringLiteral("column0")) == nullptr);
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("columnsBox"))->isHidden());
    }
};

int runExchangeTests(int argc, char *argv[])
{
    // qExec runs every private slot and returns a nonzero result when any test failed.
    ExchangeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_exchange.moc"
