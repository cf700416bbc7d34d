#pragma once
#include "contacts/Contact.h"
#include "contacts/Statements.h"

#include <QObject>

#include <functional>
#include <memory>

class DbConnection;
class DbQuery;
class PinyinIndex;

// The contact database as the program's parts see it: the one connection, the list of
// contacts that the grid shows and the exports walk, and every operation on the stored
// contacts. The list holds one statement at a time (the whole list or a search) and can
// be closed and opened again with it, which shows the same selection refreshed.
//
// Writes run in a query of their own; they leave the list as it is, so a caller decides
// when it is opened again. contactsChanged() follows every write that stored something.
class ContactBook : public QObject {
    Q_OBJECT
public:
    explicit ContactBook(QObject *parent = nullptr);
    ~ContactBook() override;

    // Opens the connection with its stored settings: "db1.mdb" in the working folder,
    // without a password. What the main window is built with; replaced at start-up.
    void openStoredSettings();
    // Connects to the db1.mdb of a folder (ending with "/") and opens the list.
    void openInFolder(const QString &folder);
    // The database file the connection names.
    QString fileName() const;
    // Throws the list's own error when the file cannot hold contacts (no such tables or
    // columns, not a database); reads no contact.
    void checkIsContactFile();
    // Closes the connection and every query on it; the next opening of the list opens it again.
    void closeConnection();
    DbConnection &connection() { return *connection_; }

    // The list.
    DbQuery &list() { return *list_; }
    const DbQuery &list() const { return *list_; }
    void showAll();           // the list statement again, opened
    void openList();          // opened with the statement it holds, when closed
    void closeList();
    void clearList();         // closed and its statement cleared
    void search(SearchMode mode, const QString &keyword); // the search statement, opened
    // Whether a keyword of Latin letters alone (blanks aside) also finds the names whose
    // pinyin holds it, in the modes that look in the names. On unless switched off.
    void setPinyinMatching(bool on) { pinyinMatching_ = on; }
    bool pinyinMatching() const { return pinyinMatching_; }
    // The statement search() opens the list with.
    QString searchStatement(SearchMode mode, const QString &keyword) const;
    int count() const;        // contacts listed now
    bool isListOpen() const;
    // The listed contact at a position (from 0, in the list's current order).
    Contact contactAt(int position) const;

    // Writes 1, 2, 3, ... into the number of every stored contact in the order, in one
    // transaction, and opens the list again. Returns how many were numbered.
    int renumber(RenumberOrder order);

    enum class LookUp { ByNumber, ByName };
    // True when a row has the name and, looked for again from the first row, a row has
    // the number (the two may be different contacts).
    bool contains(const QString &name, const QString &number, LookUp order);

    // Stores a new contact, every field as given.
    void insert(const Contact &contact);

    enum class UpdateResult { NotFound, Declined, Updated, Refused };
    // Looks the contact up by name and number, asks `mayWrite` once it is found, then
    // writes the given fields of `values` (never the number) into the row found; every
    // other column keeps what it holds. Refused: the engine did not take the values
    // (nothing is stored).
    UpdateResult update(const QString &name, const QString &number, const Contact &values,
                        const QList<ContactField> &fields, const std::function<bool()> &mayWrite = {});
    // The same, writing every field of `values` but the number.
    UpdateResult update(const QString &name, const QString &number, const Contact &values,
                        const std::function<bool()> &mayWrite = {});

    // Deletes the rows with this name and number once the look-up finds both. Returns the
    // rows deleted, or -1 when the look-up finds none.
    int remove(const QString &name, const QString &number);

signals:
    void contactsChanged();

private:
    bool lookUp(DbQuery &query, const QString &statement, const QString &name, const QString &number);

    DbConnection *connection_;
    DbQuery *list_;
    std::unique_ptr<PinyinIndex> pinyin_; // the names' readings, kept between searches
    bool pinyinMatching_ = true;
};
