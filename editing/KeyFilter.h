#pragma once
#include <QChar>
#include <QString>

// The rules of the detail window's key filters. Lengths are counted in bytes of the GBK
// code page, so a Chinese character counts two, and are taken on the whole text before
// the typed character is applied.
namespace KeyFilter {

constexpr char16_t backspace = 8;
constexpr char16_t enter = 13;

// Length of a text in GBK bytes.
int gbkLength(const QString &text);

// The characters the number fields take: Backspace, Enter, "-", "/" and the digits.
bool isNumberFieldCharacter(QChar key);

// True when the text has reached its limit and the key is one the limit stops; Backspace,
// Enter and "-" are never stopped by it.
bool overLimit(const QString &textBefore, QChar key, int limitInBytes);

} // namespace KeyFilter
