#include "contacts/ContactBook.h"

#include "contacts/PinyinIndex.h"
#include "store/ConnectionString.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"

namespace {

// Writes 1 to N into the number of the pass's rows in their order, through edit and store
// on the current row: numbers may repeat, so a row is never looked up by its old number.
// One transaction: an error midway leaves every number as it was, and is passed on.
int numberRows(DbConnection &connection, DbQuery &pass)
{
    connection.beginTransaction();
    try {
        pass.open();
        pass.first();
        const int count = pass.recordCount();
        for (int number = 1; number <= count; ++number) {
            pass.edit();
            pass.setValue(QStringLiteral("id"), number);
            pass.next(); // stores the edited row
        }
        pass.close();
        connection.commit();
        return count;
    } catch (...) {
        // The failed row must not be stored again when the pass query closes.
        pass.cancel();
        pass.close();
        connection.rollback();
        throw;
    }
}

} // namespace

ContactBook::ContactBook(QObject *parent)
    : QObject(parent), connection_(new DbConnection(this)), list_(new DbQuery(connection_, this)),
      pinyin_(std::make_unique<PinyinIndex>())
{
    list_->addSql(Statements::list());
    list_->setFixedFields(ContactFields::listFieldNames());
    connection_->defineTextPredicate(Statements::pinyinFunction, [index = pinyin_.get()](std::string_view name, std::string_view key) {
        return index->matches(name, key);
    });
}

ContactBook::~ContactBook() = default;

void ContactBook::openStoredSettings()
{
    connection_->setConnectionString(ConnectionString::stored());
    connection_->open();
}

void ContactBook::openInFolder(const QString &folder)
{
    if (!connection_->connectionString().isEmpty()) {
        connection_->close();
        connection_->setConnectionString(QString());
    }
    connection_->setConnectionString(ConnectionString::compose(folder));
    connection_->open();
    list_->open();
}

QString ContactBook::fileName() const
{
    return connection_->fileName();
}

void ContactBook::checkIsContactFile()
{
    DbQuery query(connection_);
    query.addSql(Statements::list());
    query.check();
}

void ContactBook::closeConnection()
{
    if (connection_->isOpen())
        connection_->close();
}

void ContactBook::showAll()
{
    list_->close();
    list_->clearSql();
    list_->addSql(Statements::list());
    list_->open();
}

void ContactBook::openList()
{
    if (!list_->isOpen())
        list_->open();
}

void ContactBook::closeList()
{
    list_->close();
}

void ContactBook::clearList()
{
    list_->close();
    list_->clearSql();
}

void ContactBook::search(SearchMode mode, const QString &keyword)
{
    clearList();
    list_->addSql(searchStatement(mode, keyword));
    list_->open();
}

QString ContactBook::searchStatement(SearchMode mode, const QString &keyword) const
{
    if (pinyinMatching_ && Statements::searchesNames(mode) && PinyinIndex::isPinyinKeyword(keyword))
        return Statements::pinyinSearch(mode, keyword, PinyinIndex::keyOf(keyword));
    return Statements::search(mode, keyword);
}

int ContactBook::count() const
{
    return list_->recordCount();
}

bool ContactBook::isListOpen() const
{
    return list_->isOpen();
}

Contact ContactBook::contactAt(int position) const
{
    Contact contact;
    for (const ContactFieldInfo &f : ContactFields::all()) {
        const int field = f.field == ContactField::Category ? ContactFields::CategoryId : f.listPosition;
        // Numbers and dates as values; texts as the list shows them.
        contact.set(f.field, f.type == FieldType::Text ? QVariant(list_->textAt(position, field))
                                                       : list_->valueAt(position, field));
        contact.setExact(f.field, list_->isExactTextAt(position, field));
    }
    contact.setCategoryName(list_->textAt(position, ContactFields::CategoryName));
    return contact;
}

int ContactBook::renumber(RenumberOrder order)
{
    list_->close();
    int count = 0;
    {
        DbQuery pass(connection_);
        pass.addSql(Statements::renumberPass(order));
        count = numberRows(*connection_, pass);
    }
    emit contactsChanged();
    list_->open();
    return count;
}

bool ContactBook::lookUp(DbQuery &query, const QString &statement, const QString &name, const QString &number)
{
    // Two independent finds, each from the first row; on success the query stands on the
    // row found by the number.
    query.close();
    query.clearSql();
    query.addSql(statement);
    query.open();
    if (!query.locate(query.field(1).name, name))
        return false;
    return query.locate(query.field(0).name, number);
}

bool ContactBook::contains(const QString &name, const QString &number, LookUp order)
{
    DbQuery query(connection_);
    return lookUp(query, order == LookUp::ByName ? Statements::lookUpByName() : Statements::lookUpByNumber(),
                  name, number);
}

void ContactBook::insert(const Contact &contact)
{
    DbQuery query(connection_);
    query.addSql(Statements::insert());
    for (ContactField f : ContactFields::tableOrder()) {
        const ContactFieldInfo &info = ContactFields::info(f);
        query.addParameter(info.parameter, info.type, contact.value(f));
    }
    query.execSql();
    emit contactsChanged();
}

ContactBook::UpdateResult ContactBook::update(const QString &name, const QString &number, const Contact &values,
                                              const QList<ContactField> &fields,
                                              const std::function<bool()> &mayWrite)
{
    DbQuery query(connection_);
    if (!lookUp(query, Statements::lookUpByName(), name, number))
        return UpdateResult::NotFound;
    if (mayWrite && !mayWrite())
        return UpdateResult::Declined;
    try {
        query.edit();
        for (ContactField f : fields)
            if (f != ContactField::Id)
                query.setValue(ContactFields::info(f).column, values.value(f));
        query.post();
    } catch (const std::exception &) {
        query.cancel(); // the change not yet stored is dropped with the query
        query.close();
        return UpdateResult::Refused;
    }
    emit contactsChanged();
    return UpdateResult::Updated;
}

ContactBook::UpdateResult ContactBook::update(const QString &name, const QString &number, const Contact &values,
                                              const std::function<bool()> &mayWrite)
{
    QList<ContactField> fields;
    for (const ContactFieldInfo &f : ContactFields::all())
        fields << f.field;
    return update(name, number, values, fields, mayWrite);
}

int ContactBook::remove(const QString &name, const QString &number)
{
    DbQuery query(connection_);
    if (!lookUp(query, Statements::lookUpByNumber(), name, number))
        return -1;
    // The number stands in the statement as the look-up matched it in the file (a whole
    // number, or the text another program put there), not as typed text; the name stays
    // one literal whatever it holds.
    const QVariant matched = query.value(0);
    query.close();
    query.clearSql();
    query.addSql(Statements::remove(name, matched));
    const int deleted = query.execSql();
    if (deleted > 0)
        emit contactsChanged();
    return deleted;
}
