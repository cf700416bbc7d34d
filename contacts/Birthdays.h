#pragma once
#include "contacts/Contact.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class DbConnection;

// Birthdays ahead, read from what the contacts' 生日 holds.
namespace Birthdays {

// A birthday: month and day, and the year when it is known (0 when not).
struct Birthday {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const Birthday &) const = default;
};

// What a 生日 text holds, when it is a date: the detail window's forms "1980-05-01" and
// "    -05-01" (blanks for a missing year; "/" or "." as separators too), "1980年5月1日",
// "5月1日", "05-01", "19800501", a date followed by a time. A year of 0000 or of blanks is
// unknown. Anything else (free text, "农历三月初五", an impossible date such as 1981-02-29,
// a month without a day) is no birthday; the text itself is never changed.
std::optional<Birthday> read(const QString &text);

// The first day on or after `from` that the birthday falls on. In a year without 29
// February a birthday on 29 February falls on 28 February: still in its own month, and a
// reminder comes before the day rather than after it.
QDate nextDate(const Birthday &birthday, const QDate &from);

// A contact whose birthday comes within the days asked for.
struct Ahead {
    Contact contact;
    QDate date;   // the day of the birthday
    int days = 0; // from today: 0 is today
    int age = -1; // the age the contact reaches that day; -1 when the year is unknown
};

// The contacts whose birthday falls on today or one of the next `days` days, in date
// order (then by name, then by number).
QList<Ahead> ahead(const QList<Contact> &contacts, const QDate &today, int days);
// The same for the listed contacts of the connection's file, read with a query of its own.
QList<Ahead> ahead(DbConnection &connection, const QDate &today, int days);

// The start-up notice: "今天生日：张三；7天内：李四(12月15日)" (today's birthdays, then
// those of the next `days` days); empty when there are none. A part names at most five
// contacts, then says how many there are in all.
QString notice(const QList<Ahead> &ahead, int days = 7);

} // namespace Birthdays
