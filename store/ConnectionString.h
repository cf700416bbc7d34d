#pragma once
#include <QString>

// The connection strings of the contact database.
namespace ConnectionString {

// The database password is a setting (TELLARO_DB_PASSWORD), "947" when it is not set.
QString databasePassword();

// The string the main window composes at start-up; folder ends with the path separator.
QString compose(const QString &executableFolder);

// The string stored with the main window's connection and opened while it is built:
// the bare file name, resolved against the working folder, and no password.
QString stored();

// The value of one entry, keys compared regardless of case; empty when absent.
// Values written as "" (two double quotes) stand for the empty text.
QString value(const QString &connectionString, const QString &key);

} // namespace ConnectionString
