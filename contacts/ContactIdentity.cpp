#include "contacts/ContactIdentity.h"

#include "store/Utf8.h"

#include <algorithm>
#include <iterator>

namespace ContactIdentity {

namespace {

// Characters compatibility normalization leaves as they are: ASCII and the unified
// ideographs, which is what nearly every name and number is made of.
bool isStable(char16_t c)
{
    return c < 0x80 || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

// Full-width letters, digits and blanks as their ASCII forms (U+3000 becomes a blank).
QString halfWidth(const QString &text)
{
    for (const QChar c : text)
        if (!isStable(c.unicode()))
            return text.normalized(QString::NormalizationForm_KC);
    return text;
}

} // namespace

QString foldedName(const QString &name)
{
    QString folded = halfWidth(name);
    folded.removeIf([](QChar c) { return c.isSpace(); });
    return folded.toCaseFolded();
}

QString phoneDigits(const QString &number)
{
    // Most numbers are ASCII digits alone, perhaps after a "+": the text itself (or the
    // part after the country code), without building a copy.
    qsizetype plainFrom = number.startsWith(QLatin1Char('+')) ? 1 : 0;
    bool plain = number.size() > plainFrom;
    for (qsizetype i = plainFrom; plain && i < number.size(); ++i)
        plain = number.at(i).unicode() >= u'0' && number.at(i).unicode() <= u'9';
    if (plain) {
        const QStringView digits = QStringView(number).sliced(plainFrom);
        qsizetype cut = plainFrom;
        if (plainFrom == 1 && digits.startsWith(QLatin1String("86")))
            cut = 3;
        else if (plainFrom == 0 && digits.startsWith(QLatin1String("0086")))
            cut = 4;
        return cut == 0 ? number : number.sliced(cut);
    }

    // Digits of any script (full-width ones are made ASCII above), and the "+" that may
    // open a country code; everything else is a separator.
    const QString text = halfWidth(number);
    QString kept(text.size(), Qt::Uninitialized);
    QChar *const out = kept.data();
    qsizetype length = 0;
    for (const QChar c : text) {
        const int digit = c.unicode() >= u'0' && c.unicode() <= u'9' ? c.unicode() - u'0' : c.digitValue();
        if (digit >= 0 && digit <= 9)
            out[length++] = QChar(u'0' + digit);
        else if (c == QLatin1Char('+') && length == 0)
            out[length++] = c;
    }
    kept.truncate(length);
    if (kept.startsWith(QLatin1String("+86")))
        kept.remove(0, 3);
    else if (kept.startsWith(QLatin1String("0086")))
        kept.remove(0, 4);
    else if (kept.startsWith(QLatin1Char('+')))
        kept.remove(0, 1);
    return kept;
}

int phoneKeys(const Contact &contact, std::array<QString, phoneFieldCount> &keys)
{
    using F = ContactField;
    int count = 0;
    for (F field : phoneFields) {
        const QVariant &value = contact.valueRef(field);
        if (!value.isValid())
            continue;
        const QString text = value.toString();
        if (text.isEmpty())
            continue;
        QString digits = phoneDigits(text);
        if (!digits.isEmpty() && std::find(keys.begin(), keys.begin() + count, digits) == keys.begin() + count)
            keys[size_t(count++)] = std::move(digits);
    }
    return count;
}

QStringList phoneKeys(const Contact &contact)
{
    std::array<QString, phoneFieldCount> keys;
    const int count = phoneKeys(contact, keys);
    return QStringList(std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.begin() + count));
}

void appendFoldedName(std::string &out, QByteArrayView utf8)
{
    // ASCII and the unified ideographs fold by dropping ASCII blanks and lowering ASCII
    // letters; anything else the way a QString folds.
    const size_t start = out.size();
    out.resize(start + size_t(utf8.size()));
    char *const begin = out.data() + start;
    char *to = begin;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *const end = p + utf8.size();
    while (p < end) {
        const unsigned char *const at = p;
        const char32_t c = nextCodePoint(p, end);
        if (c >= 0x80) {
            if (c > 0xFFFF || !isStable(char16_t(c))) {
                out.resize(start);
                const QByteArray folded = foldedName(Utf8::text(utf8)).toUtf8();
                out.append(folded.constData(), size_t(folded.size()));
                return;
            }
            to = std::copy(at, p, to);
        } else if (c >= 'A' && c <= 'Z') {
            *to++ = char(c - 'A' + 'a');
        } else if (c != ' ' && (c < '\t' || c > '\r')) {
            *to++ = char(c);
        }
    }
    out.resize(start + size_t(to - begin));
}

void appendPhoneDigits(std::string &out, QByteArrayView utf8)
{
    // ASCII numbers the way phoneDigits(QString) takes them: the digits, and a "+" that
    // opens the number; anything else the way a QString is taken.
    const size_t start = out.size();
    out.resize(start + size_t(utf8.size()));
    char *const begin = out.data() + start;
    char *to = begin;
    for (const char c : utf8) {
        if (uchar(c) >= 0x80) {
            out.resize(start);
            const QByteArray digits = phoneDigits(Utf8::text(utf8)).toUtf8();
            out.append(digits.constData(), size_t(digits.size()));
            return;
        }
        if ((c >= '0' && c <= '9') || (c == '+' && to == begin))
            *to++ = c;
    }
    // The country code, looked at byte by byte: a call for each of the three forms costs
    // more than the digits' copy.
    const qsizetype length = to - begin;
    qsizetype cut = 0;
    if (length > 0 && begin[0] == '+')
        cut = length >= 3 && begin[1] == '8' && begin[2] == '6' ? 3 : 1;
    else if (length >= 4 && begin[0] == '0' && begin[1] == '0' && begin[2] == '8' && begin[3] == '6')
        cut = 4;
    if (cut > 0)
        std::copy(begin + cut, to, begin);
    out.resize(start + size_t(length - cut));
}

QString foldedEmail(const QString &address)
{
    return halfWidth(address).trimmed().toCaseFolded();
}

bool isSamePerson(const Contact &a, const Contact &b)
{
    const QString name = foldedName(a.text(ContactField::Name));
    if (name.isEmpty() || name != foldedName(b.text(ContactField::Name)))
        return false;
    const QStringList other = phoneKeys(b);
    for (const QString &key : phoneKeys(a))
        if (other.contains(key))
            return true;
    return false;
}

} // namespace ContactIdentity
