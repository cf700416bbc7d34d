#include "interchange/TableImport.h"

#include "contacts/FieldTexts.h"
#include "contacts/SideBySide.h"
#include "store/Utf8.h"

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
    // Cells come trimmed: zeros and separators alone, from the first character to the last.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!QStringView(u"0/.-: ").contains(c))
            return false;
    return true;
}

// Builds one contact from the cells of one row.
class RowReader {
public:
    RowReader(const QStringList &headers, int line) : headers_(headers) { imported_.line = line; }
    void reserve(qsizetype bytes) { imported_.record.reserve(bytes); }

    // A cell's UTF-8 text: set as it stands where its field takes it so (the usual case),
    // else read as a text.
    void take(int column, const ColumnTarget &target, QByteArrayView cell)
    {
        if (target.kind == Kind::Skip || cell.isEmpty())
            return;
        const QByteArrayView value = Utf8::trimmed(cell);
        if (value.isEmpty())
            return;
        if (target.kind == Kind::Field && !value.contains('\r') && !value.contains('\n')) {
            ContactRecord &c = imported_.record;
            switch (target.field) {
            case F::Sex:
                if (value == QByteArrayView("男") || value == QByteArrayView("女"))
                    return setText(column, target.field, value);
                break;
            case F::Birthday:
                if (FieldTexts::isShownDate(value))
                    return setText(column, target.field, value);
                break;
            case F::Category:
                if (const int number = Categories::numberOf(value); number >= 0 && !c.hasCategory())
                    return c.setCategory(number);
                break;
            default: return setText(column, target.field, value);
            }
        }
        take(column, target, Utf8::text(cell));
    }

    void take(int column, const ColumnTarget &target, const QString &cell)
    {
        // Line breaks inside a cell as the program keeps them (CR LF).
        const QString value = FieldTexts::withProgramLineBreaks(cell.trimmed());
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
        ContactRecord &c = imported_.record;
        const QString joined = FieldTexts::nameFromParts(family_.join(QLatin1Char(' ')), given_.join(QLatin1Char(' ')));
        if (!joined.isEmpty()) {
            const auto blankless = [](QString s) { return s.remove(QLatin1Char(' ')); };
            if (c.utf8(F::Name).isEmpty()) {
                c.set(F::Name, QStringView(joined));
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
        if (!remarkLines_.isEmpty()) {
            QStringList remarks = remarkLines_;
            if (!c.utf8(F::Remarks).isEmpty())
                remarks.prepend(c.text(F::Remarks));
            c.set(F::Remarks, QStringView(remarks.join(QLatin1String("\r\n"))));
        }
        imported_.error = unstorableReason(imported_.record);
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
        ContactRecord &c = imported_.record;
        QString stored = value;
        switch (f) {
        case F::Sex: {
            const QString sex = FieldTexts::sexFromText(value);
            if (sex.isEmpty())
                return remark(column, value);
            stored = sex;
            break;
        }
        case F::Birthday: {
            if (isEmptyDate(value))
                return;
            QString date = FieldTexts::birthdayFromText(value);
            if (date.isEmpty())
                date = FieldTexts::birthdayFromDayNumber(value);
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
            if (number < 0 || c.hasCategory())
                return remark(column, value);
            c.setCategory(number);
            return;
        }
        default: break;
        }
        if (takes(f))
            c.set(f, QStringView(stored));
        else
            remark(column, value); // as it is written
    }

    // A cell's UTF-8 text as it is stored in its field.
    void setText(int column, ContactField f, QByteArrayView text)
    {
        if (takes(f))
            imported_.record.set(f, text);
        else
            remark(column, Utf8::text(text));
    }

    // Whether the field takes a value: not when it is filled already (a second mobile number
    // goes to the second mobile field), and the value goes to the remarks.
    bool takes(ContactField &f) const
    {
        const ContactRecord &c = imported_.record;
        if (f == F::Mobile1 && !c.utf8(F::Mobile1).isEmpty() && c.utf8(F::Mobile2).isEmpty())
            f = F::Mobile2;
        return c.utf8(f).isEmpty();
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
    // Each row is read on its own: side by side for a big table.
    QList<ImportedContact> contacts(table.rows.size());
    ImportedContact *const read = contacts.data();
    const qsizetype width = std::max(table.rows.columns(), columns.size());
    inTwoHalves(table.rows.size(), 4096, [&](qsizetype from, qsizetype to) {
        for (qsizetype r = from; r < to; ++r) {
            RowReader reader(table.headers, r < table.rowLines.size() ? table.rowLines[r] : 0);
            reader.reserve(table.rows.rowBytes(r) + 16); // room enough for the fields
            for (qsizetype c = 0; c < width; ++c)
                reader.take(int(c), c < columns.size() ? columns[c] : ColumnTarget{Kind::Remarks}, table.rows.cell(r, c));
            read[r] = reader.finish();
        }
    });
    contacts.reserve(contacts.size() + table.errors.size());
    for (const auto &[line, reason] : table.errors) {
        ImportedContact broken;
        broken.line = line;
        broken.error = reason;
        contacts << broken;
    }
    // The unreadable rows go to their places among the others (a table without any is in
    // order already).
    const auto byLine = [](const ImportedContact &a, const ImportedContact &b) { return a.line < b.line; };
    if (!std::is_sorted(contacts.cbegin(), contacts.cend(), byLine))
        std::stable_sort(contacts.begin(), contacts.end(), byLine);
    return contacts;
}

} // namespace TableImport
