// Writes 100 000 rows x 18 columns of contact-like text, laid out as the export lays out its
// sheet, through the in-process spreadsheet (cells set one by one, then saveAs) and, in the
// same run, through a bare libxlsxwriter program writing the same cells with the same
// formats. Reports the median time of each over a few runs, their ratio and the peak
// memory growth of each.
//
//   xlsx_write [rows] [runs]
#include "spreadsheet/SpreadsheetFactory.h"

#include "generator/BareWorkbook.h"
#include "generator/Measure.h"

#include <QCoreApplication>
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

// Table indexing, the header list and both writers all assume this column count, so makeTable must
// keep exactly 18 headers and 18 cells per row.
constexpr int kColumns = 18;

// Built once before any timing, so neither writer's measured time includes making or converting
// text, and both write exactly the same cells.
struct Table {
    int rows = 0;
    std::vector<QString> headers;
    // Row-major: cell (r, c) sits at r * kColumns + c, so row 2, column 5 is index 41.
    std::vector<QString> texts;     // rows * kColumns, row by row
    // The same cells already encoded as UTF-8, so the bare writer pays no conversion inside its
    // timing.
    std::vector<std::string> utf8;  // the same, for the bare program
    // Casting to size_t before the multiply keeps the index from overflowing int once rows * 18
    // passes INT_MAX.
    const QString &text(int r, int c) const { return texts[size_t(r) * kColumns + c]; }
    const std::string &bytes(int r, int c) const { return utf8[size_t(r) * kColumns + c]; }
};

Table makeTable(int rows)
{
    static const QStringList surnames{"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
    static const QStringList given{"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};
    static const QStringList cities{"北京市海淀区", "上海市浦东新区", "广州市天河区", "成都市武侯区"};
    Table t;
    t.rows = rows;
    t.headers = {"xinxi.id", "姓名", "性别", "手机号码1", "家庭电话", "办公电话", "手机号码2", "小灵通", "传真",
                 "MSN", "QQ", "通信地址", "电子邮箱", "个人主页", "生日", "备注", "类型", "修改日期"};
    t.texts.reserve(size_t(rows) * kColumns);
    // A fixed seed makes every run produce identical text.
    quint32 seed = 12345;
    // A linear congruential step; quint32 arithmetic wraps modulo 2^32.
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int r = 0; r < rows; ++r) {
        const QString name = surnames[next() % surnames.size()] + given[next() % given.size()]
                             + (next() % 2 ? given[next() % given.size()] : QString());
        // Width 9 with '0' fill zero-pads the draw, so a draw of 1234 gives "13000001234", always
        // 11 digits.
        const QString mobile = QStringLiteral("13%1").arg(next() % 1000000000u, 9, 10, QLatin1Char('0'));
        const QString phone = QStringLiteral("010-%1").arg(next() % 100000000u, 8, 10, QLatin1Char('0'));
        // QQ numbers fall in 10000 to 900009999.
        const QString qq = QString::number(10000 + next() % 900000000u);
        // Braced-list elements are evaluated left to right, so draws are consumed in column order.
        // Office phone is kept two draws in three, second mobile one in four, fax one in five,
        // homepage one in six, remark one in three; the eighth column is always empty.
        t.texts.insert(t.texts.end(), {
            QString::number(r + 1), name, next() % 2 ? QStringLiteral("男") : QStringLiteral("女"), mobile, phone,
            next() % 3 ? phone : QString(), next() % 4 ? QString() : mobile, QString(), next() % 5 ? QString() : phone,
            QStringLiteral("user%1@hotmail.com").arg(qq), qq,
            cities[next() % cities.size()] + QStringLiteral("中关村大街%1号").arg(next() % 300),
            QStringLiteral("u%1@example.cn").arg(qq), next() % 6 ? QString() : QStringLiteral("http://www.example.cn/~u%1").arg(qq),
            QStringLiteral("19%1-0%2-1%3").arg(60 + next() % 40).arg(1 + next() % 9).arg(next() % 10),
            next() % 3 ? QString() : QStringLiteral("大学同学，喜欢打篮球"), QString::number(next() % 9),
            QStringLiteral("2026-0%1-1%2 1%3:2%4:3%5").arg(1 + next() % 9).arg(next() % 10).arg(next() % 10)
                .arg(next() % 10).arg(next() % 10)});
    }
    // Filled only after every text exists, so utf8 mirrors texts index for index.
    t.utf8.reserve(t.texts.size());
    for (const QString &s : t.texts)
        t.utf8.push_back(s.toStdString());
    return t;
}

// Both writers put this same title in the first row.
const QString kTitle = QStringLiteral("我的最新通讯录 (2026/12/12)");

// The export's own calls, step for step.
void throughTheStandIn(const Table &t, const QString &path)
{
    InProcessSpreadsheetFactory factory(nullptr, nullptr); // hidden, nothing is asked
    auto app = factory.create();
    app->workbooks().add(xl::WBATWorksheet);
    app->workbooks().add();
    app->setVisible(false);
    // Whole-sheet font, alignment and row height are set before any value, in the order the export
    // uses.
    app->cells().font().setName(QStringLiteral("宋体"));
    app->cells().font().setSize(9);
    app->cells().setVerticalAlignment(2);
    app->cells().setRowHeight(13);
    app->range(QStringLiteral("A1")).setValue(kTitle);
    app->range(QStringLiteral("A1:L1")).setHorizontalAlignment(7);
    app->range(QStringLiteral("1:1")).font().setSize(14);
    app->range(QStringLiteral("1:1")).font().setBold(true);
    app->range(QStringLiteral("1:1")).setRowHeight(26);
    // The in-process API is 1-based: headers go to row 2 and data starts at row 3.
    for (int c = 0; c < kColumns; ++c)
        app->setCell(2, c + 1, t.headers[c]);
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < kColumns; ++c)
            app->setCell(r + 3, c + 1, t.text(r, c));
    // Row 2 styling comes after the data is written, as in the export.
    app->activeSheet().rows(2).font().setColor(0xFF0000);
    app->activeSheet().rows(2).font().setBold(true);
    app->activeSheet().rows(2).setRowHeight(18);
    PageSetup &page = app->activeSheet().pageSetup();
    page.setLeftFooter(QStringLiteral("制表/审核：Varnel"));
    page.setCenterFooter(QStringLiteral("保存日期：2026/12/12"));
    page.setRightFooter(QStringLiteral("第 &P 页，共 &N 页"));
    page.setCenterHorizontally(true);
    page.setOrientation(xl::Landscape);
    page.setPaperSize(xl::PaperA4);
    // The saved file is what main measures the size of; closing without saving and quitting end
    // the instance inside the timed work.
    app->activeWorkbook().saveAs(path);
    app->activeWorkbook().close(false);
    app->quit();
}

// What a program written straight against libxlsxwriter does for the same sheet.
void bare(const Table &t, const QString &path, bool constantMemory)
{
    bench::BareSheet b = bench::startBareSheet(path, constantMemory, kTitle, QStringLiteral("2026/12/12"),
                                               QStringList(t.headers.begin(), t.headers.end()));
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < kColumns; ++c)
            if (const std::string &s = t.bytes(r, c); !s.empty())
                worksheet_write_string(b.sheet, r + 2, c, s.c_str(), b.cell);
    bench::finishBareSheet(b, path);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    // The table is already resident before measure resets the peak, so its memory is not counted
    // as growth.
    const Table table = makeTable(rows);
    QTemporaryDir dir;
    // All three writers overwrite this one path in turn.
    const QString path = dir.filePath(QStringLiteral("bench.xls"));

    Measure standIn, bareDefault, bareConstant;
    for (int i = 0; i < runs; ++i) {
        measure(standIn, [&] { throughTheStandIn(table, path); });
        // Read before the bare runs overwrite the file. On the first run it is printed beside the
        // size the constant-memory bare run leaves.
        const qint64 size = QFile(path).size();
        measure(bareDefault, [&] { bare(table, path, false); });
        measure(bareConstant, [&] { bare(table, path, true); });
        if (i == 0)
            std::printf("file size: stand-in %lld bytes, bare %lld bytes\n", size, QFile(path).size());
    }
    std::printf("%d rows x %d columns, median of %d runs\n", rows, kColumns, runs);
    const auto line = [](const char *what, const Measure &m) {
        // peakGrowthKb is the largest growth over all runs, not a median; dividing by 1024
        // converts kB to MB.
        std::printf("  %-36s %7.3f s   peak memory growth %6.1f MB\n", what, m.median(), m.peakGrowthKb / 1024.0);
    };
    line("stand-in (set cells + saveAs)", standIn);
    line("bare libxlsxwriter", bareDefault);
    line("bare libxlsxwriter, constant_memory", bareConstant);
    // The targets are only printed, never enforced: the program returns 0 either way.
    std::printf("ratio stand-in / bare: %.2f (constant_memory bare: %.2f); target <= 1.30\n",
                standIn.median() / bareDefault.median(), standIn.median() / bareConstant.median());
    std::printf("stand-in peak memory growth %.1f MB; target <= 300 MB\n", standIn.peakGrowthKb / 1024.0);
    return 0;
}
