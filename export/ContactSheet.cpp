/*
 * Applies the contact list's shared sheet layout through the Range and PageSetup wrappers. It sets
 * the fonts, alignment and row heights for the whole sheet, the title and the header row, then the
 * footers, margins and placement on the printed page. Each helper only sets values and keeps no
 * state, so the exports call them in the order they need.
 */
#include "export/ContactSheet.h"

#include "platform/MessageService.h"
#include "spreadsheet/Worksheet.h"
#include "store/DbQuery.h"


namespace ContactSheet {

QString shortDate(const QDate &date)
{
    // A date-time at midnight shows as the short date alone.
    return DbQuery::dateTimeText(QDateTime(date, QTime(0, 0)));
}

void formatWholeSheet(Range cells)
{
    // The exports call this before the title and header formats, so those later calls override the
    // size and height on their own rows.
    cells.font().setName(QStringLiteral("宋体"));
    cells.font().setSize(9);
    cells.setVerticalAlignment(2);
    cells.setRowHeight(13);
}

void formatTitle(Range span, Range titleRow)
{
    span.setHorizontalAlignment(7);
    titleRow.font().setSize(14);
    titleRow.font().setBold(true);
    titleRow.setRowHeight(26);
}

void formatHeaderRow(Range row)
{
    row.font().setColor(0xFF0000);
    row.font().setBold(true);
    row.setRowHeight(18);
}

void setFooters(PageSetup &page, const QDate &today)
{
    page.setLeftFooter(QStringLiteral("制表/审核：Varnel"));
    page.setCenterFooter(QStringLiteral("保存日期：") + shortDate(today));
    // &P and &N are footer codes that the spreadsheet replaces with the current page number and
    // the page count.
    page.setRightFooter(QStringLiteral("第 &P 页，共 &N 页"));
}

void setMargins(PageSetup &page)
{
    // 1.3, 2.2, 2.1, 1.9 and 1.9 cm at 0.035 cm per point.
    page.setHeaderMargin(37.142857142857146);
    page.setTopMargin(62.857142857142854);
    page.setBottomMargin(60.0);
    page.setLeftMargin(54.285714285714285);
    page.setRightMargin(54.285714285714285);
}

void setPlacement(PageSetup &page)
{
    page.setCenterHorizontally(true);
    page.setOrientation(xl::Landscape);
    page.setPaperSize(xl::PaperA4);
}

void warn(MessageService &messages, const QString &text)
{
    // This box has no icon, unlike the list of cut fields, which is shown with
    // MessageIcon::Warning.
    messages.applicationBox(text, QStringLiteral("警告"), MessageIcon::None);
}

} // namespace ContactSheet
