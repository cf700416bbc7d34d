#include "export/ContactExporter.h"

#include "contacts/ContactFields.h"
#include "export/ContactSheet.h"
#include "platform/Guard.h"
#include "platform/Services.h"
#include "spreadsheet/SpreadsheetFactory.h"
#include "store/DbQuery.h"

#include <QCoreApplication>
#include <QSignalBlocker>

#include <optional>

namespace {

// The grid bound to the rows does not follow the export's walk row by row: no event is
// handled during the walk, so only the row it ends on would ever be seen, and moving the
// grid for every row costs more than writing the row. At the end the grid is told where
// the rows stand and shows that row as the current one.
class WalkUnwatched {
public:
    explicit WalkUnwatched(DbQuery &rows) : rows_(rows), blocker_(&rows) {}
    ~WalkUnwatched()
    {
        blocker_.unblock();
        if (rows_.isOpen())
            emit rows_.currentChanged(rows_.recNo());
    }
    WalkUnwatched(const WalkUnwatched &) = delete;
    WalkUnwatched &operator=(const WalkUnwatched &) = delete;

private:
    DbQuery &rows_;
    QSignalBlocker blocker_;
};

using CutContact = ContactExporter::CutContact;

// The box lists this many contacts whose fields were cut, then how many more there are.
constexpr int kCutContactsListed = 10;
// A name in that box is shown up to this many UTF-16 code units.
constexpr qsizetype kCutNameShown = 20;

// The label of the list's field at `position`, as the grid and the detail window name it.
QString fieldLabel(const DbQuery &rows, int position)
{
    for (const ContactFieldInfo &info : ContactFields::all())
        if (info.listPosition == position)
            return info.label;
    return rows.field(position).name;
}

QString fieldText(const DbQuery &rows, ContactField field)
{
    const int position = ContactFields::info(field).listPosition;
    return position < rows.fieldCount() ? rows.text(position) : QString();
}

// How a field marks that its NUL characters, which no cell can hold, were replaced.
const QString nulMark = QStringLiteral("（空字符）");

// Notes that the row the rows stand on, written to sheet row `row`, had the field at
// `position` cut, or (`nul`) its NUL characters replaced.
void noteCut(QList<CutContact> &cut, int &lastCutRow, int row, const DbQuery &rows, int position, bool nul = false)
{
    if (row != lastCutRow) {
        QString name = fieldText(rows, ContactField::Name);
        if (name.size() > kCutNameShown) {
            name.truncate(lengthWithin(name, kCutNameShown));
            name += QChar(0x2026); // …
        }
        cut.append({fieldText(rows, ContactField::Id), name, {}});
        lastCutRow = row;
    }
    cut.last().fields.append(fieldLabel(rows, position) + (nul ? nulMark : QString()));
}

// The contact table both exports write: the title in A1 centred over A:L, the column
// titles in row 2, then one row per contact from the first, in the rows' order. A field
// longer than a cell holds is written up to the limit and noted in `cut`.
void writeTable(Worksheet &sheet, const QString &title, const QList<ContactExporter::Column> &columns, DbQuery &rows,
                QList<CutContact> &cut)
{
    using namespace ContactSheet;
    formatWholeSheet(sheet.cells());
    sheet.range(QStringLiteral("A1")).setValue(title);
    formatTitle(sheet.range(QStringLiteral("A1:L1")), sheet.range(QStringLiteral("1:1")));
    for (int c = 1; c <= columns.size(); ++c)
        sheet.setCell(2, c, columns[c - 1].title);
    formatHeaderRow(sheet.rows(2));
    rows.first();
    const WalkUnwatched walk(rows);
    int lastCutRow = 0;
    for (int r = 3; !rows.eof(); ++r, rows.next())
        for (int c = 1; c <= columns.size(); ++c) {
            const int field = columns[c - 1].field;
            QString text = rows.text(field);
            // A workbook cannot hold a NUL character: the rest of the text would be lost
            // behind it. It is written as U+FFFD and the contact named.
            const bool hasNul = text.contains(QChar(0));
            if (hasNul)
                text.replace(QChar(0), QChar(0xFFFD));
            if (text.size() > kCellTextLimit) {
                text.truncate(cellTextLength(text));
                noteCut(cut, lastCutRow, r, rows, field);
            }
            if (hasNul)
                noteCut(cut, lastCutRow, r, rows, field, true);
            sheet.setCell(r, c, text);
        }
}

QString cutFieldsText(const QList<CutContact> &cut)
{
    bool overLong = false, nul = false;
    for (const CutContact &c : cut)
        for (const QString &field : c.fields)
            (field.endsWith(nulMark) ? nul : overLong) = true;
    QString text = overLong ? QStringLiteral("以下联系人有字段超过了单元格能容纳的 %1 个字符，表格中只有这些字段的前 %1 个字符：")
                                  .arg(kCellTextLimit)
                            : QStringLiteral("以下联系人有字段含有表格不能保存的空字符（NUL）：");
    for (qsizetype i = 0; i < cut.size() && i < kCutContactsListed; ++i)
        text += QStringLiteral("\n序号 %1  %2：%3").arg(cut[i].number, cut[i].name, cut[i].fields.join(QStringLiteral("、")));
    if (cut.size() > kCutContactsListed)
        text += QStringLiteral("\n……另有 %1 个联系人").arg(cut.size() - kCutContactsListed);
    if (nul)
        text += QStringLiteral("\n标有“%1”的字段中的空字符在表格中换成了“\uFFFD”。").arg(nulMark);
    return text;
}

} // namespace

ContactExporter::ContactExporter(std::shared_ptr<SpreadsheetFactory> spreadsheets, MessageService &messages,
                                 Printers &printers, SaveDialog &saveDialog, Clock &clock)
    : spreadsheets_(std::move(spreadsheets)), messages_(messages), printers_(printers),
      saveDialog_(saveDialog), clock_(clock)
{
}

QString ContactExporter::proposedFileName(const QDate &today)
{
    return QStringLiteral("Tellaro (") + ContactSheet::shortDate(today) + QStringLiteral(").xlsx");
}

bool ContactExporter::printerInstalled()
{
    const QStringList names = printers_.names();
    if (printersGathered_)
        printersGathered_(names);
    // Names joined, as the printer list has always been read: one nameless printer is none.
    return !names.join(QLatin1Char(',')).isEmpty();
}

void ContactExporter::exportToShownWorkbook(const QList<Sheet> &sheets)
{
    runGuarded(messages_, [this, &sheets] { run(sheets); });
}

void ContactExporter::tellCut(const QList<CutContact> &cut)
{
    if (!cut.isEmpty())
        messages_.applicationBox(cutFieldsText(cut), QStringLiteral("警告"), MessageIcon::Warning);
}

// The application is released on every way out; a window the user keeps open holds it on
// its own.
void ContactExporter::run(const QList<Sheet> &sheets)
{
    using namespace ContactSheet;
    // A list closed by an earlier operation is opened again with the statement it holds.
    for (const Sheet &sheet : sheets)
        if (sheet.rows && !sheet.rows->isOpen())
            sheet.rows->open();
    std::optional<WaitCursor> wait(std::in_place);
    std::shared_ptr<SpreadsheetApplication> excel;
    try {
        excel = spreadsheets_->create();
    } catch (const std::exception &) {
        wait.reset();
        warn(messages_, noSpreadsheetText);
        return;
    }
    excel->workbooks().add();
    excel->setSheetsInNewWorkbook(int(sheets.size()));
    QList<CutContact> cut;
    for (int i = 1; i <= sheets.size(); ++i) {
        const Sheet &source = sheets[i - 1];
        excel->workbooks(1).worksheets(i).setName(source.name);
        Worksheet &sheet = excel->workbooks(1).worksheets(source.name);
        if (!source.rows || !source.rows->isOpen())
            return;
        excel->setCaption(title);
        // Every column shown but the last, as the shown workbook has always been made.
        QList<Column> columns = source.columns;
        if (!columns.isEmpty())
            columns.removeLast();
        writeTable(sheet, title, columns, *source.rows, cut);
    }
    if (printerInstalled()) {
        PageSetup &page = excel->activeSheet().pageSetup();
        setFooters(page, clock_.now().date());
        setMargins(page);
        setPlacement(page);
    } else {
        warn(messages_, noPrinterText);
    }
    excel->setVisible(true);
    wait.reset();
    // Before the save question, so that the user knows what a saved workbook lacks.
    tellCut(cut);
    excel->quit();
}

void ContactExporter::exportToFile(DbQuery &rows, QWidget *dialogParent)
{
    runGuarded(messages_, [this, &rows, dialogParent] {
        QList<CutContact> cut;
        {
            WaitCursor wait;
            writeFile(rows, dialogParent, cut);
        }
        // Only a saved file gets here.
        tellCut(cut);
    });
}

void ContactExporter::writeFile(DbQuery &rows, QWidget *dialogParent, QList<CutContact> &cut)
{
    using namespace ContactSheet;
    if (!rows.isOpen())
        rows.open();
    std::shared_ptr<SpreadsheetApplication> excel;
    try {
        excel = spreadsheets_->create();
        excel->workbooks().add(xl::WBATWorksheet);
    } catch (const std::exception &) {
        warn(messages_, noSpreadsheetText);
        return;
    }
    std::optional<QString> chosen;
    {
        // The ordinary pointer over the dialog: the user works there.
        CursorScope normal(Qt::ArrowCursor);
        chosen = saveDialog_.ask(dialogParent, proposedFileName(clock_.now().date()),
                                 QStringLiteral("Excel 工作簿 (*.xlsx);;Excel文件 (*.xls)"), QStringLiteral("xlsx"));
    }
    if (!chosen)
        return;
    excel->workbooks().add();
    excel->setVisible(false);
    WaitCursor wait;
    QCoreApplication::processEvents();
    // Every field of the rows but the last, under its own name.
    QList<Column> columns;
    for (int f = 0; f + 1 < rows.fieldCount(); ++f)
        columns.append({rows.field(f).name, f});
    const QString today = shortDate(clock_.now().date());
    writeTable(excel->activeSheet(), title + QStringLiteral(" (") + today + QLatin1Char(')'), columns, rows, cut);
    if (printerInstalled()) {
        PageSetup &page = excel->activeSheet().pageSetup();
        setFooters(page, clock_.now().date());
        setPlacement(page);
    } else {
        warn(messages_, noPrinterText);
    }
    excel->activeWorkbook().saveAs(*chosen);
    excel->activeWorkbook().close(false);
    excel->quit();
}
