#pragma once
#include <QString>
#include <QStringList>

// The four ways of looking for a keyword, one per radio button of the search area.
enum class SearchMode {
    All,            // RadioButton1 所有: fifteen columns (not the e-mail address), in name order
    MobileOrPhs,    // RadioButton2 手机/小灵通
    PhoneOrFax,     // RadioButton3 电话/传真, distinct rows
    NameOrCategory  // RadioButton4 姓名/类型, distinct rows
};

// The search statements. Each is made of fixed pieces with the keyword, as typed, put
// between every two of them; the pieces carry the blanks the list query has always been
// given, so the statements stay exactly what they were.
namespace KeywordSearch {

QStringList pieces(SearchMode mode);

// The mode's statement for the keyword. The keyword goes into each text literal with its
// double quotes doubled, so whatever it holds it stays one literal; "%" and "_" in it act
// as wildcards of like.
QString statement(SearchMode mode, const QString &keyword);

// The warning shown when the keyword is empty.
QString emptyKeywordMessage(SearchMode mode);

// True when nothing but blanks and control characters is typed.
bool isEmptyKeyword(const QString &keyword);

} // namespace KeywordSearch
