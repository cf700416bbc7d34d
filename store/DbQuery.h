#pragma once
#include "store/JetDialect.h"
#include "store/TextArena.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <limits>
#include <map>
#include <string_view>
#include <vector>

class DbConnection;
struct sqlite3_stmt;

struct FieldInfo {
    QString name;     // the name callers use: bare column name, or table.column when needed
    FieldType type = FieldType::Text;
};

struct Parameter {
    QString name;     // without the colon
    FieldType type = FieldType::Text;
    QVariant value;
    // For execPrepared(), in place of the value for one run: a UTF-8 text, read where it
    // is, or a whole number.
    enum class Direct { None, Utf8, Integer };
    Direct direct = Direct::None;
    QByteArrayView utf8;
    qint64 integer = 0;
};

// A query on the connection. Its open result is static and held in memory: the exact
// record count is known, rows are walked first/next, located, sorted in place and, for a
// select from one table, edited and stored back by the row's own identity.
class DbQuery : public QObject {
    Q_OBJECT
public:
    explicit DbQuery(DbConnection *connection, QObject *owner = nullptr);
    ~DbQuery() override;

    DbConnection *connection() const { return connection_; }

    // The statement, one or more lines.
    void clearSql();
    void addSql(const QString &line);
    QString statement() const { return lines_.join(QLatin1Char('\n')); }

    // Fixed fields: the result's columns are bound to these names and come in this order,
    // whatever the order of the select list; a missing one makes opening fail.
    void setFixedFields(const QStringList &names) { fixedFields_ = names; }

    void clearParameters() { parameters_.clear(); }
    void addParameter(const QString &name, FieldType type, const QVariant &value);

    // Runs the statement and stands on the first row. Opens the connection first if needed.
    void open();
    // Prepares the statement without running it: throws what opening would throw for the
    // file's tables and columns, reads no row.
    void check();
    void close();
    bool isOpen() const { return open_; }
    // Runs a statement that returns no rows; the change is stored when it returns.
    int execSql();
    // The same for a statement run many times (an insert per row of an import): translated
    // and prepared on the first call and kept; each further call binds the parameters' current
    // values and runs it again. The prepared statement goes with clearSql(), addSql(), close()
    // and the query. Set the values with setParameterValue() (the order of addParameter()).
    int execPrepared();
    void setParameterValue(int index, const QVariant &value)
    {
        parameters_[index].value = value;
        parameters_[index].direct = Parameter::Direct::None;
    }
    // A text parameter's value as UTF-8, bound as it is without a copy: the bytes must stay
    // where they are until execPrepared() returns. Holds for that one run.
    void setParameterText(int index, QByteArrayView utf8)
    {
        parameters_[index].utf8 = utf8;
        parameters_[index].direct = Parameter::Direct::Utf8;
    }
    // A whole number for one run, without a value in between.
    void setParameterInteger(int index, qint64 number)
    {
        parameters_[index].integer = number;
        parameters_[index].direct = Parameter::Direct::Integer;
    }
    // The text a date and time is stored as ("yyyy-MM-dd HH:mm:ss"); empty when it is not
    // one a parameter stores as such a text.
    static QByteArray storedDateTimeText(const QDateTime &value);

    int recordCount() const { return int(order_.size()); }
    int recNo() const { return order_.empty() ? 0 : pos_ + 1; } // from 1, 0 when empty
    void first();
    void next();
    bool eof() const { return eof_; }
    void moveTo(int recNo);

    int fieldCount() const { return int(fields_.size()); }
    const FieldInfo &field(int index) const { return fields_.at(index).info; }
    int fieldIndex(const QString &name) const; // -1 when absent; case-insensitive

    // Values of the current row; a null value is an invalid QVariant.
    QVariant value(int field) const { return valueAt(pos_, field); }
    QVariant value(const QString &field) const;
    QString text(int field) const { return textAt(pos_, field); }
    QString text(const QString &field) const;

    // Values by position in the current order (from 0): what the grid paints.
    QVariant valueAt(int position, int field) const;
    QString textAt(int position, int field) const;
    // False when a text's stored bytes are not what its value gives back in UTF-8 (bytes
    // that are not UTF-8 read as U+FFFD): writing the value would change the stored text.
    bool isExactTextAt(int position, int field) const;

    // Exact whole-value match, searched from the first row; stands on the match.
    bool locate(const QString &field, const QVariant &value);

    // Edit state on the current row; post() writes the changed fields back. Moving to
    // another row or closing stores a pending edit.
    void edit();
    void setValue(const QString &field, const QVariant &value);
    void post();
    void cancel();
    bool isEditing() const { return editing_; }

    // Reorders the open result in place: "<field> ASC" or "<field> DESC". Runs nothing.
    void sort(const QString &expression);

    // The display text of a date-time value: short date, then the long time unless midnight.
    static QString dateTimeText(const QDateTime &value);

signals:
    void opened();
    void closed();
    void reordered();
    void currentChanged(int recNo);
    void rowChanged(int position);

private:
    friend class DbConnection;
    struct Column {
        FieldInfo info;
        QString sourceColumn; // the table column a field is read from, when it is one
        struct Span {
            quint64 offset : 40;       // where the text starts in the result's arena
            quint64 length : 24;       // its bytes in UTF-8; nullLength for no value
        };
        static constexpr quint32 nullLength = 0xFFFFFF;
        static constexpr quint32 longLength = 0xFFFFFE; // this many bytes or more: see `odd`
        std::vector<Span> spans;       // text columns
        std::vector<qint64> numbers;   // integer and date-time columns (seconds since epoch)
        // No value in a number column: a number no long integer or date can be, unless the
        // row is in `odd`.
        static constexpr qint64 nullNumber = std::numeric_limits<qint64>::min();
        // The values that the two vectors above cannot hold in place, by row: a text of
        // longLength bytes or more (its whole length); in an integer column a value that is
        // not a whole number (a text, a fraction: kept as SQLite's text of it) or the number
        // nullNumber itself. Another program has to write them, so there are few.
        struct Odd {
            quint64 offset = 0;
            quint64 length = 0;
            bool isText = true;
        };
        std::map<quint32, Odd> odd;
        bool isNull(quint32 row) const
        {
            if (info.type == FieldType::Text)
                return spans[row].length == nullLength;
            return numbers[row] == nullNumber && (odd.empty() || !odd.count(row));
        }
        // A text kept in the arena instead of a number ("abc" in an integer column).
        const Odd *textInNumbers(quint32 row) const
        {
            if (info.type != FieldType::Integer || numbers[row] != nullNumber || odd.empty())
                return nullptr;
            const auto it = odd.find(row);
            return it != odd.end() && it->second.isText ? &it->second : nullptr;
        }
    };
    std::string_view utf8At(const Column &c, quint32 row) const;
    QVariant storedValue(int row, int field) const;
    quint32 rowAt(int position) const { return order_.at(size_t(position)); }
    void prepare(const TranslatedStatement &t, sqlite3_stmt **st);
    void bindAll(sqlite3_stmt *st, const TranslatedStatement &t);
    void load(sqlite3_stmt *st, const TranslatedStatement &t);
    void requireOpen(const char *what) const;
    void releasePrepared();
    void storePending();
    void closeResult();
    void storeInMemory(quint32 row, int field, const QVariant &value);
    int requireField(const QString &name) const;

    DbConnection *connection_;
    QStringList lines_;
    QList<Parameter> parameters_;
    sqlite3_stmt *prepared_ = nullptr; // execPrepared()'s statement
    std::vector<int> preparedBindings_; // for each of its parameters: the index in parameters_, -1 for a literal
    std::vector<QByteArray> preparedTexts_; // for each of its parameters: the UTF-8 text it is bound to
    QStringList fixedFields_;
    bool open_ = false;
    std::vector<Column> fields_;
    std::vector<qint64> rowids_;
    TextArena arena_;
    QString editableTable_;
    std::vector<quint32> order_;
    int pos_ = 0;
    bool eof_ = true;
    bool editing_ = false;
    QHash<int, QVariant> pending_;
};
