/*
 * Turns field texts read from imported files into the forms the program stores: Chinese-character
 * tests, names put together from parts, a sex as 男 or 女, birthdays and line breaks. The birthday
 * readers try a fixed-width "dddd-dd-dd" scan first, then trimmed regular-expression forms, and
 * all of them end in birthdayOf(), which checks the day and writes the shown form. Each regular
 * expression is a thread_local static, compiled once per thread.
 */
#include "contacts/FieldTexts.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace FieldTexts {

bool isHan(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool containsHan(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is tested as one code point and its low half skipped; any other unit is
        // tested on its own.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (isHan(QChar::surrogateToUcs4(c, text.at(i + 1))))
                return true;
            ++i;
        } else if (isHan(c.unicode())) {
            return true;
        }
    }
    return false;
}

bool startsWithHan(const QString &text)
{
    if (text.isEmpty())
        return false;
    // With at least two units, a leading high surrogate is joined with the next unit into one code
    // point before the test.
    if (text.at(0).isHighSurrogate() && text.size() > 1)
        return isHan(QChar::surrogateToUcs4(text.at(0), text.at(1)));
    return isHan(text.at(0).unicode());
}

QString nameFromParts(const QString &family, const QString &given, const QString &additional, const QString &prefix,
                      const QString &suffix)
{
    // A Chinese character in either the family or the given part picks the Chinese order, with
    // empty parts adding nothing: family 王 and given 小明 give 王小明. Otherwise prefix Dr, given Jane
    // and family Doe give "Dr Jane Doe".
    if (containsHan(family) || containsHan(given))
        return prefix + family + given + additional + suffix;
    QStringList parts;
    // Parts that are blank after trimming are dropped, but the parts that are kept are not
    // trimmed.
    for (const QString *part : {&prefix, &given, &additional, &family, &suffix})
        if (!part->trimmed().isEmpty())
            parts << *part;
    return parts.join(QLatin1Char(' '));
}

QString sexFromText(const QString &text)
{
    // Lower-casing lets "MALE" or " F " match the lists below.
    const QString key = text.trimmed().toLower();
    if (key.isEmpty())
        return {};
    static const QStringList male{QStringLiteral("男"), QStringLiteral("男性"), QStringLiteral("m"),
                                  QStringLiteral("male"), QStringLiteral("man")};
    static const QStringList female{QStringLiteral("女"), QStringLiteral("女性"), QStringLiteral("f"),
                                    QStringLiteral("female"), QStringLiteral("woman")};
    if (male.contains(key))
        return QStringLiteral("男");
    if (female.contains(key))
        return QStringLiteral("女");
    return {};
}

namespace {

QString birthdayOf(int year, int month, int day)
{
    // A date without its year is checked against a leap year, so that 02-29 stands.
    if (!QDate::isValid(year > 0 ? year : 2000, month, day))
        return {};
    // Years longer than four digits do not fit the fixed buffer below, so they are written with
    // QString::arg instead.
    if (year > 9999)
        return QString::number(year) + QStringLiteral("-%1-%2").arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
    // "yyyy-MM-dd", four blanks for no year.
    char16_t text[10];
    // put() writes the digits from right to left, zero-padded: put(5, 7, 2) writes "07".
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char16_t(u'0' + value % 10);
    };
    if (year > 0)
        put(0, year, 4);
    else
        std::fill(text, text + 4, u' ');
    text[4] = text[7] = u'-';
    put(5, month, 2);
    put(8, day, 2);
    // The ten units become the string directly; no terminator is needed.
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

// "dddd-dd-dd" in ASCII digits, as nearly every file writes a date: its three numbers.
bool isPlainDate(QStringView value, int &year, int &month, int &day)
{
    if (value.size() != 10 || value[4] != u'-' || value[7] != u'-')
        return false;
    const auto number = [&value](int at, int digits, int &out) {
        out = 0;
        for (int i = at; i < at + digits; ++i) {
            const char16_t c = value[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    // The numbers are not range-checked here: "1990-13-01" scans as month 13, and birthdayOf()
    // then gives empty.
    return number(0, 4, year) && number(5, 2, month) && number(8, 2, day);
}

} // namespace

QString birthdayFromText(const QString &text)
{
    // The usual form first: what the general forms below read it as, without them.
    int year = 0, month = 0, day = 0;
    // The scan runs on the untrimmed text, so " 1990-05-01" takes the general path below.
    if (isPlainDate(text, year, month, day))
        return birthdayOf(year, month, day);
    QString value = text.trimmed();
    // A time after the date: "1990-05-01 08:00", "1990-05-01T08:00:00Z", "19900501T080000".
    const qsizetype t = value.indexOf(QLatin1Char('T'));
    // The T must stand at position 6 or later, after a date: "19900501T080000" is cut to
    // "19900501". An earlier T stays, and the text then matches no form.
    if (t >= 6)
        value.truncate(t);
    // One of each per thread: imports read big files on two.
    static thread_local const QRegularExpression time(QStringLiteral(" \\d{1,2}:\\d{2}(:\\d{2}(\\.\\d+)?)?$"));
    value.remove(time);
    static thread_local const QRegularExpression ymd(
        QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?$"));
    static thread_local const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static thread_local const QRegularExpression noYear(QStringLiteral("^(?:--|\\s*-)(\\d{2})-?(\\d{2})$"));
    static thread_local const QRegularExpression monthDayCn(QStringLiteral("^(\\d{1,2})\\s*月\\s*(\\d{1,2})\\s*日$"));
    static thread_local const QRegularExpression mdy(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    QRegularExpressionMatch m;
    // Year-first dates separated by -, / , . or 年 (with an optional 日), or eight digits in a row.
    if ((m = ymd.match(value)).hasMatch() || (m = compact.match(value)).hasMatch())
        return birthdayOf(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // "--0501", "--05-01", "-05-01" or "5月1日" all give a date with no year.
    if ((m = noYear.match(value)).hasMatch() || (m = monthDayCn.match(value)).hasMatch())
        return birthdayOf(0, m.captured(1).toInt(), m.captured(2).toInt());
    if ((m = mdy.match(value)).hasMatch()) {
        int month = m.captured(1).toInt(), day = m.captured(2).toInt();
        // "25/12/1990" swaps to month 12, day 25. When both numbers are 12 or less, month first is
        // kept, so "05/01/1990" is May 1.
        if (month > 12 && day <= 12)
            std::swap(month, day); // day first, as European programs write it
        return birthdayOf(m.captured(3).toInt(), month, day);
    }
    return {};
}

bool isShownDate(QByteArrayView value)
{
    // The bytes are scanned directly, without decoding. The blank-year form fails the digit test,
    // and year 0000 fails the check numbers[0] > 0.
    if (value.size() != 10 || value[4] != '-' || value[7] != '-')
        return false;
    int numbers[3] = {0, 0, 0};
    for (qsizetype i = 0, n = 0; i < 10; ++i) {
        if (i == 4 || i == 7) {
            ++n;
        } else if (value[i] >= '0' && value[i] <= '9') {
            numbers[n] = numbers[n] * 10 + (value[i] - '0');
        } else {
            return false;
        }
    }
    return numbers[0] > 0 && QDate::isValid(numbers[0], numbers[1], numbers[2]);
}

QString birthdayFromDayNumber(const QString &text)
{
    // Four or five digits, with an optional fraction made only of zeros.
    static thread_local const QRegularExpression serial(QStringLiteral("^\\d{4,5}(\\.0+)?$"));
    const QString value = text.trimmed();
    if (!serial.match(value).hasMatch())
        return {};
    // Days since 1899-12-30, as spreadsheets count them (1 is 1900-01-01 past their false
    // leap day).
    const QDate date = QDate(1899, 12, 30).addDays(qint64(value.toDouble()));
    // A serial such as 99999 falls past 2100 and gives empty.
    if (date.year() < 1900 || date.year() > 2100)
        return {};
    return birthdayOf(date.year(), date.month(), date.day());
}

QString withProgramLineBreaks(const QString &text)
{
    // Text with no line break comes back as it is, without being rebuilt.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A CR LF pair is taken as one break, so "a\r\nb" stays as it is, while "a\nb" and "a\rb"
        // both become "a\r\nb".
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\r\n");
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace FieldTexts
