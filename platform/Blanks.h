#pragma once
#include <QString>

// Trimming as the program's texts are trimmed everywhere: blanks and every other character
// with a code of 32 or below come off both ends. Wider spaces (such as the ideographic
// space U+3000) are text and stay.
inline QString trimBlanks(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
