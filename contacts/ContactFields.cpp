/*
 * Keeps one table of the eighteen contact fields and the nine category names, each built once as a
 * function-local static and returned by reference, and derives from it the lookups the other parts
 * use. info() indexes the table by the enum's value, so its rows must stay in ContactField order.
 * tableOrder() gives the separate order of the table's columns that a positional insert needs, and
 * listFieldNames() adds the category number as a nineteenth list field. A category's number is its
 * position in names(), found either from a QString or from raw UTF-8 bytes.
 */
#include "contacts/ContactFields.h"

namespace ContactFields {

const QList<ContactFieldInfo> &all()
{
    using F = ContactField;
    using K = KeyRule;
    const FieldType text = FieldType::Text;
    // Each row gives, in order: field, column, label, insert parameter, type, declared length,
    // list position, list name, key rule and key limit. The id's list name carries its table,
    // which tells it apart from the leixing.id that listFieldNames() appends. Only the category
    // has a label that differs from its column name.
    static const QList<ContactFieldInfo> fields{
        {F::Id, QStringLiteral("id"), QStringLiteral("序号"), QStringLiteral("id"), FieldType::Integer, 0, 0, QStringLiteral("xinxi.id"), K::Id, 10},
        {F::Name, QStringLiteral("姓名"), QStringLiteral("姓名"), QStringLiteral("xm"), text, 50, 1, QStringLiteral("姓名"), K::Name, 20},
        {F::Sex, QStringLiteral("性别"), QStringLiteral("性别"), QStringLiteral("xb"), text, 50, 2, QStringLiteral("性别"), K::Free, 0},
        {F::Mobile1, QStringLiteral("手机号码1"), QStringLiteral("手机号码1"), QStringLiteral("sjhm1"), text, 50, 3, QStringLiteral("手机号码1"), K::Number, 30},
        {F::HomePhone, QStringLiteral("家庭电话"), QStringLiteral("家庭电话"), QStringLiteral("jtdh"), text, 50, 4, QStringLiteral("家庭电话"), K::Free, 0},
        {F::OfficePhone, QStringLiteral("办公电话"), QStringLiteral("办公电话"), QStringLiteral("bgdh"), text, 50, 5, QStringLiteral("办公电话"), K::Number, 30},
        {F::Mobile2, QStringLiteral("手机号码2"), QStringLiteral("手机号码2"), QStringLiteral("sjhm2"), text, 50, 6, QStringLiteral("手机号码2"), K::Number, 30},
        {F::Phs, QStringLiteral("小灵通"), QStringLiteral("小灵通"), QStringLiteral("xlt"), text, 50, 7, QStringLiteral("小灵通"), K::Number, 30},
        {F::Fax, QStringLiteral("传真"), QStringLiteral("传真"), QStringLiteral("czhm"), text, 50, 8, QStringLiteral("传真"), K::Number, 30},
        {F::Msn, QStringLiteral("MSN"), QStringLiteral("MSN"), QStringLiteral("msn"), text, 50, 9, QStringLiteral("MSN"), K::Text, 50},
        {F::Qq, QStringLiteral("QQ"), QStringLiteral("QQ"), QStringLiteral("qq"), text, 50, 10, QStringLiteral("QQ"), K::Number, 30},
        {F::Address, QStringLiteral("通信地址"), QStringLiteral("通信地址"), QStringLiteral("txdz"), text, 50, 11, QStringLiteral("通信地址"), K::Text, 50},
        {F::Email, QStringLiteral("电子邮箱"), QStringLiteral("电子邮箱"), QStringLiteral("dzyx"), text, 50, 12, QStringLiteral("电子邮箱"), K::Text, 50},
        {F::HomePage, QStringLiteral("个人主页"), QStringLiteral("个人主页"), QStringLiteral("grzy"), text, 50, 13, QStringLiteral("个人主页"), K::Text, 50},
        {F::Birthday, QStringLiteral("生日"), QStringLiteral("生日"), QStringLiteral("sr"), text, 50, 14, QStringLiteral("生日"), K::Free, 0},
        {F::Remarks, QStringLiteral("备注"), QStringLiteral("备注"), QStringLiteral("bz"), text, 250, 15, QStringLiteral("备注"), K::Free, 0},
        {F::Category, QStringLiteral("类型"), QStringLiteral("所属类型"), QStringLiteral("lx"), FieldType::Integer, 0, 16, QStringLiteral("类型"), K::Free, 0},
        {F::Modified, QStringLiteral("修改日期"), QStringLiteral("修改日期"), QStringLiteral("xgrq"), FieldType::DateTime, 0, 17, QStringLiteral("修改日期"), K::Free, 0},
    };
    return fields;
}

const ContactFieldInfo &info(ContactField field)
{
    // This works only because row i of all() describes field i. For example, ContactField::Qq is
    // 10 and row 10 is QQ, so reordering the rows would silently break every info() call.
    return all()[int(field)];
}

QList<ContactField> tableOrder()
{
    using F = ContactField;
    // This order differs from ContactField order: Birthday comes fourth here but is 14 in the
    // enum. An insert that gives values by position must follow this list, not all().
    return {F::Id, F::Name, F::Sex, F::Birthday, F::Mobile1, F::Mobile2, F::Phs, F::Msn, F::Qq,
            F::HomePhone, F::OfficePhone, F::Fax, F::Address, F::Email, F::HomePage, F::Remarks,
            F::Category, F::Modified};
}

QStringList listFieldNames()
{
    QStringList names;
    for (const ContactFieldInfo &f : all())
        names << f.listName;
    // The eighteen names fill positions 0 to 17, so this one lands at 18. That matches
    // ListField::CategoryId and makes ListFieldCount 19.
    names << QStringLiteral("leixing.id");
    return names;
}

bool holdsNothing(ContactField field, const QString &text)
{
    const QString kept = text.trimmed();
    return kept.isEmpty() || (field == ContactField::HomePage && kept.compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0);
}

QDateTime changeStamp(const QDateTime &now)
{
    // Only the date is kept and the time is set to midnight. A change at 14:35 is therefore stored
    // as 00:00 of the same day.
    return QDateTime(now.date(), QTime(0, 0));
}

} // namespace ContactFields

namespace Categories {

const QStringList &names()
{
    static const QStringList list{QStringLiteral("未分类"), QStringLiteral("大学同学"), QStringLiteral("中学同学"),
                                  QStringLiteral("家庭"),   QStringLiteral("朋友"),     QStringLiteral("单位"),
                                  QStringLiteral("其它同学"), QStringLiteral("商务"),   QStringLiteral("其他")};
    return list;
}

int numberOf(const QString &name)
{
    // indexOf() looks for an exact, case-sensitive match and gives -1 when no name matches.
    return int(names().indexOf(name));
}

int numberOf(QByteArrayView utf8)
{
    // The UTF-8 forms are built once on the first call, so each later call compares bytes without
    // decoding. Bytes that differ from what toUtf8() gives, such as a leading byte order mark,
    // give -1.
    static const QList<QByteArray> utf8Names = [] {
        QList<QByteArray> list;
        for (const QString &category : names())
            list << category.toUtf8();
        return list;
    }();
    return int(utf8Names.indexOf(utf8));
}

} // namespace Categories
