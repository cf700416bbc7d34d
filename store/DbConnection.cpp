#include "store/DbConnection.h"

#include "store/ConnectionString.h"
#include "store/DbQuery.h"
#include "store/EngineError.h"
#include "store/TextOrder.h"
#include "store/Utf8.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Text comparison for "order by": the same one the grid sorts with.
int pinyinCollation(void *, int na, const void *a, int nb, const void *b)
{
    return TextOrder::compare(std::string_view(static_cast<const char *>(a), size_t(na)),
                              std::string_view(static_cast<const char *>(b), size_t(nb)));
}

// Case folding of one code point for "like": every letter, not only the ASCII ones.
inline char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c >= 0x2E80 && c < 0xA000) // CJK characters and signs have no case
        return c;
    return QChar::toCaseFolded(c);
}

// Length of the UTF-8 sequence a lead byte starts.
inline int sequenceLength(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Whether the characters at p and s are the same regardless of case; on a match both move
// past their character. Same bytes match without folding, which covers most text.
inline bool sameCharacter(const unsigned char *&p, const unsigned char *pEnd, const unsigned char *&s,
                          const unsigned char *sEnd)
{
    const int np = sequenceLength(*p), ns = sequenceLength(*s);
    if (np == ns && p + np <= pEnd && s + ns <= sEnd && std::memcmp(p, s, size_t(np)) == 0) {
        p += np;
        s += ns;
        return true;
    }
    const unsigned char *p2 = p, *s2 = s;
    if (fold(nextCodePoint(p2, pEnd)) != fold(nextCodePoint(s2, sEnd)))
        return false;
    p = p2;
    s = s2;
    return true;
}

// "%" any run of characters, "_" one character; letters compared regardless of case.
// Greedy, going back only to the last "%": time grows with the product of the lengths,
// never exponentially, whatever the pattern.
bool likeMatch(const unsigned char *p, const unsigned char *pEnd, const unsigned char *s,
               const unsigned char *sEnd)
{
    const unsigned char *starP = nullptr, *starS = nullptr;
    size_t starCharLength = 0; // set when the character after the last "%" has no case
    while (s < sEnd) {
        if (p < pEnd && *p == '%') {
            while (p < pEnd && *p == '%')
                ++p;
            if (p == pEnd)
                return true;
            starP = p;
            starS = s;
            const unsigned char *q = p;
            const char32_t cp = nextCodePoint(q, pEnd);
            const bool caseless = (cp < 0x80 && !std::isalpha(int(cp)) && cp != '_') || (cp >= 0x2E80 && cp < 0xA000);
            starCharLength = caseless ? size_t(q - p) : 0;
            continue;
        }
        if (p < pEnd) {
            if (*p == '_') {
                ++p;
                nextCodePoint(s, sEnd);
                continue;
            }
            if (sameCharacter(p, pEnd, s, sEnd))
                continue;
        }
        if (!starP)
            return false;
        // Let the last "%" take one more character and try again from there; a character
        // without case is looked for by its bytes, straight to its next place.
        nextCodePoint(starS, sEnd);
        if (starCharLength) {
            const void *at = memmem(starS, size_t(sEnd - starS), starP, starCharLength);
            if (!at)
                return false;
            starS = static_cast<const unsigned char *>(at);
        }
        p = starP;
        s = starS;
    }
    while (p < pEnd && *p == '%')
        ++p;
    return p == pEnd;
}

void likeFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto pat = sqlite3_value_text(argv[0]);
    const auto str = sqlite3_value_text(argv[1]);
    if (!pat || !str)
        return sqlite3_result_null(ctx);
    const int np = sqlite3_value_bytes(argv[0]), ns = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(ctx, likeMatch(pat, pat + np, str, str + ns) ? 1 : 0);
}

// Calls a text predicate of the connection; nothing thrown crosses SQLite's frames.
void textPredicateFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto text = sqlite3_value_text(argv[0]);
    const auto argument = sqlite3_value_text(argv[1]);
    if (!text || !argument)
        return sqlite3_result_null(ctx);
    const auto &call = *static_cast<const DbConnection::TextPredicate *>(sqlite3_user_data(ctx));
    try {
        const bool result = call(std::string_view(reinterpret_cast<const char *>(text), size_t(sqlite3_value_bytes(argv[0]))),
                                 std::string_view(reinterpret_cast<const char *>(argument), size_t(sqlite3_value_bytes(argv[1]))));
        sqlite3_result_int(ctx, result ? 1 : 0);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(ctx, "text predicate failed", -1);
    }
}

bool sameFile(int fd, const QByteArray &path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0
           && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

QString DatabaseUseLock::markerFile(const QString &databaseFile)
{
    // One marker per file, however the file is reached (relative name, link).
    const QString canonical = QFileInfo(databaseFile).canonicalFilePath();
    return (canonical.isEmpty() ? QFileInfo(databaseFile).absoluteFilePath() : canonical)
           + QStringLiteral(".lock");
}

DatabaseUseLock::Result DatabaseUseLock::acquire(const QString &databaseFile, Mode mode, int waitMs)
{
    release();
    path_ = QFile::encodeName(markerFile(databaseFile));
    const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        const int fd = ::open(path_.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            errorText_ = QString::fromLocal8Bit(std::strerror(errno));
            return Result::Unavailable;
        }
        if (::flock(fd, operation) == 0) {
            // The last holder may have removed the marker between our open and our lock;
            // a lock on a removed marker guards nothing, so take the current one instead.
            if (sameFile(fd, path_)) {
                fd_ = fd;
                return Result::Acquired;
            }
            ::close(fd);
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) {
            errorText_ = QString::fromLocal8Bit(std::strerror(error));
            return Result::Unavailable;
        }
        if (deadline.hasExpired())
            return Result::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void DatabaseUseLock::release()
{
    if (fd_ < 0)
        return;
    // Only the last holder gets the lock exclusively; it removes the marker it holds (not
    // one a newcomer made meanwhile).
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && sameFile(fd_, path_))
        ::unlink(path_.constData());
    ::close(fd_);
    fd_ = -1;
}

QString quotedFileName(const QString &path)
{
    return QStringLiteral("“%1”").arg(QDir::toNativeSeparators(path));
}

DbConnection::DbConnection(QObject *parent) : QObject(parent) {}

DbConnection::~DbConnection()
{
    try {
        close();
    } catch (...) {
        // a pending edit that cannot be stored any more goes with the connection
    }
    for (DbQuery *q : std::as_const(queries_))
        q->connection_ = nullptr;
}

void DbConnection::setConnectionString(const QString &connectionString)
{
    connectionString_ = connectionString;
}

QString DbConnection::fileName() const
{
    const QString source = ConnectionString::value(connectionString_, QStringLiteral("Data Source"));
    if (source.isEmpty())
        return QString();
    return QFileInfo(QDir::current(), source).absoluteFilePath();
}

namespace {

// True when the mode of a file or folder has a write bit: what the user set, as opposed to
// what the process may do (the superuser may write whatever the mode says).
bool modeAllowsWriting(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 0222) != 0;
}

} // namespace

void DbConnection::open()
{
    if (db_)
        return;
    const QString path = fileName();
    if (path.isEmpty())
        throw EngineError(QStringLiteral("连接字符串没有指明数据库文件（Data Source）"));
    const QFileInfo file(path);
    if (file.isDir())
        throw EngineError(QStringLiteral("%1是文件夹，不是数据库文件").arg(quotedFileName(path)));
    if (!file.isFile())
        throw EngineError(QStringLiteral("找不到数据库文件%1").arg(quotedFileName(path)));
    // A file or folder the user made read-only is only read, whoever runs the program (the
    // superuser's writes would otherwise pass): writes then fail as on any read-only file,
    // and no marker or journal is made beside it.
    const bool writable = modeAllowsWriting(path) && modeAllowsWriting(file.absolutePath());
    // Marked as in use for as long as it is open. While a compaction holds the marker the
    // file is about to be replaced: wait for it, then open the file that is there. Where no
    // marker can be made (read-only folder) the connection goes on without one.
    if (writable && useLock_.acquire(path, DatabaseUseLock::Mode::Shared, busyTimeoutMs)
        == DatabaseUseLock::Result::Busy)
        throw EngineError(QStringLiteral("数据库文件%1正被其他程序独占，等待 %2 秒后仍无法打开")
                              .arg(quotedFileName(path))
                              .arg(busyTimeoutMs / 1000));
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                   (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        useLock_.release();
        throw EngineError(QStringLiteral("无法打开数据库文件%1").arg(quotedFileName(path)));
    }
    db_ = db;
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    sqlite3_create_collation(db_, "PINYIN", SQLITE_UTF8, nullptr, pinyinCollation);
    sqlite3_create_function(db_, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            likeFunction, nullptr, nullptr);
    try {
        for (const Predicate &p : predicates_)
            definePredicate(p);
        exec("PRAGMA synchronous=FULL");
        loadSchema(); // the first read: a file that is no database fails here
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        useLock_.release();
        throw;
    }
}

void DbConnection::close()
{
    // Every query closes, even when one of them cannot store its pending edit; the first
    // such error is raised once the connection is closed.
    std::exception_ptr failure;
    for (DbQuery *q : std::as_const(queries_)) {
        try {
            q->close();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (inTransaction_)
        rollback();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    useLock_.release();
    schema_ = {};
    if (failure)
        std::rethrow_exception(failure);
}

void DbConnection::defineTextPredicate(const QByteArray &name, TextPredicate predicate)
{
    const Predicate p{name, std::make_shared<TextPredicate>(std::move(predicate))};
    const auto same = std::find_if(predicates_.begin(), predicates_.end(),
                                   [&](const Predicate &q) { return q.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (same != predicates_.end())
        *same = p;
    else
        predicates_.push_back(p);
    if (db_)
        definePredicate(p);
}

void DbConnection::definePredicate(const Predicate &predicate)
{
    // The connection keeps the function object alive for as long as SQLite may call it.
    const int rc = sqlite3_create_function(db_, predicate.name.constData(), 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                           predicate.call.get(), textPredicateFunction, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, QStringLiteral("定义函数 %1").arg(QString::fromUtf8(predicate.name)));
}

sqlite3 *DbConnection::handle()
{
    open();
    return db_;
}

const Schema &DbConnection::schema()
{
    open();
    return schema_;
}

void DbConnection::exec(const char *sql)
{
    const int rc = sqlite3_exec(handle(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}

void DbConnection::loadSchema()
{
    Schema schema;
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db_,
                                "SELECT m.name, p.name, p.type FROM sqlite_master m, "
                                "pragma_table_info(m.name) p WHERE m.type='table'",
                                -1, &st, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto text = [&](int i) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
        };
        schema.tables[text(0).toLower()][text(1).toLower()] =
            JetDialect::fieldTypeOf(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        fail(rc);
    schema_ = std::move(schema);
}

void DbConnection::beginTransaction()
{
    exec("BEGIN IMMEDIATE");
    inTransaction_ = true;
}

void DbConnection::commit()
{
    exec("COMMIT");
    inTransaction_ = false;
}

void DbConnection::rollback()
{
    inTransaction_ = false;
    if (db_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void DbConnection::fail(int code, const QString &what) const
{
    const QString detail = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
    throw EngineError(engineErrorText(code, EngineWork::Access, fileName(), detail, what));
}

void DbConnection::attach(DbQuery *query)
{
    queries_.append(query);
}

void DbConnection::detach(DbQuery *query)
{
    queries_.removeAll(query);
}
