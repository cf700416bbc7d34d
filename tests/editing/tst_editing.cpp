#include "app/MainForm.h"
#include "editing/KeyFilter.h"
#include "editing/TProgramForm.h"
#include "platform/SystemColors.h"
#include "store/ConnectionString.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "contacts/ListStatement.h"
#include "support/TempDatabase.h"
#include "support/TestPlatform.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// A contact book on a temporary database: the main window pointed at it, the detail
// window built beside it, every box recorded.
struct Book {
    TempDatabase db;
    TestPlatform services;
    TmainForm main{services.platform()};
    TProgramForm form{&main};

    Book()
    {
        db.addContact(1, QStringLiteral("张三"), 1, QStringLiteral("13800000001"));
        db.addContact(2, QStringLiteral("李四"), 4, QStringLiteral("13800000002"));
        main.ADOConnection1->close();
        main.ADOConnection1->setConnectionString(ConnectionString::compose(db.dir() + QLatin1Char('/')));
        main.setSecondaryWindows(nullptr, nullptr, &form);
        main.allButtonClick();
        services.messages->clear();
    }
    RecordingMessages &messages() { return *services.messages; }

    // Add mode as the add button prepares it, shown without its modal loop.
    void addMode()
    {
        form.prepareAddMode(main.ADOQuery1->recordCount() + 1, services.clock->now().date());
        form.show();
    }
    // Edit mode for the listed contact with this number, shown without its modal loop.
    void editMode(int id)
    {
        QVERIFY(main.ADOQuery1->locate(QStringLiteral("xinxi.id"), id));
        form.prepareEditMode(*main.ADOQuery1);
        form.show();
    }
    void pickCategory(const QString &name)
    {
        const int i = TProgramForm::categoryNames().indexOf(name);
        if (i >= 0)
            form.ComboBox_lx->setCurrentIndex(i);
        else
            form.setCategoryText(name);
    }
    QString names() { return db.column(QStringLiteral("select id || 姓名 from xinxi order by rowid")); }

    // Opens the window the modal way; `whileShown` runs while it is open, then the window
    // is closed if it still is. Returns whether the window was shown.
    bool whileModal(const std::function<void()> &open, const std::function<void()> &whileShown)
    {
        bool shown = false;
        QTimer::singleShot(0, &form, [&] {
            shown = form.isVisible();
            if (shown)
                whileShown();
            if (form.isVisible())
                form.close();
        });
        open();
        QCoreApplication::processEvents();
        return shown;
    }
};

void type(QWidget *widget, const QString &key)
{
    if (key == QLatin1String("\b"))
        QTest::keyClick(widget, Qt::Key_Backspace);
    else if (key == QLatin1String("\r"))
        QTest::keyClick(widget, Qt::Key_Return);
    else
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, key, Qt::NoModifier);
}

QColor textColour(const QWidget *w, QPalette::ColorGroup group = QPalette::Active)
{
    return w->palette().color(group, QPalette::Text);
}

const QString chinese10 = QStringLiteral("一二三四五六七八九十");

} // namespace

class EditingTest : public QObject {
    Q_OBJECT

    // One book for the table-driven checks that only look at the window or type into it.
    std::unique_ptr<Book> shared_;

private slots:
    void initTestCase() { shared_ = std::make_unique<Book>(); }
    void cleanupTestCase() { shared_.reset(); }

    // ---- the window ------------------------------------------------------------------

    void inputs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("redText");
        QTest::addColumn<bool>("redLabel");
        const QString number = QStringLiteral("，只能输入数字,\"/\",\"-\"，限30字符");
        auto row = [](const char *name, const char *kind, const QString &label, const QString &hint,
                      bool redText = false, bool redLabel = false) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << label << hint
                                << redText << redLabel;
        };
        row("Edit_xm", "QLineEdit", QStringLiteral("姓名:"), QStringLiteral("姓名必填！限10汉字(20字符)"), true, true);
        row("Edit_sjhm1", "QLineEdit", QStringLiteral("手机号码1:"), QStringLiteral("手机号！只能输入数字,\"/\",\"-\"，限30字符"));
        row("Edit_jtdh", "QLineEdit", QStringLiteral("家庭电话:"), QStringLiteral("家庭电话号码") + number);
        row("Edit_bgdh", "QLineEdit", QStringLiteral("办公电话:"), QStringLiteral("办公电话号码,只能输入数字,\"/\",\"-\"，限30字符"));
        row("Edit_xlt", "QLineEdit", QStringLiteral("小灵通:"), QString());
        row("Edit_cz", "QLineEdit", QStringLiteral("传真:"), QStringLiteral("传真机号码") + number);
        row("Edit_txdz", "QLineEdit", QStringLiteral("通信地址:"), QStringLiteral("通信地址，限25汉字（50字符）"));
        row("Edit_dzyx", "QLineEdit", QStringLiteral("电子邮箱:"), QStringLiteral("双击发送邮件，限25汉字（50字符）"));
        row("Edit_msn", "QLineEdit", QStringLiteral("MSN:"), QStringLiteral("MSN号码哦！限25汉字（50字符）"));
        row("Edit_qq", "QLineEdit", QStringLiteral("QQ:"), QStringLiteral("QQ号码！只能输入数字,\"/\",\"-\"，限30字符"));
        row("Edit_grzy", "QLineEdit", QStringLiteral("个人主页:"), QStringLiteral("双击链接到网站，限25汉字（50字符）"));
        row("Memo_bz", "QPlainTextEdit", QStringLiteral("备注:"), QString());
        row("Edit_id", "QLineEdit", QStringLiteral("序号:"), QStringLiteral("序号，只能输入数字,限10字符"), true, true);
        row("ComboBox_xb", "QComboBox", QStringLiteral("性别:"), QString());
        row("MaskEdit_sr", "QLineEdit", QStringLiteral("生日:"), QString());
        row("DateTimePicker1", "QDateTimeEdit", QStringLiteral("修改日期:"), QStringLiteral("该数据最后修改时间，系统将自动修改"), true);
        row("ComboBox_lx", "QComboBox", QStringLiteral("所属类型:"), QStringLiteral("请选择你需要的类型"), true, true);
        row("Edit_sjhm2", "QLineEdit", QStringLiteral("手机号码2:"), QStringLiteral("手机号！只能输入数字,\"/\",\"-\"，限30字符"));
    }

    void inputs()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QFETCH(QString, hint);
        QFETCH(bool, redText);
        QFETCH(bool, redLabel);
        Book &book = *shared_;
        auto *input = book.form.findChild<QWidget *>(name);
        QVERIFY(input);
        QVERIFY(input->inherits(kind.toLatin1().constData()));
        QCOMPARE(input->parentWidget(), book.form.GroupBox2);
        QLabel *caption = book.form.labelOf(input);
        QVERIFY(caption);
        QCOMPARE(caption->text(), label);
        QCOMPARE(input->accessibleName(), label.chopped(1));
        QCOMPARE(input->statusTip(), hint);
        QVERIFY(input->toolTip().isEmpty());
        QCOMPARE(input->palette().color(QPalette::Base), infoBackground());
        const QColor red(255, 0, 0), black(0, 0, 0);
        QCOMPARE(textColour(input), redText ? red : black);
        QCOMPARE(caption->palette().color(QPalette::WindowText), redLabel ? red : black);

        // The hint is a help text: the main window's first panel shows it on entering.
        if (!hint.isEmpty()) {
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(input, &enter);
            QCOMPARE(book.main.panelText(0), hint);
        }
    }

    void windowLayout()
    {
        Book book;
        TProgramForm &f = book.form;
        QCOMPARE(f.objectName(), QStringLiteral("ProgramForm"));
        QCOMPARE(f.windowTitle(), QStringLiteral("详细资料"));
        QCOMPARE(f.GroupBox2->title(), QStringLiteral("详细资料(红色为必填)"));
        QVERIFY(f.isHidden());

        QVERIFY(!f.Edit_id->isEnabled());
        QCOMPARE(textColour(f.Edit_id, QPalette::Disabled), QColor(255, 0, 0));
        QStringList sexes;
        for (int i = 0; i < f.ComboBox_xb->count(); ++i)
            sexes << f.ComboBox_xb->itemText(i);
        QCOMPARE(sexes, QStringList({QStringLiteral("男"), QStringLiteral("女")}));
        QStringList categories;
        for (int i = 0; i < f.ComboBox_lx->count(); ++i)
            categories << f.ComboBox_lx->itemText(i);
        QCOMPARE(categories, QStringList({QStringLiteral("未分类"), QStringLiteral("大学同学"),
                                          QStringLiteral("中学同学"), QStringLiteral("家庭"),
                                          QStringLiteral("朋友"), QStringLiteral("单位"),
                                          QStringLiteral("其它同学"), QStringLiteral("商务"),
                                          QStringLiteral("其他")}));
        QVERIFY(f.ComboBox_xb->isEditable() && f.ComboBox_lx->isEditable());
        QCOMPARE(f.MaskEdit_sr->displayText(), QStringLiteral("    -  -  "));
        QCOMPARE(f.MaskEdit_sr->maxLength(), 10);
        QCOMPARE(f.DateTimePicker1->displayFormat(), QLocale().dateFormat(QLocale::LongFormat));
        for (QLineEdit *link : {f.Edit_dzyx, f.Edit_grzy}) {
            QVERIFY(link->font().underline());
            QCOMPARE(textColour(link), QColor(0, 0, 0));
        }

        struct Button { QPushButton *button; QString caption; QRect place; };
        for (const Button &b : {Button{f.addButton, QStringLiteral("确认增加数据"), QRect(176, 328, 95, 25)},
                                Button{f.updateButton, QStringLiteral("修改"), QRect(120, 328, 75, 25)},
                                Button{f.delButton, QStringLiteral("删除"), QRect(232, 328, 75, 25)},
                                Button{f.Button4, QStringLiteral("返回"), QRect(496, 328, 75, 25)}}) {
            QCOMPARE(b.button->text(), b.caption);
            QCOMPARE(b.button->geometry(), b.place);
        }

        // Every input and label inside the group box, none over another.
        const QRect inside = f.GroupBox2->contentsRect();
        QList<QWidget *> placed;
        for (QWidget *w : f.GroupBox2->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(inside.contains(w->geometry()), qPrintable(w->objectName()));
            for (QWidget *other : std::as_const(placed))
                QVERIFY2(!other->geometry().intersects(w->geometry()),
                         qPrintable(other->objectName() + QLatin1String(" / ") + w->objectName()));
            placed << w;
        }
        QVERIFY(f.GroupBox2->geometry().bottom() < 328);

        // Tab order: the inputs in their order, then the buttons.
        const QList<QWidget *> order{f.Edit_xm, f.Edit_sjhm1, f.Edit_jtdh, f.Edit_bgdh, f.Edit_xlt,
                                     f.Edit_cz, f.Edit_txdz, f.Edit_dzyx, f.Edit_msn, f.Edit_qq,
                                     f.Edit_grzy, f.Memo_bz, f.Edit_id, f.ComboBox_xb, f.MaskEdit_sr,
                                     f.DateTimePicker1, f.ComboBox_lx, f.Edit_sjhm2, f.addButton,
                                     f.updateButton, f.delButton, f.Button4};
        QList<QWidget *> chain;
        QWidget *w = f.Edit_xm;
        do {
            QWidget *control = w; // a combo box's own edit stands for the combo box
            while (control && !order.contains(control))
                control = control->parentWidget();
            if (control && !chain.contains(control))
                chain << control;
            w = w->nextInFocusChain();
        } while (w != f.Edit_xm);
        QCOMPARE(chain, order);
    }

    void addModePreparation()
    {
        Book book;
        book.db.addContact(7, QStringLiteral("无类"), 99); // listed nowhere, so not counted
        TProgramForm &f = book.form;
        book.editMode(2);                                  // leaves values to be emptied
        f.close();
        book.main.ADOQuery1->close();
        book.main.ADOQuery1->clearSql();
        book.main.ADOQuery1->addSql(ListStatement::text().replace(QStringLiteral("order by"),
                                                                  QStringLiteral("and 姓名=\"李四\" order by")));
        book.main.ADOQuery1->open();

        const bool shown = book.whileModal([&] { book.main.addbtClick(); }, [&] {
            QVERIFY(f.isModal());
            QCOMPARE(book.main.ADOQuery1->statement(), ListStatement::text());
            QCOMPARE(book.main.ADOQuery1->recordCount(), 2);
            QCOMPARE(f.Edit_id->text(), QStringLiteral("3"));
            for (QLineEdit *e : {f.Edit_xm, f.Edit_sjhm1, f.Edit_jtdh, f.Edit_bgdh, f.Edit_sjhm2, f.Edit_xlt,
                                 f.Edit_cz, f.Edit_msn, f.Edit_qq, f.Edit_txdz, f.Edit_dzyx})
                QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
            QCOMPARE(f.ComboBox_xb->currentText(), QString());
            QCOMPARE(f.Edit_grzy->text(), QStringLiteral("http://"));
            QCOMPARE(f.birthdayText(), QStringLiteral("    -  -  "));
            QCOMPARE(f.remarksText(), QString());
            QCOMPARE(f.ComboBox_lx->currentText(), QString());
            QCOMPARE(f.ComboBox_lx->currentIndex(), -1);
            QCOMPARE(f.DateTimePicker1->date(), QDate(2026, 12, 12));
            QVERIFY(f.inAddMode());
            QVERIFY(f.addButton->isVisible() && f.Button4->isVisible());
            QVERIFY(!f.updateButton->isVisible() && !f.delButton->isVisible());
            f.Edit_xm->setText(QStringLiteral("留下"));
            f.Button4Click();
        });
        QVERIFY(shown);
        QVERIFY(f.isHidden());
        QCOMPARE(f.Edit_xm->text(), QStringLiteral("留下")); // closing only hides
        QCOMPARE(book.messages().shown.size(), 0);
    }

    void editModePreparation()
    {
        Book book;
        book.db.exec(QStringLiteral(
            "insert into xinxi values(5,' 王 五 ','女','1983-01-05','131','132','133','msn@x','55555',"
            "'010-1','010-2','010-3','北京','w@x.cn','http://w.cn','第一行\r\n第二行',3,'2025-03-04 10:20:30')"));
        book.main.allButtonClick();
        TProgramForm &f = book.form;
        f.Edit_dzyx->setText(QStringLiteral("x"));
        f.Edit_dzyxDblClick(f.Edit_dzyx); // maroon until the next edit mode
        book.main.ADOQuery1->locate(QStringLiteral("xinxi.id"), 5);

        const bool shown = book.whileModal([&] { book.main.DBGrid1DblClick(); }, [&] {
            QCOMPARE(f.Edit_id->text(), QStringLiteral("5"));
            QCOMPARE(f.Edit_xm->text(), QStringLiteral(" 王 五 "));
            QCOMPARE(f.ComboBox_xb->currentText(), QStringLiteral("女"));
            QCOMPARE(f.Edit_sjhm1->text(), QStringLiteral("131"));
            QCOMPARE(f.Edit_sjhm2->text(), QStringLiteral("132"));
            QCOMPARE(f.Edit_xlt->text(), QStringLiteral("133"));
            QCOMPARE(f.Edit_msn->text(), QStringLiteral("msn@x"));
            QCOMPARE(f.Edit_qq->text(), QStringLiteral("55555"));
            QCOMPARE(f.Edit_jtdh->text(), QStringLiteral("010-1"));
            QCOMPARE(f.Edit_bgdh->text(), QStringLiteral("010-2"));
            QCOMPARE(f.Edit_cz->text(), QStringLiteral("010-3"));
            QCOMPARE(f.Edit_txdz->text(), QStringLiteral("北京"));
            QCOMPARE(f.Edit_dzyx->text(), QStringLiteral("w@x.cn"));
            QCOMPARE(f.Edit_grzy->text(), QStringLiteral("http://w.cn"));
            QCOMPARE(f.birthdayText(), QStringLiteral("1983-01-05"));
            QCOMPARE(f.Memo_bz->toPlainText(), QStringLiteral("第一行\n第二行"));
            QCOMPARE(f.ComboBox_lx->currentIndex(), 3);
            QCOMPARE(f.ComboBox_lx->currentText(), QStringLiteral("家庭"));
            QCOMPARE(f.DateTimePicker1->dateTime(), QDateTime(QDate(2025, 3, 4), QTime(10, 20, 30)));
            QCOMPARE(textColour(f.Edit_dzyx), QColor(0, 0, 0));
            QVERIFY(!f.inAddMode());
            QVERIFY(f.updateButton->isVisible() && f.delButton->isVisible() && !f.addButton->isVisible());
        });
        QVERIFY(shown);

        // A category renamed in leixing: the entry by number, then the row's name as free text.
        book.db.exec(QStringLiteral("update leixing set 类型='亲戚' where id=3"));
        book.main.allButtonClick();
        book.editMode(5);
        QCOMPARE(f.ComboBox_lx->currentText(), QStringLiteral("亲戚"));
        QCOMPARE(f.ComboBox_lx->currentIndex(), -1);
    }

    // Mended: without a current row the double-click does nothing.
    void doubleClickWithoutRowDoesNothing()
    {
        Book book;
        book.db.exec(QStringLiteral("delete from xinxi"));
        book.main.allButtonClick();
        QVERIFY(!book.whileModal([&] { book.main.DBGrid1DblClick(); }, [] {}));
        QCOMPARE(book.messages().shown.size(), 0);
    }

    // ---- key filters -----------------------------------------------------------------

    void keyFilters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        const QString digits29 = QString(29, u'1'), digits30 = QString(30, u'1');
        const QString chinese25 = chinese10 + chinese10 + chinese10.left(5);
        auto row = [](const QString &name, const char *field, const QString &before, const QString &key, bool accepted) {
            QTest::newRow(qPrintable(name)) << QString::fromLatin1(field) << before << key << accepted;
        };
        row("name: a Chinese character", "Edit_xm", QString(), QStringLiteral("张"), true);
        row("name: 19 bytes take one more", "Edit_xm", chinese10.left(9) + u'a', QStringLiteral("张"), true);
        row("name: ten Chinese are full", "Edit_xm", chinese10, QStringLiteral("张"), false);
        row("name: full takes -", "Edit_xm", chinese10, QStringLiteral("-"), true);
        row("name: full takes Backspace", "Edit_xm", chinese10, QStringLiteral("\b"), true);
        row("name: 20 letters are full", "Edit_xm", QString(20, u'a'), QStringLiteral("b"), false);
        row("mobile: digit", "Edit_sjhm1", QString(), QStringLiteral("7"), true);
        row("mobile: /", "Edit_sjhm1", QString(), QStringLiteral("/"), true);
        row("mobile: -", "Edit_sjhm1", QString(), QStringLiteral("-"), true);
        row("mobile: letter", "Edit_sjhm1", QString(), QStringLiteral("a"), false);
        row("mobile: blank", "Edit_sjhm1", QString(), QStringLiteral(" "), false);
        row("mobile: Chinese", "Edit_sjhm1", QString(), QStringLiteral("张"), false);
        row("mobile: 29 take a digit", "Edit_sjhm1", digits29, QStringLiteral("7"), true);
        row("mobile: 30 are full", "Edit_sjhm1", digits30, QStringLiteral("7"), false);
        row("mobile: full takes -", "Edit_sjhm1", digits30, QStringLiteral("-"), true);
        row("mobile: full refuses /", "Edit_sjhm1", digits30, QStringLiteral("/"), false);
        row("mobile: full takes Backspace", "Edit_sjhm1", digits30, QStringLiteral("\b"), true);
        for (const char *field : {"Edit_sjhm2", "Edit_xlt", "Edit_bgdh", "Edit_cz", "Edit_qq"}) {
            row(QLatin1String(field) + QLatin1String(": letter"), field, QString(), QStringLiteral("x"), false);
            row(QLatin1String(field) + QLatin1String(": 30 are full"), field, digits30, QStringLiteral("1"), false);
            row(QLatin1String(field) + QLatin1String(": digit"), field, digits29, QStringLiteral("1"), true);
        }
        for (const char *field : {"Edit_txdz", "Edit_dzyx", "Edit_grzy", "Edit_msn"}) {
            row(QLatin1String(field) + QLatin1String(": 49 bytes take one more"), field, chinese25.chopped(1) + u'a',
                QStringLiteral("张"), true);
            row(QLatin1String(field) + QLatin1String(": 25 Chinese are full"), field, chinese25, QStringLiteral("a"), false);
            row(QLatin1String(field) + QLatin1String(": full takes -"), field, chinese25, QStringLiteral("-"), true);
        }
        row("home phone: letters", "Edit_jtdh", QString(), QStringLiteral("x"), true);
        row("home phone: no limit", "Edit_jtdh", QString(80, u'1'), QStringLiteral("x"), true);
    }

    void keyFilters()
    {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        Book &book = *shared_;
        auto *edit = book.form.findChild<QLineEdit *>(field);
        QVERIFY(edit);
        edit->setText(before);
        type(edit, key);
        const QString typed = key == QLatin1String("\b") ? before.chopped(1) : before + key;
        QCOMPARE(edit->text(), accepted ? typed : before);
    }

    void gbkLengths()
    {
        QCOMPARE(KeyFilter::gbkLength(QStringLiteral("张三ab")), 6);
        QCOMPARE(KeyFilter::gbkLength(chinese10), 20);
    }

    void inputMethodCharactersAreKeysToo()
    {
        Book book;
        TProgramForm &f = book.form;
        QInputMethodEvent toMobile;
        toMobile.setCommitString(QStringLiteral("12张3"));
        QCoreApplication::sendEvent(f.Edit_sjhm1, &toMobile);
        QCOMPARE(f.Edit_sjhm1->text(), QStringLiteral("123"));

        f.Edit_xm->setText(chinese10.left(9));
        f.ComboBox_lx->setCurrentIndex(4);
        QInputMethodEvent toName;
        toName.setCommitString(QStringLiteral("张三"));
        QCoreApplication::sendEvent(f.Edit_xm, &toName);
        QCOMPARE(f.Edit_xm->text(), chinese10.left(9) + QStringLiteral("张")); // 20 bytes: full
        QCOMPARE(f.ComboBox_lx->currentText(), QString());
    }

    // Every key in the name empties the category, a dropped one too; other fields keep it.
    void nameKeysEmptyTheCategory()
    {
        Book book;
        TProgramForm &f = book.form;
        f.ComboBox_lx->setCurrentIndex(4);
        type(f.Edit_jtdh, QStringLiteral("1"));
        QCOMPARE(f.ComboBox_lx->currentText(), QStringLiteral("朋友"));
        f.Edit_xm->setText(chinese10);
        type(f.Edit_xm, QStringLiteral("a"));
        QCOMPARE(f.Edit_xm->text(), chinese10);
        QCOMPARE(f.ComboBox_lx->currentText(), QString());
        QCOMPARE(f.ComboBox_lx->currentIndex(), -1);

        // The id filter empties it as well and stops at 10 bytes.
        f.ComboBox_lx->setCurrentIndex(2);
        QChar digit(u'5');
        f.Edit_id->setText(QString(10, u'9'));
        f.Edit_idKeyPress(f.Edit_id, digit);
        QVERIFY(digit.isNull());
        QCOMPARE(f.ComboBox_lx->currentIndex(), -1);
    }

    // Any free change of the category text leaves no entry selected.
    void categorySelection()
    {
        Book book;
        QComboBox *box = book.form.ComboBox_lx;
        box->setCurrentIndex(4);
        book.form.setCategoryText(QStringLiteral("朋友"));
        QCOMPARE(box->currentIndex(), 4);
        box->lineEdit()->end(false);
        QTest::keyClicks(box->lineEdit(), QStringLiteral("x"));
        QCOMPARE(box->currentText(), QStringLiteral("朋友x"));
        QCOMPARE(box->currentIndex(), -1);
        box->setCurrentIndex(5);
        book.form.setCategoryText(QStringLiteral("其它"));
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->currentText(), QStringLiteral("其它"));
    }

    void enterInEditModeUpdatesOnce()
    {
        Book book;
        book.editMode(1);
        book.form.Edit_sjhm1->setText(QStringLiteral("139"));
        type(book.form.Edit_xm, QStringLiteral("\r"));
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  成功修改：序号1 - 张三 !   ")});
        QCOMPARE(book.db.scalar(QStringLiteral("select 手机号码1 from xinxi where id=1")).toString(), QStringLiteral("139"));
        QVERIFY(book.form.isHidden());
        QCOMPARE(book.form.ComboBox_lx->currentText(), QString()); // emptied after the update

        // Enter in the unfiltered home phone does nothing.
        book.editMode(1);
        book.messages().clear();
        type(book.form.Edit_jtdh, QStringLiteral("\r"));
        QCOMPARE(book.messages().shown.size(), 0);
        QVERIFY(book.form.isVisible());
    }

    // Mended: Enter in add mode adds; it never writes over the contact with the proposed number.
    void enterInAddModeAdds()
    {
        Book book;
        book.db.exec(QStringLiteral("update xinxi set id=3 where id=2")); // numbers 1 and 3: 3 is proposed
        book.main.allButtonClick();
        book.addMode();
        QCOMPARE(book.form.Edit_id->text(), QStringLiteral("3"));
        book.form.Edit_xm->setText(QStringLiteral("张三"));
        book.pickCategory(QStringLiteral("家庭"));
        type(book.form.Edit_sjhm1, QStringLiteral("\r"));
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  这个 序号-姓名 已经存在！  ")});
        QCOMPARE(book.names(), QStringLiteral("1张三|3李四"));

        book.messages().clear();
        book.form.Edit_xm->setText(QStringLiteral("王五"));
        book.pickCategory(QStringLiteral("家庭"));
        type(book.form.Edit_txdz, QStringLiteral("\r"));
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  序号3 - 王五 被成功添加！  ")});
        QCOMPARE(book.names(), QStringLiteral("1张三|3李四|3王五"));
    }

    // ---- double-click actions --------------------------------------------------------

    void nameDoubleClickFillsTheSearchEdit()
    {
        Book book;
        book.editMode(2);
        const QString statement = book.main.ADOQuery1->statement();
        QTest::mouseDClick(book.form.Edit_xm, Qt::LeftButton);
        QCOMPARE(book.main.seachEdit->text(), QStringLiteral("李四"));
        QCOMPARE(book.main.ADOQuery1->statement(), statement);
        QCOMPARE(book.messages().shown.size(), 0);
    }

    void linkDoubleClicks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("opened"); // empty: nothing is opened
        QTest::newRow("mail") << "Edit_dzyx" << "w@x.cn" << QByteArray("mailto:w@x.cn");
        QTest::newRow("mail with headers stays one address")
            << "Edit_dzyx" << "a@b.cn?cc=c@d.cn&attach=/etc/passwd"
            << QByteArray("mailto:a@b.cn%3Fcc%3Dc@d.cn%26attach%3D%2Fetc%2Fpasswd");
        QTest::newRow("mail with a second recipient") << "Edit_dzyx" << "a@b.cn,c@d.cn" << QByteArray("mailto:a@b.cn%2Cc@d.cn");
        QTest::newRow("empty mail") << "Edit_dzyx" << "" << QByteArray();
        QTest::newRow("web page") << "Edit_grzy" << "http://w.cn/a" << QByteArray("http://w.cn/a");
        QTest::newRow("secure web page") << "Edit_grzy" << "HTTPS://w.cn" << QByteArray("https://w.cn");
        QTest::newRow("bare prefix") << "Edit_grzy" << "http://" << QByteArray();
        QTest::newRow("local file") << "Edit_grzy" << "file:///etc/passwd" << QByteArray();
        QTest::newRow("local path") << "Edit_grzy" << "/usr/bin/xterm" << QByteArray();
        QTest::newRow("other scheme") << "Edit_grzy" << "javascript:alert(1)" << QByteArray();
        QTest::newRow("empty page") << "Edit_grzy" << "" << QByteArray();
    }

    void linkDoubleClicks()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QByteArray, opened);
        Book book;
        auto *edit = book.form.findChild<QLineEdit *>(field);
        edit->setText(text);
        QTest::mouseDClick(edit, Qt::LeftButton);
        QCOMPARE(textColour(edit), QColor(128, 0, 0));
        const QList<QUrl> &urls = book.services.shell->opened;
        QCOMPARE(urls.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty()) {
            QCOMPARE(urls.first().toEncoded(), opened);
            if (field == QLatin1String("Edit_dzyx")) {
                QVERIFY(!urls.first().hasQuery());
                QCOMPARE(urls.first().path(QUrl::FullyDecoded), text);
            }
        }
    }

    // ---- add, update, delete ---------------------------------------------------------

    void messages_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("engineRefuses");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("staysOpen");
        const int owned = int(MessageKind::OwnedWarning), app = int(MessageKind::ApplicationBox),
                  typed = int(MessageKind::TypedDialog), plain = int(MessageKind::Plain);
        const int warning = int(MessageIcon::Warning), info = int(MessageIcon::Information),
                  none = int(MessageIcon::None);
        const QString family = QStringLiteral("家庭"), college = QStringLiteral("大学同学");
        QTest::newRow("add: name empty") << "add" << " \t" << "3" << family << false << owned << "警告" << warning << "  姓名不能少！  " << true;
        QTest::newRow("add: category empty") << "add" << "王五" << "3" << " " << false << owned << "警告" << warning << "  类型不能少！  " << true;
        QTest::newRow("add: category not a name") << "add" << "王五" << "3" << "同乡" << false << owned << "警告" << warning << "  类型不能少！  " << true;
        QTest::newRow("add: number empty") << "add" << "王五" << " " << family << false << owned << "警告" << warning << "  序号不能少！  " << true;
        QTest::newRow("add: already there") << "add" << "张三" << "1" << family << false << app << "提示" << info << "  这个 序号-姓名 已经存在！  " << true;
        QTest::newRow("add: added") << "add" << "王五" << "3" << family << false << plain << "Tellaro" << none << "  序号3 - 王五 被成功添加！  " << false;
        QTest::newRow("update: name empty") << "update" << "  " << "1" << college << false << typed << "Warning" << warning << "  请选定一个要修改的记录！  " << true;
        QTest::newRow("update: category not a name") << "update" << "张三" << "1" << "同乡" << false << owned << "警告" << warning << "  类型不能少！  " << true;
        QTest::newRow("update: renamed, category emptied by typing") << "update" << "王五" << "1" << "" << false << typed << "Warning" << warning << "  这个记录不存在！  " << true;
        QTest::newRow("update: not found") << "update" << "王五" << "1" << college << false << typed << "Warning" << warning << "  这个记录不存在！  " << true;
        QTest::newRow("update: written") << "update" << "张三" << "1" << college << false << plain << "Tellaro" << none << "  成功修改：序号1 - 张三 !   " << false;
        QTest::newRow("update: engine refuses") << "update" << "张三" << "1" << college << true << app << "提示" << info << "系统出错,注意数据输入完整" << false;
        QTest::newRow("delete: name empty") << "delete" << "" << "1" << college << false << typed << "Warning" << warning << "  请选定一个要删除的记录！  " << true;
        QTest::newRow("delete: not found") << "delete" << "张三" << "9" << college << false << typed << "Warning" << warning << "  这个记录不存在！  " << true;
        QTest::newRow("delete: deleted") << "delete" << "张三" << "1" << college << false << plain << "Tellaro" << none << "  序号1 - 张三 已经被删除！ " << false;
    }

    void messages()
    {
        QFETCH(QString, operation);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, category);
        QFETCH(bool, engineRefuses);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(QString, text);
        QFETCH(bool, staysOpen);
        Book book;
        TProgramForm &f = book.form;
        if (operation == QLatin1String("add"))
            book.addMode();
        else
            book.editMode(1);
        f.Edit_xm->setText(name);
        f.Edit_id->setText(number);
        book.pickCategory(category);
        f.Edit_sjhm1->setText(QStringLiteral("139"));
        if (engineRefuses)
            book.db.exec(QStringLiteral("create trigger refuse before update on xinxi "
                                        "begin select raise(abort, '拒绝'); end"));
        const QString before = book.db.column(QStringLiteral("select 姓名||手机号码1 from xinxi order by rowid"));

        QPushButton *button = operation == QLatin1String("add")      ? f.addButton
                              : operation == QLatin1String("update") ? f.updateButton
                                                                     : f.delButton;
        // Every box comes under the hourglass; the normal cursor is back afterwards.
        bool waitCursorDuringBox = false;
        book.messages().onShow = [&](const MessageRequest &) {
            waitCursorDuringBox = QApplication::overrideCursor() &&
                                  QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        };
        button->click();
        QVERIFY(waitCursorDuringBox);
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        QCOMPARE(book.messages().shown.size(), 1);
        const MessageRequest &box = book.messages().last();
        QCOMPARE(int(box.kind), kind);
        QCOMPARE(box.caption, caption);
        QCOMPARE(int(box.icon), icon);
        QCOMPARE(box.text, text);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        if (box.kind == MessageKind::OwnedWarning)
            QCOMPARE(box.owner, &f);
        QCOMPARE(f.isVisible(), staysOpen);
        QVERIFY(book.main.ADOQuery1->isOpen()); // the list is back after every outcome
        if (staysOpen || engineRefuses)
            QCOMPARE(book.db.column(QStringLiteral("select 姓名||手机号码1 from xinxi order by rowid")), before);
    }

    // While a warning is on the screen the list is closed; it is open again afterwards.
    void listClosedDuringTheOperation()
    {
        Book book;
        book.editMode(1);
        book.form.Edit_xm->setText(QStringLiteral("无此人"));
        bool openDuringBox = true;
        book.messages().onShow = [&](const MessageRequest &) { openDuringBox = book.main.ADOQuery1->isOpen(); };
        book.form.updateButton->click();
        QVERIFY(!openDuringBox);
        QVERIFY(book.main.ADOQuery1->isOpen());
        QCOMPARE(book.main.ADOQuery1->recordCount(), 2);
    }

    // An update reopens the list with the statement it holds, a search result included.
    void updateKeepsTheSearch()
    {
        Book book;
        const QString search = ListStatement::text().replace(QStringLiteral("order by"),
                                                             QStringLiteral("and 姓名=\"李四\" order by"));
        book.main.ADOQuery1->close();
        book.main.ADOQuery1->clearSql();
        book.main.ADOQuery1->addSql(search);
        book.main.ADOQuery1->open();
        book.editMode(2);
        book.form.Edit_qq->setText(QStringLiteral("12345"));
        book.form.updateButton->click();
        QCOMPARE(book.main.ADOQuery1->statement(), search);
        QCOMPARE(book.main.ADOQuery1->recordCount(), 1);
        QCOMPARE(book.main.ADOQuery1->text(ListStatement::Qq), QStringLiteral("12345"));
    }

    void lookUpQuirks_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("editing"); // the contact shown in edit mode
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("contacts");
        QTest::newRow("add: known name, other contact's number")
            << "add" << 0 << "张三" << "2" << "  这个 序号-姓名 已经存在！  " << "1张三|2李四";
        QTest::newRow("add: new name, used number")
            << "add" << 0 << "王五" << "2" << "  序号2 - 王五 被成功添加！  " << "1张三|2李四|2王五";
        QTest::newRow("add: known name, new number")
            << "add" << 0 << "张三" << "3" << "  序号3 - 张三 被成功添加！  " << "1张三|2李四|3张三";
        QTest::newRow("update: renamed contact")
            << "update" << 2 << "王五" << "2" << "  这个记录不存在！  " << "1张三|2李四";
        QTest::newRow("update: renamed to another contact's name")
            << "update" << 2 << "张三" << "2" << "  成功修改：序号2 - 张三 !   " << "1张三|2张三";
        QTest::newRow("delete: name and number of different contacts")
            << "delete" << 1 << "张三" << "2" << "  这个记录不存在！  " << "1张三|2李四";
    }

    void lookUpQuirks()
    {
        QFETCH(QString, operation);
        QFETCH(int, editing);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, message);
        QFETCH(QString, contacts);
        Book book;
        if (editing)
            book.editMode(editing);
        else
            book.addMode();
        book.form.Edit_xm->setText(name);
        book.form.Edit_id->setText(number);
        book.pickCategory(QStringLiteral("朋友"));
        (operation == QLatin1String("add") ? book.form.addButton
         : operation == QLatin1String("update") ? book.form.updateButton
                                                : book.form.delButton)->click();
        QCOMPARE(book.messages().texts(), QStringList{message});
        QCOMPARE(book.names(), contacts);
    }

    // The delete removes exactly the rows with that name and number, whatever the name holds.
    void deleteTakesTheNameAsOneValue()
    {
        Book book;
        book.db.addContact(3, QStringLiteral("x\" or \"1\"=\"1"), 1);
        book.db.addContact(3, QStringLiteral("x"), 1);
        book.main.allButtonClick();
        book.editMode(3);
        book.form.Edit_xm->setText(QStringLiteral("x\" or \"1\"=\"1"));
        book.form.delButton->click();
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  序号3 - x\" or \"1\"=\"1 已经被删除！ ")});
        QCOMPARE(book.names(), QStringLiteral("1张三|2李四|3x"));
    }

    void dates()
    {
        Book book;
        book.addMode();
        book.form.Edit_xm->setText(QStringLiteral("王五"));
        book.pickCategory(QStringLiteral("家庭"));
        book.form.addButton->click();
        QCOMPARE(book.db.scalar(QStringLiteral("select 修改日期 from xinxi where 姓名='王五'")).toString(),
                 QStringLiteral("2026-12-12 00:00:00"));

        // The insert stores the picker's date ...
        book.addMode();
        book.form.Edit_xm->setText(QStringLiteral("赵六"));
        book.pickCategory(QStringLiteral("家庭"));
        book.form.DateTimePicker1->setDate(QDate(2020, 5, 6));
        book.form.addButton->click();
        QCOMPARE(book.db.scalar(QStringLiteral("select 修改日期 from xinxi where 姓名='赵六'")).toString(),
                 QStringLiteral("2020-05-06 00:00:00"));

        // ... the update today's date, whatever the picker shows.
        book.services.clock->time = QDateTime(QDate(2027, 1, 2), QTime(8, 9, 10));
        book.editMode(1);
        book.form.DateTimePicker1->setDate(QDate(2001, 1, 1));
        book.form.updateButton->click();
        QCOMPARE(book.db.scalar(QStringLiteral("select 修改日期 from xinxi where id=1")).toString(),
                 QStringLiteral("2027-01-02 00:00:00"));
    }

    // Mended: a 0 typed into the birthday is a 0; an untouched place is a blank.
    void birthdayDigits()
    {
        Book book;
        book.addMode();
        TProgramForm &f = book.form;
        f.MaskEdit_sr->setCursorPosition(0);
        QTest::keyClicks(f.MaskEdit_sr, QStringLiteral("198001"));
        QCOMPARE(f.birthdayText(), QStringLiteral("1980-01-  "));
        QTest::keyClicks(f.MaskEdit_sr, QStringLiteral("05"));
        QCOMPARE(f.birthdayText(), QStringLiteral("1980-01-05"));
        f.Edit_xm->setText(QStringLiteral("王五"));
        book.pickCategory(QStringLiteral("家庭"));
        f.addButton->click();
        QCOMPARE(book.db.scalar(QStringLiteral("select 生日 from xinxi where 姓名='王五'")).toString(),
                 QStringLiteral("1980-01-05"));
    }

    // Mended: a category text equal to a name selects that entry.
    void categoryTypedAsText()
    {
        Book book;
        book.addMode();
        book.form.Edit_xm->setText(QStringLiteral("王五"));
        book.form.setCategoryText(QStringLiteral("商务"));
        QCOMPARE(book.form.ComboBox_lx->currentIndex(), -1);
        book.form.addButton->click();
        QCOMPARE(book.db.scalar(QStringLiteral("select 类型 from xinxi where 姓名='王五'")).toLongLong(), 7);
        QCOMPARE(book.form.ComboBox_lx->currentIndex(), 7);
    }

    // Mended: after an engine error in add or delete the list is open again.
    void engineErrorsReopenTheList_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("add") << "add";
        QTest::newRow("delete") << "delete";
    }

    void engineErrorsReopenTheList()
    {
        QFETCH(QString, operation);
        Book book;
        const bool adding = operation == QLatin1String("add");
        book.db.exec(QStringLiteral("create trigger refuse before %1 on xinxi begin select raise(abort, '文件只读'); end")
                         .arg(adding ? QStringLiteral("insert") : QStringLiteral("delete")));
        if (adding) {
            book.addMode();
            book.form.Edit_xm->setText(QStringLiteral("王五"));
            book.pickCategory(QStringLiteral("家庭"));
            book.form.addButton->click();
        } else {
            book.editMode(2);
            book.form.delButton->click();
        }
        QCOMPARE(book.messages().shown.size(), 1);
        QCOMPARE(book.messages().last().kind, MessageKind::ErrorReport);
        QVERIFY(book.messages().last().text.contains(QStringLiteral("文件只读")));
        QVERIFY(book.main.ADOQuery1->isOpen());
        QCOMPARE(book.main.ADOQuery1->recordCount(), 2);
        QVERIFY(book.form.isVisible());
        QCOMPARE(book.names(), QStringLiteral("1张三|2李四"));
    }

    void menuCommandsClickTheButtons()
    {
        Book book;
        book.editMode(2);
        book.form.close();
        book.form.Edit_msn->setText(QStringLiteral("ls@msn"));
        book.main.N18Click();
        QCOMPARE(book.db.scalar(QStringLiteral("select MSN from xinxi where id=2")).toString(), QStringLiteral("ls@msn"));
        book.main.N19Click();
        QCOMPARE(book.names(), QStringLiteral("1张三"));
        QCOMPARE(book.messages().texts(), QStringList({QStringLiteral("  成功修改：序号2 - 李四 !   "),
                                                       QStringLiteral("  序号2 - 李四 已经被删除！ ")}));
    }

    // All eighteen fields there and back: 50-character texts, blanks around the name,
    // 250-character remarks over several lines.
    void roundTrip()
    {
        Book book;
        TProgramForm &f = book.form;
        auto fifty = [](const QString &seed) {
            QString s;
            while (s.size() < 50)
                s += seed;
            return s.left(50);
        };
        const QString name = QStringLiteral("  ") + fifty(QStringLiteral("欧阳")).left(46) + QStringLiteral("  ");
        const QString line = QStringLiteral("有\"引号\"和'单引号'").leftJustified(18, u'。') + QStringLiteral("\r\n");
        const QString remarks = line.repeated(12) + QString(10, u'尾');
        QCOMPARE(remarks.size(), 250);

        struct Field { QLineEdit *edit; const char *column; QString value; };
        const QList<Field> texts{
            {f.Edit_sjhm1, "手机号码1", fifty(QStringLiteral("1"))}, {f.Edit_sjhm2, "手机号码2", fifty(QStringLiteral("2"))},
            {f.Edit_xlt, "小灵通", fifty(QStringLiteral("3"))}, {f.Edit_msn, "MSN", fifty(QStringLiteral("msn"))},
            {f.Edit_qq, "QQ", fifty(QStringLiteral("4"))}, {f.Edit_jtdh, "家庭电话", fifty(QStringLiteral("家"))},
            {f.Edit_bgdh, "办公电话", fifty(QStringLiteral("5"))}, {f.Edit_cz, "传真", fifty(QStringLiteral("6"))},
            {f.Edit_txdz, "通信地址", fifty(QStringLiteral("北京路"))}, {f.Edit_dzyx, "电子邮箱", fifty(QStringLiteral("m@"))},
            {f.Edit_grzy, "个人主页", fifty(QStringLiteral("http://"))}};

        book.addMode();
        f.Edit_xm->setText(name);
        f.ComboBox_xb->setCurrentIndex(1);
        f.MaskEdit_sr->setText(QStringLiteral("1999-10-20"));
        for (const Field &t : texts)
            t.edit->setText(t.value);
        f.setRemarksText(remarks);
        f.ComboBox_lx->setCurrentIndex(8);
        f.DateTimePicker1->setDate(QDate(2021, 3, 4));
        f.addButton->click();
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  序号3 - %1 被成功添加！  ").arg(name)});

        auto stored = [&](const char *column) {
            return book.db.scalar(QStringLiteral("select \"%1\" from xinxi where id=3").arg(QString::fromUtf8(column)));
        };
        QCOMPARE(stored("姓名").toString(), name);
        QCOMPARE(stored("性别").toString(), QStringLiteral("女"));
        QCOMPARE(stored("生日").toString(), QStringLiteral("1999-10-20"));
        for (const Field &t : texts)
            QCOMPARE(stored(t.column).toString(), t.value);
        QCOMPARE(stored("备注").toString(), remarks);
        QCOMPARE(stored("类型").toLongLong(), 8);
        QCOMPARE(stored("修改日期").toString(), QStringLiteral("2021-03-04 00:00:00"));

        // Back into the window, and written again unchanged by an update.
        book.messages().clear();
        book.editMode(3);
        QCOMPARE(f.Edit_xm->text(), name);
        QCOMPARE(f.ComboBox_xb->currentText(), QStringLiteral("女"));
        QCOMPARE(f.birthdayText(), QStringLiteral("1999-10-20"));
        for (const Field &t : texts)
            QCOMPARE(t.edit->text(), t.value);
        QCOMPARE(f.remarksText(), remarks);
        QCOMPARE(f.ComboBox_lx->currentIndex(), 8);
        QCOMPARE(f.ComboBox_lx->currentText(), QStringLiteral("其他"));
        QCOMPARE(f.Edit_id->text(), QStringLiteral("3"));
        f.updateButton->click();
        QCOMPARE(book.messages().texts(), QStringList{QStringLiteral("  成功修改：序号3 - %1 !   ").arg(name)});
        QCOMPARE(stored("姓名").toString(), name);
        QCOMPARE(stored("备注").toString(), remarks);
        for (const Field &t : texts)
            QCOMPARE(stored(t.column).toString(), t.value);
        QCOMPARE(stored("类型").toLongLong(), 8);
    }
};

QTEST_MAIN(EditingTest)
#include "tst_editing.moc"
