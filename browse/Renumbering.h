#pragma once
#include <QString>

class DbConnection;
class DbQuery;

// Rewriting the contact numbers 1, 2, 3, ... in a chosen order, over the whole table
// (also contacts whose category has no row and so are never listed).
namespace Renumbering {

QString byNameStatement();     // 按姓名
QString byCategoryStatement(); // 按类型: the category number, not its name
QString byModifiedStatement(); // 按修改日期

// Opens the pass query, which holds one of the statements above, and writes 1 to N into
// the id of its rows in their order, through edit and store on the current row (numbers
// may repeat, so a row is never looked up by its old number). The pass is one
// transaction: an error midway leaves every number as it was, and is passed on. Returns N.
int run(DbConnection &connection, DbQuery &pass);

} // namespace Renumbering
