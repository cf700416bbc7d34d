// Kill -9 trials of the program's writes. For each kind of write a generated contact file
// is worked on by a child process (this program in its child mode, driving the program's
// own code), which is killed with SIGKILL at a random moment of the work. Then the files
// are checked as the next start of the program would find them:
//   - the database passes PRAGMA integrity_check and the program opens its list on it;
//   - every row is either as it was before the work or as the whole work leaves it, and
//     every write the child had finished before the kill is there;
//   - renumbering (one transaction) and compaction leave the whole file before or after;
//   - an export leaves the target workbook either the old one byte for byte or a whole new
//     one that openpyxl reads with every cell of the finished export; the next export
//     leaves no temporary file of a killed one behind;
//   - the next compaction after a killed one works and keeps every contact.
//
//   crash_trials [--kind renumber|edit|compact|export|all] [--trials 20] [--contacts 3000]
//                [--seed N]
//   crash_trials --child <kind> <folder>      the work itself, as the trials start it
//
// A failed trial keeps its folder and names it. Exit status 0 when every trial passed.
// With CRASH_TRIALS_VERBOSE set, each trial's kill time and outcome is printed.
#include "contacts/ContactBook.h"
#include "export/ContactExporter.h"
#include "generator/ContactGenerator.h"
#include "maintenance/DatabaseCompactor.h"
#include "platform/Services.h"
#include "spreadsheet/SpreadsheetFactory.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>

namespace {

const QStringList kKinds = {QStringLiteral("renumber"), QStringLiteral("edit"), QStringLiteral("compact"),
                            QStringLiteral("export")};
const QString kDatabase = QStringLiteral("db1.mdb");
const QString kWorkbook = QStringLiteral("通讯录.xlsx");
const QString kCompactCopy = QStringLiteral("db1new.mdb");
// The edit work: this many adds, updates and deletes, taking turns.
constexpr int kEditRounds = 30;

// ---------------------------------------------------------------------------------------
// The child: the program's code doing one kind of work on the folder's db1.mdb.

// Any box means the work did not go as it does for the user: told on stderr.
class ReportingMessages : public MessageService {
public:
    int shown = 0;
    int show(const MessageRequest &request) override
    {
        ++shown;
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        return 0;
    }
};

struct FixedFile : SaveDialog {
    explicit FixedFile(QString p) : path(std::move(p)) {}
    QString path;
    std::optional<QString> ask(QWidget *, const QString &, const QString &, const QString &) override { return path; }
};

struct OnePrinter : Printers {
    QStringList names() override { return {QStringLiteral("HP LaserJet")}; }
};

struct FixedClock : Clock {
    QDateTime now() override { return QDateTime(QDate(2026, 12, 12), QTime(9, 30)); }
};

// Started when the child says it is ready: the work's own time.
QElapsedTimer workTimer;

void say(const QByteArray &line)
{
    if (line == "ready")
        workTimer.start();
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

qint64 rowidOf(DbConnection &connection, const QString &name, const QString &number)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(connection.handle(), "SELECT rowid FROM xinxi WHERE 姓名=?1 AND id=?2", -1, &st, nullptr);
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, number.toLongLong());
    const qint64 rowid = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return rowid;
}

// The adds, updates and deletes of the edit work, each one write of the contact book;
// "op <i> xinxi:<rowid>" follows every finished one.
void editWork(ContactBook &book)
{
    struct Target {
        Contact contact;
        qint64 rowid;
    };
    QList<Target> updates, deletes;
    for (int j = 0; j < kEditRounds; ++j) {
        for (QList<Target> *list : {&updates, &deletes}) {
            const Contact c = book.contactAt(list == &updates ? 2 * j : 2 * j + 1);
            list->append({c, rowidOf(book.connection(), c.text(ContactField::Name), c.text(ContactField::Id))});
        }
    }
    say("ready");
    const QDateTime modified(QDate(2030, 1, 2), QTime(0, 0));
    int op = 0;
    for (int j = 0; j < kEditRounds; ++j) {
        Contact added;
        for (const ContactFieldInfo &f : ContactFields::all())
            if (f.type == FieldType::Text)
                added.set(f.field, QString());
        added.set(ContactField::Id, QString::number(900000 + j));
        added.set(ContactField::Name, QStringLiteral("新朋友%1").arg(j));
        added.set(ContactField::Sex, QStringLiteral("女"));
        added.set(ContactField::Mobile1, QStringLiteral("1380000%1").arg(j, 4, 10, QLatin1Char('0')));
        added.set(ContactField::HomePage, QStringLiteral("http://"));
        added.set(ContactField::Category, 4);
        added.set(ContactField::Modified, modified);
        book.insert(added);
        say("op " + QByteArray::number(op++) + " xinxi:" +
            QByteArray::number(sqlite3_last_insert_rowid(book.connection().handle())));

        Contact changed = updates[j].contact;
        changed.set(ContactField::Address, changed.text(ContactField::Address) + QStringLiteral("（已搬家）"));
        changed.set(ContactField::Remarks, QStringLiteral("改过 %1").arg(j));
        changed.set(ContactField::Modified, modified);
        if (book.update(changed.text(ContactField::Name), changed.text(ContactField::Id), changed)
            != ContactBook::UpdateResult::Updated)
            throw std::runtime_error("an update did not find its contact");
        say("op " + QByteArray::number(op++) + " xinxi:" + QByteArray::number(updates[j].rowid));

        const Contact &gone = deletes[j].contact;
        if (book.remove(gone.text(ContactField::Name), gone.text(ContactField::Id)) != 1)
            throw std::runtime_error("a delete did not delete one contact");
        say("op " + QByteArray::number(op++) + " xinxi:" + QByteArray::number(deletes[j].rowid));
    }
}

int child(const QString &kind, const QString &folder)
{
    QDir::setCurrent(folder);
    const auto messages = std::make_shared<ReportingMessages>();
    try {
        ContactBook book;
        book.openInFolder(QDir(folder).absolutePath() + QLatin1Char('/'));
        if (kind == QLatin1String("renumber")) {
            say("ready");
            book.renumber(RenumberOrder::ByName);
        } else if (kind == QLatin1String("edit")) {
            editWork(book);
        } else if (kind == QLatin1String("compact")) {
            // As the compaction command does it: the connection closed, a copy left by an
            // earlier run removed, the copy written and put in the file's place.
            const QString source = book.fileName();
            book.closeConnection();
            const std::unique_ptr<DatabaseCompactor> engine = DatabaseCompactor::create();
            say("ready");
            if (QFile::exists(kCompactCopy))
                QFile::remove(kCompactCopy);
            engine->compact(source, kCompactCopy);
            engine->replaceSourceWithCopy();
        } else if (kind == QLatin1String("export")) {
            const auto dialog = std::make_shared<FixedFile>(QDir(folder).filePath(kWorkbook));
            OnePrinter printers;
            FixedClock clock;
            ContactExporter exporter(std::make_shared<InProcessSpreadsheetFactory>(messages, dialog), *messages,
                                     printers, *dialog, clock);
            say("ready");
            exporter.exportToFile(book.list(), nullptr);
        } else {
            std::fprintf(stderr, "unknown kind %s\n", qPrintable(kind));
            return 2;
        }
        say("done " + QByteArray::number(workTimer.nsecsElapsed() / 1000));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 3;
    }
    return messages->shown == 0 ? 0 : 3;
}

// ---------------------------------------------------------------------------------------
// The trials.

// Every row of both tables, by table and rowid, each value with its storage class.
using Rows = QMap<QString, QByteArray>;

struct Snapshot {
    QString integrity;
    Rows rows;
    QString error;
};

Snapshot snapshotOf(const QString &path)
{
    Snapshot s;
    sqlite3 *db = nullptr;
    // Opened for writing, as the program opens it: a journal left by the kill is rolled back.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        s.error = QStringLiteral("cannot open: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return s;
    }
    const auto run = [&](const char *sql, const std::function<void(sqlite3_stmt *)> &row) {
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                row(st);
        if (rc != SQLITE_DONE && s.error.isEmpty())
            s.error = QString::fromUtf8(sql) + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
    };
    run("PRAGMA integrity_check", [&](sqlite3_stmt *st) {
        s.integrity += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) + QLatin1Char(' ');
    });
    s.integrity = s.integrity.trimmed();
    for (const char *table : {"xinxi", "leixing"}) {
        const QByteArray sql = QByteArray("SELECT rowid, * FROM ") + table;
        run(sql.constData(), [&](sqlite3_stmt *st) {
            QByteArray row;
            for (int c = 1; c < sqlite3_column_count(st); ++c) {
                const int type = sqlite3_column_type(st, c);
                const auto *bytes = static_cast<const char *>(sqlite3_column_blob(st, c));
                const int size = sqlite3_column_bytes(st, c);
                row += char('0' + type) + QByteArray::number(size) + ':' + QByteArray(bytes, size);
            }
            s.rows.insert(QString::fromLatin1(table) + QLatin1Char(':') + QString::number(sqlite3_column_int64(st, 0)),
                          row);
        });
    }
    sqlite3_close(db);
    return s;
}

// The first sheet's cell values as openpyxl reads them; empty with `error` set when it
// cannot read the file.
QJsonArray workbookValues(const QString &path, QString *error)
{
    QProcess python;
    // Debian's interpreter first: python3-openpyxl is installed for it.
    python.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                    : QStringLiteral("python3"),
                 {QStringLiteral(TELLARO_SOURCE_DIR "/tests/spreadsheet/read_workbook.py"), path});
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *error = QStringLiteral("openpyxl cannot read it: ") +
                 QString::fromUtf8(python.readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1);
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object().value(QStringLiteral("values")).toArray();
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList leftoverTemporaries(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".~tellaro-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

void copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error(qPrintable(QStringLiteral("cannot copy %1 to %2").arg(from, to)));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

struct ChildRun {
    bool killed = false;     // ended by our SIGKILL
    bool finished = false;   // printed "done"
    qint64 micros = 0;       // the work's own time, when finished
    QList<QByteArray> lines; // what it printed
    QString failure;         // set when it failed by itself
};

// Starts the child on the folder and kills it `delayMicros` after it is ready; a negative
// delay lets it finish.
ChildRun runChild(const QString &kind, const QString &folder, qint64 delayMicros)
{
    ChildRun r;
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), kind, folder});
    QByteArray out;
    while (!out.contains("ready\n")) {
        if (!p.waitForReadyRead(60000)) {
            p.kill();
            p.waitForFinished();
            r.failure = QStringLiteral("never ready: ") + QString::fromUtf8(p.readAllStandardError());
            return r;
        }
        out += p.readAllStandardOutput();
    }
    if (delayMicros >= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
        if (p.state() == QProcess::Running && ::kill(pid_t(p.processId()), SIGKILL) == 0)
            r.killed = true;
    }
    p.waitForFinished(120000);
    out += p.readAllStandardOutput();
    r.lines = out.split('\n');
    for (const QByteArray &line : std::as_const(r.lines))
        if (line.startsWith("done ")) {
            r.finished = true;
            r.micros = line.mid(5).toLongLong();
        }
    const bool endedByKill = r.killed && p.exitStatus() == QProcess::CrashExit;
    if (!endedByKill) {
        r.killed = false;
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !r.finished)
            r.failure = QStringLiteral("the child failed (exit %1): %2")
                            .arg(p.exitCode())
                            .arg(QString::fromUtf8(p.readAllStandardError()).trimmed());
    }
    return r;
}

struct Tally {
    int trials = 0, failed = 0;
    int killedMidWork = 0, finishedFirst = 0;
    int stateBefore = 0, stateAfter = 0, statePartial = 0; // the file (or workbook) found
    int leftovers = 0;                                      // temporary files a kill left
};

class Trials {
public:
    Trials(QString kind, int contacts, std::mt19937_64 &rng) : kind_(std::move(kind)), contacts_(contacts), rng_(rng)
    {
        work_.setAutoRemove(true);
    }

    bool prepare();
    void trial(int number);
    const Tally &tally() const { return tally_; }
    qint64 workMicros() const { return workMicros_; }

private:
    QString path(const QString &name) const { return QDir(work_.path()).filePath(name); }
    void setUp(const QString &folder, bool withOldWorkbook = true) const;
    QStringList check(const QString &folder, const ChildRun &run);
    QStringList checkRows(const Snapshot &now, const ChildRun &run);
    QStringList checkWorkbook(const QString &folder, const ChildRun &run);

    QString kind_;
    int contacts_;
    std::mt19937_64 &rng_;
    QTemporaryDir work_;
    Rows before_, after_;
    QList<QString> opKeys_; // the edit work's rows, in the order it writes them
    QByteArray oldWorkbook_;
    QJsonArray newValues_;
    qint64 workMicros_ = 0;
    Tally tally_;
};

void Trials::setUp(const QString &folder, bool withOldWorkbook) const
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    copyFile(path(QStringLiteral("pristine.mdb")), QDir(folder).filePath(kDatabase));
    if (kind_ == QLatin1String("export") && withOldWorkbook)
        copyFile(path(QStringLiteral("old.xlsx")), QDir(folder).filePath(kWorkbook));
}

bool Trials::prepare()
{
    const QString pristine = path(QStringLiteral("pristine.mdb"));
    ContactGenerator::generate(pristine, contacts_);
    if (kind_ == QLatin1String("compact")) {
        // Every third contact deleted: free pages for the compaction to drop.
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(pristine).constData(), &db);
        sqlite3_exec(db, "DELETE FROM xinxi WHERE rowid % 3 = 0", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    if (kind_ == QLatin1String("export")) {
        // The old workbook: an export of half the contacts.
        const QString folder = path(QStringLiteral("old"));
        setUp(folder, false);
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(QDir(folder).filePath(kDatabase)).constData(), &db);
        sqlite3_exec(db, "DELETE FROM xinxi WHERE rowid % 2 = 0", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        const ChildRun old = runChild(kind_, folder, -1);
        if (!old.failure.isEmpty()) {
            std::fprintf(stderr, "%s: the old workbook: %s\n", qPrintable(kind_), qPrintable(old.failure));
            return false;
        }
        QFile::copy(QDir(folder).filePath(kWorkbook), path(QStringLiteral("old.xlsx")));
        oldWorkbook_ = bytesOf(path(QStringLiteral("old.xlsx")));
    }
    before_ = snapshotOf(pristine).rows;

    // The whole work once, unkilled: what it leaves and how long it takes.
    const QString folder = path(QStringLiteral("reference"));
    setUp(folder);
    const ChildRun whole = runChild(kind_, folder, -1);
    if (!whole.failure.isEmpty()) {
        std::fprintf(stderr, "%s: the whole work: %s\n", qPrintable(kind_), qPrintable(whole.failure));
        return false;
    }
    workMicros_ = whole.micros;
    const Snapshot after = snapshotOf(QDir(folder).filePath(kDatabase));
    after_ = after.rows;
    for (const QByteArray &line : whole.lines)
        if (line.startsWith("op "))
            opKeys_.append(QString::fromUtf8(line.split(' ').value(2)));
    QString problem;
    if (after.integrity != QLatin1String("ok"))
        problem = QStringLiteral("the finished work fails the integrity check");
    else if ((kind_ == QLatin1String("renumber") || kind_ == QLatin1String("edit")) && after_ == before_)
        problem = QStringLiteral("the finished work changed no contact");
    else if ((kind_ == QLatin1String("compact") || kind_ == QLatin1String("export")) && after_ != before_)
        problem = QStringLiteral("the finished work changed the contacts");
    else if (kind_ == QLatin1String("edit") && opKeys_.size() != 3 * kEditRounds)
        problem = QStringLiteral("the edit work reported %1 writes").arg(opKeys_.size());
    else if (kind_ == QLatin1String("compact")
             && QFileInfo(QDir(folder).filePath(kDatabase)).size() >= QFileInfo(pristine).size())
        problem = QStringLiteral("the compaction made the file no smaller");
    if (kind_ == QLatin1String("export") && problem.isEmpty()) {
        newValues_ = workbookValues(QDir(folder).filePath(kWorkbook), &problem);
        if (problem.isEmpty() && newValues_ == workbookValues(path(QStringLiteral("old.xlsx")), &problem))
            problem = QStringLiteral("the old and the new workbook hold the same cells");
    }
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(kind_), qPrintable(problem));
        return false;
    }
    return true;
}

QStringList Trials::checkRows(const Snapshot &now, const ChildRun &run)
{
    QStringList problems;
    // Every row as before or as after the work.
    QSet<QString> keys;
    for (const Rows *rows : std::initializer_list<const Rows *>{&before_, &after_, &now.rows})
        for (auto it = rows->keyBegin(); it != rows->keyEnd(); ++it)
            keys.insert(*it);
    int mixed = 0;
    for (const QString &key : std::as_const(keys)) {
        const QByteArray found = now.rows.value(key);
        if (found != before_.value(key) && found != after_.value(key)) {
            if (mixed++ < 3)
                problems << QStringLiteral("row %1 is neither as before nor as after").arg(key);
        }
    }
    if (mixed > 3)
        problems << QStringLiteral("... %1 such rows in all").arg(mixed);
    const bool asBefore = now.rows == before_, asAfter = now.rows == after_;
    if (kind_ == QLatin1String("edit")) {
        // The writes found done are the first ones, at least as many as had finished.
        int done = 0;
        bool gap = false;
        for (const QString &key : std::as_const(opKeys_)) {
            const bool isDone = now.rows.value(key) == after_.value(key);
            if (isDone && gap)
                problems << QStringLiteral("write of %1 done after one not done").arg(key);
            gap = gap || !isDone;
            done += isDone ? 1 : 0;
        }
        const int reported = int(std::count_if(run.lines.begin(), run.lines.end(),
                                               [](const QByteArray &l) { return l.startsWith("op "); }));
        if (done < reported)
            problems << QStringLiteral("%1 writes had finished but %2 are in the file").arg(reported).arg(done);
        if (problems.isEmpty())
            ++(asBefore ? tally_.stateBefore : asAfter ? tally_.stateAfter : tally_.statePartial);
    } else {
        if (!asBefore && !asAfter)
            problems << QStringLiteral("the file is neither as before nor as after the work");
        else if (run.finished && kind_ == QLatin1String("renumber") && !asAfter)
            problems << QStringLiteral("the finished renumbering is not in the file");
    }
    return problems;
}

QStringList Trials::checkWorkbook(const QString &folder, const ChildRun &run)
{
    QStringList problems;
    const QString target = QDir(folder).filePath(kWorkbook);
    const QByteArray bytes = bytesOf(target);
    const bool old = bytes == oldWorkbook_;
    if (!old) {
        QString error;
        const QJsonArray values = workbookValues(target, &error);
        if (!error.isEmpty())
            problems << QStringLiteral("the workbook is not the old one and ") + error;
        else if (values != newValues_)
            problems << QStringLiteral("the workbook is not the old one and not the whole new one (%1 rows)")
                            .arg(values.size());
    } else if (run.finished) {
        problems << QStringLiteral("the finished export left the old workbook");
    }
    if (problems.isEmpty())
        ++(old ? tally_.stateBefore : tally_.stateAfter);
    tally_.leftovers += int(leftoverTemporaries(folder).size());
    // The next export, left to finish, writes the new workbook and takes away what a
    // killed one left.
    const ChildRun next = runChild(kind_, folder, -1);
    if (!next.failure.isEmpty())
        problems << QStringLiteral("the next export: ") + next.failure;
    else if (const QStringList left = leftoverTemporaries(folder); !left.isEmpty())
        problems << QStringLiteral("the next export left temporary files: ") + left.join(QStringLiteral(", "));
    else if (bytesOf(target) == oldWorkbook_)
        problems << QStringLiteral("the next export left the old workbook");
    return problems;
}

QStringList Trials::check(const QString &folder, const ChildRun &run)
{
    QStringList problems;
    const Snapshot now = snapshotOf(QDir(folder).filePath(kDatabase));
    if (!now.error.isEmpty())
        return {now.error};
    if (now.integrity != QLatin1String("ok"))
        problems << QStringLiteral("integrity check: ") + now.integrity;
    problems << checkRows(now, run);
    if (kind_ == QLatin1String("compact") && problems.isEmpty()) {
        const bool compacted = QFileInfo(QDir(folder).filePath(kDatabase)).size()
                               < QFileInfo(path(QStringLiteral("pristine.mdb"))).size();
        if (run.finished && !compacted)
            problems << QStringLiteral("the finished compaction is not in the file");
        else
            ++(compacted ? tally_.stateAfter : tally_.stateBefore);
        if (QFile::exists(QDir(folder).filePath(kCompactCopy)))
            ++tally_.leftovers;
        // The next compaction, left to finish, works on what the kill left.
        const ChildRun next = runChild(kind_, folder, -1);
        if (!next.failure.isEmpty())
            problems << QStringLiteral("the next compaction: ") + next.failure;
        else if (const Snapshot again = snapshotOf(QDir(folder).filePath(kDatabase));
                 again.integrity != QLatin1String("ok") || again.rows != after_)
            problems << QStringLiteral("the next compaction did not keep every contact");
    } else if (kind_ == QLatin1String("renumber") && problems.isEmpty()) {
        ++(now.rows == before_ ? tally_.stateBefore : tally_.stateAfter);
    }
    if (kind_ == QLatin1String("export"))
        problems << checkWorkbook(folder, run);
    // The program opens its list on what is there.
    if (problems.isEmpty()) {
        try {
            ContactBook book;
            book.openInFolder(QDir(folder).absolutePath() + QLatin1Char('/'));
            if (!book.isListOpen())
                problems << QStringLiteral("the program's list did not open");
        } catch (const std::exception &e) {
            problems << QStringLiteral("the program cannot open the list: ") + QString::fromUtf8(e.what());
        }
    }
    return problems;
}

void Trials::trial(int number)
{
    const QString folder = path(QStringLiteral("trial"));
    setUp(folder);
    // Kill times spread over the work and a little beyond its end.
    std::uniform_int_distribution<qint64> when(0, workMicros_ + workMicros_ / 8);
    const qint64 delay = when(rng_);
    const ChildRun run = runChild(kind_, folder, delay);
    ++tally_.trials;
    QStringList problems;
    if (!run.failure.isEmpty())
        problems << run.failure;
    else
        problems << check(folder, run);
    ++(run.killed ? tally_.killedMidWork : tally_.finishedFirst);
    if (qEnvironmentVariableIsSet("CRASH_TRIALS_VERBOSE"))
        std::printf("%s trial %d: kill at %lld us, %s\n", qPrintable(kind_), number, delay,
                    run.killed ? "killed" : "finished first");
    if (!problems.isEmpty()) {
        ++tally_.failed;
        const QString kept = path(QStringLiteral("failed-%1").arg(number));
        QDir().rename(folder, kept);
        work_.setAutoRemove(false);
        std::printf("FAIL %s trial %d (killed %lld us after ready; kept in %s):\n", qPrintable(kind_), number,
                    delay, qPrintable(kept));
        for (const QString &p : std::as_const(problems))
            std::printf("  %s\n", qPrintable(p));
        std::fflush(stdout);
    }
}

int usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s [--kind renumber|edit|compact|export|all] [--trials N] [--contacts N] [--seed N]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--child") && args.size() == 3)
        return child(args[1], args[2]);

    QStringList kinds = kKinds;
    int trials = 20, contacts = 3000;
    quint64 seed = std::random_device{}();
    for (int i = 0; i < args.size(); i += 2) {
        const QString value = args.value(i + 1);
        bool ok = !value.isEmpty();
        if (args[i] == QLatin1String("--kind"))
            kinds = value == QLatin1String("all") ? kKinds : QStringList{value};
        else if (args[i] == QLatin1String("--trials"))
            trials = value.toInt(&ok);
        else if (args[i] == QLatin1String("--contacts"))
            contacts = value.toInt(&ok);
        else if (args[i] == QLatin1String("--seed"))
            seed = value.toULongLong(&ok);
        else
            ok = false;
        if (!ok)
            return usage(argv[0]);
    }
    for (const QString &k : std::as_const(kinds))
        if (!kKinds.contains(k))
            return usage(argv[0]);

    std::printf("crash trials: %d per kind, %d contacts, seed %llu\n", trials, contacts,
                static_cast<unsigned long long>(seed));
    std::mt19937_64 rng(seed);
    int failed = 0;
    for (const QString &kind : std::as_const(kinds)) {
        Trials t(kind, contacts, rng);
        if (!t.prepare()) {
            ++failed;
            continue;
        }
        for (int i = 1; i <= trials; ++i)
            t.trial(i);
        const Tally &s = t.tally();
        std::printf("%-8s work %7.1f ms | %d trials: %d killed mid-work, %d finished first | file found: "
                    "%d before, %d after, %d partly (writes done in order) | temporary files left by kills: %d "
                    "| failed: %d\n",
                    qPrintable(kind), t.workMicros() / 1000.0, s.trials, s.killedMidWork, s.finishedFirst,
                    s.stateBefore, s.stateAfter, s.statePartial, s.leftovers, s.failed);
        std::fflush(stdout);
        failed += s.failed;
    }
    std::printf("%s\n", failed == 0 ? "all trials passed" : "SOME TRIALS FAILED");
    return failed == 0 ? 0 : 1;
}
