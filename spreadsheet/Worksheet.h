#pragma once
#include "spreadsheet/CellFormat.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Workbook;
class Worksheet;
class WorkbookFileWriter;

constexpr int kSheetRows = 1048576;
constexpr int kSheetColumns = 16384;
// The most text a cell holds, in UTF-16 code units as the spreadsheet program counts
// characters. A sheet keeps a longer text, but a workbook holding one is refused when it
// is saved.
constexpr qsizetype kCellTextLimit = 32767;

// How much of a text fits in `limit` UTF-16 code units without cutting a character that
// takes two of them in half.
qsizetype lengthWithin(QStringView text, qsizetype limit);
// How much of `text` a cell holds: all of it up to the limit, else the limit, or one unit
// less where the limit falls inside a surrogate pair.
qsizetype cellTextLength(QStringView text);

// A rectangle of cells, 1-based and inclusive. Whole rows span every column; the whole
// sheet spans every row as well.
struct CellArea {
    int firstRow = 1, firstColumn = 1, lastRow = 1, lastColumn = 1;

    bool wholeRows() const { return firstColumn == 1 && lastColumn == kSheetColumns; }
    bool wholeSheet() const { return wholeRows() && firstRow == 1 && lastRow == kSheetRows; }

    static CellArea sheet() { return {1, 1, kSheetRows, kSheetColumns}; }
    static CellArea rows(int first, int last) { return {first, 1, last, kSheetColumns}; }
    // "A1", "$B$2", "A1:L1", "1:1", "3:5"; throws AppError for anything else.
    static CellArea parse(const QString &address);
};

// Font of a range: setting an attribute sets it on every cell of the range; reading gives
// the attribute of the range's first cell.
class Font {
public:
    void setName(const QString &name);
    void setSize(double points);
    void setBold(bool bold);
    void setColor(int spreadsheetColor); // 0xBBGGRR: 0xFF0000 is blue

    QString name() const;
    double size() const;
    bool bold() const;
    int color() const;

private:
    friend class Range;
    Font(Worksheet *sheet, CellArea area) : sheet_(sheet), area_(area) {}
    Worksheet *sheet_;
    CellArea area_;
};

// A reference to cells of a worksheet, as the spreadsheet hands it out: cheap to copy,
// every change goes straight to the sheet.
class Range {
public:
    Font font() const { return Font(sheet_, area_); }
    void setValue(const QString &text); // every cell of the range; "" empties them
    void setHorizontalAlignment(int code);
    void setVerticalAlignment(int code);
    void setRowHeight(double points); // every row the range touches

    QString value() const; // the first cell's
    HorizontalAlignment horizontalAlignment() const;
    VerticalAlignment verticalAlignment() const;
    double rowHeight() const; // the first row's
    const CellArea &area() const { return area_; }

private:
    friend class Worksheet;
    Range(Worksheet *sheet, CellArea area) : sheet_(sheet), area_(area) {}
    Worksheet *sheet_;
    CellArea area_;
};

// Footers, margins and paper of a worksheet. Margins are in points.
class PageSetup {
public:
    void setLeftFooter(const QString &text);
    void setCenterFooter(const QString &text);
    void setRightFooter(const QString &text);
    void setHeaderMargin(double points);
    void setTopMargin(double points);
    void setBottomMargin(double points);
    void setLeftMargin(double points);
    void setRightMargin(double points);
    void setCenterHorizontally(bool center);
    void setOrientation(int orientation); // xl::Portrait or xl::Landscape
    void setPaperSize(int paperSize);     // xl::PaperA4, ...

    QString leftFooter() const { return leftFooter_; }
    QString centerFooter() const { return centerFooter_; }
    QString rightFooter() const { return rightFooter_; }
    std::optional<double> headerMargin() const { return headerMargin_; }
    std::optional<double> topMargin() const { return topMargin_; }
    std::optional<double> bottomMargin() const { return bottomMargin_; }
    std::optional<double> leftMargin() const { return leftMargin_; }
    std::optional<double> rightMargin() const { return rightMargin_; }
    bool centerHorizontally() const { return centerHorizontally_; }
    int orientation() const { return orientation_; }
    std::optional<int> paperSize() const { return paperSize_; }

private:
    friend class Worksheet;
    explicit PageSetup(Worksheet *sheet) : sheet_(sheet) {}
    void setMargin(std::optional<double> &margin, double points, const char *member);

    Worksheet *sheet_;
    QString leftFooter_, centerFooter_, rightFooter_;
    std::optional<double> headerMargin_, topMargin_, bottomMargin_, leftMargin_, rightMargin_;
    bool centerHorizontally_ = false;
    int orientation_ = xl::Portrait;
    std::optional<int> paperSize_;
};

// One worksheet of a workbook. Cell values are text, kept as UTF-8 in one vector per row
// so that a large list costs little more than its text. Formats are kept per level (the
// whole sheet, whole rows, single cells); setting a format on a wider level clears that
// attribute on the narrower levels inside it, so the last setting wins as in the
// spreadsheet program.
class Worksheet {
public:
    Worksheet(const Worksheet &) = delete;
    Worksheet &operator=(const Worksheet &) = delete;

    QString name() const;
    void setName(const QString &name); // refused: empty, over 31 characters, []:*?/\, taken

    Range cells() { return Range(this, CellArea::sheet()); }
    Range cells(int row, int column);
    void setCell(int row, int column, const QString &text); // Cells(row, column) = text
    Range range(const QString &address) { return Range(this, CellArea::parse(address)); }
    Range rows(int row);
    PageSetup &pageSetup();

    // Reading back, for the window and for checks.
    QString value(int row, int column) const;
    CellFormat format(int row, int column) const; // all levels merged
    double rowHeight(int row) const;              // points
    double standardHeight() const;                // points, rows without a height of their own
    int usedRowCount() const;    // last row with a value, a format or a height
    int usedColumnCount() const; // last column with a value or a cell format
    // Where a value is centred across the selection: from its cell over the empty cells to
    // its right that are centred across the selection too. Only runs of two or more cells.
    std::vector<CellArea> centredAcrossRuns() const;
    const PageSetup &pageSetup() const { return pageSetup_; }
    Workbook &parent() const { return *workbook_; }

private:
    friend class Workbook;
    friend class Range;
    friend class Font;
    friend class PageSetup;
    friend class WorkbookFileWriter;

    Worksheet(Workbook *workbook, QString name);
    void checkOpen() const;
    void noteChange();
    void clear(); // the workbook closed

    template <class T>
    void applyFormat(const CellArea &area, std::optional<T> CellFormat::*attribute, const T &value);
    void applyRowHeight(const CellArea &area, double points);
    void setValue(const CellArea &area, const QString &text);
    const CellFormat *cellFormat(int row, int column) const;
    const CellFormat *rowFormat(int row) const;

    Workbook *workbook_;
    QString name_;
    std::vector<std::vector<std::string>> rows_; // rows_[row - 1][column - 1]
    CellFormat sheetFormat_;
    std::map<int, CellFormat> rowFormats_;
    std::map<std::pair<int, int>, CellFormat> cellFormats_;
    std::optional<double> standardHeight_;
    std::map<int, double> rowHeights_;
    PageSetup pageSetup_;
};
