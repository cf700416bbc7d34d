#pragma once
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

struct sqlite3;

// A fresh contact database in a temporary folder, made from the program's schema, with a
// direct SQLite handle for arranging rows and checking what the program wrote.
class TempDatabase {
public:
    explicit TempDatabase(const QString &fileName = QStringLiteral("db1.mdb"));
    ~TempDatabase();

    QString dir() const { return dir_.path(); }
    QString path() const { return path_; }

    // Runs SQL directly (arranging fixtures); fails the test on error.
    void exec(const QString &sql);
    // Adds a contact with the given number, name and category; other columns get defaults.
    void addContact(int id, const QString &name, int category = 1,
                    const QString &mobile = QString(), const QString &email = QString(),
                    const QString &modified = QStringLiteral("2026-01-01 00:00:00"));
    // First column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString &sql);
    // All rows of one column, joined by "|" (handy for comparing orders).
    QString column(const QString &sql);

private:
    sqlite3 *handle();
    QTemporaryDir dir_;
    QString path_;
    sqlite3 *db_ = nullptr;
};
