#pragma once
#include "contacts/ImportedContact.h"

#include <QDateTime>
#include <QList>

#include <array>
#include <functional>
#include <vector>

class ContactBook;

// One contact of a file as the import will treat it.
struct ImportCheck {
    enum class Status { New, AlreadyThere, Unreadable };
    ImportedContact imported;
    Status status = Status::New;
    QString reason; // for Unreadable: why, in Chinese, naming the field where one is at fault;
                    // for AlreadyThere: whom it is the same as
    // For AlreadyThere: the number of the stored contact it is the same as (invalid when it
    // is one of the file), and the entry of the same file it is the same as (-1 when stored).
    QVariant storedNumber;
    int sameAsEntry = -1;
};

// What an import would do, worked out before anything is stored: every contact of the file
// checked against the columns' lengths and against the stored contacts and the ones before
// it in the same file (the same rule the duplicate finder uses). It keeps the file's
// contacts (a shared copy of the list) and a few numbers for each; an entry's reason is put
// into words when it is asked for.
class ImportPlan {
public:
    static ImportPlan check(const QList<ImportedContact> &contacts, ContactBook &book);

    qsizetype size() const { return contacts_.size(); }
    bool isEmpty() const { return contacts_.isEmpty(); }
    ImportCheck::Status status(qsizetype i) const { return verdicts_[size_t(i)].status; }
    // For AlreadyThere: the entry of the same file it is the same as; -1 when it is a stored one.
    int sameAsEntry(qsizetype i) const { return verdicts_[size_t(i)].sameAsEntry; }
    const ImportedContact &imported(qsizetype i) const { return contacts_[i]; }
    ImportCheck entry(qsizetype i) const;
    int count(ImportCheck::Status status) const { return counts_[size_t(status)]; }

private:
    struct Verdict {
        ImportCheck::Status status = ImportCheck::Status::New;
        qint32 sameAsEntry = -1;
        qint32 stored = -1; // the stored contact it is the same as, in storedNumbers_
    };

    QList<ImportedContact> contacts_;
    std::vector<Verdict> verdicts_;
    std::array<int, 3> counts_{}; // of each status
    QList<QVariant> storedNumbers_;
    QStringList storedNames_;
};

// What happens to a contact that is already there.
enum class DuplicateChoice { Skip, ImportAnyway, FillEmptyFields };

struct ImportOutcome {
    int added = 0;      // new contacts stored
    int filled = 0;     // contacts already there whose empty fields were filled (stored ones,
                        // or new ones of the same file before they were stored)
    int skipped = 0;    // already there and left alone
    int unreadable = 0;
    bool cancelled = false; // nothing was stored
};

namespace ContactImporter {

// Stores the plan in one transaction: new contacts (and, when chosen, the ones already
// there) are added with the next free numbers, `defaultCategory` where the file named none,
// and `now` as their date of change. `progress(done, total)` is called as it goes; when it
// returns false, or when a write fails, nothing is stored (a failure is thrown after the
// rollback). The list is left as it is; contactsChanged() follows a stored import.
ImportOutcome store(ContactBook &book, const ImportPlan &plan, DuplicateChoice duplicates, int defaultCategory,
                    const QDateTime &now, const std::function<bool(int done, int total)> &progress = {});

} // namespace ContactImporter
