#pragma once
#include "contacts/Contact.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A contact as a card on the server, and back. The fields map as the program's vCard reader
// and writer map them; a card the server already holds is changed only where the program
// has a field: photos, further numbers and addresses, X- properties and whatever else it
// holds stay as the server has them.
namespace CardMerge {

// The fields that travel: all but the number and the date of the last change, which
// belong to this contact book.
const QList<ContactField> &syncedFields();
// Whether two contacts hold the same synced fields (no value and an empty text are one).
bool sameFields(const Contact &a, const Contact &b);
// A digest of the synced fields.
QString fingerprint(const Contact &contact);

// The card of a contact that is new on the server.
QByteArray newCard(const Contact &contact, const QString &uid);
// The server's card with the program's properties replaced by the contact's fields.
QByteArray merged(const QByteArray &serverCard, const Contact &contact);

// The contact a card reads as; nothing, with the reason, when it cannot be read.
std::optional<Contact> read(const QByteArray &card, QString *error = nullptr);
// The card's UID; empty when it has none.
QString uidOf(const QByteArray &card);

} // namespace CardMerge
