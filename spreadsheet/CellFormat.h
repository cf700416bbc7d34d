#pragma once
#include <QString>

#include <optional>
#include <tuple>

// The codes the spreadsheet's automation members take, under their spreadsheet names.
// Alignments accept both the short codes (1, 2, ... as in "vertical alignment 2") and the
// long constants below; both end up as the same HorizontalAlignment/VerticalAlignment.
namespace xl {
constexpr int HAlignGeneral = 1;
constexpr int HAlignLeft = -4131;
constexpr int HAlignCenter = -4108;
constexpr int HAlignRight = -4152;
constexpr int HAlignFill = 5;
constexpr int HAlignJustify = -4130;
constexpr int HAlignCenterAcrossSelection = 7;
constexpr int HAlignDistributed = -4117;

constexpr int VAlignTop = -4160;
constexpr int VAlignCenter = -4108;
constexpr int VAlignBottom = -4107;
constexpr int VAlignJustify = -4130;
constexpr int VAlignDistributed = -4117;

constexpr int WBATWorksheet = -4167; // Workbooks.Add(): a workbook with a single worksheet

constexpr int Portrait = 1;
constexpr int Landscape = 2;
constexpr int PaperA4 = 9;
} // namespace xl

// A column's letters as the spreadsheet names it (1 -> "A", 27 -> "AA"), and back.
QString columnLetters(int column);
int columnFromLetters(QStringView letters);

enum class HorizontalAlignment { General, Left, Center, Right, Fill, Justify, CenterAcrossSelection, Distributed };
enum class VerticalAlignment { Top, Center, Bottom, Justify, Distributed };

// Both return nothing for a code the spreadsheet does not know.
std::optional<HorizontalAlignment> horizontalAlignmentFromCode(int code);
std::optional<VerticalAlignment> verticalAlignmentFromCode(int code);

// The defaults of a fresh sheet (those of the file writer, so the window shows what the
// file holds).
namespace sheetdefaults {
inline const QString fontName = QStringLiteral("Calibri");
constexpr double fontSize = 11.0;
constexpr double rowHeight = 15.0; // points
} // namespace sheetdefaults

// The format of one level (the whole sheet, one row or one cell). An unset attribute is
// taken from the wider level; the sheet falls back on sheetdefaults.
struct CellFormat {
    std::optional<QString> fontName;
    std::optional<double> fontSize;
    std::optional<bool> bold;
    std::optional<int> fontColor; // the spreadsheet's colour value: 0xBBGGRR
    std::optional<HorizontalAlignment> horizontal;
    std::optional<VerticalAlignment> vertical;

    bool isEmpty() const
    {
        return !fontName && !fontSize && !bold && !fontColor && !horizontal && !vertical;
    }

    // This format with every unset attribute taken from `wider`.
    CellFormat over(const CellFormat &wider) const
    {
        CellFormat f = *this;
        if (!f.fontName) f.fontName = wider.fontName;
        if (!f.fontSize) f.fontSize = wider.fontSize;
        if (!f.bold) f.bold = wider.bold;
        if (!f.fontColor) f.fontColor = wider.fontColor;
        if (!f.horizontal) f.horizontal = wider.horizontal;
        if (!f.vertical) f.vertical = wider.vertical;
        return f;
    }

    auto key() const { return std::tie(fontName, fontSize, bold, fontColor, horizontal, vertical); }
    bool operator<(const CellFormat &o) const { return key() < o.key(); }
    bool operator==(const CellFormat &o) const { return key() == o.key(); }
};

// The spreadsheet's colour value keeps red in the low byte; screens and files want 0xRRGGBB.
constexpr int rgbFromSpreadsheetColor(int bgr)
{
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}
