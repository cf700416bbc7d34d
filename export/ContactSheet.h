#pragma once
#include <QList>
#include <QString>

class MessageService;
class PageSetup;
class QDate;
class Range;

// The worksheet layout that both exports of the contact list give their sheet, and the
// pieces they share: texts, formats, page setup, the printer check and the warning box.
namespace ContactSheet {

inline const QString title = QStringLiteral("我的最新通讯录");
inline const QString noSpreadsheetText =
    QStringLiteral("系统检测到此机器没有安装EXCEL！如果需要导出功能，请先安装EXCEL2000或以上版本！");
inline const QString noPrinterText =
    QStringLiteral("  没有安装打印机，本软件无法对页面进行设置！打印时请自行进行页面设置！  ");

// The short date the program shows everywhere ("2026-12-12").
QString shortDate(const QDate &date);

// Whole sheet: 宋体 9, vertically centred (code 2), rows 13 points high.
void formatWholeSheet(Range cells);
// The title centred across `span` (code 7); `titleRow` 14 bold, 26 points high.
void formatTitle(Range span, Range titleRow);
// The header row: colour value FF0000 (blue), bold, 18 points high.
void formatHeaderRow(Range row);

// Footers: who made the table, the date of saving, page N of M.
void setFooters(PageSetup &page, const QDate &today);
// Header, top, bottom, left and right margins, in points.
void setMargins(PageSetup &page);
// Centred horizontally, landscape, A4.
void setPlacement(PageSetup &page);

// The export's warning box: caption "警告", no icon, OK.
void warn(MessageService &messages, const QString &text);

} // namespace ContactSheet
