/*
 * Runs SQL given in the program's dialect against the SQLite handle of a DbConnection, after
 * JetDialect::translate() has turned it into SQLite's form. open() steps a SELECT to its end and
 * keeps every row in memory by column: whole numbers and date-times as 64-bit values, texts as
 * spans into one TextArena, with the `odd` map for long texts and for texts found in number
 * columns. `order_` maps each position to a stored row, so sort() only permutes it. edit() and
 * setValue() collect changes in `pending_`; post() writes them back by rowid and copies them into
 * memory. execSql() and execPrepared() run statements without a result, and execPrepared() keeps
 * its prepared statement until the SQL changes or the query closes.
 */
#include "store/DbQuery.h"
#include "store/Utf8.h"

#include "store/DbConnection.h"
#include "store/EngineError.h"
#include "store/TextOrder.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>
#include <sqlite3.h>

namespace {

// Date-times are wall-clock values without a time zone: the file stores them as
// "YYYY-MM-DD HH:MM:SS", the result holds them as seconds counted from 1970-01-01 00:00:00
// on the calendar, and callers get them as UTC date-times, which every zone can show (a
// local time may not exist on a day the clocks change). Values coming in are taken by
// their date and time fields, whatever their time zone.
constexpr qint64 unixEpochJulianDay = 2440588;

// Whole days since the epoch times 86400, plus the time's whole seconds; milliseconds are dropped
// by the integer division. Example: one day after the epoch at 00:00:10 gives 1 * 86400 + 10 =
// 86410.
qint64 secondsOf(const QDate &date, const QTime &time)
{
    return (date.toJulianDay() - unixEpochJulianDay) * 86400 + time.msecsSinceStartOfDay() / 1000;
}

// Accepts "YYYY-MM-DD" alone, which is taken as midnight, or 19 or more bytes with " HH:MM:SS" at
// offset 10; bytes after the 19th are not read. A text of 11 to 18 bytes, a non-digit or an
// impossible date or time is rejected.
bool parseDateTime(const char *s, int n, qint64 &out)
{
    // Reads `count` decimal digits starting at `at` into v; false when they would run past n or
    // when a byte is not a digit.
    auto digits = [&](int at, int count, int &v) {
        v = 0;
        if (at + count > n)
            return false;
        for (int i = at; i < at + count; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            v = v * 10 + (s[i] - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, se = 0;
    // The n < 10 test comes before s[4] and s[7] are read, so a short text is never read past its
    // end.
    if (!digits(0, 4, y) || n < 10 || s[4] != '-' || !digits(5, 2, mo) || s[7] != '-' ||
        !digits(8, 2, d) || !QDate::isValid(y, mo, d))
        return false;
    if (n > 10 && !(n >= 19 && s[10] == ' ' && digits(11, 2, h) && s[13] == ':' && digits(14, 2, mi) &&
                    s[16] == ':' && digits(17, 2, se) && QTime::isValid(h, mi, se)))
        return false;
    out = secondsOf(QDate(y, mo, d), QTime(h, mi, se));
    return true;
}

// Floor division, so times before the epoch fall on the day before. Example: -1 gives days = -((1
// + 86399) / 86400) = -1 and rest = 86399, the last second of that day; 86410 gives day 1 and rest
// 10.
QDateTime toDateTime(qint64 seconds)
{
    const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const qint64 rest = seconds - days * 86400;
    return QDateTime(QDate::fromJulianDay(days + unixEpochJulianDay), QTime(0, 0).addSecs(int(rest)), Qt::UTC);
}

// The file's stored form: 19 bytes for a year of four digits.
QByteArray isoText(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
}

// A date-time from what a caller gives: a date-time or a date by its fields, or a text in
// the file's form or in the program's display form (DbQuery::dateTimeText).
QDateTime asDateTime(const QVariant &v)
{
    // A date becomes its midnight. A date-time keeps its date and time fields and drops its zone.
    // A text is tried in the three formats in this order and the first valid match wins. Any other
    // type gives an invalid date-time.
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.isValid() ? QDateTime(dt.date(), dt.time(), Qt::UTC) : QDateTime();
    }
    case QMetaType::QString: {
        const QString text = v.toString().trimmed();
        for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-M-d H:mm:ss", "yyyy-M-d"}) {
            QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(format));
            if (dt.isValid())
                return QDateTime(dt.date(), dt.time(), Qt::UTC);
        }
        return QDateTime();
    }
    default:
        return QDateTime();
    }
}

// A missing or null value is bound as SQL NULL, whatever the type. Integers must convert to a
// 64-bit number and date-times must read as one, otherwise the error names the field.
// SQLITE_TRANSIENT makes SQLite copy the local byte array before it goes out of scope.
void bindValue(sqlite3_stmt *st, int index, FieldType type, const QVariant &value,
               const QString &name)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    switch (type) {
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        if (!ok)
            throw EngineError(QStringLiteral("“%1”不是有效的整数（%2）").arg(value.toString(), name));
        sqlite3_bind_int64(st, index, n);
        return;
    }
    case FieldType::DateTime: {
        const QDateTime dt = asDateTime(value);
        if (!dt.isValid())
            throw EngineError(QStringLiteral("“%1”不是有效的日期（%2）").arg(value.toString(), name));
        const QByteArray s = isoText(dt);
        sqlite3_bind_text(st, index, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        return;
    }
    case FieldType::Text: {
        const QByteArray s = value.toString().toUtf8();
        sqlite3_bind_text(st, index, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

// The text of a date-time or date value as the file stores it, for a year the four digits
// hold; false for anything else (bindValue() then does what it does for it).
bool plainDateTimeText(const QVariant &value, char (&out)[19])
{
    QDate date;
    QTime time(0, 0);
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return false;
        date = dt.date();
        time = dt.time();
    } else if (value.metaType().id() == QMetaType::QDate) {
        date = value.toDate();
    } else {
        return false;
    }
    // put() writes exactly four year digits, so a year outside 1..9999 would lose digits or its
    // sign; bindValue() handles those years instead.
    if (!date.isValid() || !time.isValid() || date.year() < 1 || date.year() > 9999)
        return false;
    // Writes `number` right to left into a fixed width, padding with zeros: month 3 with 2 digits
    // gives "03". No NUL is written; the 19 bytes are the whole text.
    const auto put = [&out](int at, int number, int digits) {
        for (int i = digits - 1; i >= 0; --i, number /= 10)
            out[at + i] = char('0' + number % 10);
    };
    put(0, date.year(), 4);
    out[4] = out[7] = '-';
    put(5, date.month(), 2);
    put(8, date.day(), 2);
    out[10] = ' ';
    put(11, time.hour(), 2);
    out[13] = out[16] = ':';
    put(14, time.minute(), 2);
    put(17, time.second(), 2);
    return true;
}

// The bytes QString::toUtf8() gives for a text, written into a buffer that keeps its room
// from one call to the next instead of a new one each time.
void utf8Into(QByteArray &buffer, QStringView text)
{
    buffer.truncate(0);
    Utf8::append(buffer, text);
}

// Finalizes its statement on every way out of a scope, throws included; finalizing a null
// statement does nothing in SQLite.
struct Statement {
    sqlite3_stmt *st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

} // namespace

// Registers with the connection so that closing the connection can reach this query. A null
// connection is allowed, but then every call that needs it throws.
DbQuery::DbQuery(DbConnection *connection, QObject *owner) : QObject(owner), connection_(connection)
{
    if (connection_)
        connection_->attach(this);
}

DbQuery::~DbQuery()
{
    // The prepared statement goes first, while the connection still has its handle; close() then
    // stores a pending edit while the query is still attached.
    releasePrepared();
    if (connection_) {
        try {
            close();
        } catch (...) {
            // a pending edit that cannot be stored any more is dropped with the query
        }
        connection_->detach(this);
    }
}

void DbQuery::clearSql()
{
    // Changing the SQL drops the kept prepared statement, so the next execPrepared() translates
    // the new text; parameters stay as they are.
    releasePrepared();
    lines_.clear();
}

void DbQuery::addSql(const QString &line)
{
    releasePrepared();
    lines_ << line;
}

// Finalizes before the binding map and text buffers are cleared, because the statement was bound
// with SQLITE_STATIC to bytes in preparedTexts_.
void DbQuery::releasePrepared()
{
    if (!prepared_)
        return;
    sqlite3_finalize(prepared_);
    prepared_ = nullptr;
    preparedBindings_.clear();
    preparedTexts_.clear();
}

void DbQuery::addParameter(const QString &name, FieldType type, const QVariant &value)
{
    // Appends without checking the name; lookups compare names case-insensitively and take the
    // first match, so a later parameter with the same name is never used.
    parameters_.append({name, type, value});
}

// handle() opens the connection when it is closed. After a throw the caller still owns *st, which
// is why every caller passes the field of a Statement.
void DbQuery::prepare(const TranslatedStatement &t, sqlite3_stmt **st)
{
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(connection_->handle(), t.sql.constData(), int(t.sql.size()), st,
                                      &tail);
    if (rc != SQLITE_OK)
        connection_->fail(rc);
    // Only whitespace or a single ";" may follow the first statement: "SELECT 1; SELECT 2" is
    // refused rather than half run.
    if (tail && !QByteArray(tail).trimmed().isEmpty() && QByteArray(tail).trimmed() != ";")
        throw EngineError(QStringLiteral("SQL 语句有误：一次只能执行一条语句"));
    bindAll(*st, t);
}

// First the statement's literals are bound as text under the names JetDialect::literalName() gives
// them, counting from 1. Then every other named parameter in the SQL is matched case-insensitively
// against parameters_, and a name with no entry throws.
void DbQuery::bindAll(sqlite3_stmt *st, const TranslatedStatement &t)
{
    for (int i = 0; i < t.literals.size(); ++i) {
        const QByteArray name = JetDialect::literalName(i + 1);
        bindValue(st, sqlite3_bind_parameter_index(st, name.constData()), FieldType::Text,
                  t.literals[i], QString());
    }
    const int count = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= count; ++i) {
        const char *raw = sqlite3_bind_parameter_name(st, i);
        // Nameless parameters and names with the ":tl_lit_" prefix are not looked up; raw + 1
        // drops the leading prefix character of the name.
        if (!raw || qstrncmp(raw, ":tl_lit_", 8) == 0)
            continue;
        const QString name = QString::fromUtf8(raw + 1);
        const auto p = std::find_if(parameters_.cbegin(), parameters_.cend(), [&](const Parameter &p) {
            return p.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (p == parameters_.cend())
            throw EngineError(QStringLiteral("参数 :%1 没有给出值").arg(name));
        bindValue(st, i, p->type, p->value, name);
    }
}

// Translates and prepares only, so errors in the SQL or missing parameters surface; the statement
// is finalized without being stepped.
void DbQuery::check()
{
    if (!connection_)
        throw EngineError(QStringLiteral("查询没有连接到数据库"));
    const TranslatedStatement t = JetDialect::translate(statement(), connection_->schema());
    Statement st;
    prepare(t, &st.st);
}

void DbQuery::open()
{
    // Opening an open query does nothing, even when its SQL has changed since.
    if (open_)
        return;
    if (!connection_)
        throw EngineError(QStringLiteral("查询没有连接到数据库"));
    if (statement().trimmed().isEmpty())
        throw EngineError(QStringLiteral("查询没有 SQL 语句"));
    const TranslatedStatement t = JetDialect::translate(statement(), connection_->schema());
    Statement st;
    prepare(t, &st.st);
    // A statement without result columns (an UPDATE, say) is refused here; execSql() runs those.
    if (sqlite3_column_count(st.st) == 0)
        throw EngineError(QStringLiteral("这个语句不返回数据，不能用来打开查询"));
    load(st.st, t);
    open_ = true;
    pos_ = 0;
    // Starts on the first record; eof only when there are no rows.
    eof_ = order_.empty();
    emit opened();
    emit currentChanged(recNo());
}

// When the translation names an editable table, its SQL carries the rowid as one extra last
// column, which is left out of the fields and read separately.
void DbQuery::load(sqlite3_stmt *st, const TranslatedStatement &t)
{
    const bool withRowid = !t.editableTable.isEmpty();
    const int columns = sqlite3_column_count(st) - (withRowid ? 1 : 0);
    // Rows are written back only when every field is a plain column of that one table.
    bool editable = withRowid;
    // Each column's origin table must be the editable one; an expression or a joined column has
    // another table or none, and makes the whole result read-only.
    for (int c = 0; c < columns && editable; ++c) {
        const char *table = sqlite3_column_table_name(st, c);
        editable = table && t.editableTable.compare(QString::fromUtf8(table), Qt::CaseInsensitive) == 0;
    }
    // The names written in the select list are used only when there is one per column; with "*" or
    // a count mismatch, SQLite's own column names are used.
    const QStringList names =
        t.selectsStar || t.selectItems.size() != columns ? QStringList() : JetDialect::fieldNames(t.selectItems);
    std::vector<Column> fields(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        Column &col = fields[size_t(c)];
        col.info.name = names.isEmpty() ? QString::fromUtf8(sqlite3_column_name(st, c)) : names[c];
        col.info.type = JetDialect::fieldTypeOf(sqlite3_column_decltype(st, c));
        if (const char *origin = sqlite3_column_origin_name(st, c))
            col.sourceColumn = QString::fromUtf8(origin);
    }
    std::vector<qint64> rowids;
    TextArena arena;
    // A text's bytes as SQLite knows their number: a text may hold NUL characters.
    auto storeText = [&arena](Column &col, quint32 row, const char *s, int bytes) -> Column::Span {
        const auto n = quint64(bytes);
        const quint64 at = arena.append(s, quint32(n));
        if (n < Column::longLength)
            return {at, n};
        col.odd[row] = {at, n, true};
        return {at, Column::longLength};
    };
    int rc;
    quint32 row = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            Column &col = fields[size_t(c)];
            // One look-up of the cell, then its type, text and length from the value: each
            // sqlite3_column_* call finds the cell again. The value is read here, on the
            // connection's one thread, before the next step.
            sqlite3_value *cell = sqlite3_column_value(st, c);
            if (col.info.type == FieldType::Text) {
                const auto s = reinterpret_cast<const char *>(sqlite3_value_text(cell));
                if (!s) {
                    col.spans.push_back({0, Column::nullLength});
                    continue;
                }
                col.spans.push_back(storeText(col, row, s, sqlite3_value_bytes(cell)));
                continue;
            }
            // Integer and DateTime cells both end as one entry in `numbers`, with nullNumber for
            // no value.
            qint64 number = Column::nullNumber;
            if (col.info.type == FieldType::Integer) {
                const int type = sqlite3_value_type(cell);
                if (type == SQLITE_INTEGER) {
                    number = sqlite3_value_int64(cell);
                    // A stored integer equal to the nullNumber sentinel also gets an `odd` entry
                    // without text, so the row is recorded as holding that number and not only the
                    // sentinel.
                    if (number == Column::nullNumber)
                        col.odd[row] = {0, 0, false};
                } else if (type != SQLITE_NULL) {
                    // Not a whole number: kept as its text, shown as stored.
                    const auto s = reinterpret_cast<const char *>(sqlite3_value_text(cell));
                    if (!s)
                        connection_->fail(SQLITE_NOMEM);
                    const int bytes = sqlite3_value_bytes(cell);
                    col.odd[row] = {arena.append(s, quint32(bytes)), quint64(bytes), true};
                }
            } else if (const auto s = reinterpret_cast<const char *>(sqlite3_value_text(cell));
                       !s || !parseDateTime(s, sqlite3_value_bytes(cell), number)) {
                number = Column::nullNumber; // no value, or none that reads as a date-time
            }
            col.numbers.push_back(number);
        }
        // The rowid column is the one after the last field, at index `columns`.
        if (editable)
            rowids.push_back(sqlite3_column_int64(st, columns));
        ++row;
    }
    // Any end other than SQLITE_DONE is an error, even after some rows were read.
    if (rc != SQLITE_DONE)
        connection_->fail(rc);
    // With fixed fields set, the result keeps only those columns, in their order and with their
    // spelling of the name; a missing one throws before any member is changed.
    if (!fixedFields_.isEmpty()) {
        std::vector<Column> bound;
        for (const QString &name : std::as_const(fixedFields_)) {
            auto it = std::find_if(fields.begin(), fields.end(), [&](const Column &c) {
                return c.info.name.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (it == fields.end())
                throw EngineError(QStringLiteral("查询结果中没有字段“%1”").arg(name));
            bound.push_back(std::move(*it));
            bound.back().info.name = name;
        }
        fields = std::move(bound);
    }
    // The row count comes from the first field's storage: spans for a text field, numbers
    // otherwise; no fields means no rows.
    size_t rows = 0;
    if (!fields.empty())
        rows = fields[0].info.type == FieldType::Text ? fields[0].spans.size() : fields[0].numbers.size();
    // Members are replaced only here, after every row was read and every fixed field found, so a
    // throw above leaves them untouched.
    fields_ = std::move(fields);
    rowids_ = std::move(rowids);
    arena_ = std::move(arena);
    editableTable_ = editable ? t.editableTable : QString();
    order_.resize(rows);
    order_.shrink_to_fit();
    // The identity order 0, 1, ..., rows-1; sort() permutes only this.
    std::iota(order_.begin(), order_.end(), 0u);
}

int DbQuery::execSql()
{
    if (!connection_)
        throw EngineError(QStringLiteral("查询没有连接到数据库"));
    const TranslatedStatement t = JetDialect::translate(statement(), connection_->schema());
    Statement st;
    prepare(t, &st.st);
    int rc;
    // Rows a statement returns are stepped over and dropped.
    while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        connection_->fail(rc);
    // sqlite3_changes() counts rows changed by the most recent INSERT, UPDATE or DELETE finished
    // on the connection.
    return sqlite3_changes(connection_->handle());
}

int DbQuery::execPrepared()
{
    if (!connection_)
        throw EngineError(QStringLiteral("查询没有连接到数据库"));
    // First run: prepare, then map each SQL parameter index to its entry in parameters_. bindAll()
    // has already made sure that every named non-literal parameter has an entry, so -1 is left
    // only for literals and nameless ones.
    if (!prepared_) {
        const TranslatedStatement t = JetDialect::translate(statement(), connection_->schema());
        Statement st;
        prepare(t, &st.st); // binds the literals, which stay bound, and checks every parameter
        std::vector<int> bindings(size_t(sqlite3_bind_parameter_count(st.st)), -1);
        for (size_t i = 0; i < bindings.size(); ++i) {
            const char *raw = sqlite3_bind_parameter_name(st.st, int(i) + 1);
            if (!raw || qstrncmp(raw, ":tl_lit_", 8) == 0)
                continue;
            const QString name = QString::fromUtf8(raw + 1);
            for (qsizetype p = 0; p < parameters_.size(); ++p)
                if (parameters_[p].name.compare(name, Qt::CaseInsensitive) == 0) {
                    bindings[i] = int(p);
                    break;
                }
        }
        preparedBindings_ = std::move(bindings);
        preparedTexts_.assign(preparedBindings_.size(), QByteArray());
        // The statement now belongs to prepared_; the exchange leaves a null for the Statement to
        // finalize.
        prepared_ = std::exchange(st.st, nullptr);
    }
    // Resetting makes the statement runnable again after the previous run ended. SQLite keeps
    // bindings across a reset, so the literals bound at prepare time stay bound.
    sqlite3_reset(prepared_);
    for (size_t i = 0; i < preparedBindings_.size(); ++i) {
        const int p = preparedBindings_[i];
        if (p < 0)
            continue;
        const Parameter &parameter = parameters_[p];
        const QVariant &value = parameter.value;
        const int index = int(i) + 1;
        // A text or number given directly on the parameter is bound without a QVariant in between;
        // SQLITE_STATIC means those bytes must not change until the step loop below finishes.
        if (parameter.direct == Parameter::Direct::Utf8) {
            // An empty text is bound as one, not as null.
            sqlite3_bind_text(prepared_, index, parameter.utf8.isEmpty() ? "" : parameter.utf8.data(),
                              int(parameter.utf8.size()), SQLITE_STATIC);
        } else if (parameter.direct == Parameter::Direct::Integer) {
            sqlite3_bind_int64(prepared_, index, parameter.integer);
        } else if (!value.isValid() || value.isNull()) {
            sqlite3_bind_null(prepared_, index);
        } else if (parameter.type == FieldType::Text) {
            // The statement reads the text where it is kept until the parameter is bound
            // again: no copy of its own.
            QByteArray &text = preparedTexts_[i];
            // For a QString the value's own string is read in place, with no copy through
            // toString().
            if (value.metaType().id() == QMetaType::QString)
                utf8Into(text, *static_cast<const QString *>(value.constData()));
            else
                utf8Into(text, value.toString());
            sqlite3_bind_text(prepared_, index, text.constData(), int(text.size()), SQLITE_STATIC);
        } else if (char date[19]; parameter.type == FieldType::DateTime && plainDateTimeText(value, date)) {
            sqlite3_bind_text(prepared_, index, date, int(sizeof date), SQLITE_TRANSIENT);
        } else {
            bindValue(prepared_, index, parameter.type, value, parameter.name);
        }
    }
    int rc;
    while ((rc = sqlite3_step(prepared_)) == SQLITE_ROW) {
    }
    // The UTF-8 texts were bound where they are, for this run only: a later run binds every
    // parameter again, from its value unless it is given a text or a number anew.
    for (Parameter &parameter : parameters_)
        parameter.direct = Parameter::Direct::None;
    if (rc != SQLITE_DONE) {
        // Returns the failed statement to its initial state at once instead of leaving it in a
        // failed state until the next run.
        sqlite3_reset(prepared_);
        connection_->fail(rc);
    }
    return sqlite3_changes(connection_->handle());
}

void DbQuery::close()
{
    // The prepared statement is dropped even for a query that was never opened.
    releasePrepared();
    if (!open_)
        return;
    // The query closes even when its pending edit cannot be stored; the error still tells.
    struct Closing {
        DbQuery *q;
        ~Closing() { q->closeResult(); }
    } closing{this};
    storePending();
}

void DbQuery::closeResult()
{
    // Any pending edit is dropped without being written; close() has already tried to store it.
    cancel();
    open_ = false;
    fields_.clear();
    rowids_.clear();
    arena_.clear();
    order_.clear();
    pos_ = 0;
    eof_ = true;
    emit closed();
}

void DbQuery::requireOpen(const char *what) const
{
    if (!open_)
        throw EngineError(QStringLiteral("查询没有打开，不能%1").arg(QString::fromUtf8(what)));
}

// moveTo(1) always emits currentChanged, even when the first record is already current.
void DbQuery::first()
{
    moveTo(1);
}

void DbQuery::next()
{
    requireOpen("移动记录");
    // A pending edit is written first; if that throws, the position does not change.
    storePending();
    // On the last record the position stays and only eof is set, without a signal. Example: with 3
    // records at position 2, next() sets eof.
    if (pos_ + 1 < recordCount()) {
        ++pos_;
        emit currentChanged(recNo());
    } else {
        eof_ = true;
    }
}

// Record numbers count from 1 and are clamped into range: with 5 records, moveTo(9) goes to
// position 4 and moveTo(0) to position 0. The signal fires only when the position changes, or
// always for record 1.
void DbQuery::moveTo(int recNo)
{
    requireOpen("移动记录");
    storePending();
    // Any move clears eof unless there are no records.
    eof_ = order_.empty();
    const int target = std::clamp(recNo - 1, 0, std::max(0, recordCount() - 1));
    if (target != pos_ || recNo == 1) {
        pos_ = target;
        emit currentChanged(this->recNo());
    }
}

int DbQuery::fieldIndex(const QString &name) const
{
    // A linear, case-insensitive search that returns the first match, or -1.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].info.name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int DbQuery::requireField(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw EngineError(QStringLiteral("查询结果中没有字段“%1”").arg(name));
    return i;
}

QVariant DbQuery::value(const QString &field) const
{
    return value(requireField(field));
}

QString DbQuery::text(const QString &field) const
{
    return text(requireField(field));
}

// `row` is a stored row, not a position. The marker length sends long texts to their real length
// in `odd`.
std::string_view DbQuery::utf8At(const Column &c, quint32 row) const
{
    const Column::Span s = c.spans[row];
    if (s.length == Column::longLength) {
        const Column::Odd &o = c.odd.at(row);
        return arena_.view(o.offset, quint32(o.length));
    }
    return arena_.view(s.offset, quint32(s.length));
}

// Takes a stored row, not a position. A number column cell that holds text comes back as that
// text, not as a number.
QVariant DbQuery::storedValue(int row, int field) const
{
    const Column &c = fields_.at(size_t(field));
    if (c.isNull(quint32(row)))
        return QVariant();
    switch (c.info.type) {
    case FieldType::Integer:
        if (const Column::Odd *text = c.textInNumbers(quint32(row))) {
            const std::string_view s = arena_.view(text->offset, quint32(text->length));
            return QVariant(QString::fromUtf8(s.data(), qsizetype(s.size())));
        }
        return QVariant(qlonglong(c.numbers[size_t(row)]));
    case FieldType::DateTime: return QVariant(toDateTime(c.numbers[size_t(row)]));
    case FieldType::Text: {
        const std::string_view s = utf8At(c, quint32(row));
        return QVariant(QString::fromUtf8(s.data(), qsizetype(s.size())));
    }
    }
    return QVariant();
}

bool DbQuery::isExactTextAt(int position, int field) const
{
    // Out-of-range positions, number cells and null cells all report true, as their value converts
    // to text with nothing lost.
    if (!open_ || position < 0 || position >= recordCount() || field < 0 || field >= fieldCount())
        return true;
    const Column &c = fields_[size_t(field)];
    const quint32 row = rowAt(position);
    std::string_view s;
    if (c.info.type == FieldType::Text && !c.isNull(row))
        s = utf8At(c, row);
    else if (const Column::Odd *text = c.textInNumbers(row))
        s = arena_.view(text->offset, quint32(text->length));
    else
        return true;
    // What converts to a string and back to the same bytes: valid UTF-8 that does not open
    // with a byte order mark (which the conversion drops).
    const QByteArrayView bytes(s.data(), qsizetype(s.size()));
    return Utf8::isValid(bytes) && !bytes.startsWith("\xEF\xBB\xBF");
}

QVariant DbQuery::valueAt(int position, int field) const
{
    if (!open_ || position < 0 || position >= recordCount() || field < 0 || field >= fieldCount())
        return QVariant();
    const quint32 row = rowAt(position);
    // A pending edit of the current record wins over the stored value.
    if (editing_ && position == pos_ && pending_.contains(field))
        return pending_.value(field);
    return storedValue(int(row), field);
}

QByteArray DbQuery::storedDateTimeText(const QDateTime &value)
{
    char text[19];
    // Empty for an invalid date-time or a year outside 1..9999.
    return plainDateTimeText(QVariant(value), text) ? QByteArray(text, sizeof text) : QByteArray();
}

QString DbQuery::dateTimeText(const QDateTime &value)
{
    // The display form drops leading zeros and the time at midnight, for example "yyyy-M-d" alone
    // or with " H:mm:ss"; asDateTime() reads both forms back.
    if (!value.isValid())
        return QString();
    const QString date = value.date().toString(QStringLiteral("yyyy-M-d"));
    return value.time() == QTime(0, 0) ? date : date + QLatin1Char(' ') + value.time().toString(QStringLiteral("H:mm:ss"));
}

QString DbQuery::textAt(int position, int field) const
{
    // A text column's text straight from its bytes, without a value in between: the list's
    // texts are read for every contact shown or exported.
    if (open_ && position >= 0 && position < recordCount() && field >= 0 && field < fieldCount()
        && fields_[size_t(field)].info.type == FieldType::Text && !(editing_ && position == pos_ && pending_.contains(field))) {
        const Column &c = fields_[size_t(field)];
        const quint32 row = rowAt(position);
        if (c.isNull(row))
            return QString();
        const std::string_view s = utf8At(c, row);
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    const QVariant v = valueAt(position, field);
    // Date-times are shown in dateTimeText()'s form, not QVariant's default text.
    if (v.metaType().id() == QMetaType::QDateTime)
        return dateTimeText(v.toDateTime());
    return v.toString();
}

bool DbQuery::locate(const QString &field, const QVariant &value)
{
    requireOpen("查找记录");
    const int f = requireField(field);
    const FieldType type = fields_[size_t(f)].info.type;
    // Searches positions in the current sort order and stops at the first match. Null cells never
    // match, so looking for no value finds nothing.
    for (int p = 0; p < recordCount(); ++p) {
        const QVariant v = valueAt(p, f);
        if (!v.isValid())
            continue;
        bool same = false;
        if (type == FieldType::Integer) {
            // A text in a number column is found by its text, never as a number.
            bool ok = false;
            // When `value` does not convert to a number, `ok` is false and no number cell matches.
            const qlonglong wanted = value.toLongLong(&ok);
            same = v.metaType().id() == QMetaType::QString ? v.toString() == value.toString()
                                                          : ok && v.toLongLong() == wanted;
        } else if (type == FieldType::DateTime) {
            same = v.toDateTime() == asDateTime(value);
        } else {
            same = v.toString() == value.toString();
        }
        if (same) {
            // Moving stores any pending edit of the record that was current.
            moveTo(p + 1);
            return true;
        }
    }
    return false;
}

// Needs a result read from one table together with its rowids, and at least one record; only the
// current record is edited.
void DbQuery::edit()
{
    requireOpen("修改记录");
    if (editableTable_.isEmpty())
        throw EngineError(QStringLiteral("这个查询结果不能修改"));
    if (order_.empty())
        throw EngineError(QStringLiteral("没有当前记录，不能修改"));
    editing_ = true;
}

void DbQuery::setValue(const QString &field, const QVariant &value)
{
    if (!editing_)
        throw EngineError(QStringLiteral("记录不在修改状态，不能写入字段“%1”").arg(field));
    const int f = requireField(field);
    const FieldType type = fields_[size_t(f)].info.type;
    // Values are checked and converted here, so a bad value fails at setValue() and not later at
    // post().
    QVariant v = value;
    if (type == FieldType::DateTime && value.isValid() && !value.isNull()) {
        v = asDateTime(value);
        if (!v.toDateTime().isValid())
            throw EngineError(QStringLiteral("“%1”不是有效的日期（%2）").arg(value.toString(), field));
    } else if (type == FieldType::Integer && value.isValid() && !value.isNull()) {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        // A long integer column: a number outside 32 bits is refused, never cut short.
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            throw EngineError(QStringLiteral("“%1”不是有效的整数（%2）").arg(value.toString(), field));
        v = int(n);
    } else if (type == FieldType::Text && value.isValid()) {
        v = value.toString();
    }
    // Keyed by field index: setting a field again replaces its earlier value.
    pending_[f] = v;
}

void DbQuery::cancel()
{
    editing_ = false;
    pending_.clear();
}

void DbQuery::storePending()
{
    if (editing_)
        post();
}

// Writes the pending fields of the current record with one UPDATE keyed by its rowid, then copies
// them into memory so the result is not read again.
void DbQuery::post()
{
    if (!editing_)
        return;
    if (pending_.isEmpty()) {
        cancel();
        return;
    }
    QList<int> changed = pending_.keys();
    // Sorted so the SET list and the binding numbers below are in the same order; the rowid is
    // bound after them.
    std::sort(changed.begin(), changed.end());
    QByteArray sql = "UPDATE \"" + editableTable_.toUtf8() + "\" SET ";
    for (int i = 0; i < changed.size(); ++i) {
        // The column's origin name in the table, which can differ from the field's name in the
        // result.
        const QString column = fields_[size_t(changed[i])].sourceColumn;
        sql += (i ? ",\"" : "\"") + column.toUtf8() + "\"=?";
    }
    sql += " WHERE rowid=?";
    const quint32 row = rowAt(pos_);
    Statement st;
    int rc = sqlite3_prepare_v2(connection_->handle(), sql.constData(), int(sql.size()), &st.st, nullptr);
    if (rc != SQLITE_OK)
        connection_->fail(rc);
    for (int i = 0; i < changed.size(); ++i) {
        const Column &c = fields_[size_t(changed[i])];
        bindValue(st.st, i + 1, c.info.type, pending_.value(changed[i]), c.info.name);
    }
    sqlite3_bind_int64(st.st, int(changed.size()) + 1, rowids_[row]);
    rc = sqlite3_step(st.st);
    if (rc != SQLITE_DONE)
        connection_->fail(rc);
    // No row changed means the rowid is gone. The throw comes before cancel(), so the edit stays
    // pending.
    if (sqlite3_changes(connection_->handle()) == 0)
        throw EngineError(QStringLiteral("要修改的记录已被其他程序删除"));
    for (int f : changed)
        storeInMemory(row, f, pending_.value(f));
    cancel();
    emit rowChanged(pos_);
}

// Mirrors a value post() has stored, in the same form load() uses for it.
void DbQuery::storeInMemory(quint32 row, int field, const QVariant &value)
{
    Column &c = fields_[size_t(field)];
    const bool null = !value.isValid() || value.isNull();
    // Any long-text or text-in-number entry for the cell is removed first; the new value decides
    // whether one is needed again.
    c.odd.erase(row);
    switch (c.info.type) {
    case FieldType::Integer: c.numbers[row] = null ? Column::nullNumber : value.toLongLong(); break;
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        c.numbers[row] = null ? Column::nullNumber : secondsOf(dt.date(), dt.time());
        break;
    }
    case FieldType::Text: {
        if (null) {
            c.spans[row] = Column::Span{0, Column::nullLength};
            break;
        }
        // The new bytes are appended to the arena; the old bytes stay there until the result is
        // closed.
        const QByteArray s = value.toString().toUtf8();
        const auto n = quint64(s.size());
        const quint64 at = arena_.append(s.constData(), quint32(n));
        if (n >= Column::longLength)
            c.odd[row] = {at, n, true};
        c.spans[row] = Column::Span{at, std::min<quint64>(n, Column::longLength)};
        break;
    }
    }
}

// Takes a field name with an optional ASC or DESC, in any case: "Name DESC" sorts Name downward,
// and "Name" upward.
void DbQuery::sort(const QString &expression)
{
    requireOpen("排序");
    static const QRegularExpression re(QStringLiteral(R"(^\s*(.+?)\s+(ASC|DESC)\s*$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(expression);
    const QString name = m.hasMatch() ? m.captured(1) : expression.trimmed();
    const bool descending = m.hasMatch() && m.captured(2).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
    const int f = requireField(name);
    // The field is checked before the pending edit is stored, so a bad name changes nothing.
    storePending();
    const Column &c = fields_[size_t(f)];
    // No value first, then the whole numbers, then what else a number column holds (texts, and
    // fractions, which are kept as their text), as SQLite orders texts after numbers.
    auto compare = [&](quint32 a, quint32 b) -> int {
        const bool na = c.isNull(a), nb = c.isNull(b);
        if (na || nb)
            return na == nb ? 0 : (na ? -1 : 1);
        if (c.info.type == FieldType::Text)
            return TextOrder::compare(utf8At(c, a), utf8At(c, b));
        const Column::Odd *ta = c.textInNumbers(a), *tb = c.textInNumbers(b);
        if (ta || tb) {
            if (!ta || !tb)
                return ta ? 1 : -1;
            return TextOrder::compare(arena_.view(ta->offset, quint32(ta->length)),
                                      arena_.view(tb->offset, quint32(tb->length)));
        }
        return c.numbers[a] < c.numbers[b] ? -1 : (c.numbers[a] > c.numbers[b] ? 1 : 0);
    };
    // A stable sort keeps records with equal values in their current order, so sorting by one
    // field and then another leaves the first as the second key. DESC inverts the whole
    // comparison, so null values then come last.
    std::stable_sort(order_.begin(), order_.end(), [&](quint32 a, quint32 b) {
        const int r = compare(a, b);
        return descending ? r > 0 : r < 0;
    });
    // After sorting, the first record is current.
    pos_ = 0;
    eof_ = order_.empty();
    emit reordered();
    emit currentChanged(recNo());
}
