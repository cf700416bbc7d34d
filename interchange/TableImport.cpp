#include "interchange/TableImport.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

using F = ContactField;
using Kind = ColumnTarget::Kind;

// A header as it is compared: compatibility forms folded (full-width letters and digits),
// lower case, without blanks, hyphens, underscores, dots and colons.
QString headerKey(const QString &header)
{
    QString key = header.normalized(QString::NormalizationForm_KC).toLower();
    key.removeIf([](QChar c) {
        return c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')
            || c == QLatin1Char(':') || c == QChar(0xFF1A) || c == QLatin1Char('/');
    });
    return key;
}

ColumnTarget field(ContactField f) { return {Kind::Field, f}; }

// The headers this program writes and those of mail programs and phone exports.
const QHash<QString, ColumnTarget> &knownHeaders()
{
    static const QHash<QString, ColumnTarget> known = [] {
        QHash<QString, ColumnTarget> map;
        const auto add = [&map](ColumnTarget target, std::initializer_list<const char *> names) {
            for (const char *name : names)
                map.insert(headerKey(QString::fromUtf8(name)), target);
        };
        // The program's own labels, the list's field names and the grid's titles; the
        // number and the date of change belong to the book the contacts come into.
        for (const ContactFieldInfo &f : ContactFields::all()) {
            const ColumnTarget target = (f.field == F::Id || f.field == F::Modified) ? ColumnTarget{} : field(f.field);
            map.insert(headerKey(f.label), target);
            map.insert(headerKey(f.listName), target);
            map.insert(headerKey(f.column), target);
        }
        add({}, {"id", "leixing.id", "编号"});
        add(field(F::Name), {"Name", "Full Name", "Display Name", "名称", "显示名称", "联系人", "联系人姓名", "全名", "名字"});
        add({Kind::GivenName}, {"First Name", "Given Name", "名"});
        add({Kind::FamilyName}, {"Last Name", "Family Name", "Surname", "姓", "姓氏"});
        add(field(F::Sex), {"Gender", "Sex"});
        add(field(F::Mobile1), {"手机", "手机号码", "手机号", "移动电话", "Mobile Phone", "Mobile", "Cell Phone", "Cell"});
        add({Kind::Phone}, {"电话", "电话号码", "联系电话", "Phone", "Telephone", "Phone Number"});
        add(field(F::Mobile2), {"手机2", "手机号码2", "Mobile Phone 2", "其他手机"});
        add(field(F::HomePhone), {"住宅电话", "家庭电话号码", "住宅电话号码", "宅电", "Home Phone", "Home Telephone"});
        add(field(F::OfficePhone), {"单位电话", "公司电话", "工作电话", "商务电话", "Business Phone", "Work Phone",
                                    "Office Phone", "Company Phone"});
        add(field(F::Phs), {"PHS"});
        add(field(F::Fax), {"传真号码", "商务传真", "单位传真", "住宅传真", "Business Fax", "Home Fax", "Work Fax", "Fax"});
        add(field(F::Msn), {"MSN号码", "MSN Messenger"});
        add(field(F::Qq), {"QQ号", "QQ号码"});
        add(field(F::Address), {"地址", "通讯地址", "联系地址", "住址", "住宅地址", "家庭地址", "单位地址", "Address",
                                "Home Address", "Business Address"});
        add(field(F::Email), {"电子邮件", "电子邮件地址", "邮箱", "电子信箱", "Email", "E-mail", "E-mail Address",
                              "Email Address", "Mail"});
        add(field(F::HomePage), {"网页", "主页", "网址", "个人网页", "Web Page", "Website", "Home Page", "Personal Web Page",
                                 "URL"});
        add(field(F::Birthday), {"出生日期", "Birthday", "Birth Date", "Date of Birth"});
        add(field(F::Remarks), {"附注", "注释", "说明", "Notes", "Note", "Remarks", "Comments", "Comment"});
        add(field(F::Category), {"分组", "群组", "类别", "分类", "Category", "Categories", "Group", "Groups"});
        return map;
    }();
    return known;
}

bool hasHan(const QString &text)
{
    for (const QChar c : text)
        if (c.script() == QChar::Script_Han)
            return true;
    return false;
}

// A name given in two halves, put together as a Chinese name is written (family name
// first, no blank) or as other names are ("given family").
QString joinName(const QString &given, const QString &family)
{
    if (given.isEmpty() || family.isEmpty())
        return given + family;
    if (hasHan(given) || hasHan(family))
        return family + given;
    return given + QLatin1Char(' ') + family;
}

QString sexText(const QString &value)
{
    const QString key = value.toLower();
    static const QStringList male{QStringLiteral("男"), QStringLiteral("男性"), QStringLiteral("m"), QStringLiteral("male"),
                                  QStringLiteral("man")};
    static const QStringList female{QStringLiteral("女"), QStringLiteral("女性"), QStringLiteral("f"),
                                    QStringLiteral("female"), QStringLiteral("woman")};
    if (male.contains(key))
        return QStringLiteral("男");
    if (female.contains(key))
        return QStringLiteral("女");
    return {};
}

QString birthdayText(int year, int month, int day)
{
    // A date without its year is checked against a leap year, so that 02-29 stands.
    if (!QDate(year > 0 ? year : 2000, month, day).isValid())
        return {};
    const QString monthDay = QStringLiteral("%1-%2").arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
    return (year > 0 ? QString::number(year).rightJustified(4, QLatin1Char('0')) : QStringLiteral("    ")) + QLatin1Char('-')
        + monthDay;
}

// A birthday in the form the detail window shows ("yyyy-MM-dd", "    -MM-dd" without a
// year), from the forms files hold: 1990-05-01, 1990/5/1, 1990.5.1, 1990年5月1日, 19900501,
// --0501, 5/1/1990 (mail programs), a spreadsheet's day number (a workbook's date cell),
// each perhaps with a time after it. Empty when the text is no date.
QString birthdayFromText(const QString &text)
{
    QString value = text.trimmed();
    // A time after the date ("1990-05-01 00:00:00", "1990-05-01T00:00:00").
    static const QRegularExpression time(QStringLiteral("[ T]\\d{1,2}:\\d{2}(:\\d{2}(\\.\\d+)?)?$"));
    value.remove(time);
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression noYear(QStringLiteral("^(?:--|\\s*-)(\\d{2})-?(\\d{2})$"));
    static const QRegularExpression monthDayCn(QStringLiteral("^(\\d{1,2})\\s*月\\s*(\\d{1,2})\\s*日$"));
    static const QRegularExpression mdy(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    static const QRegularExpression serial(QStringLiteral("^\\d{4,5}(\\.0+)?$"));
    QRegularExpressionMatch m;
    if ((m = ymd.match(value)).hasMatch() || (m = compact.match(value)).hasMatch())
        return birthdayText(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if ((m = noYear.match(value)).hasMatch() || (m = monthDayCn.match(value)).hasMatch())
        return birthdayText(0, m.captured(1).toInt(), m.captured(2).toInt());
    if ((m = mdy.match(value)).hasMatch()) {
        int month = m.captured(1).toInt(), day = m.captured(2).toInt();
        if (month > 12 && day <= 12)
            std::swap(month, day); // day first, as European programs write it
        return birthdayText(m.captured(3).toInt(), month, day);
    }
    if (serial.match(value).hasMatch()) {
        // Days since 1899-12-30, as spreadsheets count them (1 is 1900-01-01 past their
        // false leap day).
        const QDate date = QDate(1899, 12, 30).addDays(qint64(value.toDouble()));
        if (date.year() >= 1900 && date.year() <= 2100)
            return birthdayText(date.year(), date.month(), date.day());
    }
    return {};
}

// A mainland mobile number: eleven digits from 1, perhaps after +86 or 0086, blanks and
// hyphens between them.
bool isMobileNumber(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
        else if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('+'))
            return false;
    }
    if (digits.startsWith(QLatin1String("0086")))
        digits.remove(0, 4);
    else if (digits.startsWith(QLatin1String("86")) && digits.size() == 13)
        digits.remove(0, 2);
    return digits.size() == 11 && digits.startsWith(QLatin1Char('1'));
}

// Mail programs write a birthday they do not have as a date of zeros ("0/0/00").
bool isEmptyDate(const QString &text)
{
    static const QRegularExpression zeros(QStringLiteral("^[0/.\\-: ]+$"));
    return zeros.match(text).hasMatch();
}

// Builds one contact from the cells of one row.
class RowReader {
public:
    RowReader(const QStringList &headers, int line) : headers_(headers) { imported_.line = line; }

    void take(int column, const ColumnTarget &target, const QString &cell)
    {
        // Line breaks inside a cell as the program keeps them in its remarks.
        QString value = cell.trimmed();
        value.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (value.isEmpty() || target.kind == Kind::Skip)
            return;
        switch (target.kind) {
        case Kind::Skip: return;
        case Kind::GivenName: given_ << value; givenColumns_ << column; return;
        case Kind::FamilyName: family_ << value; familyColumns_ << column; return;
        case Kind::Phone: setField(column, isMobileNumber(value) ? F::Mobile1 : F::HomePhone, value); return;
        case Kind::Remarks: remark(column, value); return;
        case Kind::Field: setField(column, target.field, value); return;
        }
    }

    ImportedContact finish()
    {
        Contact &c = imported_.contact;
        const QString joined = joinName(given_.join(QLatin1Char(' ')), family_.join(QLatin1Char(' ')));
        if (!joined.isEmpty()) {
            const auto blankless = [](QString s) { return s.remove(QLatin1Char(' ')); };
            if (c.text(F::Name).isEmpty()) {
                c.set(F::Name, joined);
            } else if (blankless(c.text(F::Name)) != blankless(joined)) {
                // Halves that tell something the name column does not are kept.
                for (qsizetype i = 0; i < family_.size(); ++i)
                    remark(familyColumns_[i], family_[i]);
                for (qsizetype i = 0; i < given_.size(); ++i)
                    remark(givenColumns_[i], given_[i]);
            }
        }
        // The remarks column first, then a "header: value" line for each cell that has no
        // field of its own.
        QStringList remarks = remarkLines_;
        if (!c.text(F::Remarks).isEmpty())
            remarks.prepend(c.text(F::Remarks));
        if (!remarks.isEmpty())
            c.set(F::Remarks, remarks.join(QLatin1Char('\n')));
        imported_.error = check();
        return imported_;
    }

private:
    QString headerOf(int column) const
    {
        return column < headers_.size() && !headers_[column].isEmpty() ? headers_[column]
                                                                        : QStringLiteral("第%1列").arg(column + 1);
    }

    void remark(int column, const QString &value)
    {
        remarkLines_ << headerOf(column) + QStringLiteral(": ") + value.trimmed();
    }

    void setField(int column, ContactField f, const QString &value)
    {
        Contact &c = imported_.contact;
        QVariant stored = value;
        switch (f) {
        case F::Sex: {
            const QString sex = sexText(value);
            if (sex.isEmpty())
                return remark(column, value);
            stored = sex;
            break;
        }
        case F::Birthday: {
            if (isEmptyDate(value))
                return;
            const QString date = birthdayFromText(value);
            if (!date.isEmpty())
                stored = date; // else kept as written ("农历三月初五"), as the detail window shows it
            break;
        }
        case F::Category: {
            int number = Categories::numberOf(value);
            bool isNumber = false;
            const int given = value.toInt(&isNumber);
            if (number < 0 && isNumber && given >= 0 && given < Categories::names().size())
                number = given;
            if (number < 0 || imported_.hasCategory)
                return remark(column, value);
            stored = number;
            imported_.hasCategory = true;
            break;
        }
        default: break;
        }
        // A second mobile number goes to the second mobile field; any other second value
        // of a field to the remarks.
        if (f == F::Mobile1 && !c.text(F::Mobile1).isEmpty() && c.text(F::Mobile2).isEmpty())
            f = F::Mobile2;
        if (!c.text(f).isEmpty())
            return remark(column, value);
        c.set(f, stored);
    }

    QString check() const
    {
        const Contact &c = imported_.contact;
        if (c.text(F::Name).isEmpty())
            return QStringLiteral("没有姓名");
        QStringList tooLong;
        for (const ContactFieldInfo &f : ContactFields::all())
            if (f.type == FieldType::Text && f.length > 0 && c.text(f.field).size() > f.length)
                tooLong << QStringLiteral("%1有 %2 个字符，最多 %3 个").arg(f.label).arg(c.text(f.field).size()).arg(f.length);
        return tooLong.join(QStringLiteral("；"));
    }

    const QStringList &headers_;
    ImportedContact imported_;
    QStringList given_, family_;
    QList<int> givenColumns_, familyColumns_;
    QStringList remarkLines_;
};

} // namespace

namespace TableImport {

QList<ColumnTarget> guessColumns(const QStringList &headers)
{
    QList<ColumnTarget> targets;
    for (const QString &header : headers) {
        const QString key = headerKey(header);
        if (key.isEmpty()) {
            targets << ColumnTarget{};
            continue;
        }
        ColumnTarget target = knownHeaders().value(key, ColumnTarget{Kind::Remarks});
        // Two mobile columns: the second is the second mobile number.
        if (target == field(F::Mobile1) && targets.contains(field(F::Mobile1)) && !targets.contains(field(F::Mobile2))
            && !std::any_of(headers.begin(), headers.end(), [](const QString &h) {
                   return knownHeaders().value(headerKey(h)) == field(F::Mobile2);
               }))
            target = field(F::Mobile2);
        targets << target;
    }
    return targets;
}

QList<ImportedContact> toContacts(const ImportedTable &table, const QList<ColumnTarget> &columns)
{
    QList<ImportedContact> contacts;
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const QStringList &row = table.rows[r];
        RowReader reader(table.headers, r < table.rowLines.size() ? table.rowLines[r] : 0);
        for (qsizetype c = 0; c < row.size(); ++c)
            reader.take(int(c), c < columns.size() ? columns[c] : ColumnTarget{Kind::Remarks}, row[c]);
        contacts << reader.finish();
    }
    for (const auto &[line, reason] : table.errors) {
        ImportedContact broken;
        broken.line = line;
        broken.error = reason;
        contacts << broken;
    }
    std::stable_sort(contacts.begin(), contacts.end(),
                     [](const ImportedContact &a, const ImportedContact &b) { return a.line < b.line; });
    return contacts;
}

} // namespace TableImport
