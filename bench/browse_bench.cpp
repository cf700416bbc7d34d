// Browsing on a large contact file, through the main window as the user drives it (its
// controls and menu entries found by their names): the keyword search in each mode against
// SQLite stepping the same translated statement, sorting the list by 姓名 with a title
// click, and renumbering by name.
//   browse_bench [contacts=100000] [runs=5]
#include "app/MainWindow.h"
#include "browse/ContactGrid.h"
#include "contacts/ContactBook.h"
#include "contacts/Statements.h"
#include "generator/ContactGenerator.h"
#include "generator/Measure.h"
#include "spreadsheet/SpreadsheetFactory.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "store/JetDialect.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

// Boxes are answered, not shown; once the window works on the generated file, an error
// report ends the benchmark (before that, the connection's stored settings look for a file
// in the working folder, which need not be there).
struct SilentMessages : MessageService {
    bool errorsEnd = false;
    int show(const MessageRequest &request) override
    {
        if (errorsEnd && request.kind == MessageKind::ErrorReport) {
            std::fprintf(stderr, "error: %s\n", request.text.toUtf8().constData());
            std::exit(1);
        }
        return 0;
    }
};

struct AlwaysFree : InstanceMarker {
    bool claim(const QString &) override { return true; }
};


template <typename T>
T *named(QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "the main window has no %s\n", name);
        std::exit(1);
    }
    return found;
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// SQLite alone: the translated statement prepared, its literals bound, every row stepped
// and every column read as text. Returns the number of rows. On the program's connection
// the statement uses the program's "like" and text order; on a plain connection SQLite's
// own (ASCII-only case folding, byte order), with the collation taken out of the statement.
int stepWithSqlite(DbConnection &connection, const QString &statement, sqlite3 *plain = nullptr)
{
    const TranslatedStatement t = JetDialect::translate(statement, connection.schema());
    QByteArray sql = t.sql;
    if (plain)
        sql.replace(" COLLATE PINYIN", "");
    sqlite3 *db = plain ? plain : connection.handle();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    for (int i = 0; i < t.literals.size(); ++i) {
        const QByteArray value = t.literals[i].toUtf8();
        sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, JetDialect::literalName(i + 1).constData()),
                          value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    const int columns = sqlite3_column_count(st);
    int rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            sqlite3_column_text(st, c);
            bytes += size_t(sqlite3_column_bytes(st, c));
        }
    }
    sqlite3_finalize(st);
    static volatile size_t sink;
    sink = bytes; // the reads are part of the work measured
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int contacts = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    ContactGenerator::generate(dir.filePath(QStringLiteral("db1.mdb")), contacts);

    Platform platform = Platform::qt();
    const auto messages = std::make_shared<SilentMessages>();
    platform.messages = messages;
    platform.instanceMarker = std::make_shared<AlwaysFree>();
    platform.programFolder = dir.path();
    MainWindow window(platform, std::make_shared<InProcessSpreadsheetFactory>(messages, platform.saveDialog));
    messages->errorsEnd = true;
    ContactBook &book = window.contacts();
    if (!book.isListOpen()) {
        std::fprintf(stderr, "the list did not open on the generated file\n");
        return 1;
    }
    QPushButton *searchButton = named<QPushButton>(window, "seachButton");
    QPushButton *showAllButton = named<QPushButton>(window, "allButton");
    QLineEdit *keyword = named<QLineEdit>(window, "seachEdit");
    ContactGrid *grid = named<ContactGrid>(window, "DBGrid1");
    QAction *renumberByName = named<QAction>(window, "N39");
    showAllButton->click();
    std::printf("contacts in file: %d, listed: %d, runs: %d\n", contacts, book.count(), runs);

    struct Search {
        const char *name;
        const char *button;
        SearchMode mode;
        QString keyword;
    };
    const Search searches[] = {
        {"所有        \"李\"", "RadioButton1", SearchMode::All, QStringLiteral("李")},
        {"所有        \"13\"", "RadioButton1", SearchMode::All, QStringLiteral("13")}, // nearly every row
        {"手机/小灵通 \"1391\"", "RadioButton2", SearchMode::MobileOrPhs, QStringLiteral("1391")},
        {"电话/传真   \"010-8\"", "RadioButton3", SearchMode::PhoneOrFax, QStringLiteral("010-8")},
        {"姓名/类型   \"王\"", "RadioButton4", SearchMode::NameOrCategory, QStringLiteral("王")},
    };
    sqlite3 *plain = nullptr;
    sqlite3_open_v2(dir.filePath(QStringLiteral("db1.mdb")).toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
    for (const Search &s : searches) {
        named<QRadioButton>(window, s.button)->setChecked(true);
        keyword->setText(s.keyword);
        std::vector<double> program, sqlite, sqlitePlain;
        int found = 0, stepped = 0;
        for (int r = 0; r < runs; ++r) {
            const QString statement = Statements::search(s.mode, s.keyword);
            sqlite.push_back(timeMs([&] { stepped = stepWithSqlite(book.connection(), statement); }));
            sqlitePlain.push_back(timeMs([&] { stepWithSqlite(book.connection(), statement, plain); }));
            program.push_back(timeMs([&] { searchButton->click(); }));
            found = book.count();
        }
        if (book.list().statement() != Statements::search(s.mode, s.keyword)) {
            std::fprintf(stderr, "the search button ran another statement than the one stepped\n");
            return 1;
        }
        std::printf("search %s: found %6d (SQLite %6d)  program %8.1f ms  SQLite %8.1f ms  ratio %.2f"
                    "  plain SQLite %8.1f ms  ratio %.2f\n",
                    s.name, found, stepped, bench::median(program), bench::median(sqlite), bench::median(program) / bench::median(sqlite),
                    bench::median(sqlitePlain), bench::median(program) / bench::median(sqlitePlain));
    }
    sqlite3_close(plain);

    showAllButton->click();
    std::vector<double> sorts;
    for (int r = 0; r < runs; ++r)
        sorts.push_back(timeMs([&] { emit grid->titleClicked(1); })); // ascending and descending in turn
    std::printf("sort by 姓名 (title click, %d rows): median %8.1f ms\n", book.count(), bench::median(sorts));

    std::vector<double> passes;
    for (int r = 0; r < std::min(runs, 3); ++r)
        passes.push_back(timeMs([&] { renumberByName->trigger(); }));
    std::printf("renumber by name (%d contacts, list reopened): median %8.1f ms\n", contacts, bench::median(passes));
    return 0;
}
