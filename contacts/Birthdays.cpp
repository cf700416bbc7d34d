/*
 * Reads birthday texts into a month, a day and an optional year, and finds each birthday's next
 * day. It then picks the contacts whose birthday falls within a range of days, taken either from
 * given contacts or from a list query of its own. read tries three text forms in turn and passes
 * every match to checked, which rejects impossible dates. within combines read and nextDate for
 * one text. Both ahead overloads collect through within and sort with inDateOrder, and notice
 * turns the sorted result into one line.
 */
#include "contacts/Birthdays.h"

#include "contacts/ListRows.h"
#include "contacts/Statements.h"
#include "store/DbConnection.h"
#include "store/DbQuery.h"

#include <QRegularExpression>

#include <algorithm>

namespace Birthdays {

namespace {

// The upper bound on the day is the month's length in the given year, so 1981-02-29 fails while
// 1980-02-29 passes.
std::optional<Birthday> checked(int year, int month, int day)
{
    if (month < 1 || month > 12 || day < 1)
        return std::nullopt;
    // Without a year, 29 February is a birthday like any other.
    const int longest = year > 0 ? QDate(year, month, 1).daysInMonth() : QDate(2000, month, 1).daysInMonth();
    if (day > longest)
        return std::nullopt;
    return Birthday{year, month, day};
}

// A year of digits, or of blanks (the masked edit's empty year), or none.
int yearOf(const QString &text)
{
    // Blanks trim to empty and give 0, the unknown year; "0000" also reads as 0.
    const QString digits = text.trimmed();
    return digits.isEmpty() ? 0 : digits.toInt();
}

} // namespace

std::optional<Birthday> read(const QString &text)
{
    // Full-width digits and signs as ASCII; a time after the date is left aside.
    QString t = text.normalized(QString::NormalizationForm_KC);
    // Only a trailing time is removed, such as " 08:30" or " 08:30:15", and only when whitespace
    // precedes it.
    static const QRegularExpression time(QStringLiteral(R"(\s+\d{1,2}:\d{2}(:\d{2})?\s*$)"));
    t.remove(time);
    if (t.trimmed().isEmpty())
        return std::nullopt;

    // Year (four digits or blanks, or none), month and day, with one kind of separator.
    static const QRegularExpression withSeparators(QStringLiteral(
        R"(^\s*(?:(\d{4}|\s{1,4})\s*([-/.])\s*)?(\d{1,2})\s*([-/.])\s*(\d{1,2})\s*$)"));
    // With a year, both separators must agree, so "1980-05/01" fails. Without a year, capture 2 is
    // absent and the check is skipped.
    if (const auto m = withSeparators.match(t); m.hasMatch()) {
        if (m.hasCaptured(2) && m.captured(2) != m.captured(4))
            return std::nullopt;
        return checked(m.hasCaptured(1) ? yearOf(m.captured(1)) : 0, m.captured(3).toInt(), m.captured(5).toInt());
    }
    // 年 and its year are optional, 月 is required, and a closing 日 or 号 may be left off.
    static const QRegularExpression chinese(QStringLiteral(
        R"(^\s*(?:(\d{4})\s*年\s*)?(\d{1,2})\s*月\s*(\d{1,2})\s*[日号]?\s*$)"));
    if (const auto m = chinese.match(t); m.hasMatch())
        return checked(m.hasCaptured(1) ? m.captured(1).toInt() : 0, m.captured(2).toInt(), m.captured(3).toInt());
    // Eight digits with no separator always carry a year.
    static const QRegularExpression compact(QStringLiteral(R"(^\s*(\d{4})(\d{2})(\d{2})\s*$)"));
    if (const auto m = compact.match(t); m.hasMatch())
        return checked(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return std::nullopt;
}

QDate nextDate(const Birthday &birthday, const QDate &from)
{
    // Tries this year, then the next. From 2024-12-20, a birthday on 12-15 gives 2024-12-15, which
    // is too early, so 2025-12-15 is returned.
    for (int year = from.year(); year <= from.year() + 1; ++year) {
        // From 2025-03-01, a 02-29 birthday first gives 2025-02-28, which is before `from`, and
        // then 2026-02-28.
        const int day = birthday.month == 2 && birthday.day == 29 && !QDate::isLeapYear(year) ? 28 : birthday.day;
        const QDate date(year, birthday.month, day);
        if (date >= from)
            return date;
    }
    return {};
}

namespace {

// The birthday of a contact within the days asked for, with the contact left to fill in.
std::optional<Ahead> within(const QString &birthdayText, const QDate &today, int days)
{
    const std::optional<Birthday> birthday = read(birthdayText);
    if (!birthday)
        return std::nullopt;
    Ahead a;
    a.date = nextDate(*birthday, today);
    a.days = int(today.daysTo(a.date));
    // An invalid date or one beyond the range drops the contact; `days` 0 keeps only today's
    // birthdays.
    if (!a.date.isValid() || a.days > days)
        return std::nullopt;
    // Age is set only for a known year not after the birthday's year: born 1980 with the birthday
    // on 2025-05-01 gives 45.
    if (birthday->year > 0 && birthday->year <= a.date.year())
        a.age = a.date.year() - birthday->year;
    return a;
}

void inDateOrder(QList<Ahead> &list)
{
    // stable_sort keeps the input order among entries equal in days, name and number.
    std::stable_sort(list.begin(), list.end(), [](const Ahead &a, const Ahead &b) {
        if (a.days != b.days)
            return a.days < b.days;
        const QString na = a.contact.text(ContactField::Name), nb = b.contact.text(ContactField::Name);
        if (na != nb)
            return na < nb;
        // A number that is not an integer text reads as 0 here.
        return a.contact.value(ContactField::Id).toLongLong() < b.contact.value(ContactField::Id).toLongLong();
    });
}

} // namespace

QList<Ahead> ahead(const QList<Contact> &contacts, const QDate &today, int days)
{
    QList<Ahead> list;
    for (const Contact &c : contacts)
        if (std::optional<Ahead> a = within(c.text(ContactField::Birthday), today, days)) {
            a->contact = c;
            list << *a;
        }
    inDateOrder(list);
    return list;
}

QList<Ahead> ahead(DbConnection &connection, const QDate &today, int days)
{
    DbQuery query(&connection);
    query.addSql(Statements::list());
    query.setFixedFields(ContactFields::listFieldNames());
    query.open();
    // The birthday is read by its position among the fixed list fields, and only rows that pass
    // are turned into contacts.
    const int birthdayField = ContactFields::info(ContactField::Birthday).listPosition;
    QList<Ahead> list;
    for (int row = 0; row < query.recordCount(); ++row)
        if (std::optional<Ahead> a = within(query.textAt(row, birthdayField), today, days)) {
            a->contact = contactFromListRow(query, row);
            list << *a;
        }
    inDateOrder(list);
    return list;
}

QString notice(const QList<Ahead> &ahead, int days)
{
    // With seven names, a part shows the first five joined by 、 and then 等7人.
    constexpr int named = 5;
    auto part = [](const QStringList &names) {
        QString text = names.mid(0, named).join(QStringLiteral("、"));
        if (names.size() > named)
            text += QStringLiteral("等%1人").arg(names.size());
        return text;
    };
    QStringList today, soon;
    for (const Ahead &a : ahead) {
        const QString name = a.contact.text(ContactField::Name);
        // Entries beyond this function's `days` are left out, so a smaller value than the one
        // given to ahead shortens the notice.
        if (a.days == 0)
            today << name;
        else if (a.days <= days)
            soon << QStringLiteral("%1(%2月%3日)").arg(name).arg(a.date.month()).arg(a.date.day());
    }
    QStringList parts;
    if (!today.isEmpty())
        parts << QStringLiteral("今天生日：") + part(today);
    if (!soon.isEmpty())
        parts << QStringLiteral("%1天内：").arg(days) + part(soon);
    return parts.join(QStringLiteral("；"));
}

} // namespace Birthdays
