/*
 * Maps the spreadsheet's alignment codes onto the program's enums and converts column numbers to
 * their letter names and back. Each alignment case takes both a short code and the long constant
 * for the same alignment; any other code gives nothing.
 */
#include "spreadsheet/CellFormat.h"

std::optional<HorizontalAlignment> horizontalAlignmentFromCode(int code)
{
    switch (code) {
    case 1: return HorizontalAlignment::General;
    // The short code and the long constant lead to the same value, so 2 and -4131 both give Left.
    case 2: case xl::HAlignLeft: return HorizontalAlignment::Left;
    case 3: case xl::HAlignCenter: return HorizontalAlignment::Center;
    case 4: case xl::HAlignRight: return HorizontalAlignment::Right;
    case 5: return HorizontalAlignment::Fill;
    case 6: case xl::HAlignJustify: return HorizontalAlignment::Justify;
    case 7: return HorizontalAlignment::CenterAcrossSelection;
    case 8: case xl::HAlignDistributed: return HorizontalAlignment::Distributed;
    default: return std::nullopt;
    }
}

std::optional<VerticalAlignment> verticalAlignmentFromCode(int code)
{
    switch (code) {
    case 1: case xl::VAlignTop: return VerticalAlignment::Top;
    case 2: case xl::VAlignCenter: return VerticalAlignment::Center;
    case 3: case xl::VAlignBottom: return VerticalAlignment::Bottom;
    case 4: case xl::VAlignJustify: return VerticalAlignment::Justify;
    case 5: case xl::VAlignDistributed: return VerticalAlignment::Distributed;
    default: return std::nullopt;
    }
}

QString columnLetters(int column)
{
    QString letters;
    // Bijective base 26 with no zero digit, e.g. 27: (27-1)%26 = 0 gives "A", then (27-1)/26 = 1
    // gives another "A", so "AA"; 0 or less gives "".
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

int columnFromLetters(QStringView letters)
{
    int column = 0;
    for (QChar ch : letters)
        column = column * 26 + (ch.toUpper().unicode() - u'A' + 1);
    return column;
}
