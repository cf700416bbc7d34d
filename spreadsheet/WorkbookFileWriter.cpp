/*
 * Saves a Workbook as an xlsx file through libxlsxwriter in constant-memory mode, writing into a
 * ReplacingFile that is committed only after the library closes the file without error. write
 * creates the library workbook and hands it to Impl, which writes each worksheet row by row in
 * ascending order, as that mode needs: first the row's height and format, then its values, then
 * any formatted blank cells past them. Impl caches one library format per distinct CellFormat. It
 * turns every library error into an AppError that names the file, the sheet and, where known, the
 * cell.
 */
#include "spreadsheet/WorkbookFileWriter.h"

#include "platform/Guard.h"
#include "platform/ReplacingFile.h"
#include "spreadsheet/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString saveError(const QString &path, const QString &reason)
{
    return ReplacingFile::saveError(path, reason);
}

// Column letters followed by the row number, the form messages use for cells.
QString cellName(int row, int column)
{
    return columnLetters(column) + QString::number(row);
}

// A UTF-8 text's length in UTF-16 code units: one for each character, two for those past
// U+FFFF. Never more than its length in bytes.
qsizetype utf16Length(const std::string &utf8)
{
    // Continuation bytes (10xxxxxx) are skipped, and a lead byte of 0xF0 or above starts a
    // four-byte character that needs a surrogate pair. So a three-byte character counts 1 and a
    // four-byte one counts 2.
    qsizetype units = 0;
    for (const unsigned char byte : utf8)
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    return units;
}

} // namespace

// Fills one libxlsxwriter workbook from a Workbook; friend of Workbook and Worksheet.
class WorkbookFileWriter::Impl {
public:
    // book_ is not owned; write closes it.
    Impl(lxw_workbook *book, QString path) : book_(book), path_(std::move(path)) {}

    void writeSheet(const Worksheet &sheet)
    {
        lxw_worksheet *ws = workbook_add_worksheet(book_, sheet.name_.toUtf8().constData());
        if (!ws)
            fail(QStringLiteral("工作表“%1”无法写入").arg(sheet.name_));
        current_ = ws;
        currentHasRow_ = false;
        // Kept for endSheet, which may also run from write's error path after this sheet fails.
        currentStandardHeight_ = sheet.standardHeight();

        // The whole sheet's format is the format of every column; each written cell
        // carries its full format, as cells do not inherit column formats.
        lxw_format *sheetFormat = formatFor(sheet.sheetFormat_);
        // With no sheet format, formatFor gives null and the columns are left untouched.
        if (sheetFormat)
            check(worksheet_set_column(ws, 0, LXW_COL_MAX - 1, LXW_DEF_COL_WIDTH, sheetFormat), sheet);
        const double standardHeight = sheet.standardHeight();
        // The default row height is set only when the sheet has its own standard height.
        if (sheet.standardHeight_)
            worksheet_set_default_row(ws, standardHeight, LXW_FALSE);
        writePageSetup(ws, sheet);

        // The three iterators walk the row-format, row-height and cell-format entries in step with
        // r, which relies on their keys being in ascending order. Each one advances only when its
        // key matches the current row.
        auto rowFormat = sheet.rowFormats_.begin();
        auto rowHeight = sheet.rowHeights_.begin();
        auto cellFormat = sheet.cellFormats_.begin();
        const int lastRow = sheet.usedRowCount();
        for (int r = 1; r <= lastRow; ++r) {
            const CellFormat *ownFormat = nullptr;
            if (rowFormat != sheet.rowFormats_.end() && rowFormat->first == r)
                ownFormat = &(rowFormat++)->second;
            std::optional<double> height;
            if (rowHeight != sheet.rowHeights_.end() && rowHeight->first == r)
                height = (rowHeight++)->second;

            // Cell formats are layered on this: a cell's own format over the row's, and the row's
            // over the sheet's.
            const CellFormat rowEffective = ownFormat ? ownFormat->over(sheet.sheetFormat_) : sheet.sheetFormat_;
            lxw_format *rowLxwFormat = ownFormat ? formatFor(rowEffective) : sheetFormat;
            // Rows with neither their own format nor a height get no row record; a formatted row
            // without a height keeps the standard height.
            if (ownFormat || height)
                rowCall(worksheet_set_row(ws, r - 1, height.value_or(standardHeight),
                                          ownFormat ? rowLxwFormat : nullptr), sheet, r);

            const auto atCell = [&](int c) {
                return cellFormat != sheet.cellFormats_.end() && cellFormat->first.first == r
                       && cellFormat->first.second == c;
            };
            if (size_t(r) <= sheet.rows_.size()) {
                const std::vector<std::string> &values = sheet.rows_[r - 1];
                for (int c = 1; c <= int(values.size()); ++c) {
                    const std::string &value = values[c - 1];
                    // libxlsxwriter counts characters; the limit is in UTF-16 code units.
                    if (value.size() > size_t(kCellTextLimit) && utf16Length(value) > kCellTextLimit)
                        check(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED, sheet, r, c);
                    if (atCell(c)) {
                        lxw_format *own = formatFor((cellFormat++)->second.over(rowEffective));
                        // An empty value with its own format is written blank so the format
                        // survives; unformatted empty cells are skipped.
                        if (value.empty())
                            rowCall(worksheet_write_blank(ws, r - 1, c - 1, own), sheet, r, c);
                        else
                            rowCall(worksheet_write_string(ws, r - 1, c - 1, value.c_str(), own), sheet, r, c);
                    } else if (!value.empty()) {
                        rowCall(worksheet_write_string(ws, r - 1, c - 1, value.c_str(), rowLxwFormat), sheet, r, c);
                    }
                }
            }
            // Formatted empty cells to the right of the row's last value.
            for (; cellFormat != sheet.cellFormats_.end() && cellFormat->first.first == r; ++cellFormat) {
                // These are written before moving to the next row, since constant-memory mode
                // takes rows only in ascending order.
                const int c = cellFormat->first.second;
                rowCall(worksheet_write_blank(ws, r - 1, c - 1, formatFor(cellFormat->second.over(rowEffective))),
                        sheet, r, c);
            }
        }
        endSheet();
    }

    // libxlsxwriter (1.1.4) leaves the temporary file of a sheet without rows open in
    // constant-memory mode, one per empty sheet and save; an empty row makes it close it.
    void endSheet()
    {
        // rowCall sets currentHasRow_ on each successful row or cell write.
        if (current_ && !currentHasRow_)
            worksheet_set_row(current_, 0, currentStandardHeight_, nullptr);
        current_ = nullptr;
    }

private:
    void writePageSetup(lxw_worksheet *ws, const Worksheet &sheet)
    {
        const PageSetup &page = sheet.pageSetup_;
        QString footer;
        // &L, &C and &R start the left, centre and right footer sections; empty parts are left
        // out.
        if (!page.leftFooter().isEmpty())
            footer += QStringLiteral("&L") + page.leftFooter();
        if (!page.centerFooter().isEmpty())
            footer += QStringLiteral("&C") + page.centerFooter();
        if (!page.rightFooter().isEmpty())
            footer += QStringLiteral("&R") + page.rightFooter();
        if (!footer.isEmpty() && worksheet_set_footer(ws, footer.toUtf8().constData()) != LXW_NO_ERROR)
            fail(QStringLiteral("工作表“%1”的页脚超过了 255 个字符").arg(sheet.name_));

        constexpr double pointsPerInch = 72.0;
        if (page.headerMargin()) {
            lxw_header_footer_options options{};
            // Points become inches, so a 36-point margin is 0.5 inch; the header margin is set
            // through the header options with an empty header text.
            options.margin = *page.headerMargin() / pointsPerInch;
            check(worksheet_set_header_opt(ws, "", &options), sheet);
        }
        const auto inches = [](const std::optional<double> &points) {
            return points ? *points / pointsPerInch : -1.0; // negative: the default margin
        };
        worksheet_set_margins(ws, inches(page.leftMargin()), inches(page.rightMargin()),
                              inches(page.topMargin()), inches(page.bottomMargin()));
        if (page.centerHorizontally())
            worksheet_center_horizontally(ws);
        if (page.orientation() == xl::Landscape)
            worksheet_set_landscape(ws);
        if (page.paperSize())
            worksheet_set_paper(ws, uint8_t(*page.paperSize()));
    }

    // One libxlsxwriter format per distinct format, made on first use.
    lxw_format *formatFor(const CellFormat &format)
    {
        // An empty format yields null, so its cells get the library's default format.
        if (format.isEmpty())
            return nullptr;
        if (const auto it = formats_.find(format); it != formats_.end())
            return it->second;
        lxw_format *f = workbook_add_format(book_);
        if (format.fontName)
            format_set_font_name(f, format.fontName->toUtf8().constData());
        if (format.fontSize)
            format_set_font_size(f, *format.fontSize);
        if (format.bold.value_or(false))
            format_set_bold(f);
        if (format.fontColor)
            format_set_font_color(f, lxw_color_t(rgbFromSpreadsheetColor(*format.fontColor)));
        if (format.horizontal)
            format_set_align(f, horizontalCode(*format.horizontal));
        // format_set_align keeps horizontal and vertical codes apart, so this call adds to the
        // horizontal one.
        if (format.vertical)
            format_set_align(f, verticalCode(*format.vertical));
        formats_.emplace(format, f);
        return f;
    }

    static uint8_t horizontalCode(HorizontalAlignment a)
    {
        switch (a) {
        case HorizontalAlignment::General: return LXW_ALIGN_NONE;
        case HorizontalAlignment::Left: return LXW_ALIGN_LEFT;
        case HorizontalAlignment::Center: return LXW_ALIGN_CENTER;
        case HorizontalAlignment::Right: return LXW_ALIGN_RIGHT;
        case HorizontalAlignment::Fill: return LXW_ALIGN_FILL;
        case HorizontalAlignment::Justify: return LXW_ALIGN_JUSTIFY;
        case HorizontalAlignment::CenterAcrossSelection: return LXW_ALIGN_CENTER_ACROSS;
        case HorizontalAlignment::Distributed: return LXW_ALIGN_DISTRIBUTED;
        }
        // Reached only for values outside the enumerators.
        return LXW_ALIGN_NONE;
    }

    static uint8_t verticalCode(VerticalAlignment a)
    {
        switch (a) {
        case VerticalAlignment::Top: return LXW_ALIGN_VERTICAL_TOP;
        case VerticalAlignment::Center: return LXW_ALIGN_VERTICAL_CENTER;
        case VerticalAlignment::Bottom: return LXW_ALIGN_VERTICAL_BOTTOM;
        case VerticalAlignment::Justify: return LXW_ALIGN_VERTICAL_JUSTIFY;
        case VerticalAlignment::Distributed: return LXW_ALIGN_VERTICAL_DISTRIBUTED;
        }
        return LXW_ALIGN_VERTICAL_BOTTOM;
    }

    [[noreturn]] void fail(const QString &reason) const { throw AppError(saveError(path_, reason)); }

    void rowCall(lxw_error error, const Worksheet &sheet, int row, int column = 0)
    {
        check(error, sheet, row, column);
        // Only successful calls reach this line, since check throws otherwise.
        currentHasRow_ = true;
    }

    void check(lxw_error error, const Worksheet &sheet, int row = 0, int column = 0) const
    {
        if (error == LXW_NO_ERROR)
            return;
        QString reason = QString::fromUtf8(lxw_strerror(error));
        // The length error gets its own reason text in place of the library's.
        if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            reason = QStringLiteral("文字超过了 32767 个字符");
        // A column of 0 means no cell is known, so the message names only the sheet.
        if (column > 0)
            fail(QStringLiteral("工作表“%1”的单元格 %2：%3").arg(sheet.name_, cellName(row, column), reason));
        fail(QStringLiteral("工作表“%1”：%2").arg(sheet.name_, reason));
    }

    lxw_workbook *book_;
    QString path_;
    lxw_worksheet *current_ = nullptr;
    bool currentHasRow_ = false;
    double currentStandardHeight_ = LXW_DEF_ROW_HEIGHT;
    std::map<CellFormat, lxw_format *> formats_;
};

void WorkbookFileWriter::write(const Workbook &workbook, const QString &path)
{
    ReplacingFile file(path);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    // The library writes to the replacing file's path; the target path appears only in messages.
    lxw_workbook *book = workbook_new_opt(file.path().constData(), &options);
    if (!book)
        throw AppError(saveError(path, QStringLiteral("内存不足")));
    Impl impl(book, path);
    try {
        // A failure in any sheet stops the whole save, and the sheets written before it are not
        // kept.
        for (const auto &sheet : workbook.sheets_)
            impl.writeSheet(*sheet);
    } catch (...) {
        // Closing (into the temporary file, removed below) also closes the sheets' own
        // temporary files, which freeing the workbook would leave open.
        impl.endSheet();
        workbook_close(book);
        throw;
    }
    // Closing writes the file out, and its error is reported like any other save error.
    if (const lxw_error error = workbook_close(book); error != LXW_NO_ERROR)
        throw AppError(saveError(path, QString::fromUtf8(lxw_strerror(error))));
    // Reached only after every sheet and the close have succeeded.
    file.commit();
}
