/*
 * Turns a Jet-style SQL statement into SQLite's and records what the caller needs to know about
 * it. translate() first lifts every quoted literal into the result's literals, leaving numbered
 * placeholders, and drops comments, so the keyword and comma scans in findTopLevel and
 * splitTopLevel see only code. It then rewrites "delete * from". For a select it records the
 * select items and any star, adds the PINYIN collation to order-by terms that the Schema knows as
 * text, and for a plain one-table select names the editable table and adds rowid. fieldNames()
 * derives the names callers use from the select items.
 */
#include "store/JetDialect.h"

#include "store/EngineError.h"

#include <QRegularExpression>

// Lower-cases both names before looking them up, so a match needs lower-case keys in the schema;
// returns a pointer into the schema's own map, or null when the table or column is absent.
const FieldType *Schema::column(const QString &table, const QString &column) const
{
    const auto t = tables.constFind(table.toLower());
    if (t == tables.constEnd())
        return nullptr;
    const auto c = t->constFind(column.toLower());
    return c == t->constEnd() ? nullptr : &*c;
}

namespace {

bool isWordChar(QChar c)
{
    // Every non-ASCII character counts as part of a word, so names written in other scripts are
    // never split at a keyword.
    return c.unicode() > 0x7F || c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Position of a keyword (a sequence of words separated by blanks) outside parentheses,
// from position `from`, or -1. `code` holds no literals any more.
qsizetype findTopLevel(const QString &code, const QString &keyword, qsizetype from = 0)
{
    const QStringList words = keyword.split(QLatin1Char(' '));
    int depth = 0;
    // Depth changes before the test, so an opening parenthesis and everything up to its closing
    // one are skipped; a keyword must also not follow a word character, so "from" inside
    // "datefrom" is not found.
    for (qsizetype i = from; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (depth != 0 || (i > 0 && isWordChar(code[i - 1])))
            continue;
        qsizetype j = i;
        bool match = true;
        // Words after the first need at least one blank before them, any number: "order   by"
        // matches, "orderby" does not.
        for (int w = 0; w < words.size() && match; ++w) {
            if (w > 0) {
                const qsizetype blanks = j;
                while (j < code.size() && code[j].isSpace())
                    ++j;
                match = j > blanks;
            }
            match = match && code.mid(j, words[w].size()).compare(words[w], Qt::CaseInsensitive) == 0;
            j += words[w].size();
        }
        // The keyword must end at a word boundary too, so "from" does not match the start of
        // "fromage".
        if (match && (j >= code.size() || !isWordChar(code[j])))
            return i;
    }
    return -1;
}

// Splits at commas outside parentheses.
QStringList splitTopLevel(const QString &text)
{
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    // "a, f(b, c)" gives "a" and "f(b, c)"; empty text gives one empty part.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('('))
            ++depth;
        else if (text[i] == QLatin1Char(')'))
            --depth;
        else if (text[i] == QLatin1Char(',') && depth == 0) {
            parts << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    parts << text.mid(start).trimmed();
    return parts;
}

const QRegularExpression &identifierPath()
{
    // Matches a bare name or table.column; text with blanks, dots, parentheses, quotes or commas
    // does not match and so gets no type.
    static const QRegularExpression re(QString::fromUtf8(R"re(^([^\s.()"',]+)(?:\.([^\s.()"',]+))?$)re"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Adds the text collation to every order-by term that names a text column.
QString collateOrderBy(const QString &terms, const QStringList &tables, const Schema &schema)
{
    QStringList out;
    for (const QString &term : splitTopLevel(terms)) {
        QString expr = term;
        QString direction;
        static const QRegularExpression dir(QStringLiteral(R"(\s+(asc|desc)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
        // The direction is cut off and put back after the collation: "name DESC" becomes "name
        // COLLATE PINYIN DESC".
        if (const auto m = dir.match(expr); m.hasMatch()) {
            direction = m.captured(0);
            expr.chop(m.capturedLength(0));
        }
        const auto id = identifierPath().match(expr.trimmed());
        const FieldType *type = nullptr;
        if (id.hasMatch()) {
            // A qualified name looks only in its table; a bare name takes the type from the first
            // table in FROM order that has that column.
            if (!id.captured(2).isEmpty())
                type = schema.column(id.captured(1), id.captured(2));
            else
                for (const QString &t : tables)
                    if ((type = schema.column(t, id.captured(1))))
                        break;
        }
        out << (type && *type == FieldType::Text ? expr + QStringLiteral(" COLLATE PINYIN") : expr) +
                   direction;
    }
    return out.join(QLatin1Char(','));
}

} // namespace

namespace JetDialect {

FieldType fieldTypeOf(const char *declaredType)
{
    // Only the prefix counts: "integer" gives Integer, "DATETIME" gives DateTime, while "BIGINT",
    // an empty type or anything else gives Text.
    const QByteArray type = QByteArray(declaredType).trimmed().toUpper();
    if (type.startsWith("INT"))
        return FieldType::Integer;
    if (type.startsWith("DATE"))
        return FieldType::DateTime;
    return FieldType::Text;
}

QString inLiteral(const QString &text)
{
    // Doubles each double quote, so a"b becomes a""b.
    QString out = text;
    return out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
}

QByteArray literalName(int i)
{
    // translate() passes the count after appending, so the first literal becomes ":tl_lit_1".
    return QByteArray(":tl_lit_") + QByteArray::number(i);
}

TranslatedStatement translate(const QString &statement, const Schema &schema)
{
    TranslatedStatement out;
    // 1. Literals out, placeholders in.
    QString code;
    code.reserve(statement.size());
    for (qsizetype i = 0; i < statement.size();) {
        const QChar c = statement[i];
        // Comments go, so that nothing in them is read as a literal or a keyword.
        if (statement.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = statement.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? statement.size() : end;
            code += QLatin1Char(' ');
            continue;
        }
        if (statement.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = statement.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? statement.size() : end + 2;
            code += QLatin1Char(' ');
            continue;
        }
        // Both single- and double-quoted text are taken as literals.
        if (c != QLatin1Char('"') && c != QLatin1Char('\'')) {
            code += c;
            ++i;
            continue;
        }
        QString literal;
        qsizetype j = i + 1;
        bool closed = false;
        while (j < statement.size()) {
            // A doubled quote character inside a literal stands for one: 'it''s' is stored as
            // it's.
            if (statement[j] == c) {
                if (j + 1 < statement.size() && statement[j + 1] == c) {
                    literal += c;
                    j += 2;
                    continue;
                }
                closed = true;
                ++j;
                break;
            }
            literal += statement[j++];
        }
        // A quote left open up to the end of the statement makes the whole statement fail.
        if (!closed)
            throw EngineError(QStringLiteral("SQL 语句有误：文本常量没有结束的引号"));
        out.literals << literal;
        // Blanks around the placeholder: a literal written right against a word (`"%"or`)
        // must not run into it.
        code += QLatin1Char(' ') + QString::fromLatin1(literalName(int(out.literals.size()))) +
                QLatin1Char(' ');
        i = j;
    }

    // 2. "delete * from" is Jet's way of saying "delete from".
    static const QRegularExpression deleteStar(QStringLiteral(R"(^\s*delete\s+\*\s+from\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Anchored at the start, so only a statement that begins this way is rewritten.
    code.replace(deleteStar, QStringLiteral("delete from"));

    // 3. Selects: the select list, the tables, ordering by the text comparison.
    static const QRegularExpression selectHead(QStringLiteral(R"(^\s*select\s+(distinct(?:row)?\b\s*)?)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto head = selectHead.match(code);
    if (head.hasMatch()) {
        out.isSelect = true;
        // Matches both "distinct" and "distinctrow"; either one makes the result not editable.
        const bool distinct = head.hasCaptured(1);
        const qsizetype from = findTopLevel(code, QStringLiteral("from"), head.capturedEnd(0));
        // A select with no top-level FROM gets no items, tables, collation or rowid.
        if (from > 0) {
            out.selectItems = splitTopLevel(code.mid(head.capturedEnd(0), from - head.capturedEnd(0)));
            for (const QString &item : out.selectItems)
                if (item == QLatin1String("*") || item.endsWith(QLatin1String(".*")))
                    out.selectsStar = true;
            qsizetype fromEnd = code.size();
            // The FROM clause ends at the earliest of these keywords found after it.
            for (const char *kw : {"where", "group by", "order by", "having"}) {
                const qsizetype k = findTopLevel(code, QString::fromLatin1(kw), from + 4);
                if (k > 0)
                    fromEnd = std::min(fromEnd, k);
            }
            QStringList tables;
            for (const QString &t : splitTopLevel(code.mid(from + 4, fromEnd - from - 4)))
                tables << t.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
            const qsizetype orderBy = findTopLevel(code, QStringLiteral("order by"), from + 4);
            if (orderBy > 0) {
                // Everything after "by" up to the end of the statement is taken as the list of
                // order terms and rebuilt.
                const qsizetype termsAt = findTopLevel(code, QStringLiteral("by"), orderBy) + 2;
                code = code.left(termsAt) + QLatin1Char(' ') +
                       collateOrderBy(code.mid(termsAt).trimmed(), tables, schema);
            }
            // Rows are written back only from a plain select of one table.
            bool plain = !distinct;
            for (const char *kw : {"group by", "join", "union", "intersect", "except"})
                plain = plain && findTopLevel(code, QString::fromLatin1(kw), from + 4) < 0;
            if (plain && tables.size() == 1 &&
                schema.tables.contains(tables.first().toLower())) {
                out.editableTable = tables.first();
                // Inserted right before FROM, so rowid becomes the last result column: "select a
                // from T" turns into "select a ,rowid from T". The order-by rewrite lies after
                // FROM, so `from` is still the right position.
                code.insert(from, QStringLiteral(",rowid "));
            }
        }
    }
    out.sql = code.toUtf8();
    return out;
}

QStringList fieldNames(const QStringList &selectItems)
{
    static const QRegularExpression alias(QStringLiteral(R"(\s+as\s+(\S+)$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList written, bare;
    for (const QString &item : selectItems) {
        const auto m = alias.match(item);
        // "x AS y" gives y; an item without an alias is used as written.
        const QString name = m.hasMatch() ? m.captured(1) : item;
        written << name;
        bare << name.section(QLatin1Char('.'), -1);
    }
    QStringList names;
    for (qsizetype i = 0; i < bare.size(); ++i) {
        // Bare column names are used unless two items share one, compared case-insensitively:
        // "a.id, b.id" keep "a.id" and "b.id", while "a.id, name" give "id" and "name".
        const bool twice = std::count_if(bare.begin(), bare.end(), [&](const QString &b) {
                               return b.compare(bare[i], Qt::CaseInsensitive) == 0;
                           }) > 1;
        names << (twice ? written[i] : bare[i]);
    }
    return names;
}

} // namespace JetDialect
