// Finding people on a large contact file: the keyword search with pinyin matching against
// the same search without it (the mode's own statement), and finding the duplicate groups
// against reading the same rows.
//   finding_bench [contacts=100000] [runs=7]
#include "contacts/ContactBook.h"
#include "contacts/DuplicateContacts.h"
#include "contacts/Statements.h"
#include "generator/ContactGenerator.h"
#include "generator/Measure.h"
#include "store/DbQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Reads the elapsed time in nanoseconds and divides by 1e6; for example, 2,500,000 ns prints as
// 2.5 ms.
double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Only All gets its own label; any other mode is printed as 姓名/类型.
const char *modeName(SearchMode mode)
{
    return mode == SearchMode::All ? "所有" : "姓名/类型";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // std::atoi turns a non-numeric argument into 0.
    const int contacts = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    QTemporaryDir dir;
    ContactGenerator::generate(dir.filePath(QStringLiteral("db1.mdb")), contacts);
    ContactBook book;
    // The trailing slash is added because the folder is passed as a prefix for db1.mdb, the file
    // generated just above.
    book.openInFolder(dir.path() + QLatin1Char('/'));
    std::printf("%d generated contacts, %d runs each, medians\n\n", contacts, runs);

    // The first search with pinyin builds ICU's transliterators and reads every name once.
    book.setPinyinMatching(true);
    // Timed apart from the table, so that the one-time setup is kept out of the pinyin medians.
    const double first = timeMs([&] { book.search(SearchMode::NameOrCategory, QStringLiteral("zs")); });
    std::printf("first pinyin search (readings of every name made and kept): %.1f ms\n\n", first);

    std::printf("| search | found | keyword statement | with pinyin | found | ratio |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (SearchMode mode : {SearchMode::All, SearchMode::NameOrCategory}) {
        for (const char *keyword : {"zs", "zhang", "wangwei", "ouyzh", "li"}) {
            const QString k = QString::fromLatin1(keyword);
            std::vector<double> plain, pinyin;
            int plainFound = 0, pinyinFound = 0;
            // Each run times the plain search and then the pinyin search back to back, so both see
            // the same file state; the found counts kept are those of the last run.
            for (int r = 0; r < runs; ++r) {
                book.setPinyinMatching(false);
                plain.push_back(timeMs([&] { book.search(mode, k); }));
                plainFound = book.count();
                book.setPinyinMatching(true);
                pinyin.push_back(timeMs([&] { book.search(mode, k); }));
                pinyinFound = book.count();
            }
            // A ratio above 1 means pinyin matching costs more; for example, 12 ms against 8 ms
            // gives 1.50.
            const double p = bench::median(plain), q = bench::median(pinyin);
            std::printf("| %s \"%s\" | %d | %.1f ms | %.1f ms | %d | %.2f |\n", modeName(mode), keyword, plainFound, p, q,
                        pinyinFound, q / p);
        }
        // A Chinese keyword: the keyword statement alone, the cost the user knows.
        std::vector<double> chinese;
        for (int r = 0; r < runs; ++r)
            chinese.push_back(timeMs([&] { book.search(mode, QStringLiteral("张")); }));
        std::printf("| %s \"张\" (no pinyin) | %d | %.1f ms | | | |\n", modeName(mode), book.count(),
                    bench::median(chinese));
    }

    book.clearList();
    std::vector<double> reading, finding;
    int rows = 0, groups = 0, grouped = 0;
    for (int r = 0; r < runs; ++r) {
        // The baseline reads the same statement and fields that duplicate finding works over, so
        // the ratio below shows what the grouping adds beyond the read.
        reading.push_back(timeMs([&] {
            DbQuery query(&book.connection());
            query.addSql(Statements::listWithRowIds());
            query.setFixedFields(QStringList{QStringLiteral("rowid")} + ContactFields::listFieldNames());
            query.open();
            rows = query.recordCount();
        }));
        // grouped is reset each run and sums the members of every group, so it counts contacts
        // across all groups.
        finding.push_back(timeMs([&] {
            const QList<DuplicateGroup> found = DuplicateContacts(book.connection()).findGroups();
            groups = int(found.size());
            grouped = 0;
            for (const DuplicateGroup &g : found)
                grouped += int(g.members.size());
        }));
    }
    std::printf("\n| measure | median |\n|---|---|\n");
    std::printf("| reading the same rows (%d) | %.1f ms |\n", rows, bench::median(reading));
    std::printf("| finding duplicate groups (%d groups, %d contacts in them) | %.1f ms (ratio %.2f, target <= 1000 ms) |\n",
                groups, grouped, bench::median(finding), bench::median(finding) / bench::median(reading));

    // What the window adds: a group's contacts read when it is shown, and finding once the
    // file holds a dismissed group (every group's signature is then worked out).
    QList<DuplicateGroup> found = DuplicateContacts(book.connection()).findGroups();
    std::vector<double> showing;
    // At most 200 groups are used; each group's member read is timed on its own, and the median is
    // taken over the groups.
    for (qsizetype g = 0; g < found.size() && g < 200; ++g)
        showing.push_back(timeMs([&] { DuplicateContacts(book.connection()).readMembers(found[g]); }));
    if (!showing.empty())
        std::printf("| reading a group's contacts when it is shown (first %zu groups) | %.2f ms |\n", showing.size(),
                    bench::median(showing));
    if (!found.isEmpty()) {
        // This writes the dismissal into the file, so the searches that follow run with it, and
        // groups takes the new count.
        DuplicateContacts(book.connection()).dismiss(found.first());
        std::vector<double> withDismissed;
        for (int r = 0; r < runs; ++r)
            withDismissed.push_back(timeMs([&] {
                groups = int(DuplicateContacts(book.connection()).findGroups().size());
            }));
        std::printf("| finding duplicate groups with one group dismissed (%d groups) | %.1f ms |\n", groups,
                    bench::median(withDismissed));
    }
    return 0;
}
