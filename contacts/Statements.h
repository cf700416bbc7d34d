#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

// The four ways of looking for a keyword, one per search mode of the main window.
enum class SearchMode {
    All,            // 所有: fifteen columns (not the e-mail address), in name order
    MobileOrPhs,    // 手机/小灵通
    PhoneOrFax,     // 电话/传真, distinct rows
    NameOrCategory  // 姓名/类型, distinct rows
};

// The orders renumbering can give the contacts.
enum class RenumberOrder { ByName, ByCategory, ByModified };

// Every statement the contact book runs, in one place. The texts are in the Jet dialect
// of the store; literals are bound values there, whatever they hold.
namespace Statements {

// Every contact with a category, in number order.
QString list();

// A search is made of fixed pieces with the keyword, as typed, put between every two of
// them; the pieces carry the blanks the list has always been given.
QStringList searchPieces(SearchMode mode);
// The mode's statement for the keyword. The keyword goes into each text literal with its
// double quotes doubled, so whatever it holds it stays one literal; "%" and "_" in it act
// as wildcards of like.
QString search(SearchMode mode, const QString &keyword);

// The function a search calls to match a name against a key of pinyin letters.
inline constexpr char pinyinFunction[] = "pinyin_match";
// Whether a mode looks in the names and so can also find them by their pinyin.
bool searchesNames(SearchMode mode);
// The mode's statement with one more condition among its alternatives: the name matches
// `pinyinKey` by the pinyin function. The rows the plain statement finds are all found, in
// its order. Modes that do not look in the names get the plain statement.
QString pinyinSearch(SearchMode mode, const QString &keyword, const QString &pinyinKey);

// Every listed contact with its row's identity ("rowid") first, in number order: what the
// duplicate finder reads, with the fixed fields "rowid" and the list's.
QString listWithRowIds();
// The same for the listed contacts among these row identities.
QString listWithRowIds(const QList<qint64> &rowIds);
// The whole row of one contact by its identity (parameter :row), written back through it.
QString rowById();
// Deletes one contact by its identity (parameter :row).
QString removeById();
// The table of duplicate groups the user has said are not duplicates, made when first needed.
QString createDismissedGroups();
QString dismissedGroupsExists();
QString dismissedGroups();
QString insertDismissedGroup(); // parameter :signature

// The whole table, in the order renumbering writes 1, 2, 3, ... into it.
QString renumberPass(RenumberOrder order);

// The whole table for the look-ups of add and delete (by number) and of update (by name).
QString lookUpByNumber();
QString lookUpByName();

// Inserts all eighteen columns by position, from named parameters.
QString insert();

// Deletes the rows with exactly this name and number: a whole number, or a text (which
// another program may have stored as the number) as a literal.
QString remove(const QString &name, const QVariant &number);

} // namespace Statements
