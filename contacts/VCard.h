#pragma once
#include "contacts/ImportedContact.h"

#include <QByteArray>
#include <QList>

// vCard files: what phones, mail programs and address books write (2.1, 3.0, 4.0), and
// what this program writes (3.0, UTF-8, CRLF, lines folded at 75 octets).
namespace VCard {

// Every card of a file, in order; a broken card (no END:VCARD, a line that is not
// "name:value") comes back with its error and the fields read so far, and the cards after it
// are read. Text outside any card (a file of another kind) comes back as one error per run of
// such lines; an empty file gives no entry at all. What has no field of its own (ORG, TITLE,
// further numbers, addresses and mail addresses, ...) is added to the remarks as "label: value"
// lines after the card's NOTE. Line breaks in texts come back as CR LF. Texts are not cut to
// the length of their column: that is for the importer to check.
QList<ImportedContact> read(const QByteArray &file);

// One card per contact with every field that is not empty (the number and the date of the last
// change are not written). The second mobile number is marked TYPE=CELL,X-MOBILE2 so that it
// comes back as the second even when the first is empty; a birthday that is not a date and a
// sex that is neither 男 nor 女 but reads like M or F are written as texts (VALUE=text).
QByteArray write(const QList<Contact> &contacts);

} // namespace VCard
