#pragma once
#include "store/JetDialect.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

struct sqlite3;
class DbQuery;

// Marks a database file as in use, beyond what SQLite's own locks show: an idle SQLite
// connection holds no lock at all. Every open connection holds a shared flock() on the side
// file "<database>.lock"; a program that must have the file to itself (compaction) takes it
// exclusively. The side file is a separate file, so these locks never touch SQLite's fcntl()
// locks on the database itself. Its last holder removes it again.
class DatabaseUseLock {
public:
    enum class Mode { Shared, Exclusive };
    enum class Result { Acquired, Busy, Unavailable };

    DatabaseUseLock() = default;
    ~DatabaseUseLock() { release(); }
    DatabaseUseLock(const DatabaseUseLock &) = delete;
    DatabaseUseLock &operator=(const DatabaseUseLock &) = delete;

    static QString markerFile(const QString &databaseFile);

    // Busy: another holder kept it for waitMs; Unavailable: the side file cannot be made or
    // locked here (read-only folder, file system without flock), errorText() says why.
    Result acquire(const QString &databaseFile, Mode mode, int waitMs);
    void release();
    QString errorText() const { return errorText_; }

private:
    int fd_ = -1;
    QByteArray path_;
    QString errorText_;
};

// A file's name as messages name it: in Chinese quotation marks.
QString quotedFileName(const QString &path);

// The program's connection to its contact database. It takes the connection string of the
// main window, finds the file by its "Data Source" entry, and opens it shared: other
// programs may read and write it meanwhile. Opening never creates a file.
class DbConnection : public QObject {
    Q_OBJECT
public:
    explicit DbConnection(QObject *parent = nullptr);
    ~DbConnection() override;

    void setConnectionString(const QString &connectionString);
    QString connectionString() const { return connectionString_; }

    void open();
    void close(); // also closes every open query on it
    bool isOpen() const { return db_ != nullptr; }

    // The database file named by the connection string (relative names against the
    // working folder).
    QString fileName() const;

    // The open handle; opens the connection first when it is closed.
    sqlite3 *handle();
    const Schema &schema();

    // A transaction around several writes: all of them are stored, or none.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    // Throws the engine's error for a failed SQLite call, in words the user can act on.
    [[noreturn]] void fail(int code, const QString &what = QString()) const;

    // How long a busy file is waited for before it is an error.
    static constexpr int busyTimeoutMs = 5000;

    // A function the statements on this connection may call as `name(text, argument)`: true
    // or false, null when either value is null (a number is given as its text). Defined on
    // the open connection and again on every opening; defining a name again replaces it.
    // The function must not throw: a throw fails the statement with the engine's error.
    using TextPredicate = std::function<bool(std::string_view text, std::string_view argument)>;
    void defineTextPredicate(const QByteArray &name, TextPredicate predicate);

private:
    friend class DbQuery;
    void attach(DbQuery *query);
    void detach(DbQuery *query);
    void loadSchema();
    void exec(const char *sql);

    QString connectionString_;
    sqlite3 *db_ = nullptr;
    Schema schema_;
    bool inTransaction_ = false;
    QList<DbQuery *> queries_;
    DatabaseUseLock useLock_;
    struct Predicate {
        QByteArray name;
        std::shared_ptr<TextPredicate> call;
    };
    std::vector<Predicate> predicates_;
    void definePredicate(const Predicate &predicate);
};
