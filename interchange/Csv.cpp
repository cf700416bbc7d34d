#include "interchange/Csv.h"

#include "contacts/TextDecoding.h"

#include <QDateTime>

#include <future>
#include <vector>

namespace {

const QChar quote = QLatin1Char('"');

// One record of the file as its fields, with the line it starts on.
struct Record {
    int line = 0;
    QStringList fields;
    bool unterminated = false; // a quoted field ran to the end of the file
};

// Splits the text into records: fields apart at `delimiter`, records apart at CRLF, LF or
// CR; a field in double quotes holds delimiters and line breaks, and "" stands for one ".
class RecordReader {
public:
    // Reads from `from`, which starts a record; lines are counted from 1 there.
    RecordReader(const QString &text, QChar delimiter, qsizetype from = 0)
        : text_(text), delimiter_(delimiter), pos_(from)
    {
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    qsizetype position() const { return pos_; }
    int line() const { return line_; }

    Record next()
    {
        Record record;
        record.line = line_;
        record.fields.reserve(fieldsBefore_); // rows mostly have as many as the one before
        QString field;
        bool quoted = false;   // inside a quoted part of the field
        const qsizetype size = text_.size();
        const QChar *const chars = text_.constData();
        while (pos_ < size) {
            if (quoted) {
                // Everything up to the next quote belongs to the field, line breaks too.
                qsizetype end = pos_;
                while (end < size && chars[end] != quote) {
                    if (chars[end] == QLatin1Char('\n')
                        || (chars[end] == QLatin1Char('\r') && !(end + 1 < size && chars[end + 1] == QLatin1Char('\n'))))
                        ++line_;
                    ++end;
                }
                field += QStringView(chars + pos_, end - pos_);
                pos_ = end;
                if (pos_ >= size)
                    break;
                if (pos_ + 1 < size && chars[pos_ + 1] == quote) {
                    field += quote;
                    pos_ += 2;
                } else {
                    quoted = false;
                    ++pos_;
                }
                continue;
            }
            // The characters up to the next delimiter, line break or quote are the field's.
            qsizetype end = pos_;
            while (end < size) {
                const QChar c = chars[end];
                if (c == delimiter_ || c == quote || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                    break;
                ++end;
            }
            if (end > pos_) {
                if (field.isEmpty())
                    field = QString(chars + pos_, end - pos_);
                else
                    field += QStringView(chars + pos_, end - pos_);
                pos_ = end;
                if (pos_ >= size)
                    break;
            }
            const QChar c = chars[pos_];
            if (c == quote) {
                if (field.isEmpty())
                    quoted = true;
                else
                    field += c; // a quote inside an unquoted field, or text after a closing
                                // quote, is kept as it stands, as spreadsheet programs read it
                ++pos_;
                continue;
            }
            if (c == delimiter_) {
                record.fields << std::move(field);
                field = QString();
                ++pos_;
                continue;
            }
            // A line break ends the record.
            pos_ += (c == QLatin1Char('\r') && followedByLf()) ? 2 : 1;
            ++line_;
            record.fields << std::move(field);
            fieldsBefore_ = record.fields.size();
            return record;
        }
        record.unterminated = quoted;
        record.fields << std::move(field);
        return record;
    }

private:
    bool followedByLf() const { return pos_ + 1 < text_.size() && text_[pos_ + 1] == QLatin1Char('\n'); }

    const QString &text_;
    const QChar delimiter_;
    qsizetype pos_ = 0;
    int line_ = 1;
    qsizetype fieldsBefore_ = 0;
};

// Every record of the text, in order. A big text is read in two parts side by side: the
// second from the first line after the middle. That part is kept when the first part's last
// record ends right there; else the line began inside a quoted field, and the first reader
// reads on to the end.
std::vector<Record> readRecords(const QString &text, QChar delimiter)
{
    std::vector<Record> records;
    RecordReader first(text, delimiter);
    constexpr qsizetype splitFrom = 1 << 20;
    const qsizetype middle = text.size() >= splitFrom ? text.indexOf(QLatin1Char('\n'), text.size() / 2) + 1 : 0;
    if (middle <= 0 || middle >= text.size()) {
        while (!first.atEnd())
            records.push_back(first.next());
        return records;
    }
    auto later = std::async(std::launch::async, [&text, delimiter, middle] {
        std::vector<Record> rest;
        RecordReader second(text, delimiter, middle);
        while (!second.atEnd())
            rest.push_back(second.next());
        return rest;
    });
    while (!first.atEnd() && first.position() < middle)
        records.push_back(first.next());
    std::vector<Record> rest = later.get();
    if (first.position() == middle) {
        const int linesBefore = first.line() - 1;
        records.reserve(records.size() + rest.size());
        for (Record &record : rest) {
            record.line += linesBefore;
            records.push_back(std::move(record));
        }
    } else {
        while (!first.atEnd())
            records.push_back(first.next());
    }
    return records;
}

// The delimiter of the file: of comma, semicolon and tab, the one found most often outside
// quotes in its first line that holds any (the header); a comma when none is there.
QChar findDelimiter(const QString &text)
{
    const QChar candidates[] = {QLatin1Char('\t'), QLatin1Char(';'), QLatin1Char(',')};
    int counts[3] = {0, 0, 0};
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == quote) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (counts[0] + counts[1] + counts[2] > 0)
                break;
            continue;
        }
        for (int k = 0; k < 3; ++k)
            if (c == candidates[k])
                ++counts[k];
    }
    int best = 2;
    for (int k = 0; k < 3; ++k)
        if (counts[k] > counts[best])
            best = k;
    return candidates[best];
}

bool isEmptyRecord(const QStringList &fields)
{
    for (const QString &f : fields)
        for (const QChar c : f)
            if (!c.isSpace())
                return false;
    return true;
}

// A field as a spreadsheet program reads it back: in quotes when it holds the delimiter, a
// quote or a line break, or starts or ends with a blank.
QString csvField(const QString &text)
{
    const bool needsQuotes = text.contains(QLatin1Char(',')) || text.contains(quote) || text.contains(QLatin1Char('\r'))
        || text.contains(QLatin1Char('\n')) || (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    if (!needsQuotes)
        return text;
    QString doubled = text;
    doubled.replace(quote, QStringLiteral("\"\""));
    return quote + doubled + quote;
}

QString fieldText(const Contact &contact, ContactField field)
{
    const QVariant value = contact.value(field);
    if (field == ContactField::Category) {
        if (!value.isValid() || value.isNull() || value.toString().isEmpty())
            return contact.categoryName();
        bool ok = false;
        const int number = value.toInt(&ok);
        if (ok && number >= 0 && number < Categories::names().size())
            return Categories::names()[number];
        return contact.categoryName().isEmpty() ? value.toString() : contact.categoryName();
    }
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString();
}

} // namespace

namespace Csv {

ImportedTable read(const QByteArray &file)
{
    ImportedTable table;
    const QString text = TextDecoding::decode(file);
    if (text.trimmed().isEmpty()) {
        table.errors.append({1, QStringLiteral("文件是空的，没有可以导入的内容")});
        return table;
    }
    if (text.contains(QChar(0)) || file.startsWith("PK\x03\x04")) {
        table.errors.append({1, QStringLiteral("这不是 CSV 文本文件，无法读取")});
        return table;
    }
    std::vector<Record> records = readRecords(text, findDelimiter(text));
    table.rows.reserve(qsizetype(records.size()));
    table.rowLines.reserve(qsizetype(records.size()));
    bool haveHeader = false;
    for (Record &record : records) {
        if (record.unterminated) {
            table.errors.append({record.line, QStringLiteral("引号从这一行起没有结束")});
            break;
        }
        if (isEmptyRecord(record.fields))
            continue;
        if (!haveHeader) {
            for (QString &h : record.fields)
                h = h.trimmed();
            while (!record.fields.isEmpty() && record.fields.last().isEmpty())
                record.fields.removeLast();
            table.headers = record.fields;
            table.headerLine = record.line;
            haveHeader = true;
            continue;
        }
        // Empty fields past the last header (a delimiter at the end of each row) hold nothing.
        while (record.fields.size() > table.headers.size() && record.fields.last().trimmed().isEmpty())
            record.fields.removeLast();
        if (record.fields.size() > table.headers.size()) {
            table.errors.append({record.line, QStringLiteral("这一行有 %1 列，比标题行的 %2 列多")
                                                  .arg(record.fields.size())
                                                  .arg(table.headers.size())});
            continue;
        }
        while (record.fields.size() < table.headers.size())
            record.fields << QString();
        table.rows << std::move(record.fields);
        table.rowLines << record.line;
    }
    return table;
}

QByteArray write(const QList<Contact> &contacts)
{
    const QString lineEnd = QStringLiteral("\r\n");
    QString text;
    QStringList cells;
    for (const ContactFieldInfo &f : ContactFields::all())
        cells << csvField(f.label);
    text += cells.join(QLatin1Char(',')) + lineEnd;
    for (const Contact &contact : contacts) {
        cells.clear();
        for (const ContactFieldInfo &f : ContactFields::all())
            cells << csvField(fieldText(contact, f.field));
        text += cells.join(QLatin1Char(',')) + lineEnd;
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace Csv
