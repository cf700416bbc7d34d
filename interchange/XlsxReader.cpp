/*
 * Reads the first worksheet of an .xlsx workbook into an ImportedTable. Archive opens the zip
 * package through libzip and hands out its parts, with a size cap. read() follows the package
 * relationships to the workbook, then the first sheet's r:id to its sheet part and to the shared
 * strings. sheetRows turns that part into rows keyed by row number, resolving shared-string and
 * boolean cells. read() then picks the header row, keeps the rows that fit under it, and reports
 * wider rows as errors with their line. Every failure leaves through fail as an AppError naming
 * the file.
 */
#include "interchange/XlsxReader.h"

#include "platform/Guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace {

// A part larger than this is not read: no contact list needs it, and a forged archive
// could claim any size.
constexpr zip_uint64_t kPartLimit = 512ull * 1024 * 1024;

QString shownName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Every error of the reader ends here, with the file's name and the reason. Because it never
// returns, callers need no value after a failed check.
[[noreturn]] void fail(const QString &path, const QString &why)
{
    throw AppError(QStringLiteral("无法读取工作簿“%1”：%2").arg(shownName(path), why));
}

// zip_discard closes the archive without writing anything back to it.
struct ZipCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

// The parts of an opened workbook archive.
class Archive {
public:
    // Existence and openability are checked through QFile first, so those cases get their own
    // messages rather than libzip's generic text.
    explicit Archive(const QString &path) : path_(path)
    {
        QFile file(path);
        if (!file.exists())
            fail(path, QStringLiteral("找不到这个文件"));
        if (!file.open(QIODevice::ReadOnly))
            fail(path, QStringLiteral("无法打开这个文件（%1）").arg(file.errorString()));
        const QByteArray start = file.read(8);
        file.close();
        // A file starting with these eight bytes is refused before libzip sees it. It gets the
        // message about the old or encrypted format instead of a generic "not a zip" error.
        if (start.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
            fail(path, QStringLiteral("这是旧格式（.xls）或加密的工作簿，请在电子表格程序中另存为 .xlsx 工作簿后再导入"));
        int error = 0;
        zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!archive) {
            if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS)
                fail(path, QStringLiteral("它不是 .xlsx 工作簿文件"));
            // Any other open error code is turned into libzip's own text, which is freed before
            // fail throws.
            zip_error_t z;
            zip_error_init_with_code(&z, error);
            const QString why = QString::fromLocal8Bit(zip_error_strerror(&z));
            zip_error_fini(&z);
            fail(path, why);
        }
        // The handle goes into the unique_ptr only after every check has passed. Every earlier
        // throw happens while the archive pointer is still null, so there is nothing to close.
        archive_.reset(archive);
    }

    bool has(const QString &name) const
    {
        return zip_name_locate(archive_.get(), name.toUtf8().constData(), 0) >= 0;
    }

    // The stated size is checked before decompressing. Because that size may be absent or false,
    // the running total is checked again while reading, and the same limit applies.
    QByteArray part(const QString &name) const
    {
        const QByteArray utf8 = name.toUtf8();
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(archive_.get(), utf8.constData(), 0, &stat) != 0)
            fail(path_, QStringLiteral("缺少 %1，它不是 .xlsx 工作簿文件").arg(name));
        if ((stat.valid & ZIP_STAT_SIZE) && stat.size > kPartLimit)
            fail(path_, QStringLiteral("%1 过大").arg(name));
        zip_file_t *file = zip_fopen(archive_.get(), utf8.constData(), 0);
        if (!file)
            fail(path_, QStringLiteral("%1 无法解压（%2）").arg(name, QString::fromLocal8Bit(zip_strerror(archive_.get()))));
        QByteArray bytes;
        char buffer[65536];
        zip_int64_t read = 0;
        while ((read = zip_fread(file, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, qsizetype(read));
            if (zip_uint64_t(bytes.size()) > kPartLimit) {
                zip_fclose(file);
                fail(path_, QStringLiteral("%1 过大").arg(name));
            }
        }
        // The error text is taken before zip_fclose, because it belongs to the file handle being
        // closed.
        const QString why = read < 0 ? QString::fromLocal8Bit(zip_file_strerror(file)) : QString();
        zip_fclose(file);
        if (read < 0)
            fail(path_, QStringLiteral("%1 无法解压（%2）").arg(name, why));
        return bytes;
    }

    const QString &path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<zip_t, ZipCloser> archive_;
};

void xmlFailed(const Archive &archive, const QString &part, const QXmlStreamReader &xml)
{
    fail(archive.path(), QStringLiteral("%1 第 %2 行不是正确的 XML（%3）").arg(part).arg(xml.lineNumber()).arg(xml.errorString()));
}

// The relationship id of an element (r:id), whatever prefix the file gives its namespace.
QString relationshipId(const QXmlStreamAttributes &attributes)
{
    // Only the local name "id" is matched, with any namespace. An unprefixed id attribute has an
    // empty namespace URI and is skipped.
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return {};
}

// The part a relationship points to: relative to the folder of the part that holds it,
// or from the archive's root when it starts with "/".
QString resolve(const QString &sourcePart, const QString &target)
{
    // Example: from "xl/workbook.xml", "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml",
    // and "/xl/sharedStrings.xml" becomes "xl/sharedStrings.xml". cleanPath also folds any "../"
    // in the target.
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target.mid(1));
    const QString folder = QFileInfo(sourcePart).path();
    return QDir::cleanPath(folder == QLatin1String(".") ? target : folder + QLatin1Char('/') + target);
}

struct Relationship {
    QString type;
    QString target;
};

// The relationships of a part, by id (empty when the part has none).
QHash<QString, Relationship> relationships(const Archive &archive, const QString &sourcePart)
{
    const QFileInfo info(sourcePart);
    const QString folder = info.path() == QLatin1String(".") ? QString() : info.path() + QLatin1Char('/');
    // Example: for "xl/workbook.xml" the relationships are in "xl/_rels/workbook.xml.rels".
    const QString relsPart = folder + QStringLiteral("_rels/") + info.fileName() + QStringLiteral(".rels");
    QHash<QString, Relationship> found;
    if (!archive.has(relsPart))
        return found;
    QXmlStreamReader xml(archive.part(relsPart));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes a = xml.attributes();
            // External targets point outside the package and are left out. When an Id appears
            // twice, the later entry replaces the earlier one.
            if (a.value(QLatin1String("TargetMode")) != QLatin1String("External"))
                found.insert(a.value(QLatin1String("Id")).toString(),
                             {a.value(QLatin1String("Type")).toString(),
                              resolve(sourcePart, a.value(QLatin1String("Target")).toString())});
        }
    }
    if (xml.hasError())
        xmlFailed(archive, relsPart, xml);
    return found;
}

// A text with the escapes of the workbook format undone: "_xHHHH_" stands for the character
// HHHH (how writers keep control characters such as the CR of a line break, and "_x005F_"
// for an underscore that would otherwise start one).
QString unescapedText(const QString &text)
{
    // Most texts contain no escape and are returned without building a copy.
    if (!text.contains(QLatin1String("_x"), Qt::CaseInsensitive))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Trace of "_x005F_x000D_": the first seven characters give "_", and i moves to the
        // closing underscore. The rest is then copied as it is, so the result is the literal text
        // "_x000D_".
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size()
            && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))
            && text.at(i + 6) == QLatin1Char('_')) {
            const QStringView hex = QStringView(text).sliced(i + 2, 4);
            const bool allHex = std::all_of(hex.begin(), hex.end(), [](QChar c) {
                return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                    || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
            });
            if (allHex) {
                const uint code = hex.toUInt(nullptr, 16);
                // Four hex digits always fit in one UTF-16 unit.
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// The text of a string item (<si> or <is>): its <t> elements, runs included, without the
// phonetic readings (<rPh>) that East Asian spreadsheet programs store beside the text.
QString stringItem(QXmlStreamReader &xml)
{
    // The item's own element name (si or is) is remembered, so the loop stops at its closing tag
    // and not at a nested one.
    const QString end = xml.name().toString();
    QString text;
    // The counter rises inside each rPh and falls at its end. A <t> read while it is above zero
    // belongs to a reading and is dropped.
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return unescapedText(text);
}

// An empty part name or a missing part gives an empty list. Positions in the list are the indexes
// that t="s" cells use.
QStringList sharedStrings(const Archive &archive, const QString &part)
{
    QStringList strings;
    if (part.isEmpty() || !archive.has(part))
        return strings;
    QXmlStreamReader xml(archive.part(part));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings << stringItem(xml);
    }
    if (xml.hasError())
        xmlFailed(archive, part, xml);
    return strings;
}

// The column of a cell reference ("C7" → 2); -1 when it has none.
int columnOf(QStringView reference)
{
    // Example: "C7" reads C as 3 and returns 2, and "AA1" gives 26. Letters beyond 16384 columns,
    // or a reference without letters, give -1. Lowercase letters are accepted.
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const char16_t c = QChar::toUpper(reference[i].unicode());
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c - u'A' + 1);
        if (column > 16384)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

using SheetRows = QMap<int, QStringList>; // by row number, from 1

// A row without a usable r attribute takes the previous row's number plus one. A cell without a
// usable reference takes the column after the previous cell in its row.
SheetRows sheetRows(const Archive &archive, const QString &part, const QStringList &strings)
{
    SheetRows rows;
    QXmlStreamReader xml(archive.part(part));
    int rowNumber = 0;
    int nextColumn = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            rowNumber = ok && r > 0 ? r : rowNumber + 1;
            nextColumn = 0;
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        int column = columnOf(a.value(QLatin1String("r")));
        if (column < 0)
            column = nextColumn;
        nextColumn = column + 1;
        const QStringView type = a.value(QLatin1String("t"));
        QString value;
        bool haveValue = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                break;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
                haveValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                value = stringItem(xml);
                haveValue = true;
            } else {
                xml.skipCurrentElement(); // the formula, extensions
            }
        }
        // A cell with neither <v> nor <is>, such as an empty styled cell, stores nothing, so its
        // row may end up absent from the map.
        if (!haveValue)
            continue;
        // An index outside the shared strings fails the whole read rather than leaving the cell
        // empty.
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= strings.size())
                fail(archive.path(), QStringLiteral("%1 的单元格 %2 指向不存在的文字").arg(part, a.value(QLatin1String("r"))));
            value = strings[index];
        } else if (type == QLatin1String("b")) {
            value = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
        // The row is created on first use and padded with empty strings. Example: a cell in column
        // 3 of a new row leaves columns 0 to 2 empty.
        QStringList &cells = rows[rowNumber];
        while (cells.size() <= column)
            cells << QString();
        cells[column] = value;
    }
    if (xml.hasError())
        xmlFailed(archive, part, xml);
    return rows;
}

// A cell holding only spaces counts as empty.
int filledCells(const QStringList &cells)
{
    int n = 0;
    for (const QString &c : cells)
        n += c.trimmed().isEmpty() ? 0 : 1;
    return n;
}

} // namespace

namespace XlsxReader {

ImportedTable read(const QString &path)
{
    const Archive archive(path);
    const QString officeDocument = QStringLiteral("/officeDocument");
    // The workbook part, from the package's relationships.
    QString workbookPart;
    // When several officeDocument relationships exist, the last one found wins. The fixed path is
    // tried when none is found.
    for (const Relationship &r : relationships(archive, QString()))
        if (r.type.endsWith(officeDocument))
            workbookPart = r.target;
    if (workbookPart.isEmpty())
        workbookPart = QStringLiteral("xl/workbook.xml");
    if (!archive.has(workbookPart))
        fail(path, QStringLiteral("其中没有工作簿，它不是 .xlsx 工作簿文件"));

    // The first sheet of the workbook and the shared strings, from its relationships.
    QString firstSheetId;
    {
        QXmlStreamReader xml(archive.part(workbookPart));
        // Reading stops at the first <sheet> element; the rest of the workbook part is not parsed.
        while (!xml.atEnd() && firstSheetId.isEmpty()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("sheet"))
                firstSheetId = relationshipId(xml.attributes());
        }
        if (xml.hasError())
            xmlFailed(archive, workbookPart, xml);
    }
    const QHash<QString, Relationship> workbookRelationships = relationships(archive, workbookPart);
    const QString sheetPart = workbookRelationships.value(firstSheetId).target;
    if (firstSheetId.isEmpty() || sheetPart.isEmpty() || !archive.has(sheetPart))
        fail(path, QStringLiteral("其中没有工作表"));
    QString stringsPart;
    for (const Relationship &r : workbookRelationships)
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            stringsPart = r.target;

    // Shared strings are read first, because the sheet's cells index into them.
    const SheetRows rows = sheetRows(archive, sheetPart, sharedStrings(archive, stringsPart));

    ImportedTable table;
    QList<int> filled;
    // QMap iterates in ascending row number, so filled is sorted. Blank rows are skipped entirely:
    // they become neither rows nor errors.
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (filledCells(it.value()) > 0)
            filled << it.key();
    if (filled.isEmpty()) {
        table.errors.append({1, QStringLiteral("第一个工作表是空的，没有可以导入的内容")});
        return table;
    }
    // A title alone in the first row (as this program's exports write it) stands above the
    // header row.
    qsizetype header = 0;
    // Example: if row 1 holds one cell and row 2 holds three, row 2 is the header. If row 2 also
    // held only one cell, row 1 would stay the header.
    if (filled.size() > 1 && filledCells(rows[filled[0]]) == 1 && filledCells(rows[filled[1]]) > 1)
        header = 1;
    // headerLine is the sheet's own row number, not an index into filled.
    table.headerLine = filled[header];
    table.headers = rows[filled[header]];
    for (QString &h : table.headers)
        h = h.trimmed();
    // Only trailing empty headers are dropped; an empty header between others keeps its column.
    while (!table.headers.isEmpty() && table.headers.last().isEmpty())
        table.headers.removeLast();
    table.rows.setColumns(table.headers.size());
    for (qsizetype i = header + 1; i < filled.size(); ++i) {
        QStringList cells = rows[filled[i]];
        // Blank cells beyond the header width are trimmed. Example: with 3 headers and 5 cells
        // where cells 4 and 5 are blank, the row keeps 3 cells, but a filled cell 5 makes it an
        // error.
        while (cells.size() > table.headers.size() && cells.last().trimmed().isEmpty())
            cells.removeLast();
        if (cells.size() > table.headers.size()) {
            // The error carries the sheet row number, and the row is left out rather than cut
            // short.
            table.errors.append({filled[i], QStringLiteral("这一行有 %1 列，比标题行的 %2 列多")
                                                .arg(cells.size())
                                                .arg(table.headers.size())});
            continue;
        }
        table.rows.addRow(cells);
        // rowLines runs parallel to the added rows, so each imported row keeps its sheet row
        // number for later messages.
        table.rowLines << filled[i];
    }
    return table;
}

} // namespace XlsxReader
