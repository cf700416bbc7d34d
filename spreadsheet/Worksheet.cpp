/*
 * Implements the worksheet model and the small handle types that reach into it. Range and Font
 * forward each setter to their Worksheet, most after checking the argument, so every change lands
 * in the sheet's stores at once; their readers look only at the area's first cell or row.
 * PageSetup keeps its settings itself and only reports the change to the sheet. The Worksheet
 * keeps text per row and formats at three levels, merged on read by format(), and reports every
 * change to its Workbook through noteChange(). Refused input raises AppError naming the member and
 * the value.
 */
#include "spreadsheet/Worksheet.h"

#include "platform/Guard.h"
#include "spreadsheet/Workbook.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace {

// Every refusal goes through here, so the message carries the member name and the value exactly as
// given; being noreturn, callers need nothing after the call.
[[noreturn]] void refuse(const char *member, const QString &value)
{
    throw AppError(QStringLiteral("电子表格不接受 %1 的值“%2”").arg(QLatin1String(member), value));
}

// Both bounds are 1-based and inclusive: row 1048576 and column 16384 pass, while row 0 or column
// 16385 throw.
void checkCell(int row, int column)
{
    if (row < 1 || row > kSheetRows || column < 1 || column > kSheetColumns)
        throw AppError(QStringLiteral("单元格（%1，%2）超出了工作表的范围").arg(row).arg(column));
}

// Values over this many cells at once are refused rather than filling the memory.
constexpr long long kMaxCellsPerValue = 16LL * 1024 * 1024;

} // namespace

// When the text is longer than the limit, the unit at index limit exists, so both limit - 1 and
// limit can be read; limit must be at least 1. Example: limit 32767 with a surrogate pair at
// 0-based units 32766 and 32767 gives 32766, leaving the pair out whole.
qsizetype lengthWithin(QStringView text, qsizetype limit)
{
    if (text.size() <= limit)
        return text.size();
    const bool splitsPair = text[limit - 1].isHighSurrogate() && text[limit].isLowSurrogate();
    return splitsPair ? limit - 1 : limit;
}

qsizetype cellTextLength(QStringView text)
{
    return lengthWithin(text, kCellTextLimit);
}

// --- CellArea ---

CellArea CellArea::parse(const QString &address)
{
    // Compiled once. Dollar signs are accepted and dropped, and at most seven digits keep toInt
    // from overflowing before the range check below rejects rows past the sheet.
    static const QRegularExpression cellPattern(
        QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})(?::\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7}))?$"));
    static const QRegularExpression rowPattern(QStringLiteral("^\\$?([0-9]{1,7}):\\$?([0-9]{1,7})$"));
    const QString a = address.trimmed();
    CellArea area;
    // A row address such as "3:5" becomes whole rows 3 to 5 across every column.
    if (const auto m = rowPattern.match(a); m.hasMatch()) {
        area = rows(m.captured(1).toInt(), m.captured(2).toInt());
    } else if (const auto m = cellPattern.match(a); m.hasMatch()) {
        area.firstColumn = columnFromLetters(m.capturedView(1));
        area.firstRow = m.captured(2).toInt();
        // A single cell such as "B2" has no second part, so the area is that one cell.
        area.lastColumn = m.hasCaptured(3) ? columnFromLetters(m.capturedView(3)) : area.firstColumn;
        area.lastRow = m.hasCaptured(4) ? m.captured(4).toInt() : area.firstRow;
    } else {
        throw AppError(QStringLiteral("无效的区域地址“%1”").arg(address));
    }
    // Reversed corners are put in order: "C5:A1" becomes A1:C5.
    if (area.firstRow > area.lastRow)
        std::swap(area.firstRow, area.lastRow);
    if (area.firstColumn > area.lastColumn)
        std::swap(area.firstColumn, area.lastColumn);
    // Row 0, as in "A0" or "0:3", and anything past the last row or column is refused with the
    // same message as a malformed address.
    if (area.firstRow < 1 || area.lastRow > kSheetRows || area.firstColumn < 1
        || area.lastColumn > kSheetColumns)
        throw AppError(QStringLiteral("无效的区域地址“%1”").arg(address));
    return area;
}

// --- Font ---

void Font::setName(const QString &name)
{
    // A name of only spaces is refused as well as an empty one; the name itself is stored
    // untrimmed.
    if (name.trimmed().isEmpty())
        refuse("Font.Name", name);
    sheet_->applyFormat(area_, &CellFormat::fontName, name);
}

void Font::setSize(double points)
{
    // Written as a negated range check, so a NaN fails it too and is refused.
    if (!(points >= 1 && points <= 409))
        refuse("Font.Size", QString::number(points));
    sheet_->applyFormat(area_, &CellFormat::fontSize, points);
}

void Font::setBold(bool bold)
{
    sheet_->applyFormat(area_, &CellFormat::bold, bold);
}

void Font::setColor(int spreadsheetColor)
{
    // Negative values and any bits above the low 24 are refused.
    if (spreadsheetColor < 0 || spreadsheetColor > 0xFFFFFF)
        refuse("Font.Color", QString::number(spreadsheetColor));
    sheet_->applyFormat(area_, &CellFormat::fontColor, spreadsheetColor);
}

QString Font::name() const
{
    // Reads the merged format of the area's first cell and falls back to the sheet default when no
    // level sets a font name.
    return sheet_->format(area_.firstRow, area_.firstColumn).fontName.value_or(sheetdefaults::fontName);
}

double Font::size() const
{
    return sheet_->format(area_.firstRow, area_.firstColumn).fontSize.value_or(sheetdefaults::fontSize);
}

bool Font::bold() const
{
    return sheet_->format(area_.firstRow, area_.firstColumn).bold.value_or(false);
}

int Font::color() const
{
    return sheet_->format(area_.firstRow, area_.firstColumn).fontColor.value_or(0);
}

// --- Range ---

void Range::setValue(const QString &text)
{
    sheet_->setValue(area_, text);
}

void Range::setHorizontalAlignment(int code)
{
    // The code is turned into an alignment first; a code with no alignment throws before any
    // format changes.
    const auto alignment = horizontalAlignmentFromCode(code);
    if (!alignment)
        refuse("HorizontalAlignment", QString::number(code));
    sheet_->applyFormat(area_, &CellFormat::horizontal, *alignment);
}

void Range::setVerticalAlignment(int code)
{
    const auto alignment = verticalAlignmentFromCode(code);
    if (!alignment)
        refuse("VerticalAlignment", QString::number(code));
    sheet_->applyFormat(area_, &CellFormat::vertical, *alignment);
}

void Range::setRowHeight(double points)
{
    // Zero is allowed here, unlike the font size; NaN fails the negated check.
    if (!(points >= 0 && points <= 409))
        refuse("RowHeight", QString::number(points));
    // Whole rows covering the whole sheet change the standard height instead of single rows, as
    // applyRowHeight decides.
    sheet_->applyRowHeight(area_, points);
}

QString Range::value() const
{
    return sheet_->value(area_.firstRow, area_.firstColumn);
}

HorizontalAlignment Range::horizontalAlignment() const
{
    return sheet_->format(area_.firstRow, area_.firstColumn).horizontal.value_or(HorizontalAlignment::General);
}

VerticalAlignment Range::verticalAlignment() const
{
    return sheet_->format(area_.firstRow, area_.firstColumn).vertical.value_or(VerticalAlignment::Bottom);
}

double Range::rowHeight() const
{
    return sheet_->rowHeight(area_.firstRow);
}

// --- PageSetup ---

void PageSetup::setLeftFooter(const QString &text)
{
    // Each page setup change counts as a change of the workbook and is reported before the value
    // is stored.
    sheet_->noteChange();
    leftFooter_ = text;
}

void PageSetup::setCenterFooter(const QString &text)
{
    sheet_->noteChange();
    centerFooter_ = text;
}

void PageSetup::setRightFooter(const QString &text)
{
    sheet_->noteChange();
    rightFooter_ = text;
}

// Shared by the five margin setters: takes 0 to 3528 points (49 × 72), refuses NaN, and names the
// member that was set in the error.
void PageSetup::setMargin(std::optional<double> &margin, double points, const char *member)
{
    if (!(points >= 0 && points <= 49 * 72)) // the spreadsheet takes up to 49 inches
        refuse(member, QString::number(points));
    sheet_->noteChange();
    margin = points;
}

void PageSetup::setHeaderMargin(double points) { setMargin(headerMargin_, points, "HeaderMargin"); }
void PageSetup::setTopMargin(double points) { setMargin(topMargin_, points, "TopMargin"); }
void PageSetup::setBottomMargin(double points) { setMargin(bottomMargin_, points, "BottomMargin"); }
void PageSetup::setLeftMargin(double points) { setMargin(leftMargin_, points, "LeftMargin"); }
void PageSetup::setRightMargin(double points) { setMargin(rightMargin_, points, "RightMargin"); }

void PageSetup::setCenterHorizontally(bool center)
{
    sheet_->noteChange();
    centerHorizontally_ = center;
}

void PageSetup::setOrientation(int orientation)
{
    // Only the two orientation constants are taken; any other number is refused before anything
    // changes.
    if (orientation != xl::Portrait && orientation != xl::Landscape)
        refuse("Orientation", QString::number(orientation));
    sheet_->noteChange();
    orientation_ = orientation;
}

void PageSetup::setPaperSize(int paperSize)
{
    if (paperSize < 1 || paperSize > 41) // the paper sizes the file format names
        refuse("PaperSize", QString::number(paperSize));
    sheet_->noteChange();
    paperSize_ = paperSize;
}

// --- Worksheet ---

Worksheet::Worksheet(Workbook *workbook, QString name)
    : workbook_(workbook), name_(std::move(name)), pageSetup_(this)
{
}

void Worksheet::checkOpen() const
{
    // Every public reader and writer of the sheet calls this first, leaving it to the workbook to
    // decide whether the sheet may still be used.
    workbook_->checkOpen();
}

void Worksheet::noteChange()
{
    workbook_->noteChange();
}

void Worksheet::clear()
{
    // Called by the workbook; drops the stored values, the row and cell formats and the row
    // heights.
    rows_ = {};
    rowFormats_.clear();
    cellFormats_.clear();
    rowHeights_.clear();
}

QString Worksheet::name() const
{
    checkOpen();
    return name_;
}

void Worksheet::setName(const QString &name)
{
    checkOpen();
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
    // A name must be 1 to 31 UTF-16 units, contain none of [ ] : * ? / \, and have no apostrophe
    // at either end.
    if (name.isEmpty() || name.size() > 31 || name.contains(forbidden)
        || name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        refuse("Name", name);
    // Names are unique regardless of case, and the sheet itself is skipped, so renaming "Data" to
    // "DATA" passes. Worksheets are numbered from 1.
    for (int i = 1; i <= workbook_->worksheetCount(); ++i) {
        const Worksheet &other = workbook_->worksheets(i);
        if (&other != this && other.name_.compare(name, Qt::CaseInsensitive) == 0)
            throw AppError(QStringLiteral("工作表名称“%1”已经被使用").arg(name));
    }
    noteChange();
    name_ = name;
    // Renaming also changes the workbook's layout, which is reported after the new name is stored.
    workbook_->noteLayoutChange();
}

Range Worksheet::cells(int row, int column)
{
    checkCell(row, column);
    // A one-cell area; the row and column are checked here, when the range is made.
    return Range(this, {row, column, row, column});
}

Range Worksheet::rows(int row)
{
    checkCell(row, 1);
    return Range(this, CellArea::rows(row, row));
}

PageSetup &Worksheet::pageSetup()
{
    checkOpen();
    return pageSetup_;
}

void Worksheet::setCell(int row, int column, const QString &text)
{
    checkOpen();
    checkCell(row, column);
    noteChange();
    // Empty text past the stored rows returns without growing the store, though noteChange has
    // already run. Example: setting row 5 with two rows stored resizes to five, leaving rows 3 and
    // 4 as empty vectors.
    if (size_t(row) > rows_.size()) {
        if (text.isEmpty())
            return;
        rows_.resize(row);
    }
    std::vector<std::string> &cells = rows_[row - 1];
    if (size_t(column) > cells.size()) {
        if (text.isEmpty())
            return;
        // Rows of a list are as wide as the one above: room for that many cells at once
        // instead of doubling, which would leave unused room in every row.
        if (cells.empty() && row > 1)
            cells.reserve(std::max(size_t(column), rows_[row - 2].size()));
        cells.resize(column);
    }
    // Stored as UTF-8; a cell set to "" keeps its slot, so a row never shrinks.
    cells[column - 1] = text.toStdString();
}

void Worksheet::setValue(const CellArea &area, const QString &text)
{
    checkOpen();
    // Counted in 64 bits because the whole sheet is 1048576 × 16384 = 17179869184 cells, which
    // overflows int; that is over the 16777216 limit, so setting a value on the whole sheet is
    // refused.
    const long long count = (long long)(area.lastRow - area.firstRow + 1)
                            * (area.lastColumn - area.firstColumn + 1);
    if (count > kMaxCellsPerValue)
        throw AppError(QStringLiteral("区域太大，无法一次写入 %1 个单元格").arg(count));
    // Goes cell by cell through setCell, which checks bounds again and reports the change for
    // every cell.
    for (int r = area.firstRow; r <= area.lastRow; ++r)
        for (int c = area.firstColumn; c <= area.lastColumn; ++c)
            setCell(r, c, text);
}

template <class T>
void Worksheet::applyFormat(const CellArea &area, std::optional<T> CellFormat::*attribute, const T &value)
{
    checkOpen();
    noteChange();
    // Resets one attribute on each cell format in [first, last) and erases a format once nothing
    // in it is set, so the map holds only cells with something set.
    const auto clearIn = [&](auto first, auto last) {
        for (auto it = first; it != last;) {
            (it->second.*attribute).reset();
            it = it->second.isEmpty() ? cellFormats_.erase(it) : std::next(it);
        }
    };
    // The last setting wins: a whole-sheet value clears that attribute from every row and cell
    // format.
    if (area.wholeSheet()) {
        sheetFormat_.*attribute = value;
        for (auto it = rowFormats_.begin(); it != rowFormats_.end();) {
            (it->second.*attribute).reset();
            it = it->second.isEmpty() ? rowFormats_.erase(it) : std::next(it);
        }
        clearIn(cellFormats_.begin(), cellFormats_.end());
    } else if (area.wholeRows()) {
        for (int r = area.firstRow; r <= area.lastRow; ++r)
            rowFormats_[r].*attribute = value;
        // Cell keys order by row, then column, so {first, 0} up to {last, INT_MAX} spans exactly
        // the cells of those rows.
        clearIn(cellFormats_.lower_bound({area.firstRow, 0}),
                cellFormats_.upper_bound({area.lastRow, INT_MAX}));
    } else {
        // A plain area sets each cell's format, creating entries as needed; the row and sheet
        // levels are left as they are.
        for (int r = area.firstRow; r <= area.lastRow; ++r)
            for (int c = area.firstColumn; c <= area.lastColumn; ++c)
                cellFormats_[{r, c}].*attribute = value;
    }
}

void Worksheet::applyRowHeight(const CellArea &area, double points)
{
    checkOpen();
    noteChange();
    // A height for the whole sheet becomes the standard height, and per-row heights are dropped so
    // every row takes it.
    if (area.wholeSheet()) {
        standardHeight_ = points;
        rowHeights_.clear();
        return;
    }
    for (int r = area.firstRow; r <= area.lastRow; ++r)
        rowHeights_[r] = points;
}

const CellFormat *Worksheet::cellFormat(int row, int column) const
{
    const auto it = cellFormats_.find({row, column});
    return it == cellFormats_.end() ? nullptr : &it->second;
}

const CellFormat *Worksheet::rowFormat(int row) const
{
    const auto it = rowFormats_.find(row);
    return it == rowFormats_.end() ? nullptr : &it->second;
}

QString Worksheet::value(int row, int column) const
{
    checkOpen();
    if (row < 1 || size_t(row) > rows_.size())
        return {};
    const std::vector<std::string> &cells = rows_[row - 1];
    if (column < 1 || size_t(column) > cells.size())
        return {};
    return QString::fromStdString(cells[column - 1]);
}

CellFormat Worksheet::format(int row, int column) const
{
    checkOpen();
    // Starts from the sheet level and applies the row format, then the cell format, with over(),
    // so the cell level is applied last.
    CellFormat f = sheetFormat_;
    if (const CellFormat *r = rowFormat(row))
        f = r->over(f);
    if (const CellFormat *c = cellFormat(row, column))
        f = c->over(f);
    return f;
}

double Worksheet::rowHeight(int row) const
{
    checkOpen();
    const auto it = rowHeights_.find(row);
    return it != rowHeights_.end() ? it->second : standardHeight();
}

double Worksheet::standardHeight() const
{
    return standardHeight_.value_or(sheetdefaults::rowHeight);
}

int Worksheet::usedRowCount() const
{
    checkOpen();
    // Each map is ordered by key, so its last entry holds its highest row; for cell formats the
    // row is the first member of the key.
    int last = int(rows_.size());
    if (!rowFormats_.empty())
        last = std::max(last, rowFormats_.rbegin()->first);
    if (!rowHeights_.empty())
        last = std::max(last, rowHeights_.rbegin()->first);
    if (!cellFormats_.empty())
        last = std::max(last, cellFormats_.rbegin()->first.first);
    return last;
}

int Worksheet::usedColumnCount() const
{
    checkOpen();
    // Row formats span every column and are not counted; only stored row widths and the columns of
    // cell formats are.
    size_t last = 0;
    for (const auto &cells : rows_)
        last = std::max(last, cells.size());
    for (const auto &[cell, format] : cellFormats_)
        last = std::max(last, size_t(cell.second));
    return int(last);
}

std::vector<CellArea> Worksheet::centredAcrossRuns() const
{
    checkOpen();
    const auto across = [this](int r, int c) {
        return format(r, c).horizontal == HorizontalAlignment::CenterAcrossSelection;
    };
    // Only rows where that alignment is set can have runs.
    std::vector<int> candidates;
    const int lastRow = usedRowCount();
    // A sheet-wide alignment may apply to any row, so every used row is scanned; otherwise only
    // rows with a row-level or cell-level alignment, sorted and without duplicates.
    if (sheetFormat_.horizontal) {
        for (int r = 1; r <= lastRow; ++r)
            candidates.push_back(r);
    } else {
        for (const auto &[row, f] : rowFormats_)
            if (f.horizontal)
                candidates.push_back(row);
        for (const auto &[cell, f] : cellFormats_)
            if (f.horizontal)
                candidates.push_back(cell.first);
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    std::vector<CellArea> runs;
    const int lastColumn = usedColumnCount();
    for (int r : candidates) {
        // Example: "Title" in A2, with B2 and C2 empty and all three centred across, gives the run
        // {2, 1, 2, 3}; a filled cell or another alignment ends the run.
        for (int c = 1; c <= lastColumn; ++c) {
            if (value(r, c).isEmpty() || !across(r, c))
                continue;
            int end = c;
            while (end < lastColumn && value(r, end + 1).isEmpty() && across(r, end + 1))
                ++end;
            if (end > c)
                runs.push_back({r, c, r, end});
            // Goes on after the run's end, so cells already in a run are not scanned again; a cell
            // with no qualifying cell after it gives no run.
            c = end;
        }
    }
    return runs;
}
