#pragma once
#include "contacts/Contact.h"
#include "contacts/ContactRecord.h"

#include <QList>

#include <functional>
#include <memory>

class ContactBook;
class DbConnection;
class DbQuery;

// Many writes to the stored contacts as one, for an import. Everything happens in one
// transaction, begun when the batch is made: nothing is stored unless commit() is called, and
// a batch that goes without it rolls back. New contacts go through one prepared insert that
// is run once per contact (the statement is translated and prepared once). The list is left
// as it is; contactsChanged() follows a commit.
class ContactBatch {
public:
    explicit ContactBatch(ContactBook &book);
    ~ContactBatch();
    ContactBatch(const ContactBatch &) = delete;
    ContactBatch &operator=(const ContactBatch &) = delete;

    // One more than the highest whole number stored or added so far by the batch; 1 when
    // there is none. Numbers are long integers: past the largest one it throws.
    int nextNumber();
    // The same numbering for a writer with a transaction of its own: `next` is 0 before the
    // first call; each call gives the next number and counts on.
    static int takeNumber(DbConnection &connection, qint64 &next);
    // Adds a contact, every field as given (the number and the date of change included).
    void insert(const Contact &contact);
    // Adds a contact read from a file under the given number and category, with the date of
    // change set before; a text field the file did not give is stored as an empty text, as
    // the detail window stores one. The texts are bound as they are.
    void setDateOfChange(const QDateTime &modified);
    void insert(const ContactRecord &record, int number, int category);

    // The contacts stored when the batch first reads them (before it adds any, when asked
    // first), by position in the file's order, every field as the file holds it.
    int storedCount();
    Contact stored(int position);
    // Writes the given fields of `values` into the stored contact at `position`; its other
    // fields keep what they hold.
    void fill(int position, const Contact &values, const QList<ContactField> &fields);

    void commit();
    void rollback(); // also what the destructor does without a commit

    // Walks the stored contacts through a query of their own (the list stays as it is), in
    // the file's order. Each comes with its number, name and phone numbers only: what telling
    // whether a contact is already there needs. The contact given is reused between calls.
    static void readIdentities(ContactBook &book, const std::function<void(const Contact &contact)> &visit);

private:
    DbQuery &insertStatement();
    DbQuery &storedRows();

    ContactBook &book_;
    bool active_ = false;
    bool numbered_ = false;
    qint64 next_ = 1;
    std::unique_ptr<DbQuery> insert_;
    std::unique_ptr<DbQuery> stored_;
    QList<int> storedColumns_; // for each field, its column in stored_
    QDateTime modified_;       // of the contacts inserted from records, and its stored text
    QByteArray modifiedText_;
};
