// The detail window's three writers: add, change and delete the contact it holds. Each
// works with the main window's list query closed, in a query of its own on the main
// window's connection, and opens the list again when it is done.
#include "editing/TProgramForm.h"

#include "app/MainForm.h"
#include "editing/KeyFilter.h"
#include "platform/Blanks.h"
#include "platform/Guard.h"
#include "platform/MessageService.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "store/JetDialect.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>

namespace {

const QString missingCategory = QStringLiteral("  类型不能少！  ");
const QString notFound = QStringLiteral("  这个记录不存在！  ");

// Looks the contact up: a row with the name, then, again from the first row, a row with
// the number. The two finds are independent; on success the query stands on the row
// found by the number.
bool lookUp(DbQuery &query, const QString &statement, const QString &name, const QString &number)
{
    query.close();
    query.clearSql();
    query.addSql(statement);
    query.open();
    if (!query.locate(query.field(1).name, name))
        return false;
    return query.locate(query.field(0).name, number);
}

// Runs one of the three operations: under the hourglass, with the list closed and a query
// of its own on the main window's connection. Engine errors go to the guard's report, the
// list opened again first so the grid does not stay empty behind it.
template <typename Body>
void runWriter(MessageService &messages, TmainForm &mainForm, Body body)
{
    runGuarded(messages, [&] {
        WaitCursor wait;
        DbQuery &list = *mainForm.ADOQuery1;
        list.close();
        try {
            DbQuery query(mainForm.ADOConnection1);
            body(list, query);
        } catch (...) {
            try {
                if (!list.isOpen())
                    list.open();
            } catch (...) {
                // the first error is the one reported
            }
            throw;
        }
    });
}

} // namespace

void TProgramForm::addButtonClick()
{
    runWriter(messages(), *mainForm_, [this](DbQuery &list, DbQuery &query) {
        const QString name = Edit_xm->text();
        const QString number = Edit_id->text();
        QString warning;
        if (trimBlanks(name).isEmpty())
            warning = QStringLiteral("  姓名不能少！  ");
        else if (trimBlanks(ComboBox_lx->currentText()).isEmpty() || chosenCategory() < 0)
            warning = missingCategory;
        else if (trimBlanks(number).isEmpty())
            warning = QStringLiteral("  序号不能少！  ");
        if (!warning.isEmpty()) {
            messages().ownedWarning(this, warning);
            list.open();
            return;
        }
        if (lookUp(query, QStringLiteral("select * from xinxi order by id"), name, number)) {
            messages().applicationBox(QStringLiteral("  这个 序号-姓名 已经存在！  "),
                                      QStringLiteral("提示"), MessageIcon::Information);
            list.open();
            return;
        }
        query.close();
        query.clearSql();
        query.addSql(QStringLiteral(
            "insert into Xinxi values(:id,:xm,:xb,:sr,:sjhm1,:sjhm2,:xlt,:msn,:qq,:jtdh,:bgdh,"
            ":czhm,:txdz,:dzyx,:grzy,:bz,:lx,:xgrq)"));
        query.clearParameters();
        query.addParameter(QStringLiteral("id"), FieldType::Integer, number, 10);
        query.addParameter(QStringLiteral("xm"), FieldType::Text, name, 50);
        query.addParameter(QStringLiteral("xb"), FieldType::Text, ComboBox_xb->currentText(), 30);
        query.addParameter(QStringLiteral("sr"), FieldType::Text, birthdayText(), 30);
        query.addParameter(QStringLiteral("sjhm1"), FieldType::Text, Edit_sjhm1->text(), 50);
        query.addParameter(QStringLiteral("sjhm2"), FieldType::Text, Edit_sjhm2->text(), 50);
        query.addParameter(QStringLiteral("xlt"), FieldType::Text, Edit_xlt->text(), 50);
        query.addParameter(QStringLiteral("msn"), FieldType::Text, Edit_msn->text(), 50);
        query.addParameter(QStringLiteral("qq"), FieldType::Text, Edit_qq->text(), 50);
        query.addParameter(QStringLiteral("jtdh"), FieldType::Text, Edit_jtdh->text(), 50);
        query.addParameter(QStringLiteral("bgdh"), FieldType::Text, Edit_bgdh->text(), 50);
        query.addParameter(QStringLiteral("czhm"), FieldType::Text, Edit_cz->text(), 50);
        query.addParameter(QStringLiteral("txdz"), FieldType::Text, Edit_txdz->text(), 50);
        query.addParameter(QStringLiteral("dzyx"), FieldType::Text, Edit_dzyx->text(), 50);
        query.addParameter(QStringLiteral("grzy"), FieldType::Text, Edit_grzy->text(), 50);
        query.addParameter(QStringLiteral("bz"), FieldType::Text, remarksText(), 250);
        query.addParameter(QStringLiteral("lx"), FieldType::Integer, ComboBox_lx->currentIndex(), 10);
        query.addParameter(QStringLiteral("xgrq"), FieldType::DateTime, DateTimePicker1->dateTime(), 8);
        query.execSql();
        query.clearSql();
        list.open();
        messages().plain(QStringLiteral("  序号%1 - %2 被成功添加！  ").arg(number, name));
        close();
    });
}

bool TProgramForm::findContact(DbQuery &query, const QString &statement, const QString &noNameMessage)
{
    DbQuery &list = *mainForm_->ADOQuery1;
    if (trimBlanks(Edit_xm->text()).isEmpty()) {
        messages().typedDialog(MessageIcon::Warning, noNameMessage);
        list.open();
        return false;
    }
    if (!lookUp(query, statement, Edit_xm->text(), Edit_id->text())) {
        messages().typedDialog(MessageIcon::Warning, notFound);
        list.open();
        return false;
    }
    return true;
}

void TProgramForm::updateButtonClick()
{
    runWriter(messages(), *mainForm_, [this](DbQuery &list, DbQuery &query) {
        const QString name = Edit_xm->text();
        const QString number = Edit_id->text();
        if (!findContact(query, QStringLiteral("select * from xinxi order by 姓名"),
                         QStringLiteral("  请选定一个要修改的记录！  ")))
            return;
        // A category text that names no category would store a category no list shows;
        // asked only once the contact is found, so a renamed contact is still "not found".
        if (chosenCategory() < 0) {
            messages().ownedWarning(this, missingCategory);
            list.open();
            return;
        }
        try {
            query.edit();
            query.setValue(QStringLiteral("姓名"), name);
            query.setValue(QStringLiteral("小灵通"), Edit_xlt->text());
            query.setValue(QStringLiteral("性别"), ComboBox_xb->currentText());
            query.setValue(QStringLiteral("生日"), birthdayText());
            query.setValue(QStringLiteral("手机号码1"), Edit_sjhm1->text());
            query.setValue(QStringLiteral("手机号码2"), Edit_sjhm2->text());
            query.setValue(QStringLiteral("MSN"), Edit_msn->text());
            query.setValue(QStringLiteral("QQ"), Edit_qq->text());
            query.setValue(QStringLiteral("家庭电话"), Edit_jtdh->text());
            query.setValue(QStringLiteral("办公电话"), Edit_bgdh->text());
            query.setValue(QStringLiteral("传真"), Edit_cz->text());
            query.setValue(QStringLiteral("通信地址"), Edit_txdz->text());
            query.setValue(QStringLiteral("电子邮箱"), Edit_dzyx->text());
            query.setValue(QStringLiteral("个人主页"), Edit_grzy->text());
            query.setValue(QStringLiteral("备注"), remarksText());
            query.setValue(QStringLiteral("类型"), ComboBox_lx->currentIndex());
            query.setValue(QStringLiteral("修改日期"),
                           QDateTime(mainForm_->platform().clock->now().date(), QTime(0, 0)));
            query.post();
            messages().plain(QStringLiteral("  成功修改：序号%1 - %2 !   ").arg(number, name));
        } catch (const std::exception &) {
            messages().applicationBox(QStringLiteral("系统出错,注意数据输入完整"), QStringLiteral("提示"),
                                      MessageIcon::Information);
            query.cancel(); // the change not yet stored is dropped with the query
            query.close();
        }
        list.open();
        close();
    });
}

void TProgramForm::delButtonClick()
{
    runWriter(messages(), *mainForm_, [this](DbQuery &list, DbQuery &query) {
        const QString name = Edit_xm->text();
        const QString number = Edit_id->text();
        if (!findContact(query, QStringLiteral("select * from xinxi order by id"),
                         QStringLiteral("  请选定一个要删除的记录！  ")))
            return;
        // The number stands in the statement as the whole number the look-up matched, not
        // as typed text; the name stays one literal whatever it holds.
        query.close();
        query.clearSql();
        query.addSql(QStringLiteral("delete * from xinxi where 姓名=\"") + JetDialect::inLiteral(name)
                     + QStringLiteral("\" and id=") + QString::number(number.toLongLong()));
        const int deleted = query.execSql();
        query.clearSql();
        list.open();
        // The name and the number may belong to two different contacts: then no row
        // has both and nothing was deleted.
        if (deleted == 0) {
            messages().typedDialog(MessageIcon::Warning, notFound);
            return;
        }
        messages().plain(QStringLiteral("  序号%1 - %2 已经被删除！ ").arg(number, name));
        close();
    });
}
