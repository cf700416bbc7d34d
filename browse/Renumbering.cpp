/*
 * Provides the three orders a renumbering pass can take and runs the pass. run opens the query the
 * caller filled with one of them and rewrites each row's id inside one transaction of the
 * connection.
 */
#include "browse/Renumbering.h"

#include "store/DbConnection.h"
#include "store/DbQuery.h"

namespace Renumbering {

QString byNameStatement()
{
    return QStringLiteral("select * from xinxi order by 姓名");
}

QString byCategoryStatement()
{
    return QStringLiteral("select * from xinxi order by 类型");
}

QString byModifiedStatement()
{
    return QStringLiteral("select * from xinxi order by 修改日期");
}

int run(DbConnection &connection, DbQuery &pass)
{
    connection.beginTransaction();
    try {
        pass.open();
        pass.first();
        const int count = pass.recordCount();
        // The count is read once after first(). Each next() stores the row just edited and moves
        // on, so N steps number every row once.
        for (int number = 1; number <= count; ++number) {
            pass.edit();
            pass.setValue(QStringLiteral("id"), number);
            pass.next(); // stores the edited row
        }
        pass.close();
        connection.commit();
        return count;
    } catch (...) {
        // The failed row must not be stored again when the pass query closes.
        pass.cancel();
        pass.close();
        connection.rollback();
        throw;
    }
}

} // namespace Renumbering
