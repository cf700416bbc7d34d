#pragma once
#include "contacts/Contact.h"

#include <QString>
#include <QStringList>

#include <array>
#include <string>

// When two contacts are one person. Import counts a contact as already there, and the
// duplicate finder groups contacts, by these foldings of what people type differently.
namespace ContactIdentity {

// The name with blanks removed, full-width forms as half-width, letters case-folded.
QString foldedName(const QString &name);
// The digits of a phone number, with a leading +86 / 0086 country code and every blank,
// dash and bracket removed; empty when it holds no digit.
QString phoneDigits(const QString &number);
// The folded digits of every phone field of a contact that holds any (no repeats).
QStringList phoneKeys(const Contact &contact);
// The fields that hold phone numbers, in the order their keys are given.
constexpr int phoneFieldCount = 6;
inline constexpr ContactField phoneFields[phoneFieldCount] = {ContactField::Mobile1, ContactField::Mobile2,
                                                             ContactField::HomePhone, ContactField::OfficePhone,
                                                             ContactField::Phs, ContactField::Fax};
// The same into an array, without a list to allocate; returns how many there are.
int phoneKeys(const Contact &contact, std::array<QString, phoneFieldCount> &keys);
// The same foldings of texts read from a file, in UTF-8, appended to `out`: the bytes
// toUtf8() gives for what the functions above give for the texts.
void appendFoldedName(std::string &out, QByteArrayView utf8);
void appendPhoneDigits(std::string &out, QByteArrayView utf8);
// The e-mail address trimmed and case-folded.
QString foldedEmail(const QString &address);

// Already there: the same folded name and at least one phone number in common.
bool isSamePerson(const Contact &a, const Contact &b);

} // namespace ContactIdentity
