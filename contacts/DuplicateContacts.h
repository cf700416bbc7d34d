#pragma once
#include "contacts/Contact.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

class DbConnection;
class DbQuery;

// One contact of a duplicate group: the identity of its row, what the group's list shows of
// it, what ties it to the others and, once read, its fields.
//
// A contact is named by its row's identity (SQLite's rowid), the one thing that tells two
// rows apart: the number (序号) may repeat and may be renumbered. Compaction may give rows
// new identities, so a merge reads each row again by its identity and goes ahead only when
// the row still holds exactly what was read; otherwise the user is asked to look again.
struct DuplicateMember {
    qint64 rowId = 0;
    QString number; // 序号 and 姓名 as listed when the group was found
    QString name;
    // The folded name, phone numbers and e-mail address that made it a member.
    QString identity;
    // The whole contact as listed: empty until DuplicateContacts::readMembers() reads it.
    Contact contact;
};

// One thing the members of a group have in common.
struct DuplicateKey {
    enum class Kind { Name, Phone, Email };
    Kind kind = Kind::Name;
    // The folded name, the phone number's digits or the folded e-mail address.
    QString value;
    bool operator==(const DuplicateKey &) const = default;
};

// Contacts that are likely one person, in number order.
//
// Finding reads only what ties contacts together; a group's contacts are read when it is
// looked at (readMembers), so finding among many contacts does not build every member.
struct DuplicateGroup {
    QList<DuplicateMember> members;
    // What every member has (the name, then phone numbers, then the e-mail address): one
    // key, or more when the same contacts share several.
    QList<DuplicateKey> shared;
    bool membersRead = false;

    // What identifies the group: made from what ties the members together (each one's
    // folded name, phone numbers and e-mail address), never from numbers or row identities,
    // so a group the user dismissed stays dismissed through renumbering, compaction and
    // changes to other fields, and comes back when a member joins or leaves it or one of
    // those values changes. The same as signatureOf() the members' contacts.
    QString signature() const;
};

// Finds, merges and dismisses the groups of contacts that are likely one person.
//
// A group is the listed contacts that have one key in common: the same folded name, the
// same phone number (its digits, in any of their phone fields) or the same e-mail address
// (case folded), folded by the rules of ContactIdentity. Groups are not chained: contacts
// that share a switchboard number form that number's group and nothing more, however their
// other keys tie them to others, so a contact may stand in several groups. Contacts that
// share more than one key (a name and a phone number) are one group naming each key.
//
// Dismissed groups are kept in the database file itself, in a table of their own
// (dismissed_duplicates) made on the first dismissal: they travel with the file when it is
// copied, moved or backed up and survive compaction, which copies every table; a setting
// kept beside the program would be lost or apply to the wrong file once the file moves.
// The contact tables are never changed for it.
class DuplicateContacts {
public:
    explicit DuplicateContacts(DbConnection &connection);

    // The groups of the listed contacts, those dismissed left out, ordered by their members'
    // numbers (the first member's, then the next one's, ...). Their contacts are not read yet.
    QList<DuplicateGroup> findGroups();

    // Reads the contacts of a group's members (nothing when they are read already). Throws,
    // reading none, when a member is no longer listed or no longer has what made it a member
    // (its name, phone numbers or e-mail address changed): the group is not what was found.
    void readMembers(DuplicateGroup &group);

    // The fields whose non-empty values differ among the members (number and modification
    // date aside): what a view marks.
    static QList<ContactField> differingFields(const DuplicateGroup &group);

    // The contact that merging keeps: the member at `kept` with each empty field filled from
    // the first other member that has it, and every other member's value that differs from
    // it added to its 备注 as a line "label: value" (the category by its name). Numbers and
    // modification dates are the rows' own and are not carried over.
    static Contact mergedContact(const QList<Contact> &members, int kept);

    // Merges the group into its member at `kept` (mergedContact, modified at `now`) and
    // deletes the others, in one transaction; reads the members first when they are not read
    // yet. Throws, changing nothing, when a member is no longer stored as it was read.
    // Returns the contact as stored.
    Contact merge(const DuplicateGroup &group, int kept, const QDateTime &now);

    // Remembers that the group is not one person: findGroups() leaves it out from now on.
    void dismiss(const DuplicateGroup &group);

    // The signature of a group of contacts (see DuplicateGroup::signature()).
    static QString signatureOf(const QList<Contact> &members);
    // What ties a contact to the others of its group, as DuplicateMember::identity holds it.
    static QString identityOf(const Contact &contact);

private:
    QSet<QString> dismissedSignatures();
    void requireUnchanged(DbQuery &row, const DuplicateMember &member);

    DbConnection &connection_;
};
