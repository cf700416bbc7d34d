#pragma once
#include <QString>
#include <QStringList>

// The statement that lists every contact with a category, in number order, and the
// nineteen fields, by position, that every statement of the list query delivers.
namespace ListStatement {

inline QString text()
{
    return QStringLiteral(
        "select  xinxi.id,姓名,性别,手机号码1,手机号码2,小灵通,MSN,QQ,家庭电话,办公电话,传真,"
        "通信地址,电子邮箱,个人主页,生日,备注,leixing.类型,修改日期,leixing.id from xinxi,leixing "
        "where xinxi.类型=leixing.id order by xinxi.id");
}

enum Field {
    Id, Name, Sex, Mobile1, HomePhone, OfficePhone, Mobile2, Phs, Fax, Msn, Qq, Address,
    Email, HomePage, Birthday, Remarks, CategoryName, Modified, CategoryId, FieldCount
};

inline QStringList fieldNames()
{
    return {QStringLiteral("xinxi.id"), QStringLiteral("姓名"), QStringLiteral("性别"),
            QStringLiteral("手机号码1"), QStringLiteral("家庭电话"), QStringLiteral("办公电话"),
            QStringLiteral("手机号码2"), QStringLiteral("小灵通"), QStringLiteral("传真"),
            QStringLiteral("MSN"), QStringLiteral("QQ"), QStringLiteral("通信地址"),
            QStringLiteral("电子邮箱"), QStringLiteral("个人主页"), QStringLiteral("生日"),
            QStringLiteral("备注"), QStringLiteral("类型"), QStringLiteral("修改日期"),
            QStringLiteral("leixing.id")};
}

} // namespace ListStatement
