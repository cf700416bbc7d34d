// Contact exchange with many contacts, each set against SQLite doing the same storing or
// reading in the same run:
//  - importing a vCard file and a CSV file of generated contacts into an empty contact file
//    (the file read, every contact checked, stored in one transaction) against SQLite
//    inserting the same rows, ready in memory, through one prepared statement in one
//    transaction;
//  - exporting the listed contacts to vCard (the list opened, every contact read, the cards
//    written to a file) against SQLite stepping the same list statement, reading every
//    column's text, and writing the same bytes to a file.
// Reports the median time of each and the ratios.
//
//   interchange_bench [contacts=100000] [runs=3]
#include "contacts/ContactBook.h"
#include "contacts/ContactFields.h"
#include "contacts/Statements.h"
#include "generator/ContactGenerator.h"
#include "generator/Measure.h"
#include "interchange/ContactImporter.h"
#include "interchange/Csv.h"
#include "interchange/ImportSource.h"
#include "contacts/VCard.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "store/JetDialect.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

using bench::Measure;
using bench::measure;

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "interchange_bench: %s\n", what);
        std::exit(1);
    }
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write a file");
    check(file.write(bytes) == bytes.size(), "short write");
}

// The listed contacts of a contact file, as values.
QList<Contact> listedContacts(const QString &folder)
{
    ContactBook book;
    book.openInFolder(folder + QLatin1Char('/'));
    QList<Contact> contacts;
    contacts.reserve(book.count());
    for (int p = 0; p < book.count(); ++p)
        contacts << book.contactAt(p);
    return contacts;
}

// An empty contact file in a fresh folder; returns the folder.
QString emptyBook(const QString &root, const QString &name)
{
    const QString folder = root + QLatin1Char('/') + name;
    QDir(folder).removeRecursively();
    check(QDir().mkpath(folder), "cannot make a folder");
    ContactGenerator::generate(folder + QStringLiteral("/db1.mdb"), 0);
    return folder;
}

// The rows SQLite inserts: every column's value as the program would bind it, ready in
// memory as UTF-8 texts and numbers.
struct Row {
    std::vector<std::string> texts;
    std::vector<qint64> numbers;
};

std::vector<Row> rowsOf(const QList<Contact> &contacts)
{
    std::vector<Row> rows;
    rows.reserve(size_t(contacts.size()));
    for (const Contact &c : contacts) {
        Row row;
        for (ContactField f : ContactFields::tableOrder()) {
            const ContactFieldInfo &info = ContactFields::info(f);
            if (info.type == FieldType::Integer)
                row.numbers.push_back(c.value(f).toLongLong());
            else if (info.type == FieldType::DateTime)
                row.texts.push_back(c.value(f).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
            else
                row.texts.push_back(c.text(f).toStdString());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void sqliteInsert(const QString &folder, const std::vector<Row> &rows)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open((folder + QStringLiteral("/db1.mdb")).toUtf8().constData(), &db) == SQLITE_OK, "open");
    QStringList columns, marks;
    for (ContactField f : ContactFields::tableOrder()) {
        columns << ContactFields::info(f).column;
        marks << QStringLiteral("?");
    }
    const QByteArray sql = QStringLiteral("insert into xinxi (%1) values (%2)")
                               .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                               .toUtf8();
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK, "prepare");
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    const QList<ContactField> order = ContactFields::tableOrder();
    for (const Row &row : rows) {
        size_t text = 0, number = 0;
        for (int i = 0; i < order.size(); ++i) {
            if (ContactFields::info(order[i]).type == FieldType::Integer) {
                sqlite3_bind_int64(st, i + 1, row.numbers[number++]);
            } else {
                const std::string &s = row.texts[text++];
                sqlite3_bind_text(st, i + 1, s.data(), int(s.size()), SQLITE_STATIC);
            }
        }
        check(sqlite3_step(st) == SQLITE_DONE, "insert");
        sqlite3_reset(st);
    }
    check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// The import's three steps, each timed: the file read into contacts, the check against the
// stored ones, the storing.
struct ImportSteps {
    Measure read, check, store;
    // The last run's three steps together.
    double total() const { return read.seconds.back() + check.seconds.back() + store.seconds.back(); }
};

int programImport(const QString &folder, const QString &file, ImportSteps &steps)
{
    ContactBook book;
    book.openInFolder(folder + QLatin1Char('/'));
    QList<ImportedContact> contacts;
    measure(steps.read, [&] { contacts = ImportSource::open(file).contacts(); });
    ImportPlan plan;
    measure(steps.check, [&] { plan = ImportPlan::check(contacts, book); });
    ImportOutcome outcome;
    measure(steps.store, [&] {
        outcome = ContactImporter::store(book, plan, DuplicateChoice::ImportAnyway, 0, QDateTime::currentDateTime());
    });
    return outcome.added;
}

void sqliteReadAndWrite(const QString &folder, const QString &target, const QByteArray &bytes)
{
    ContactBook book; // the program's connection, with its functions
    book.openInFolder(folder + QLatin1Char('/'));
    const TranslatedStatement t = JetDialect::translate(Statements::list(), book.connection().schema());
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(book.connection().handle(), t.sql.constData(), int(t.sql.size()), &st, nullptr) == SQLITE_OK,
          "prepare list");
    const int columns = sqlite3_column_count(st);
    size_t read = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c) {
            sqlite3_column_text(st, c);
            read += size_t(sqlite3_column_bytes(st, c));
        }
    sqlite3_finalize(st);
    check(read > 0, "nothing read");
    writeFile(target, bytes);
}

void programExport(const QString &folder, const QString &target)
{
    writeFile(target, VCard::write(listedContacts(folder)));
}

void report(const char *what, const Measure &m, const Measure *base = nullptr)
{
    if (base)
        std::printf("%-58s %9.1f ms  (ratio %.2f)\n", what, m.median() * 1000, m.median() / base->median());
    else
        std::printf("%-58s %9.1f ms\n", what, m.median() * 1000);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString source = root + QStringLiteral("/source");
    QDir().mkpath(source);
    ContactGenerator::generate(source + QStringLiteral("/db1.mdb"), count);

    const QList<Contact> contacts = listedContacts(source);
    const QByteArray cards = VCard::write(contacts);
    const QByteArray table = Csv::write(contacts);
    const QString vcf = root + QStringLiteral("/contacts.vcf"), csv = root + QStringLiteral("/contacts.csv");
    writeFile(vcf, cards);
    writeFile(csv, table);
    const std::vector<Row> rows = rowsOf(contacts);
    std::printf("%lld contacts listed of %d generated; vCard %.1f MB, CSV %.1f MB\n", qlonglong(contacts.size()),
                count, cards.size() / 1e6, table.size() / 1e6);

    Measure insert, fromVCard, fromCsv, readWrite, toVCard;
    ImportSteps vcardSteps, csvSteps;
    int added = 0;
    for (int r = 0; r < runs; ++r) {
        const QString a = emptyBook(root, QStringLiteral("a")), b = emptyBook(root, QStringLiteral("b")),
                      c = emptyBook(root, QStringLiteral("c"));
        measure(insert, [&] { sqliteInsert(a, rows); });
        added = programImport(b, vcf, vcardSteps);
        fromVCard.seconds.push_back(vcardSteps.total());
        check(added == contacts.size(), "the vCard import did not store every contact");
        added = programImport(c, csv, csvSteps);
        fromCsv.seconds.push_back(csvSteps.total());
        check(added == contacts.size(), "the CSV import did not store every contact");
        measure(readWrite, [&] { sqliteReadAndWrite(source, root + QStringLiteral("/plain.vcf"), cards); });
        measure(toVCard, [&] { programExport(source, root + QStringLiteral("/export.vcf")); });
    }
    QFile exported(root + QStringLiteral("/export.vcf"));
    check(exported.open(QIODevice::ReadOnly) && exported.readAll() == cards, "the export wrote other bytes");

    report("SQLite: insert the rows, one statement, one transaction", insert);
    report("import from vCard (read, check, store)", fromVCard, &insert);
    report("  the file read into contacts", vcardSteps.read);
    report("  checked against the stored ones", vcardSteps.check);
    report("  stored", vcardSteps.store, &insert);
    report("import from CSV (read, check, store)", fromCsv, &insert);
    report("  the file read into contacts", csvSteps.read);
    report("  checked against the stored ones", csvSteps.check);
    report("  stored", csvSteps.store, &insert);
    report("SQLite: step the list, read every text, write the bytes", readWrite);
    report("export to vCard (list, contacts, cards, file)", toVCard, &readWrite);
    return 0;
}
