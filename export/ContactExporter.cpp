#include "export/ContactExporter.h"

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

// The contact table both exports write: the title in A1 centred over A:L, the column
// titles in row 2, then one row per contact from the first, in the rows' order.
void writeTable(Worksheet &sheet, const QString &title, const QList<ContactExporter::Column> &columns, DbQuery &rows)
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
    for (int r = 3; !rows.eof(); ++r, rows.next())
        for (int c = 1; c <= columns.size(); ++c)
            sheet.setCell(r, c, rows.text(columns[c - 1].field));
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
        writeTable(sheet, title, columns, *source.rows);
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
    excel->quit();
}

void ContactExporter::exportToFile(DbQuery &rows, QWidget *dialogParent)
{
    runGuarded(messages_, [this, &rows, dialogParent] {
        WaitCursor wait;
        writeFile(rows, dialogParent);
    });
}

void ContactExporter::writeFile(DbQuery &rows, QWidget *dialogParent)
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
    writeTable(excel->activeSheet(), title + QStringLiteral(" (") + today + QLatin1Char(')'), columns, rows);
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
