// Exporting the contact list to a workbook file: the main window's 导出到文件 (N3) on
// generated contacts against a bare program that writes the same cells with the same
// formats through libxlsxwriter alone, in the same run. The bare program gets the cell
// texts ready in memory; the export reads them from the open list as it does for the user.
// Reports the median time of each, their ratio and the peak memory growth of each.
//
//   export_bench [contacts=100000] [runs=3]
#include "app/MainWindow.h"
#include "contacts/ContactBook.h"
#include "generator/ContactGenerator.h"
#include "generator/BareWorkbook.h"
#include "generator/Measure.h"
#include "spreadsheet/SpreadsheetFactory.h"
#include "store/DbQuery.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

using bench::Measure;
using bench::measure;

namespace {

// Boxes are counted, never shown: a run that asks anything is reported.
class CountingMessages : public MessageService {
public:
    int shown = 0;
    QString lastText;
    int show(const MessageRequest &request) override
    {
        ++shown;
        lastText = request.text;
        return 0;
    }
};

struct FixedFile : SaveDialog {
    QString path;
    std::optional<QString> ask(QWidget *, const QString &, const QString &, const QString &) override { return path; }
};

struct OnePrinter : Printers {
    QStringList names() override { return {QStringLiteral("HP LaserJet")}; }
};

struct AlwaysFirst : InstanceMarker {
    bool claim(const QString &) override { return true; }
};

// The cells of the list as UTF-8, field by field, row by row: what the bare program writes.
struct Cells {
    int columns = 0;
    std::vector<std::string> headers;
    std::vector<std::string> texts;
};

Cells cellsOf(DbQuery &list)
{
    Cells cells;
    cells.columns = list.fieldCount() - 1;
    for (int c = 0; c < cells.columns; ++c)
        cells.headers.push_back(list.field(c).name.toStdString());
    cells.texts.reserve(size_t(list.recordCount()) * size_t(cells.columns));
    for (int p = 0; p < list.recordCount(); ++p)
        for (int c = 0; c < cells.columns; ++c)
            cells.texts.push_back(list.textAt(p, c).toStdString());
    return cells;
}

// A program written straight against libxlsxwriter producing the same sheet.
void bare(const Cells &cells, const QString &path, const QString &date, bool constantMemory)
{
    QStringList headers;
    for (const std::string &h : cells.headers)
        headers << QString::fromStdString(h);
    bench::BareSheet b = bench::startBareSheet(path, constantMemory, QStringLiteral("我的最新通讯录 (%1)").arg(date),
                                               date, headers);
    const size_t rows = cells.texts.size() / size_t(std::max(1, cells.columns));
    for (size_t r = 0; r < rows; ++r)
        for (int c = 0; c < cells.columns; ++c)
            if (const std::string &s = cells.texts[r * size_t(cells.columns) + size_t(c)]; !s.empty())
                worksheet_write_string(b.sheet, lxw_row_t(r + 2), lxw_col_t(c), s.c_str(), b.cell);
    bench::finishBareSheet(b, path);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int contacts = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;

    QTemporaryDir dir;
    ContactGenerator::generate(dir.filePath(QStringLiteral("db1.mdb")), contacts);
    QDir::setCurrent(dir.path());
    const auto messages = std::make_shared<CountingMessages>();
    const auto dialog = std::make_shared<FixedFile>();
    dialog->path = dir.filePath(QStringLiteral("export.xlsx"));
    Platform platform = Platform::qt();
    platform.messages = messages;
    platform.saveDialog = dialog;
    platform.printers = std::make_shared<OnePrinter>();
    platform.instanceMarker = std::make_shared<AlwaysFirst>();
    platform.programFolder = dir.path();

    MainWindow window(platform, std::make_shared<InProcessSpreadsheetFactory>(messages, dialog));
    window.show();
    QCoreApplication::processEvents();
    ContactBook &book = window.contacts();
    QAction *exportToFile = window.findChild<QAction *>(QStringLiteral("N3"));
    if (!book.isListOpen() || !exportToFile) {
        std::fprintf(stderr, "the list did not open: %s\n", qPrintable(messages->lastText));
        return 1;
    }
    const int listed = book.count();
    const Cells cells = cellsOf(book.list());
    const QString date = DbQuery::dateTimeText(QDateTime(platform.clock->now().date(), QTime(0, 0)));
    const QString barePath = dir.filePath(QStringLiteral("bare.xlsx"));
    messages->shown = 0; // only the boxes of the runs count

    Measure exported, bareDefault, bareConstant;
    for (int i = 0; i < runs; ++i) {
        measure(exported, [&] { exportToFile->trigger(); });
        measure(bareDefault, [&] { bare(cells, barePath, date, false); });
        measure(bareConstant, [&] { bare(cells, barePath, date, true); });
    }
    if (messages->shown > 0)
        std::printf("boxes shown during the runs: %d (last: %s)\n", messages->shown, qPrintable(messages->lastText));
    std::printf("contacts in file: %d, listed: %d, columns: %d, median of %d runs\n", contacts, listed,
                cells.columns, runs);
    std::printf("file size: export %lld bytes, bare %lld bytes\n", QFile(dialog->path).size(), QFile(barePath).size());
    const auto line = [](const char *what, const Measure &m) {
        std::printf("  %-40s %7.3f s   peak memory growth %6.1f MB\n", what, m.median(), m.peakGrowthKb / 1024.0);
    };
    line("导出到文件 (N3)", exported);
    line("bare libxlsxwriter", bareDefault);
    line("bare libxlsxwriter, constant_memory", bareConstant);
    std::printf("ratio export / bare: %.2f; against constant_memory bare: %.2f; target <= 1.30\n",
                exported.median() / bareDefault.median(), exported.median() / bareConstant.median());
    std::printf("export peak memory growth %.1f MB; target <= 300 MB\n", exported.peakGrowthKb / 1024.0);
    return 0;
}
