// Opening the contact list: the program's list query against SQLite itself stepping the
// same statement, and the memory the open list holds per contact.
//   list_bench [contacts=100000] [runs=7]
#include "contacts/ContactFields.h"
#include "contacts/Statements.h"
#include "generator/ContactGenerator.h"
#include "generator/Measure.h"
#include "store/ConnectionString.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "store/JetDialect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sqlite3.h>
#include <vector>


static size_t heapInUse()
{
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int contacts = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("db1.mdb"));
    ContactGenerator::generate(file, contacts);

    DbConnection conn;
    conn.setConnectionString(ConnectionString::compose(dir.path() + QLatin1Char('/')));
    conn.open();
    const TranslatedStatement t = JetDialect::translate(Statements::list(), conn.schema());

    std::vector<double> program, stepOnly, stepRead;
    int listed = 0;
    size_t perContact = 0;
    for (int r = 0; r < runs; ++r) {
        // SQLite alone: the same statement, rows stepped, no conversion.
        for (bool read : {false, true}) {
            QElapsedTimer timer;
            timer.start();
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(conn.handle(), t.sql.constData(), int(t.sql.size()), &st, nullptr);
            const int columns = sqlite3_column_count(st);
            size_t bytes = 0;
            while (sqlite3_step(st) == SQLITE_ROW)
                if (read)
                    for (int c = 0; c < columns; ++c) {
                        sqlite3_column_text(st, c);
                        bytes += size_t(sqlite3_column_bytes(st, c));
                    }
            sqlite3_finalize(st);
            (read ? stepRead : stepOnly).push_back(timer.nsecsElapsed() / 1e6);
        }
        // The program: the contact list as the contact book sets it up (the list statement
        // and its fixed fields), opened, rows ready for the grid.
        malloc_trim(0);
        const size_t before = heapInUse();
        QElapsedTimer timer;
        timer.start();
        DbQuery list(&conn);
        list.addSql(Statements::list());
        list.setFixedFields(ContactFields::listFieldNames());
        list.open();
        listed = list.recordCount();
        program.push_back(timer.nsecsElapsed() / 1e6);
        perContact = (heapInUse() - before) / size_t(std::max(1, listed));
    }
    std::printf("contacts in file: %d, listed: %d, runs: %d\n", contacts, listed, runs);
    std::printf("open list (program):            median %8.1f ms\n", bench::median(program));
    std::printf("SQLite stepping only:           median %8.1f ms  ratio %.2f\n", bench::median(stepOnly),
                bench::median(program) / bench::median(stepOnly));
    std::printf("SQLite stepping + column text:  median %8.1f ms  ratio %.2f\n", bench::median(stepRead),
                bench::median(program) / bench::median(stepRead));
    std::printf("memory held by the open list:   %zu bytes per contact\n", perContact);
    return 0;
}
