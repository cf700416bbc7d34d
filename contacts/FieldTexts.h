#pragma once
#include <QByteArrayView>
#include <QString>

// How the texts of a contact's fields are read from the forms files write them in, one rule
// for every kind of file.
namespace FieldTexts {

// A Chinese character (CJK ideographs, radicals, symbols and punctuation, the
// compatibility forms and the supplementary planes).
bool isHan(char32_t c);
bool containsHan(const QString &text);
bool startsWithHan(const QString &text);

// A name given in parts, put together as it is written: a Chinese name family name first
// without a blank (prefix, family, given, additional, suffix), others "prefix given
// additional family suffix" with blanks, parts that are empty left out.
QString nameFromParts(const QString &family, const QString &given, const QString &additional = {},
                      const QString &prefix = {}, const QString &suffix = {});

// 男 or 女 for the ways files write a sex (男, 男性, M, Male, Man; 女, 女性, F, Female,
// Woman; any case, blanks around); empty for anything else.
QString sexFromText(const QString &text);

// A birthday in the form the detail window shows ("yyyy-MM-dd", "    -MM-dd" without a
// year), from the date forms files hold: 1990-05-01, 19900501, --0501, --05-01, 1990/5/1,
// 1990.5.1, 1990年5月1日, 5月1日, 5/1/1990, each perhaps with a time after it. Empty when the
// text is no date or no such day.
QString birthdayFromText(const QString &text);
// Whether a UTF-8 text is a valid date in the shown form with a year ("yyyy-MM-dd"): what
// birthdayFromText() gives back as it is.
bool isShownDate(QByteArrayView utf8);
// The same from a spreadsheet's day number (days since 1899-12-30, as a workbook's date
// cell holds it), for years 1900 to 2100; empty otherwise.
QString birthdayFromDayNumber(const QString &text);

// Line breaks of any kind (CR LF, LF, CR) as the program stores them: CR LF.
QString withProgramLineBreaks(const QString &text);

} // namespace FieldTexts
