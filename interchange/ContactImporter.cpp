#include "interchange/ContactImporter.h"

#include "contacts/ContactBatch.h"
#include "contacts/ContactBook.h"
#include "contacts/ContactIdentity.h"
#include "contacts/SideBySide.h"
#include "interchange/ImportIdentities.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using F = ContactField;

// The fields an import fills in a contact already there: every field of the person, never
// the number, the category or the date of change.
const QList<ContactField> &fillableFields()
{
    static const QList<ContactField> fields = [] {
        QList<ContactField> list;
        for (const ContactFieldInfo &f : ContactFields::all())
            if (f.type == FieldType::Text)
                list << f.field;
        return list;
    }();
    return fields;
}

bool isEmptyField(const Contact &contact, ContactField field)
{
    return ContactFields::holdsNothing(field, contact.text(field));
}

// The fields of `target` that are empty and that `source` has, copied into it.
QList<ContactField> fillEmpty(Contact &target, const Contact &source)
{
    QList<ContactField> filled;
    for (ContactField f : fillableFields())
        if (isEmptyField(target, f) && !isEmptyField(source, f)) {
            target.set(f, source.value(f));
            filled << f;
        }
    return filled;
}

} // namespace

ImportPlan ImportPlan::check(const QList<ImportedContact> &contacts, ContactBook &book)
{
    ImportPlan plan;
    plan.contacts_ = contacts;
    IdentityList stored;
    ContactBatch::readIdentities(book, [&](const Contact &contact) {
        stored.add(contact);
        plan.storedNumbers_ << contact.value(F::Id);
        plan.storedNames_ << contact.text(F::Name);
    });
    IdentityIndex<IdentityList> storedIndex(stored);
    for (qsizetype s = 0; s < stored.size(); ++s)
        storedIndex.add(s);

    // What each contact is on its own (readable, storable, whom it names, whether it is
    // stored already) needs no other contact: worked out side by side.
    const qsizetype count = contacts.size();
    plan.verdicts_.resize(size_t(count));
    Verdict *const verdicts = plan.verdicts_.data();
    const bool big = count >= 4096; // worth a second thread
    FileIdentities identities;
    identities.split = big ? count / 2 : count;
    const auto onTheirOwn = [&](qsizetype from, qsizetype to, IdentityList &list) {
        list.reserve(to - from, (to - from) * 32);
        constexpr qsizetype ahead = 4;
        for (qsizetype i = from; i < to; ++i) {
            if (i + ahead < to)
                contacts[i + ahead].record.prefetch();
            const ImportedContact &imported = contacts[i];
            if (!imported.error.isEmpty() || !unstorableReason(imported.record).isEmpty()) {
                verdicts[i].status = ImportCheck::Status::Unreadable;
                list.addNone();
                continue;
            }
            list.add(imported.record);
            const qsizetype s = storedIndex.find(list, list.size() - 1);
            if (s >= 0) {
                verdicts[i].status = ImportCheck::Status::AlreadyThere;
                verdicts[i].stored = qint32(s);
            }
        }
    };
    bothAtOnce([&] { onTheirOwn(0, identities.split, identities.first); },
               [&] { onTheirOwn(identities.split, count, identities.second); }, big);

    // Then each against the ones before it in the file, in the file's order: the pairs of
    // name and number in two tables by their hashes, side by side; a contact is the same
    // as the first earlier one that either table finds.
    std::vector<qint32> earlier[2];
    const auto againstEarlier = [&](int shard) {
        IdentityIndex<FileIdentities> index(identities, shard);
        index.reserve(size_t(identities.pairs()) / 2 + 64);
        std::vector<qint32> &found = earlier[shard];
        found.assign(size_t(count), -1);
        constexpr qsizetype ahead = 8;
        for (qsizetype i = 0; i < count; ++i) {
            if (i + ahead < count)
                index.prefetch(i + ahead);
            found[size_t(i)] = qint32(index.findOrAdd(i));
        }
    };
    bothAtOnce([&] { againstEarlier(0); }, [&] { againstEarlier(1); }, big);
    for (qsizetype i = 0; i < count; ++i) {
        Verdict &verdict = verdicts[i];
        const qint32 a = earlier[0][size_t(i)], b = earlier[1][size_t(i)];
        const qint32 e = a < 0 ? b : b < 0 ? a : std::min(a, b);
        if (verdict.status == ImportCheck::Status::New && e >= 0) {
            verdict.status = ImportCheck::Status::AlreadyThere;
            verdict.sameAsEntry = e;
        }
        ++plan.counts_[size_t(verdict.status)];
    }
    return plan;
}

ImportCheck ImportPlan::entry(qsizetype i) const
{
    const Verdict &verdict = verdicts_[size_t(i)];
    ImportCheck entry;
    entry.imported = contacts_[i];
    entry.status = verdict.status;
    entry.sameAsEntry = verdict.sameAsEntry;
    if (verdict.status == ImportCheck::Status::Unreadable) {
        entry.reason = entry.imported.error.isEmpty() ? unstorableReason(entry.imported.record) : entry.imported.error;
    } else if (verdict.stored >= 0) {
        entry.storedNumber = storedNumbers_[verdict.stored];
        entry.reason = QStringLiteral("与已有的联系人“%1”（序号 %2）相同").arg(storedNames_[verdict.stored], entry.storedNumber.toString());
    } else if (verdict.sameAsEntry >= 0) {
        entry.reason = QStringLiteral("与文件第 %1 行的联系人相同").arg(contacts_[verdict.sameAsEntry].line);
    }
    return entry;
}

namespace ContactImporter {

ImportOutcome store(ContactBook &book, const ImportPlan &plan, DuplicateChoice duplicates, int defaultCategory,
                    const QDateTime &now, const std::function<bool(int done, int total)> &progress)
{
    const qsizetype count = plan.size();
    ImportOutcome outcome;

    // What becomes of each entry: stored as new, merged into an earlier new one of the same
    // file, filled into a stored one, or nothing.
    enum class Action { None, Insert, MergeIntoEarlier, FillStored };
    std::vector<Action> actions(size_t(count), Action::None);
    std::unordered_map<qsizetype, Contact> merged; // new contacts with what later duplicates add
    std::vector<qsizetype> roots(size_t(count), -1); // for FillStored: the entry that matched a stored one
    bool fillsStored = false;
    for (qsizetype i = 0; i < count; ++i) {
        switch (plan.status(i)) {
        case ImportCheck::Status::Unreadable:
            ++outcome.unreadable;
            break;
        case ImportCheck::Status::New:
            actions[size_t(i)] = Action::Insert;
            break;
        case ImportCheck::Status::AlreadyThere:
            if (duplicates == DuplicateChoice::Skip) {
                ++outcome.skipped;
            } else if (duplicates == DuplicateChoice::ImportAnyway) {
                actions[size_t(i)] = Action::Insert;
            } else {
                // The first of the chain: a new contact of the file, or a stored one.
                qsizetype root = i;
                while (plan.sameAsEntry(root) >= 0 && plan.sameAsEntry(root) < root)
                    root = plan.sameAsEntry(root);
                if (root != i && plan.status(root) == ImportCheck::Status::New) {
                    actions[size_t(i)] = Action::MergeIntoEarlier;
                    Contact &into = merged.try_emplace(root, plan.imported(root).contact()).first->second;
                    if (!fillEmpty(into, plan.imported(i).contact()).isEmpty())
                        ++outcome.filled;
                    else
                        ++outcome.skipped;
                } else {
                    actions[size_t(i)] = Action::FillStored;
                    roots[size_t(i)] = root;
                    fillsStored = true;
                }
            }
            break;
        }
    }

    int total = 0;
    for (Action a : actions)
        total += a == Action::Insert || a == Action::FillStored ? 1 : 0;
    const auto cancelled = [&](int done) { return progress && !progress(done, total); };
    if (cancelled(0))
        return ImportOutcome{0, 0, 0, 0, true};

    ContactBatch batch(book); // rolls back on every way out but the commit
    batch.setDateOfChange(now);
    // The stored contacts that may be filled, looked up as the check did, before any is added.
    IdentityList storedIdentities;
    IdentityIndex<IdentityList> storedIndex(storedIdentities);
    std::vector<Contact> storedContacts;
    std::vector<bool> storedChanged;
    if (fillsStored) {
        const int stored = batch.storedCount();
        storedContacts.reserve(size_t(stored));
        for (int p = 0; p < stored; ++p) {
            storedContacts.push_back(batch.stored(p));
            storedIdentities.add(storedContacts.back());
            storedIndex.add(p);
        }
        storedChanged.assign(size_t(stored), false);
    }

    int done = 0;
    int added = 0, filled = outcome.filled, skipped = outcome.skipped;
    for (qsizetype i = 0; i < count; ++i) {
        const Action action = actions[size_t(i)];
        if (action == Action::None || action == Action::MergeIntoEarlier)
            continue;
        const ImportedContact &imported = plan.imported(i);
        bool insert = action == Action::Insert;
        if (action == Action::FillStored) {
            // Looked up by the contact of the file that matched the stored one.
            IdentityList matched;
            matched.add(plan.imported(roots[size_t(i)]).record);
            const qsizetype p = storedIndex.find(matched, 0);
            if (p < 0) {
                insert = true; // gone from the file since it was checked: it is new now
            } else {
                Contact &target = storedContacts[size_t(p)];
                const QList<ContactField> fields = fillEmpty(target, imported.contact());
                if (fields.isEmpty()) {
                    ++skipped;
                } else {
                    target.set(F::Modified, now);
                    batch.fill(int(p), target, QList<ContactField>(fields) << F::Modified);
                    if (!storedChanged[size_t(p)])
                        ++filled;
                    storedChanged[size_t(p)] = true;
                }
            }
        }
        if (insert) {
            const ContactRecord &record = imported.record;
            const int category = record.hasCategory() ? record.category() : defaultCategory;
            const auto grown = action == Action::Insert ? merged.find(i) : merged.end();
            if (grown != merged.end())
                batch.insert(ContactRecord::fromContact(grown->second), batch.nextNumber(), category);
            else
                batch.insert(record, batch.nextNumber(), category);
            ++added;
        }
        ++done;
        if ((done % 256 == 0 || done == total) && cancelled(done))
            return ImportOutcome{0, 0, 0, 0, true};
    }
    batch.commit();
    outcome.added = added;
    outcome.filled = filled;
    outcome.skipped = skipped;
    return outcome;
}

} // namespace ContactImporter
