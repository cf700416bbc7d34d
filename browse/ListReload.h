#pragma once
#include "store/DbQuery.h"
#include "store/ListStatement.h"

// The whole list again, in number order: the list query closed, given the list statement
// and opened.
inline void reloadWithListStatement(DbQuery &list)
{
    list.close();
    list.clearSql();
    list.addSql(ListStatement::text());
    list.open();
}
