// Another program with the contact database open: it opens db1.mdb in the folder given as
// its argument through the program's own connection, prints "open", then runs each line of
// its input as SQL on that connection (printing "ok" or the error) until "quit" or the end.
#include "store/ConnectionString.h"
#include "store/DbConnection.h"

#include <cstdio>
#include <iostream>
#include <sqlite3.h>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    DbConnection connection;
    connection.setConnectionString(ConnectionString::compose(QString::fromLocal8Bit(argv[1]) + QLatin1Char('/')));
    try {
        connection.open();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::puts("open");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
        char *error = nullptr;
        if (sqlite3_exec(connection.handle(), line.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
            std::puts("ok");
        else
            std::printf("error: %s\n", error ? error : "");
        sqlite3_free(error);
        std::fflush(stdout);
    }
    return 0;
}
