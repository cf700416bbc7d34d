/*
 * Builds a fresh contact database in its own temporary folder by running the schema file that
 * TELLARO_SCHEMA names through one SQLite connection, which opens lazily on first use and is
 * closed by the destructor. The helpers below all share that connection. Any failure in arranging
 * fixtures calls qFatal, so a test never goes on with a half-built database.
 */
#include "TempDatabase.h"

#include <QFile>
#include <QTest>
#include <sqlite3.h>

TempDatabase::TempDatabase(const QString &fileName)
{
    // The file does not exist yet; sqlite3_open in handle() creates it when exec runs the schema.
    path_ = dir_.filePath(fileName);
    QFile schema(QStringLiteral(TELLARO_SCHEMA));
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("cannot read the schema");
    exec(QString::fromUtf8(schema.readAll()));
}

TempDatabase::~TempDatabase()
{
    if (db_)
        sqlite3_close(db_);
}

sqlite3 *TempDatabase::handle()
{
    if (!db_ && sqlite3_open(path_.toUtf8().constData(), &db_) != SQLITE_OK)
        qFatal("cannot open the test database");
    // Set on every call, so when the program's own connection holds a lock, these statements wait
    // up to 5 seconds before returning SQLITE_BUSY instead of failing at once.
    sqlite3_busy_timeout(db_, 5000);
    return db_;
}

void TempDatabase::exec(const QString &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QByteArray msg = QByteArray("fixture SQL failed: ") + (err ? err : "");
        sqlite3_free(err);
        qFatal("%s", msg.constData());
    }
}

void TempDatabase::addContact(int id, const QString &name, int category, const QString &mobile,
                              const QString &email, const QString &modified)
{
    sqlite3_stmt *st = nullptr;
    // The values are positional, so xinxi must have exactly these 18 columns in the schema's
    // order. The six placeholders are, in order, id, name, mobile, email, category and modified
    // date.
    sqlite3_prepare_v2(handle(),
                       "INSERT INTO xinxi VALUES(?,?,'男','',?,'','','','','','','','',?,'','',?,?)",
                       -1, &st, nullptr);
    const QByteArray n = name.toUtf8(), m = mobile.toUtf8(), e = email.toUtf8(),
                     d = modified.toUtf8();
    sqlite3_bind_int(st, 1, id);
    sqlite3_bind_text(st, 2, n.constData(), n.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, m.constData(), m.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, e.constData(), e.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 5, category);
    sqlite3_bind_text(st, 6, d.constData(), d.size(), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE)
        qFatal("cannot add a contact");
    sqlite3_finalize(st);
}

QVariant TempDatabase::scalar(const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    QVariant v;
    if (sqlite3_prepare_v2(handle(), sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("bad fixture query");
    if (sqlite3_step(st) == SQLITE_ROW) {
        // Integers come back as qlonglong and NULL as an invalid QVariant; text and any other type
        // are read back as UTF-8 text.
        switch (sqlite3_column_type(st, 0)) {
        case SQLITE_INTEGER: v = qlonglong(sqlite3_column_int64(st, 0)); break;
        case SQLITE_NULL: break;
        default: v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        }
    }
    sqlite3_finalize(st);
    return v;
}

QString TempDatabase::column(const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(handle(), sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("bad fixture query");
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out.join(QLatin1Char('|'));
}
