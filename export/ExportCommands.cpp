#include "app/MainForm.h"

#include "browse/ContactGrid.h"
#include "browse/ContactListModel.h"
#include "export/ContactSheet.h"
#include "platform/Guard.h"
#include "platform/spreadsheet/SpreadsheetFactory.h"
#include "store/DbQuery.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QSignalBlocker>

#include <optional>

namespace {

// The ordinary pointer over the save dialog while the export's hourglass is on: the user
// works in the dialog.
class NormalCursor {
public:
    NormalCursor() { QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); }
    ~NormalCursor() { QApplication::restoreOverrideCursor(); }
    NormalCursor(const NormalCursor &) = delete;
    NormalCursor &operator=(const NormalCursor &) = delete;
};

// The grid bound to the dataset does not follow the export's walk row by row: no event is
// handled during the walk, so only the row it ends on would ever be seen, and moving the
// grid for every row costs more than writing the row. At the end the grid is told where
// the dataset stands and shows that row as the current one.
class WalkUnwatched {
public:
    explicit WalkUnwatched(DbQuery &dataset) : dataset_(dataset), blocker_(&dataset) {}
    ~WalkUnwatched()
    {
        blocker_.unblock();
        if (dataset_.isOpen())
            emit dataset_.currentChanged(dataset_.recNo());
    }
    WalkUnwatched(const WalkUnwatched &) = delete;
    WalkUnwatched &operator=(const WalkUnwatched &) = delete;

private:
    DbQuery &dataset_;
    QSignalBlocker blocker_;
};

} // namespace

// "导出到Excel" and "显示Excel": the listed contacts into a workbook that is shown.
void TmainForm::N2Click()
{
    guarded([this] { ExportGridToExcel({DBGrid1}); });
}

// Fills the first sheet of a new workbook from each grid, prepares the page when a printer
// is installed, shows the spreadsheet and asks it to quit; the user decides in its own
// save question what becomes of the workbook. The application is released on every way
// out; a window the user keeps open holds it on its own.
void TmainForm::ExportGridToExcel(const QList<ContactGrid *> &grids)
{
    using namespace ContactSheet;
    if (!ADOQuery1->isOpen())
        ADOQuery1->open();
    std::optional<WaitCursor> wait(std::in_place);
    std::shared_ptr<SpreadsheetApplication> excel;
    try {
        excel = platform().spreadsheets->create();
    } catch (const std::exception &) {
        wait.reset();
        warn(messages(), noSpreadsheetText);
        return;
    }
    excel->workbooks().add();
    excel->setSheetsInNewWorkbook(int(grids.size()));
    for (int i = 1; i <= grids.size(); ++i) {
        ContactGrid &grid = *grids[i - 1];
        excel->workbooks(1).worksheets(i).setName(grid.objectName());
        Worksheet &sheet = excel->workbooks(1).worksheets(grid.objectName());
        DbQuery &dataset = *grid.listModel()->query();
        if (!dataset.isOpen())
            return;
        excel->setCaption(title);
        dataset.first();
        formatWholeSheet(sheet.cells());
        sheet.range(QStringLiteral("A1")).setValue(title);
        formatTitle(sheet.range(QStringLiteral("A1:L1")), sheet.range(QStringLiteral("1:1")));
        const QList<Column> columns = exportedColumns(grid);
        for (int c = 1; c <= columns.size(); ++c)
            sheet.setCell(2, c, columns[c - 1].title);
        formatHeaderRow(excel->activeSheet().rows(2));
        int r = 2;
        const WalkUnwatched walk(dataset);
        while (!dataset.eof()) {
            for (int c = 1; c <= columns.size(); ++c)
                sheet.setCell(r + 1, c, dataset.text(columns[c - 1].field));
            ++r;
            dataset.next();
        }
    }
    if (gatherPrinters(*ComboBox1, *platform().printers)) {
        PageSetup &page = excel->activeSheet().pageSetup();
        setFooters(page, platform().clock->now().date());
        setMargins(page);
        setPlacement(page);
    } else {
        warn(messages(), noPrinterText);
    }
    excel->setVisible(true);
    wait.reset();
    excel->quit();
}

// "导出", "导出到文件" and "不显示Excel": the listed contacts into a workbook file.
void TmainForm::N3Click()
{
    guarded([this] {
        WaitCursor wait;
        const QString proposedName =
            QStringLiteral("Tellaro (") + ContactSheet::shortDate(platform().clock->now().date()) + QLatin1Char(')');
        ExportGridToFile(DBGrid1, proposedName);
    });
}

// Asks for the file, fills the first sheet of a second, hidden workbook from the fields of
// the grid's dataset and saves it. The file is written whole under a temporary name and
// then takes the chosen name, so an existing file is replaced only by a complete workbook.
// Cancelling the dialog writes nothing and says nothing.
void TmainForm::ExportGridToFile(ContactGrid *grid, const QString &proposedName)
{
    using namespace ContactSheet;
    if (!ADOQuery1->isOpen())
        ADOQuery1->open();
    std::shared_ptr<SpreadsheetApplication> excel;
    try {
        excel = platform().spreadsheets->create();
        excel->workbooks().add(xl::WBATWorksheet);
    } catch (const std::exception &) {
        warn(messages(), noSpreadsheetText);
        return;
    }
    std::optional<QString> chosen;
    {
        NormalCursor normal;
        chosen = platform().saveDialog->ask(this, proposedName, QStringLiteral("Excel文件 (*.xls)"),
                                            QStringLiteral("xls"));
    }
    if (!chosen)
        return;
    const QString fileName = *chosen;
    excel->workbooks().add();
    excel->setVisible(false);
    WaitCursor wait;
    DbQuery &dataset = *grid->listModel()->query();
    dataset.first();
    const int m = dataset.fieldCount();
    const int k = dataset.recordCount();
    QCoreApplication::processEvents();
    formatWholeSheet(excel->cells());
    const QString today = shortDate(platform().clock->now().date());
    excel->range(QStringLiteral("A1")).setValue(title + QStringLiteral(" (") + today + QLatin1Char(')'));
    formatTitle(excel->range(QStringLiteral("A1:L1")), excel->range(QStringLiteral("1:1")));
    for (int c = 1; c < m; ++c)
        excel->setCell(2, c, dataset.field(c - 1).name);
    if (k >= 1) {
        const WalkUnwatched walk(dataset);
        int r = 2;
        for (int row = 0; row < k; ++row) {
            for (int c = 1; c < m; ++c)
                excel->setCell(r + 1, c, dataset.text(c - 1));
            dataset.next();
            ++r;
        }
    }
    formatHeaderRow(excel->activeSheet().rows(2));
    if (gatherPrinters(*ComboBox1, *platform().printers)) {
        PageSetup &page = excel->activeSheet().pageSetup();
        setFooters(page, platform().clock->now().date());
        setPlacement(page);
    } else {
        warn(messages(), noPrinterText);
    }
    excel->activeWorkbook().saveAs(fileName);
    excel->activeWorkbook().close(false);
    excel->quit();
}
