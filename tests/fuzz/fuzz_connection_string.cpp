// libFuzzer target: the connection-string reader, on any text, and what the connection
// reads from it.
//
// The input is split at its first NUL byte into a connection string and a key (both read
// as UTF-8): ConnectionString::value and DbConnection::fileName must take any text without
// a crash. The first part is also used as a folder name and the second as a password: a
// connection string the program composes must give both back exactly, whatever characters
// they hold (";", quotes, "=", blanks), so the connection opens the file it was given.
#include "store/ConnectionString.h"
#include "store/DbConnection.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &connectionString, const QString &expected,
                       const QString &found)
{
    std::fprintf(stderr, "%s\nconnection string: %s\nexpected: [%s]\nfound:    [%s]\n", what,
                 qPrintable(connectionString), qPrintable(expected), qPrintable(found));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QString first = QString::fromUtf8(input.left(nul < 0 ? input.size() : nul));
    const QString second = nul < 0 ? QString() : QString::fromUtf8(input.mid(nul + 1));

    // Any text, any key.
    (void)ConnectionString::value(first, second);
    (void)ConnectionString::value(first, QStringLiteral("Data Source"));
    DbConnection connection;
    connection.setConnectionString(first);
    (void)connection.fileName();

    // Composed from a folder of the program (an absolute path ending with "/") and a
    // password: both read back as they were given. An environment value holds no NUL.
    const QString folder = QLatin1Char('/') + first + QLatin1Char('/');
    QString password = second;
    password.remove(QChar(0));
    qputenv("TELLARO_DB_PASSWORD", password.toUtf8());
    const QString composed = ConnectionString::compose(folder);
    const QString file = ConnectionString::value(composed, QStringLiteral("Data Source"));
    if (file != folder + QStringLiteral("db1.mdb"))
        fail("the database file does not read back", composed, folder + QStringLiteral("db1.mdb"), file);
    const QString readPassword = ConnectionString::value(composed, QStringLiteral("Jet OLEDB:Database Password"));
    if (readPassword != password)
        fail("the password does not read back", composed, password, readPassword);
    connection.setConnectionString(composed);
    if (connection.fileName() != QFileInfo(QDir::current(), file).absoluteFilePath())
        fail("the connection names another file", composed, file, connection.fileName());
    return 0;
}
