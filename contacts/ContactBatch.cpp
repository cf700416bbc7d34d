/*
 * Carries an import's writes inside one transaction begun by the constructor. New contacts go
 * through a single prepared insert built on first use. Existing rows are read and edited through
 * one query of the whole table, opened on first use. next_ tracks one past the highest whole
 * number seen. commit and rollback both drop these queries and end the transaction, and the
 * destructor rolls back what was not committed. readIdentities and takeNumber work without a
 * batch, with queries of their own.
 */
#include "contacts/ContactBatch.h"

#include "contacts/ContactBook.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"
#include "store/EngineError.h"

#include <limits>

namespace {

// The columns of a result for each field, by the field's column name; -1 for one it lacks.
QList<int> columnsOf(const DbQuery &query)
{
    // readRow indexes this list by int(field), so the order of all() has to match the field
    // values.
    QList<int> columns;
    for (const ContactFieldInfo &f : ContactFields::all())
        columns << query.fieldIndex(f.column);
    return columns;
}

void readRow(const DbQuery &query, int position, const QList<int> &columns, Contact &contact)
{
    for (const ContactFieldInfo &f : ContactFields::all()) {
        const int column = columns[int(f.field)];
        // Fields the result lacks keep what the contact already held. readIdentities reuses one
        // contact, so those fields stay empty throughout.
        if (column < 0)
            continue;
        contact.set(f.field, f.type == FieldType::Text ? QVariant(query.textAt(position, column))
                                                       : query.valueAt(position, column));
        contact.setExact(f.field, query.isExactTextAt(position, column));
    }
}

} // namespace

ContactBatch::ContactBatch(ContactBook &book) : book_(book)
{
    // Everything the batch reads or writes afterwards, firstFreeNumber included, runs inside this
    // transaction.
    book_.connection().beginTransaction();
    active_ = true;
}

ContactBatch::~ContactBatch()
{
    rollback();
}

namespace {

// One more than the highest whole number stored; 1 when there is none. Whole numbers only:
// another program may have left a text or a fraction there.
qint64 firstFreeNumber(DbConnection &connection)
{
    DbQuery highest(&connection);
    // Rows whose id is stored as text or a real number are ignored. When no valid value comes
    // back, numbering starts at 1.
    highest.addSql(QStringLiteral("select max(id) from xinxi where typeof(id)=\"integer\""));
    highest.open();
    const QVariant value = highest.recordCount() > 0 ? highest.value(0) : QVariant();
    return value.isValid() ? value.toLongLong() + 1 : 1;
}

int checkedNumber(qint64 number)
{
    // The result is an int, so a number past 2147483647 stops the import with an error instead of
    // wrapping.
    if (number > std::numeric_limits<qint32>::max())
        throw EngineError(QStringLiteral("序号已经用到最大的 %1，不能再添加联系人")
                              .arg(std::numeric_limits<qint32>::max()));
    return int(number);
}

} // namespace

int ContactBatch::nextNumber()
{
    // The highest number is read only once. nextNumber never counts on by itself: only the inserts
    // raise next_, so two calls without an insert give the same number.
    if (!numbered_) {
        next_ = firstFreeNumber(book_.connection());
        numbered_ = true;
    }
    return checkedNumber(next_);
}

int ContactBatch::takeNumber(DbConnection &connection, qint64 &next)
{
    // A `next` of 0 or below means that nothing has been read yet.
    if (next <= 0)
        next = firstFreeNumber(connection);
    // The number is checked before the increment, so a number that throws does not advance `next`.
    const int number = checkedNumber(next);
    ++next;
    return number;
}

DbQuery &ContactBatch::insertStatement()
{
    // Built once, with one typed parameter per field in table order; each insert only sets values
    // and runs it.
    if (!insert_) {
        insert_ = std::make_unique<DbQuery>(&book_.connection());
        insert_->addSql(Statements::insert());
        for (ContactField f : ContactFields::tableOrder()) {
            const ContactFieldInfo &info = ContactFields::info(f);
            insert_->addParameter(info.parameter, info.type, QVariant());
        }
    }
    return *insert_;
}

void ContactBatch::insert(const Contact &contact)
{
    DbQuery &insert = insertStatement();
    static const QList<ContactField> order = ContactFields::tableOrder();
    int index = 0;
    for (ContactField f : order)
        insert.setParameterValue(index++, contact.valueRef(f));
    insert.execPrepared();
    bool whole = false;
    // An id that is not a whole number leaves next_ alone. Inserting id 40 while next_ is 12
    // raises it to 41.
    const qint64 number = contact.valueRef(ContactField::Id).toLongLong(&whole);
    if (whole && number >= next_)
        next_ = number + 1;
}

void ContactBatch::setDateOfChange(const QDateTime &modified)
{
    modified_ = modified;
    // The stored text is worked out once per date rather than once per contact. When it comes out
    // empty, the QDateTime itself is bound instead.
    modifiedText_ = DbQuery::storedDateTimeText(modified);
}

void ContactBatch::insert(const ContactRecord &record, int number, int category)
{
    Q_ASSERT_X(modified_.isValid(), "ContactBatch::insert", "setDateOfChange() first");
    DbQuery &insert = insertStatement();
    static const QList<ContactField> order = ContactFields::tableOrder();
    int index = 0;
    for (ContactField f : order) {
        switch (f) {
        case ContactField::Id: insert.setParameterInteger(index, number); break;
        case ContactField::Category: insert.setParameterInteger(index, category); break;
        case ContactField::Modified:
            if (modifiedText_.isEmpty())
                insert.setParameterValue(index, modified_);
            else
                insert.setParameterText(index, modifiedText_);
            break;
        // Every other field is bound as the record's UTF-8 bytes.
        default: insert.setParameterText(index, record.utf8(f)); break;
        }
        ++index;
    }
    insert.execPrepared();
    // Widening before adding keeps a number of 2147483647 from overflowing.
    if (number >= next_)
        next_ = qint64(number) + 1;
}

DbQuery &ContactBatch::storedRows()
{
    if (!stored_) {
        stored_ = std::make_unique<DbQuery>(&book_.connection());
        stored_->addSql(QStringLiteral("select * from xinxi"));
        stored_->open();
        // The column map is taken once, with the query, and stored() reuses it for every position.
        storedColumns_ = columnsOf(*stored_);
    }
    return *stored_;
}

int ContactBatch::storedCount()
{
    return storedRows().recordCount();
}

Contact ContactBatch::stored(int position)
{
    Contact contact;
    readRow(storedRows(), position, storedColumns_, contact);
    return contact;
}

void ContactBatch::fill(int position, const Contact &values, const QList<ContactField> &fields)
{
    DbQuery &rows = storedRows();
    // Positions count from 0 and moveTo takes the row one higher.
    rows.moveTo(position + 1);
    rows.edit();
    try {
        for (ContactField f : fields)
            rows.setValue(ContactFields::info(f).column, values.value(f));
        rows.post();
    } catch (...) {
        // cancel drops the half-written edit before the error goes on.
        rows.cancel();
        throw;
    }
}

void ContactBatch::commit()
{
    if (!active_)
        return;
    // Both queries are released before the commit, so none is left open when the transaction ends.
    insert_.reset();
    stored_.reset();
    book_.connection().commit();
    // With active_ cleared, the destructor's rollback does nothing. Listeners hear of the change
    // only after a commit.
    active_ = false;
    emit book_.contactsChanged();
}

void ContactBatch::rollback()
{
    if (!active_)
        return;
    // Clearing active_ first makes any repeated call, including the destructor's, return at once.
    active_ = false;
    insert_.reset();
    if (stored_) {
        // Any pending edit on the stored rows is dropped before the query goes.
        stored_->cancel();
        stored_.reset();
    }
    book_.connection().rollback();
}

void ContactBatch::readIdentities(ContactBook &book, const std::function<void(const Contact &contact)> &visit)
{
    DbQuery query(&book.connection());
    // Only the id, the name and six phone columns are read; columnsOf gives -1 for the rest, which
    // readRow skips.
    query.addSql(QStringLiteral("select id,姓名,手机号码1,手机号码2,家庭电话,办公电话,小灵通,传真 from xinxi"));
    query.open();
    const QList<int> columns = columnsOf(query);
    Contact contact;
    for (int position = 0; position < query.recordCount(); ++position) {
        readRow(query, position, columns, contact);
        visit(contact);
    }
}
