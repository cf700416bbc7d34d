#include "interchange/Csv.h"

#include "contacts/TextDecoding.h"
#include "store/Utf8.h"

#include <QDateTime>

#include <cstring>
#include <future>
#include <vector>

namespace {

const QChar quote = QLatin1Char('"');

using Utf8::isBlank;

// One record of the file: its cells (a run of the cells its reader stored) and the line it
// starts on.
struct Record {
    int line = 0;
    quint32 firstCell = 0;
    quint32 cells = 0;
    bool unterminated = false; // a quoted field ran to the end of the file
};

// Splits UTF-8 text into records: fields apart at `delimiter`, records apart at CRLF, LF or
// CR; a field in double quotes holds delimiters and line breaks, and "" stands for one ".
// The fields go to `cells`, as pieces of the text when they are one piece of it (nearly
// always), which is `cells`' source from the byte `offset` on.
class RecordReader {
public:
    // Reads from `from`, which starts a record; lines are counted from 1 there.
    RecordReader(QByteArrayView text, qsizetype offset, char delimiter, TableRows &cells, qsizetype from = 0)
        : text_(text), offset_(offset), delimiter_(delimiter), cells_(cells), pos_(from)
    {
        for (const char c : {delimiter, '"', '\r', '\n'})
            stops_[uchar(c)] = true;
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    qsizetype position() const { return pos_; }
    int line() const { return line_; }

    Record next()
    {
        Record record;
        record.line = line_;
        record.firstCell = cells_.storedCells();
        bool quoted = false; // inside a quoted part of the field
        const qsizetype size = text_.size();
        const char *const chars = text_.data();
        while (pos_ < size) {
            if (quoted) {
                // Everything up to the next quote belongs to the field, line breaks too.
                const void *const closing = std::memchr(chars + pos_, '"', size_t(size - pos_));
                const qsizetype end = closing ? static_cast<const char *>(closing) - chars : size;
                line_ += int(Utf8::lineEnds(text_.sliced(pos_, end - pos_))); // a quote or the end follows
                addPiece(pos_, end);
                pos_ = end;
                if (pos_ >= size)
                    break;
                if (pos_ + 1 < size && chars[pos_ + 1] == '"') {
                    addPiece(pos_, pos_ + 1); // one quote of the two
                    pos_ += 2;
                } else {
                    quoted = false;
                    ++pos_;
                }
                continue;
            }
            // The bytes up to the next delimiter, line break or quote are the field's.
            qsizetype end = pos_;
            while (end < size && !stops_[uchar(chars[end])])
                ++end;
            if (end > pos_) {
                addPiece(pos_, end);
                pos_ = end;
                if (pos_ >= size)
                    break;
            }
            const char c = chars[pos_];
            if (c == '"') {
                if (fieldLength_ == 0)
                    quoted = true;
                else
                    addPiece(pos_, pos_ + 1); // a quote inside an unquoted field, or text after
                                              // a closing quote, is kept as it stands, as
                                              // spreadsheet programs read it
                ++pos_;
                continue;
            }
            if (c == delimiter_) {
                endField(record);
                ++pos_;
                continue;
            }
            // A line break ends the record.
            pos_ += (c == '\r' && pos_ + 1 < size && chars[pos_ + 1] == '\n') ? 2 : 1;
            ++line_;
            endField(record);
            return record;
        }
        record.unterminated = quoted;
        endField(record);
        return record;
    }

private:
    // Adds the text's bytes [from, to) to the open field: one piece of the text while they
    // follow on from the ones before, else put together in a buffer.
    void addPiece(qsizetype from, qsizetype to)
    {
        if (to == from)
            return;
        if (fieldLength_ == 0) {
            fieldStart_ = from;
        } else if (!fieldIsBuilt_ && from != fieldStart_ + fieldLength_) {
            built_ = text_.sliced(fieldStart_, fieldLength_).toByteArray();
            fieldIsBuilt_ = true;
        }
        if (fieldIsBuilt_)
            built_.append(text_.sliced(from, to - from));
        fieldLength_ += to - from;
    }

    void endField(Record &record)
    {
        if (fieldIsBuilt_)
            cells_.addCell(built_);
        else
            cells_.addPiece(offset_ + (fieldLength_ ? fieldStart_ : 0), fieldLength_);
        ++record.cells;
        fieldLength_ = 0;
        fieldIsBuilt_ = false;
    }

    const QByteArrayView text_;
    const qsizetype offset_;
    const char delimiter_;
    TableRows &cells_;
    bool stops_[256] = {}; // the bytes an unquoted field stops at
    qsizetype pos_ = 0;
    int line_ = 1;
    // The open field: [fieldStart_, + fieldLength_) of the text, or built_.
    qsizetype fieldStart_ = 0;
    qsizetype fieldLength_ = 0;
    bool fieldIsBuilt_ = false;
    QByteArray built_;
};

// Every record of the text, in order, their cells stored in `cells` (whose source the text
// is, from `offset` on). A big text is read in two parts side by side: the second from the
// first line after the middle. That part is kept when the first part's last record ends
// right there; else the line began inside a quoted field, and the first reader reads on to
// the end.
std::vector<Record> readRecords(QByteArrayView text, qsizetype offset, char delimiter, TableRows &cells)
{
    std::vector<Record> records;
    RecordReader first(text, offset, delimiter, cells);
    constexpr qsizetype splitFrom = 1 << 20;
    const qsizetype middle = text.size() >= splitFrom ? text.indexOf('\n', text.size() / 2) + 1 : 0;
    // Room for about a cell in eight bytes of the part each reader reads.
    cells.reserve((middle > 0 ? middle : text.size()) / 8);
    if (middle <= 0 || middle >= text.size()) {
        while (!first.atEnd())
            records.push_back(first.next());
        return records;
    }
    TableRows laterCells;
    auto later = std::async(std::launch::async, [text, offset, delimiter, middle, &laterCells] {
        std::vector<Record> rest;
        laterCells.reserve((text.size() - middle) / 8);
        RecordReader second(text, offset, delimiter, laterCells, middle);
        while (!second.atEnd())
            rest.push_back(second.next());
        return rest;
    });
    while (!first.atEnd() && first.position() < middle)
        records.push_back(first.next());
    std::vector<Record> rest = later.get();
    if (first.position() == middle) {
        const int linesBefore = first.line() - 1;
        const quint32 shift = cells.takeCells(std::move(laterCells));
        records.reserve(records.size() + rest.size());
        for (Record &record : rest) {
            record.line += linesBefore;
            record.firstCell += shift;
            records.push_back(record);
        }
    } else {
        while (!first.atEnd())
            records.push_back(first.next());
    }
    return records;
}

// The delimiter of the file: of comma, semicolon and tab, the one found most often outside
// quotes in its first line that holds any (the header); a comma when none is there.
char findDelimiter(QByteArrayView text)
{
    const char candidates[] = {'\t', ';', ','};
    int counts[3] = {0, 0, 0};
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == '\r' || c == '\n') {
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

// The file's text as UTF-8 without a byte order mark: the file itself from `offset` on when
// it is UTF-8 already, else the decoded text.
QByteArray utf8Text(const QByteArray &file, qsizetype &offset)
{
    offset = 0;
    const TextDecoding::Encoding encoding = TextDecoding::detect(file);
    if (encoding == TextDecoding::Encoding::Utf8) {
        if (!file.startsWith("\xEF\xBB\xBF"))
            return file;
        // After a byte order mark the bytes are not checked yet: what is not UTF-8 is read
        // as the decoder reads it. The decoder takes one more mark right after the first as
        // part of it.
        const QByteArrayView body = QByteArrayView(file).sliced(3);
        if (TextDecoding::isValidUtf8(body)) {
            offset = body.startsWith("\xEF\xBB\xBF") ? 6 : 3;
            return file;
        }
    }
    return TextDecoding::decode(file, encoding).toUtf8();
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
    qsizetype offset = 0;
    const QByteArray source = utf8Text(file, offset);
    const QByteArrayView text = QByteArrayView(source).sliced(offset);
    if (isBlank(text)) {
        table.errors.append({1, QStringLiteral("文件是空的，没有可以导入的内容")});
        return table;
    }
    if (text.contains('\0') || file.startsWith("PK\x03\x04")) {
        table.errors.append({1, QStringLiteral("这不是 CSV 文本文件，无法读取")});
        return table;
    }
    TableRows &rows = table.rows;
    rows.setSource(source);
    const std::vector<Record> records = readRecords(text, offset, findDelimiter(text), rows);
    table.rowLines.reserve(qsizetype(records.size()));
    const auto isBlankCell = [&rows](quint32 cell) { return isBlank(rows.storedCell(cell)); };
    bool haveHeader = false;
    for (const Record &record : records) {
        if (record.unterminated) {
            table.errors.append({record.line, QStringLiteral("引号从这一行起没有结束")});
            break;
        }
        const quint32 end = record.firstCell + record.cells;
        quint32 filled = record.firstCell;
        while (filled < end && isBlankCell(filled))
            ++filled;
        if (filled == end)
            continue; // an empty record
        if (!haveHeader) {
            for (quint32 c = record.firstCell; c < end; ++c)
                table.headers << Utf8::text(rows.storedCell(c)).trimmed();
            while (!table.headers.isEmpty() && table.headers.last().isEmpty())
                table.headers.removeLast();
            rows.setColumns(table.headers.size());
            table.headerLine = record.line;
            haveHeader = true;
            continue;
        }
        // Empty fields past the last header (a delimiter at the end of each row) hold nothing.
        const quint32 columns = quint32(table.headers.size());
        quint32 cells = record.cells;
        while (cells > columns && isBlankCell(record.firstCell + cells - 1))
            --cells;
        if (cells > columns) {
            table.errors.append({record.line, QStringLiteral("这一行有 %1 列，比标题行的 %2 列多").arg(cells).arg(columns)});
            continue;
        }
        rows.addRow(record.firstCell, cells);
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
