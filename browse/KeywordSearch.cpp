/*
 * Builds the SQL text for each keyword search mode by joining that mode's fixed pieces with the
 * keyword, turned into literal text. It also supplies the warning shown for an empty keyword. The
 * pieces themselves open and close the quoted like patterns, so each gap between two pieces
 * becomes a %keyword% pattern.
 */
#include "browse/KeywordSearch.h"

#include "platform/Blanks.h"
#include "store/JetDialect.h"

namespace {

// Select list, tables and join of the list statement.
const QString listBody = QStringLiteral(
    "xinxi.id,姓名,性别,手机号码1,手机号码2,小灵通,MSN,QQ,家庭电话,办公电话,传真,通信地址,"
    "电子邮箱,个人主页,生日,备注,leixing.类型,修改日期,leixing.id from xinxi,leixing "
    "where xinxi.类型=leixing.id");

} // namespace

namespace KeywordSearch {

// The number of pieces fixes how often the keyword appears: All's sixteen pieces take it fifteen
// times, the four of MobileOrPhs and PhoneOrFax three times, and NameOrCategory's three pieces
// twice. All is ordered by name, the other modes by id.
QStringList pieces(SearchMode mode)
{
    switch (mode) {
    case SearchMode::All:
        return {QStringLiteral("select  ") + listBody + QStringLiteral(" and (姓名 like \"%"),
                QStringLiteral("%\" or 性别 like \"%"),
                QStringLiteral("%\" or 手机号码1 like \"%"),
                QStringLiteral("%\" or 手机号码2 like \"%"),
                QStringLiteral("%\" or 小灵通 like \"%"),
                QStringLiteral("%\" or MSN like \"%"),
                QStringLiteral("%\" or QQ like \"%"),
                QStringLiteral("%\" or 家庭电话 like \"%"),
                QStringLiteral("%\"  or 办公电话 like \"%"),
                QStringLiteral("%\"  or 传真 like \"%"),
                QStringLiteral("%\" or 通信地址 like \"%"),
                QStringLiteral("%\"  or 个人主页 like \"%"),
                QStringLiteral("%\" or 生日 like \"%"),
                QStringLiteral("%\" or 备注 like \"%"),
                QStringLiteral("%\"  or leixing.类型 like \"%"),
                QStringLiteral("%\")order by xinxi.姓名")};
    case SearchMode::MobileOrPhs:
        return {QStringLiteral("select  ") + listBody + QStringLiteral("  and (手机号码1 like \"%"),
                QStringLiteral("%\" or 手机号码2 like \"%"),
                QStringLiteral("%\"or 小灵通 like \"%"),
                QStringLiteral("%\") order by xinxi.id")};
    case SearchMode::PhoneOrFax:
        return {QStringLiteral("select distinct ") + listBody + QStringLiteral(" and (办公电话 like \"%"),
                QStringLiteral("%\" or 家庭电话 like \"%"),
                QStringLiteral("%\" or 传真 like \"%"),
                QStringLiteral("%\")order by xinxi.id")};
    case SearchMode::NameOrCategory:
        return {QStringLiteral("select distinct ") + listBody + QStringLiteral(" and (姓名 like \"%"),
                QStringLiteral("%\"  or leixing.类型 like \"%"),
                QStringLiteral("%\")order by xinxi.id")};
    }
    // Reached only for a value outside the enumeration; an empty list joins to an empty statement.
    return {};
}

QString statement(SearchMode mode, const QString &keyword)
{
    // The literal form of the keyword is made once and placed in every gap, so every like pattern
    // in one statement tests the same text.
    return pieces(mode).join(JetDialect::inLiteral(keyword));
}

QString emptyKeywordMessage(SearchMode mode)
{
    switch (mode) {
    case SearchMode::All: return QStringLiteral("关键字 不能少！");
    case SearchMode::MobileOrPhs: return QStringLiteral("你真的输入正确的 手机/小灵通 了么？");
    case SearchMode::PhoneOrFax: return QStringLiteral("输入你要找的 电话/传真号码 呢？");
    case SearchMode::NameOrCategory: return QStringLiteral("你要找的 姓名 呢？");
    }
    return {};
}

bool isEmptyKeyword(const QString &keyword)
{
    return trimBlanks(keyword).isEmpty();
}

} // namespace KeywordSearch
