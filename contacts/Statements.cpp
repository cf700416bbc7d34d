/*
 * Builds the statement texts the contact book runs, as plain strings. The list, search and rowid
 * listings share one select list that joins each contact in xinxi to its category row in leixing.
 * A search is a mode's fixed pieces with the keyword, passed through JetDialect::inLiteral, put
 * between them. pinyinSearch reuses those pieces and adds one alternative before the closing
 * parenthesis. The other statements work on rows by rowid or by name and number, on the
 * dismissed-duplicates table, on renumbering passes and on inserts by named parameters.
 */
#include "contacts/Statements.h"

#include "contacts/ContactFields.h"
#include "store/JetDialect.h"

namespace {

// Select list, tables and join of the list statement.
const QString listBody = QStringLiteral(
    "xinxi.id,姓名,性别,手机号码1,手机号码2,小灵通,MSN,QQ,家庭电话,办公电话,传真,通信地址,"
    "电子邮箱,个人主页,生日,备注,leixing.类型,修改日期,leixing.id from xinxi,leixing "
    "where xinxi.类型=leixing.id");

} // namespace

namespace Statements {

QString list()
{
    return QStringLiteral("select  ") + listBody + QStringLiteral(" order by xinxi.id");
}

QStringList searchPieces(SearchMode mode)
{
    // The first piece of each mode opens the condition and a like literal with "%. Each later
    // piece closes the previous literal with %" and opens the next one, and the last piece closes
    // the parenthesis and sets the order. For NameOrCategory and keyword 张 the join gives … and
    // (姓名 like "%张%"  or leixing.类型 like "%张%")order by xinxi.id.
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
    // Reached only for a value outside the enum; the empty list joins to an empty statement.
    return {};
}

QString search(SearchMode mode, const QString &keyword)
{
    // The keyword goes between every two pieces, so a mode of n pieces holds it n − 1 times: 15
    // times for All, 3 for MobileOrPhs.
    return searchPieces(mode).join(JetDialect::inLiteral(keyword));
}

bool searchesNames(SearchMode mode)
{
    return mode == SearchMode::All || mode == SearchMode::NameOrCategory;
}

QString pinyinSearch(SearchMode mode, const QString &keyword, const QString &pinyinKey)
{
    QStringList pieces = searchPieces(mode);
    // A mode that does not look in the name column gives exactly the text search() gives.
    if (!searchesNames(mode))
        return pieces.join(JetDialect::inLiteral(keyword));
    // The last piece closes the last like's literal and then the alternatives: the
    // condition goes in between, so the statement's own order places its rows.
    QString &last = pieces.last();
    // closing is 2, the length of %". For NameOrCategory and key zs, the last piece becomes %" or
    // pinyin_match(姓名,"zs"))order by xinxi.id, so the new alternative sits inside the parenthesis.
    const qsizetype closing = QStringLiteral("%\"").size();
    last.insert(closing, QStringLiteral(" or %1(姓名,\"%2\")")
                             .arg(QString::fromLatin1(pinyinFunction), JetDialect::inLiteral(pinyinKey)));
    return pieces.join(JetDialect::inLiteral(keyword));
}

QString listWithRowIds()
{
    return QStringLiteral("select xinxi.rowid as rowid,") + listBody + QStringLiteral(" order by xinxi.id");
}

QString listWithRowIds(const QList<qint64> &rowIds)
{
    // The row identities are written into the text as decimal numbers, not bound. Rowids 3 and 7
    // give … and xinxi.rowid in (3,7) order by xinxi.id.
    QStringList numbers;
    for (const qint64 rowId : rowIds)
        numbers << QString::number(rowId);
    return QStringLiteral("select xinxi.rowid as rowid,") + listBody + QStringLiteral(" and xinxi.rowid in (")
           + numbers.join(QLatin1Char(',')) + QStringLiteral(") order by xinxi.id");
}

QString rowById()
{
    return QStringLiteral("select * from xinxi where rowid=:row");
}

QString removeById()
{
    return QStringLiteral("delete from xinxi where rowid=:row");
}

QString createDismissedGroups()
{
    return QStringLiteral("create table if not exists dismissed_duplicates (signature TEXT primary key)");
}

QString dismissedGroupsExists()
{
    return QStringLiteral("select name from sqlite_master where type=\"table\" and name=\"dismissed_duplicates\"");
}

QString dismissedGroups()
{
    return QStringLiteral("select signature from dismissed_duplicates");
}

QString insertDismissedGroup()
{
    // signature is the table's primary key, so inserting a signature that is already stored leaves
    // the table as it is.
    return QStringLiteral("insert or ignore into dismissed_duplicates values(:signature)");
}

QString renumberPass(RenumberOrder order)
{
    switch (order) {
    case RenumberOrder::ByName: return QStringLiteral("select * from xinxi order by 姓名");
    case RenumberOrder::ByCategory: return QStringLiteral("select * from xinxi order by 类型");
    case RenumberOrder::ByModified: return QStringLiteral("select * from xinxi order by 修改日期");
    }
    return {};
}

QString lookUpByNumber()
{
    return QStringLiteral("select * from xinxi order by id");
}

QString lookUpByName()
{
    return QStringLiteral("select * from xinxi order by 姓名");
}

QString insert()
{
    // "Xinxi": the table as the insert has always named it; names match regardless of case.
    QStringList parameters;
    // The insert names no columns, so the parameters must follow ContactFields::tableOrder() in
    // the table's own column order for each value to land in its column.
    for (ContactField f : ContactFields::tableOrder())
        parameters << QLatin1Char(':') + ContactFields::info(f).parameter;
    return QStringLiteral("insert into Xinxi values(") + parameters.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString remove(const QString &name, const QVariant &number)
{
    // A text number is quoted and passed through inLiteral; any other number is written as a whole
    // number. For 张三 with 5 this gives delete * from xinxi where 姓名="张三" and id=5, and with "5" it
    // gives … id="5".
    const QString id = number.metaType().id() == QMetaType::QString
                           ? QStringLiteral("\"") + JetDialect::inLiteral(number.toString()) + QLatin1Char('"')
                           : QString::number(number.toLongLong());
    return QStringLiteral("delete * from xinxi where 姓名=\"") + JetDialect::inLiteral(name)
           + QStringLiteral("\" and id=") + id;
}

} // namespace Statements
