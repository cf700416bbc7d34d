#include "contacts/VCard.h"
#include "store/Utf8.h"

#include "contacts/FieldTexts.h"
#include "contacts/TextDecoding.h"

#include <QDate>
#include <QStringDecoder>
#include <QVarLengthArray>


#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace VCard {
namespace {

using F = ContactField;

const QString lineBreak = QStringLiteral("\r\n");

// ---------------------------------------------------------------------------------------
// Texts

using FieldTexts::isHan;
using FieldTexts::startsWithHan;
using FieldTexts::withProgramLineBreaks;

// Values are taken apart in UTF-8 (see ValueDecoder::utf8Parts()), character by character as
// QString's functions take the same text.

using Utf8::firstCodePoint;
using Utf8::lastCodePoint;

bool containsHan(QByteArrayView utf8)
{
    auto p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto end = p + utf8.size();
    while (p < end)
        if (*p < 0x80)
            ++p; // no ASCII character is Chinese
        else if (isHan(nextCodePoint(p, end)))
            return true;
    return false;
}

// Parts joined as they are written in Chinese: nothing between two Chinese characters, a
// blank between anything else.
QByteArray joinParts(std::initializer_list<QByteArrayView> parts)
{
    QByteArray joined;
    for (const QByteArrayView part : parts) {
        if (part.isEmpty())
            continue;
        if (!joined.isEmpty() && !(isHan(lastCodePoint(joined)) && isHan(firstCodePoint(part))))
            joined += ' ';
        joined += part;
    }
    return joined;
}

// A value split at the unescaped separator, each part with its escapes resolved: \\ \, \;
// \: and \n (\N); a backslash before anything else stays, as older writers meant it.
QStringList splitValue(const QString &raw, QChar separator)
{
    bool plain = true;
    for (QChar c : raw)
        if (c == QLatin1Char('\\') || c == separator || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            plain = false;
            break;
        }
    if (plain)
        return {raw};
    QStringList parts;
    QString part;
    qsizetype run = 0; // where the characters not yet copied start
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar next = raw.at(i + 1);
            const bool newline = next == QLatin1Char('n') || next == QLatin1Char('N');
            if (newline || next == QLatin1Char('\\') || next == QLatin1Char(',') || next == QLatin1Char(';')
                || next == QLatin1Char(':')) {
                part += QStringView(raw).sliced(run, i - run);
                part += newline ? QLatin1Char('\n') : next;
                run = i + 2;
                ++i;
            }
        } else if (c == separator) {
            part += QStringView(raw).sliced(run, i - run);
            parts << withProgramLineBreaks(part);
            part.clear();
            run = i + 1;
        }
    }
    part += QStringView(raw).sliced(run);
    parts << withProgramLineBreaks(part);
    return parts;
}

QString unescaped(const QString &raw)
{
    for (QChar c : raw)
        if (c == QLatin1Char('\\') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return splitValue(raw, QChar(0)).first();
    return raw;
}

// The words of a text, split at blanks of any kind.
QStringList words(const QString &text)
{
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text.at(i).isSpace();
        if (!blank && start < 0)
            start = i;
        else if (blank && start >= 0) {
            out << text.mid(start, i - start);
            start = -1;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Reading: lines to properties

// What the reader does with a property, looked up once by its name.
enum class Kind {
    Other, Ignored, Begin, End, Version, Fn, N, Gender, XGender, Bday, Tel, Qq, Msn, Impp, Adr, Email, Url,
    Note, Categories, AndroidCustom, GroupLabel
};

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Whether a text is the word (given in upper case), letters compared regardless of case.
bool equalsNoCase(QByteArrayView text, QByteArrayView word)
{
    // Most comparisons are with a word of another length.
    if (text.size() != word.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (upper(text[i]) != word[i])
            return false;
    return true;
}

// The same with a word written in the code: its length known without counting.
template <size_t N>
bool equalsNoCase(QByteArrayView text, const char (&word)[N])
{
    return equalsNoCase(text, QByteArrayView(word, qsizetype(N - 1)));
}

// Names are compared regardless of case, each only with the known names of its first
// letter and length.
Kind kindOf(QByteArrayView name)
{
    static constexpr std::pair<QByteArrayView, Kind> kinds[] = {
        {"ADR", Kind::Adr}, {"BDAY", Kind::Bday}, {"BEGIN", Kind::Begin}, {"CATEGORIES", Kind::Categories},
        {"CLIENTPIDMAP", Kind::Ignored}, {"EMAIL", Kind::Email}, {"END", Kind::End}, {"FN", Kind::Fn},
        {"GENDER", Kind::Gender}, {"IMPP", Kind::Impp}, {"KEY", Kind::Ignored}, {"KIND", Kind::Ignored},
        {"LABEL", Kind::Ignored}, {"LOGO", Kind::Ignored}, {"MAILER", Kind::Ignored}, {"N", Kind::N},
        {"NAME", Kind::Ignored}, {"NOTE", Kind::Note}, {"PHOTO", Kind::Ignored}, {"PRODID", Kind::Ignored},
        {"PROFILE", Kind::Ignored}, {"REV", Kind::Ignored}, {"SORT-STRING", Kind::Ignored}, {"SOUND", Kind::Ignored},
        {"SOURCE", Kind::Ignored}, {"TEL", Kind::Tel}, {"UID", Kind::Ignored}, {"URL", Kind::Url},
        {"VERSION", Kind::Version}, {"X-ABADR", Kind::Ignored}, {"X-ABLABEL", Kind::GroupLabel},
        {"X-ABSHOWAS", Kind::Ignored}, {"X-ABUID", Kind::Ignored}, {"X-ANDROID-CUSTOM", Kind::AndroidCustom},
        {"X-GENDER", Kind::XGender}, {"X-IMAGEHASH", Kind::Ignored}, {"X-IMAGETYPE", Kind::Ignored},
        {"X-MSN", Kind::Msn}, {"X-QQ", Kind::Qq}, {"X-SHAREDPHOTODISPLAYPREF", Kind::Ignored},
    };
    constexpr qsizetype longest = 24;
    const auto key = [](char first, qsizetype size) { return size_t(first - 'A') * (longest + 1) + size_t(size); };
    static const std::vector<std::vector<std::pair<QByteArrayView, Kind>>> byKey = [&] {
        std::vector<std::vector<std::pair<QByteArrayView, Kind>>> lists(26 * (longest + 1));
        for (const auto &entry : kinds) {
            Q_ASSERT(entry.first.size() <= longest);
            lists[key(entry.first.front(), entry.first.size())].push_back(entry);
        }
        return lists;
    }();
    const char first = name.isEmpty() ? 0 : upper(name.front());
    if (first < 'A' || first > 'Z' || name.size() > longest)
        return Kind::Other;
    for (const auto &[known, kind] : byKey[key(first, name.size())])
        if (equalsNoCase(name, known))
            return kind;
    return Kind::Other;
}

// One content line. Its parts are views into the line it was read from: the file's bytes,
// or `storage` for a line put together from several (a move keeps them valid).
struct Property {
    int line = 0;
    Kind kind = Kind::Other;
    QByteArrayView group;
    QByteArrayView name;                             // as written
    QVarLengthArray<QByteArrayView, 4> types;        // TYPE= values and 2.1's bare parameters
    QByteArrayView encoding;
    QByteArrayView charset;
    QByteArrayView valueType;
    QVarLengthArray<std::pair<QByteArrayView, QByteArrayView>, 2> params; // the others
    QByteArrayView raw;                              // the value as written, lines unfolded
    QByteArray storage;

    // Empty, for the next line to be read into: the room of its lists is kept.
    void clear()
    {
        line = 0;
        kind = Kind::Other;
        group = name = encoding = charset = valueType = raw = {};
        // Most lists are empty already, and clearing one is not free.
        if (!types.isEmpty())
            types.clear();
        if (!params.isEmpty())
            params.clear();
        if (!storage.isNull())
            storage.clear();
    }

    // Types and parameter names given in upper case.
    template <size_t N>
    bool hasType(const char (&type)[N]) const
    {
        for (const QByteArrayView t : types)
            if (equalsNoCase(t, type))
                return true;
        return false;
    }
    template <size_t N>
    QByteArrayView param(const char (&key)[N]) const
    {
        for (const auto &[k, value] : params)
            if (equalsNoCase(k, key))
                return value;
        return {};
    }
    QByteArray upperName() const { return name.toByteArray().toUpper(); }
    bool isBinary() const { return equalsNoCase(encoding, "BASE64") || equalsNoCase(encoding, "B"); }
    bool isQuotedPrintable() const { return equalsNoCase(encoding, "QUOTED-PRINTABLE"); }
    bool isText() const { return equalsNoCase(valueType, "TEXT"); }
};

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

qsizetype indexOf(QByteArrayView text, char c)
{
    const void *found = text.isEmpty() ? nullptr : std::memchr(text.data(), c, size_t(text.size()));
    return found ? static_cast<const char *>(found) - text.data() : -1;
}

bool contains(QByteArrayView text, char c)
{
    return indexOf(text, c) >= 0;
}

QByteArrayView unquoted(QByteArrayView value)
{
    value = trimmed(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.sliced(1, value.size() - 2);
    return value;
}

// The end of the part that starts at from: the next separator outside double quotes.
qsizetype partEnd(QByteArrayView text, qsizetype from, char separator)
{
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted)
            return i;
    }
    return text.size();
}

qsizetype valueColon(QByteArrayView line)
{
    return partEnd(line, 0, ':');
}

// Whether the text holds the word (given in upper case), letters compared regardless of case.
bool containsNoCase(QByteArrayView text, QByteArrayView word)
{
    for (qsizetype i = 0; i + word.size() <= text.size(); ++i) {
        qsizetype j = 0;
        while (j < word.size() && upper(text[i + j]) == word[j])
            ++j;
        if (j == word.size())
            return true;
    }
    return false;
}

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

void addTypes(Property &p, QByteArrayView list)
{
    for (qsizetype start = 0; start <= list.size();) {
        const qsizetype end = partEnd(list, start, ',');
        const QByteArrayView type = unquoted(list.sliced(start, end - start));
        if (!type.isEmpty())
            p.types.append(type);
        start = end + 1;
    }
}

// "group.NAME;param=value;...:value" read into an empty property; false when the line is
// not of that form.
bool parseProperty(QByteArrayView line, Property &p)
{
    // The name ends at the first ';' or ':' outside double quotes, the parameters at the
    // first such ':'.
    qsizetype end = 0;
    for (bool quoted = false; end < line.size(); ++end) {
        const char c = line[end];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ';' || c == ':'))
            break;
    }
    const qsizetype colon = end < line.size() && line[end] == ';' ? partEnd(line, end, ':') : end;
    if (colon <= 0 || colon == line.size())
        return false;
    const QByteArrayView head = line.first(colon);
    QByteArrayView name = trimmed(head.first(end));
    qsizetype dot = name.size() - 1;
    while (dot >= 0 && name[dot] != '.')
        --dot;
    if (dot >= 0) {
        p.group = name.first(dot);
        name = name.sliced(dot + 1);
    }
    if (name.isEmpty())
        return false;
    for (char c : name)
        if (!isNameCharacter(c))
            return false;
    p.name = name;
    p.kind = kindOf(name);
    while (end < head.size()) {
        const qsizetype start = end + 1;
        end = partEnd(head, start, ';');
        const QByteArrayView param = head.sliced(start, end - start);
        const qsizetype eq = indexOf(param, '=');
        if (eq < 0) {
            const QByteArrayView bare = trimmed(param);
            if (equalsNoCase(bare, "QUOTED-PRINTABLE") || equalsNoCase(bare, "BASE64") || equalsNoCase(bare, "B")
                || equalsNoCase(bare, "8BIT") || equalsNoCase(bare, "7BIT"))
                p.encoding = bare;
            else if (!bare.isEmpty())
                p.types.append(bare);
            continue;
        }
        const QByteArrayView key = trimmed(param.first(eq));
        const QByteArrayView value = unquoted(param.sliced(eq + 1));
        if (equalsNoCase(key, "TYPE"))
            addTypes(p, value);
        else if (equalsNoCase(key, "ENCODING"))
            p.encoding = value;
        else if (equalsNoCase(key, "CHARSET"))
            p.charset = value;
        else if (equalsNoCase(key, "VALUE"))
            p.valueType = value;
        else
            p.params.append({key, value});
    }
    p.raw = line.sliced(colon + 1);
    return true;
}

int hexDigit(char h)
{
    if (h >= '0' && h <= '9')
        return h - '0';
    if (h >= 'A' && h <= 'F')
        return h - 'A' + 10;
    if (h >= 'a' && h <= 'f')
        return h - 'a' + 10;
    return -1;
}

// "=XX" to its byte; an "=" that starts no such pair stays as it is, but for a soft break
// left at the very end.
QByteArray decodeQuotedPrintable(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '=') {
            if (i + 2 <= in.size() - 1) {
                const int high = hexDigit(in.at(i + 1)), low = hexDigit(in.at(i + 2));
                if (high >= 0 && low >= 0) {
                    out += char(high * 16 + low);
                    i += 2;
                    continue;
                }
            }
            if (i == in.size() - 1)
                continue;
        }
        out += c;
    }
    return out;
}

struct Card {
    int begin = 0;
    QString error;

    // The card's properties: the first ones of the list, whose others are room kept from
    // cards read before, so that a card's lines are read without making a property each.
    std::span<const Property> properties() const { return {properties_.data(), count_}; }
    // An empty property to read the next line into; it belongs to the card once kept.
    Property &next()
    {
        if (count_ == properties_.size())
            properties_.emplace_back();
        Property &p = properties_[count_];
        p.clear();
        return p;
    }
    void keep() { ++count_; }
    void clear() { count_ = 0; }

private:
    std::vector<Property> properties_;
    size_t count_ = 0;
};

// ---------------------------------------------------------------------------------------
// Reading: a card's properties to a contact

const QStringList &compoundSurnames()
{
    static const QStringList names{
        QStringLiteral("欧阳"), QStringLiteral("司马"), QStringLiteral("诸葛"), QStringLiteral("上官"),
        QStringLiteral("东方"), QStringLiteral("皇甫"), QStringLiteral("尉迟"), QStringLiteral("公孙"),
        QStringLiteral("慕容"), QStringLiteral("长孙"), QStringLiteral("宇文"), QStringLiteral("司徒"),
        QStringLiteral("司空"), QStringLiteral("夏侯"), QStringLiteral("轩辕"), QStringLiteral("令狐"),
        QStringLiteral("端木"), QStringLiteral("独孤"), QStringLiteral("南宫"), QStringLiteral("西门"),
        QStringLiteral("申屠"), QStringLiteral("闻人"), QStringLiteral("呼延"), QStringLiteral("百里"),
        QStringLiteral("东郭"), QStringLiteral("澹台"), QStringLiteral("公冶"), QStringLiteral("太史"),
        QStringLiteral("赫连"), QStringLiteral("万俟"), QStringLiteral("钟离"), QStringLiteral("宗政"),
        QStringLiteral("濮阳"), QStringLiteral("淳于"), QStringLiteral("单于"), QStringLiteral("太叔"),
        QStringLiteral("仲孙"), QStringLiteral("鲜于"), QStringLiteral("闾丘"), QStringLiteral("司寇"),
        QStringLiteral("亓官"), QStringLiteral("子车"), QStringLiteral("颛孙"), QStringLiteral("壤驷"),
        QStringLiteral("公良"), QStringLiteral("漆雕"), QStringLiteral("乐正"), QStringLiteral("宰父"),
        QStringLiteral("谷梁"), QStringLiteral("拓跋"), QStringLiteral("夹谷"), QStringLiteral("段干"),
        QStringLiteral("公西"), QStringLiteral("巫马"), QStringLiteral("第五"), QStringLiteral("梁丘"),
        QStringLiteral("左丘"), QStringLiteral("东门"), QStringLiteral("公羊"), QStringLiteral("微生"),
        QStringLiteral("羊舌"), QStringLiteral("南门"), QStringLiteral("呼衍"), QStringLiteral("归海"),
    };
    return names;
}

// Labels in the remarks for what has no field of its own.
QString labelOf(const QByteArray &name)
{
    static const std::map<QByteArray, QString> labels{
        {"ORG", QStringLiteral("单位")},          {"TITLE", QStringLiteral("职务")},
        {"ROLE", QStringLiteral("角色")},         {"NICKNAME", QStringLiteral("昵称")},
        {"ANNIVERSARY", QStringLiteral("纪念日")}, {"X-ANNIVERSARY", QStringLiteral("纪念日")},
        {"RELATED", QStringLiteral("相关人")},     {"X-ABRELATEDNAMES", QStringLiteral("相关人")},
        {"TZ", QStringLiteral("时区")},           {"GEO", QStringLiteral("位置")},
        {"LANG", QStringLiteral("语言")},         {"MEMBER", QStringLiteral("成员")},
        {"BDAY", QStringLiteral("生日")},         {"IMPP", QStringLiteral("即时通讯")},
        {"EMAIL", QStringLiteral("电子邮箱")},     {"URL", QStringLiteral("网址")},
        {"CATEGORIES", QStringLiteral("类型")},   {"X-GENDER", QStringLiteral("性别")},
        {"GENDER", QStringLiteral("性别")},       {"FN", QStringLiteral("姓名")},
        {"X-QQ", QStringLiteral("QQ")},           {"X-MSN", QStringLiteral("MSN")},
    };
    const auto found = labels.find(name);
    return found != labels.end() ? found->second : QString::fromLatin1(name);
}

// A date of a vCard (YYYY-MM-DD, YYYYMMDD, --MMDD, --MM-DD, a date with a time) in the form
// the detail window shows; nothing when it is not one.
std::optional<QString> parsedBirthday(const QString &value, QByteArrayView omittedYear)
{
    QString date = FieldTexts::birthdayFromText(value);
    if (date.isEmpty())
        return std::nullopt;
    // iOS writes a birthday without its year under a year of its own choosing.
    if (!omittedYear.isEmpty() && !date.startsWith(QLatin1Char(' ')) && date.left(4).toInt() == omittedYear.toInt())
        date.replace(0, 4, QStringLiteral("    "));
    return date;
}

// Anything else is kept as it is written ("农历三月初五").
QString birthdayText(const QString &value, QByteArrayView omittedYear)
{
    return parsedBirthday(value, omittedYear).value_or(value);
}

QString sexText(const QString &value, bool free)
{
    if (free)
        return value;
    const QString sex = FieldTexts::sexFromText(value);
    return sex.isEmpty() ? value : sex;
}

// What sexText() makes of M and F (any case), the letters this program writes, in UTF-8;
// empty for anything else.
QByteArrayView sexOfLetter(QByteArrayView value)
{
    if (equalsNoCase(value, "M"))
        return "男";
    if (equalsNoCase(value, "F"))
        return "女";
    return {};
}

// A value's parts (see ValueDecoder::utf8Parts()).
using Parts = QVarLengthArray<QByteArrayView, 8>;

// The texts of values: quoted-printable undone, then decoded in the character set the
// property names, else in the file's encoding.
class ValueDecoder {
public:
    // `fileIsUtf8`: values without a character set of their own are UTF-8; `lines`: and
    // every line of the file is valid UTF-8 as it stands.
    void setFileEncoding(bool fileIsUtf8, bool linesAreValidUtf8)
    {
        fileIsUtf8_ = fileIsUtf8;
        plainUtf8_ = fileIsUtf8 && linesAreValidUtf8;
    }
    bool fileIsUtf8() const { return fileIsUtf8_; }

    // The value's text, escapes still in place.
    QString text(const Property &p)
    {
        const bool quoted = p.isQuotedPrintable();
        const QByteArray bytes = quoted ? decodeQuotedPrintable(p.raw) : QByteArray::fromRawData(p.raw.data(), p.raw.size());
        if (!p.charset.isEmpty())
            return inCharset(bytes, p.charset.toByteArray());
        const bool utf8 = quoted ? TextDecoding::isValidUtf8(bytes) : fileIsUtf8_;
        return utf8 ? QString::fromUtf8(bytes) : inCharset(bytes, "GB18030");
    }

    // The value as it stands when that is its text in UTF-8 with nothing to undo (no other
    // character set, no quoted-printable, no escape), as most values are; else nothing.
    std::optional<QByteArrayView> plainUtf8(const Property &p) const
    {
        if (plainUtf8_ && p.charset.isEmpty() && !p.isQuotedPrintable() && !contains(p.raw, '\\'))
            return p.raw;
        return std::nullopt;
    }
    // The same when the value is read as the QString of text() reads it: its bytes are that
    // text's UTF-8 but for a byte order mark at the start, which QString::fromUtf8() drops.
    std::optional<QByteArrayView> plainText(const Property &p) const
    {
        const auto plain = plainUtf8(p);
        return plain && !plain->startsWith("\xEF\xBB\xBF") ? plain : std::nullopt;
    }

    // The value's text in UTF-8 with its escapes resolved. A plain value comes back as it
    // stands, without a copy, valid as long as the property.
    QByteArray utf8Text(const Property &p)
    {
        if (const auto plain = plainText(p))
            return QByteArray::fromRawData(plain->data(), plain->size());
        return unescaped(text(p)).toUtf8();
    }

    // The value split at the unescaped separator, each part in UTF-8 with its escapes
    // resolved, as splitValue() gives them: views into a plain value, else into `storage`.
    Parts utf8Parts(const Property &p, char separator, QVarLengthArray<QByteArray, 8> &storage)
    {
        Parts parts;
        if (const auto plain = plainText(p)) {
            QByteArrayView rest = *plain;
            for (qsizetype at; (at = indexOf(rest, separator)) >= 0; rest = rest.sliced(at + 1))
                parts.append(rest.first(at));
            parts.append(rest);
            return parts;
        }
        for (const QString &part : splitValue(text(p), QLatin1Char(separator)))
            storage.append(part.toUtf8());
        for (const QByteArray &part : storage)
            parts.append(part);
        return parts;
    }

private:
    QString inCharset(const QByteArray &bytes, const QByteArray &charset)
    {
        QByteArray name = charset.trimmed().toUpper();
        if (name == "UTF-8" || name == "UTF8")
            return QString::fromUtf8(bytes);
        if (name == "GB2312" || name == "GBK" || name == "CP936")
            name = "GB18030";
        auto found = decoders_.find(name);
        if (found == decoders_.end())
            found = decoders_.emplace(name, QStringDecoder(name.constData(), QStringDecoder::Flag::Stateless)).first;
        return found->second.isValid() ? QString(found->second.decode(bytes)) : QString::fromUtf8(bytes);
    }

    bool fileIsUtf8_ = true;
    bool plainUtf8_ = true;
    std::map<QByteArray, QStringDecoder> decoders_;
};

class CardReader {
public:
    CardReader(const Card &card, ValueDecoder &decoder) : card_(card), decoder_(decoder) {}

    void read(ImportedContact &imported)
    {
        imported.line = card_.begin;
        imported.error = card_.error;
        qsizetype values = 0;
        for (const Property &p : card_.properties()) {
            values += p.raw.size();
            if (p.kind == Kind::GroupLabel && !p.group.isEmpty())
                groupLabels_[p.group.toByteArray().toUpper()] =
                    unescaped(decoder_.text(p)).remove(QStringLiteral("_$!<")).remove(QStringLiteral(">!$_"));
        }
        record_.reserve(values + 16);
        for (const Property &p : card_.properties())
            take(p);
        finish();
        imported.record = std::move(record_);
    }

private:
    // The field, or a line in the remarks when it is already filled (labelled as the
    // property is, unless a label is given).
    void setUtf8(F field, QByteArrayView value, const Property &p, const QString &overflowLabel = QString())
    {
        if (value.isEmpty())
            return;
        if (!record_.has(field))
            record_.set(field, value);
        else
            remark(overflowLabel.isEmpty() ? labelOf(p.upperName()) : overflowLabel, QString::fromUtf8(value), p);
    }
    void set(F field, const QString &value, const Property &p, const QString &overflowLabel = QString())
    {
        if (value.isEmpty())
            return;
        if (!record_.has(field))
            record_.set(field, QStringView(value));
        else
            remark(overflowLabel.isEmpty() ? labelOf(p.upperName()) : overflowLabel, value, p);
    }

    void remark(const QString &label, const QString &value, const Property &p)
    {
        if (value.isEmpty())
            return;
        QString shown = label;
        if (!p.group.isEmpty()) {
            const auto group = groupLabels_.find(p.group.toByteArray().toUpper());
            if (group != groupLabels_.end() && !group->second.isEmpty())
                shown = group->second;
        }
        extra_ << shown + QStringLiteral(": ") + value;
    }

    // The value's parts, escapes resolved, empty ones left out.
    static QStringList filled(const QStringList &parts)
    {
        QStringList out;
        for (const QString &part : parts)
            if (!part.trimmed().isEmpty())
                out << part;
        return out;
    }

    void take(const Property &p)
    {
        if (p.isBinary())
            return;
        switch (p.kind) {
        case Kind::Ignored: case Kind::Begin: case Kind::End: case Kind::Version: case Kind::GroupLabel:
            return;
        case Kind::Fn:
            setUtf8(F::Name, decoder_.utf8Text(p), p);
            return;
        case Kind::N:
            if (!name_)
                name_ = &p; // read in finish(), when no FN gave the name
            return;
        case Kind::Gender: {
            const QStringList parts = splitValue(decoder_.text(p), QLatin1Char(';'));
            const QString sex = parts.value(0).trimmed().toUpper();
            QString value;
            if (sex == QLatin1String("M") || sex == QLatin1String("F"))
                value = sexText(sex, false);
            else if (!parts.value(1).isEmpty())
                value = parts.value(1);
            else if (sex == QLatin1String("O"))
                value = QStringLiteral("其他");
            set(F::Sex, value, p);
            return;
        }
        case Kind::XGender: {
            // A text as it is, and M or F, read without a QString.
            const auto plain = decoder_.plainText(p);
            if (plain && (p.isText() || !sexOfLetter(*plain).isEmpty()))
                setUtf8(F::Sex, p.isText() ? *plain : sexOfLetter(*plain), p);
            else
                set(F::Sex, sexText(unescaped(decoder_.text(p)), p.isText()), p);
            return;
        }
        case Kind::Bday: {
            // A text, and a date as the detail window shows it, are kept as they are.
            const QByteArrayView omittedYear = p.param("X-APPLE-OMIT-YEAR");
            const auto plain = decoder_.plainText(p);
            if (plain && (p.isText() || (omittedYear.isEmpty() && FieldTexts::isShownDate(*plain)))) {
                setUtf8(F::Birthday, *plain, p);
                return;
            }
            const QString value = unescaped(decoder_.text(p));
            set(F::Birthday, p.isText() ? value : birthdayText(value, omittedYear), p);
            return;
        }
        case Kind::Tel:
            takePhone(p, decoder_.utf8Text(p));
            return;
        case Kind::Qq:
            setUtf8(F::Qq, decoder_.utf8Text(p), p);
            return;
        case Kind::Msn:
            setUtf8(F::Msn, decoder_.utf8Text(p), p);
            return;
        case Kind::Impp:
            takeMessenger(p, unescaped(decoder_.text(p)));
            return;
        case Kind::Adr: {
            QVarLengthArray<QByteArray, 8> storage;
            takeAddress(p, decoder_.utf8Parts(p, ';', storage));
            return;
        }
        case Kind::Email:
            setUtf8(F::Email, decoder_.utf8Text(p), p);
            return;
        case Kind::Url:
            setUtf8(F::HomePage, decoder_.utf8Text(p), p);
            return;
        case Kind::Note: {
            QByteArray note = decoder_.utf8Text(p);
            if (!note.isEmpty())
                notes_.append(std::move(note));
            return;
        }
        case Kind::Categories: {
            QVarLengthArray<QByteArray, 8> storage;
            QByteArray others; // the names that are no category, or come after the first
            for (const QByteArrayView part : decoder_.utf8Parts(p, ',', storage)) {
                const QByteArrayView name = Utf8::trimmed(part);
                const int number = Categories::numberOf(name);
                if (number >= 0 && !record_.hasCategory()) {
                    record_.setCategory(number);
                } else if (!name.isEmpty()) {
                    if (!others.isEmpty())
                        others += ',';
                    others += name;
                }
            }
            if (!others.isEmpty())
                remark(labelOf(p.upperName()), Utf8::text(others), p);
            return;
        }
        case Kind::AndroidCustom: {
            const QStringList parts = splitValue(decoder_.text(p), QLatin1Char(';'));
            const QString kind = parts.value(0).section(QLatin1Char('/'), -1);
            const QByteArray known = kind == QLatin1String("nickname") ? QByteArray("NICKNAME")
                                   : kind == QLatin1String("relation") ? QByteArray("RELATED")
                                                                       : kind.toLatin1().toUpper();
            remark(labelOf(known), parts.value(1), p);
            return;
        }
        case Kind::Other:
            remark(labelOf(p.upperName()), filled(splitValue(decoder_.text(p), QLatin1Char(';'))).join(QLatin1Char(' ')), p);
            return;
        }
    }

    void takePhone(const Property &p, const QByteArray &text)
    {
        QByteArrayView number = text;
        if (number.size() >= 4 && equalsNoCase(number.first(4), "TEL:"))
            number = number.sliced(4);
        if (p.hasType("FAX")) {
            setUtf8(F::Fax, number, p, ContactFields::info(F::Fax).label);
        } else if (p.hasType("X-PHS") || p.hasType("PHS")) {
            setUtf8(F::Phs, number, p, ContactFields::info(F::Phs).label);
        } else if (p.hasType("CELL") || p.hasType("MOBILE") || p.hasType("IPHONE")) {
            const F first = p.hasType("X-MOBILE2") ? F::Mobile2 : F::Mobile1;
            const F second = first == F::Mobile1 ? F::Mobile2 : F::Mobile1;
            if (record_.utf8(first).isEmpty())
                setUtf8(first, number, p);
            else
                setUtf8(second, number, p, QStringLiteral("手机号码"));
        } else if (p.hasType("PAGER")) {
            remark(QStringLiteral("寻呼机"), QString::fromUtf8(number), p);
        } else if (p.hasType("HOME")) {
            setUtf8(F::HomePhone, number, p, ContactFields::info(F::HomePhone).label);
        } else if (p.hasType("WORK")) {
            setUtf8(F::OfficePhone, number, p, ContactFields::info(F::OfficePhone).label);
        } else {
            remark(QStringLiteral("电话"), QString::fromUtf8(number), p);
        }
    }

    void takeMessenger(const Property &p, const QString &value)
    {
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        const QString scheme = colon > 0 ? value.left(colon).toLower() : QString();
        const QString address = colon > 0 ? value.mid(colon + 1) : value;
        const QString service = QString::fromUtf8(p.param("X-SERVICE-TYPE")).toLower();
        if (scheme == QLatin1String("qq") || scheme == QLatin1String("x-qq") || service == QLatin1String("qq"))
            set(F::Qq, address, p, labelOf("X-QQ"));
        else if (scheme == QLatin1String("msn") || scheme == QLatin1String("x-msn") || service == QLatin1String("msn"))
            set(F::Msn, address, p, labelOf("X-MSN"));
        else
            remark(service.isEmpty() ? labelOf("IMPP") : QString::fromUtf8(p.param("X-SERVICE-TYPE")),
                   service.isEmpty() ? value : address, p);
    }

    void takeAddress(const Property &p, const Parts &parts)
    {
        // post office box; extended address; street; locality; region; postal code; country
        const auto part = [&parts](qsizetype i) { return i < parts.size() ? parts[i] : QByteArrayView(); };
        QByteArray address;
        if (std::any_of(parts.begin(), parts.end(), [](QByteArrayView part) { return containsHan(part); })) {
            // As a Chinese address is written: from the largest place to the smallest, then
            // the postal code.
            address = joinParts({part(6), part(4), part(3), part(2), part(1), part(0)});
            const QByteArrayView postalCode = part(5);
            if (!postalCode.isEmpty()) {
                if (!address.isEmpty())
                    address += ' ';
                address += postalCode;
            }
        } else {
            for (qsizetype i = 0; i < 7; ++i) {
                if (Utf8::trimmed(part(i)).isEmpty())
                    continue;
                if (!address.isEmpty())
                    address += ", ";
                address += part(i);
            }
        }
        if (!record_.has(F::Address)) {
            setUtf8(F::Address, address, p);
            return;
        }
        const QString label = p.hasType("WORK") ? QStringLiteral("单位地址")
                            : p.hasType("HOME") ? QStringLiteral("家庭地址")
                                                : QStringLiteral("地址");
        remark(label, Utf8::text(address), p); // a second address
    }

    void finish()
    {
        if (record_.utf8(F::Name).isEmpty() && name_) {
            const QStringList nameParts = splitValue(decoder_.text(*name_), QLatin1Char(';'));
            const QString name = FieldTexts::nameFromParts(nameParts.value(0), nameParts.value(1), nameParts.value(2),
                                                           nameParts.value(3), nameParts.value(4));
            if (!name.isEmpty())
                record_.set(F::Name, QStringView(name));
        }
        // The notes first, then a line for each value that has no field of its own.
        if (notes_.size() == 1 && extra_.isEmpty()) {
            record_.set(F::Remarks, QByteArrayView(notes_.front()));
        } else if (!notes_.isEmpty() || !extra_.isEmpty()) {
            QByteArray remarks;
            for (const QByteArray &note : notes_)
                remarks += (remarks.isEmpty() ? QByteArray() : QByteArray("\r\n")) + note;
            for (const QString &line : extra_)
                remarks += (remarks.isEmpty() ? QByteArray() : QByteArray("\r\n")) + line.toUtf8();
            record_.set(F::Remarks, QByteArrayView(remarks));
        }
    }

    const Card &card_;
    ValueDecoder &decoder_;
    ContactRecord record_;
    const Property *name_ = nullptr; // the first N
    QVarLengthArray<QByteArray, 2> notes_;
    QStringList extra_;
    std::map<QByteArray, QString> groupLabels_;
};

// ---------------------------------------------------------------------------------------
// Reading: the file

// A file's bytes as the reader takes them: UTF-8 (or GBK) text without a byte order mark.
struct CardFile {
    QByteArray bytes;
    bool textIsUtf8 = true;        // values without a character set of their own are UTF-8
    bool linesAreValidUtf8 = true; // and every line is valid UTF-8 as it stands

    static QByteArray unfolded(const QByteArray &bytes)
    {
        QByteArray out;
        out.reserve(bytes.size());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes.at(i);
            if (c == '\r' || c == '\n') {
                qsizetype next = i + 1;
                if (c == '\r' && next < bytes.size() && bytes.at(next) == '\n')
                    ++next;
                if (next < bytes.size() && (bytes.at(next) == ' ' || bytes.at(next) == '\t')) {
                    i = next;
                    continue;
                }
            }
            out += c;
        }
        return out;
    }

    static CardFile of(const QByteArray &file)
    {
        CardFile cards;
        const TextDecoding::Encoding encoding = TextDecoding::detect(file);
        cards.linesAreValidUtf8 = encoding == TextDecoding::Encoding::Utf8; // checked whole, unless it has a BOM
        if (encoding == TextDecoding::Encoding::Utf16LE || encoding == TextDecoding::Encoding::Utf16BE) {
            cards.bytes = TextDecoding::decode(file, encoding).toUtf8();
            cards.linesAreValidUtf8 = true;
        } else if (file.startsWith("\xEF\xBB\xBF")) {
            cards.bytes = file.mid(3);
            cards.linesAreValidUtf8 = TextDecoding::isValidUtf8(cards.bytes);
        } else {
            cards.bytes = file;
        }
        // A fold may fall inside a character (writers that count octets): the encoding is
        // that of the unfolded text.
        cards.textIsUtf8 = encoding != TextDecoding::Encoding::Gb18030 || TextDecoding::isValidUtf8(unfolded(cards.bytes));
        return cards;
    }
};

// The first CR or LF at or after `p`, else `end`: one pass over the line, eight bytes at a time.
const char *lineEnd(const char *p, const char *const end)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr quint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            const quint64 cr = word ^ (ones * '\r'), lf = word ^ (ones * '\n');
            // The high bit of the bytes that are zero: exact up to the first such byte.
            const quint64 zeros = (((cr - ones) & ~cr) | ((lf - ones) & ~lf)) & highs;
            if (zeros)
                return p + std::countr_zero(zeros) / 8;
            p += sizeof word;
        }
    }
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// Calls visit(line, number) for each line of a text, numbered from `before` + 1; a line ends
// at its first CR or LF (CR LF is one end). Returns the number of the last line.
template <typename Visit>
int forEachLine(QByteArrayView text, int before, Visit &&visit)
{
    int number = before;
    const char *start = text.data();
    const char *const end = start + text.size();
    while (start < end) {
        const char *const lineStop = lineEnd(start, end);
        visit(QByteArrayView(start, lineStop - start), ++number);
        if (lineStop == end)
            break;
        start = lineStop + (lineStop + 1 < end && lineStop[0] == '\r' && lineStop[1] == '\n' ? 2 : 1);
    }
    return number;
}

// Where a card begins (a line "BEGIN:VCARD") at or after `from`; -1 when none does.
qsizetype cardStartFrom(QByteArrayView text, qsizetype from)
{
    static constexpr QByteArrayView begin("BEGIN:VCARD");
    for (qsizetype at = text.indexOf(begin, from); at > 0; at = text.indexOf(begin, at + 1)) {
        const qsizetype after = at + begin.size();
        if ((text[at - 1] == '\n' || text[at - 1] == '\r')
            && (after == text.size() || text[after] == '\r' || text[after] == '\n'))
            return at;
    }
    return -1;
}

// Reads the cards of a file, or of a part of one that ends where a card begins (`cardFollows`)
// or with the file, and whose first line is the file's line `linesBefore` + 1.
class FileReader {
public:
    FileReader(const CardFile &file, QByteArrayView part, int linesBefore, bool cardFollows)
        : text_(part), linesBefore_(linesBefore), cardFollows_(cardFollows)
    {
        decoder_.setFileEncoding(file.textIsUtf8, file.linesAreValidUtf8);
    }

    QList<ImportedContact> read()
    {
        const int last = forEachLine(text_, linesBefore_, [this](QByteArrayView line, int number) { physicalLine(line, number); });
        finishLogical();
        if (open_ && cardFollows_)
            closeCard(QStringLiteral("名片没有结束行（END:VCARD），第%1行已是下一张名片").arg(last + 1));
        else if (open_)
            closeCard(QStringLiteral("名片没有结束行（END:VCARD），文件在第%1行就结束了").arg(last));
        return contacts_;
    }

private:
    // A line of the file: the start of a logical line, or the continuation of the one
    // pending. A logical line that is one line of the file is kept as a view into it; one
    // that goes on over more lines is put together in pending_.
    void physicalLine(QByteArrayView line, int number)
    {
        if (hasPending_) {
            if (pendingText().endsWith('=') && pendingHead().quoted && !isCardBoundary(line)) {
                ownPending();
                pending_.chop(1);
                pending_ += line;
                return;
            }
            if (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t')) {
                if (!pendingHead().binary) {
                    ownPending();
                    pending_ += version21_ ? line : line.sliced(1);
                }
                return;
            }
            if (version21_ && !line.isEmpty() && pendingHead().binary && !contains(line, ':'))
                return; // an old card's picture goes on until an empty line
            finishLogical();
        }
        if (isBlank(line))
            return;
        pendingView_ = line;
        pendingOwned_ = false;
        pendingLine_ = number;
        hasPending_ = true;
        pendingHead_.reset();
    }

    // What the head of the pending line's first line names: looked at only when a line that
    // follows could continue it.
    struct Head {
        bool quoted = false; // quoted-printable: a line that ends in "=" goes on
        bool binary = false; // a picture or a sound, whose folded lines are not kept
    };
    const Head &pendingHead()
    {
        if (!pendingHead_) {
            const QByteArrayView head = pendingView_.first(valueColon(pendingView_));
            pendingHead_ = Head{containsNoCase(head, "QUOTED-PRINTABLE"),
                                containsNoCase(head, "BASE64") || containsNoCase(head, "ENCODING=B")};
        }
        return *pendingHead_;
    }

    QByteArrayView pendingText() const { return pendingOwned_ ? QByteArrayView(pending_) : pendingView_; }

    void ownPending()
    {
        if (!pendingOwned_) {
            pending_ = pendingView_.toByteArray();
            pendingOwned_ = true;
        }
    }

    // Nothing but white space (as QByteArray::trimmed() takes it).
    static bool isBlank(QByteArrayView line)
    {
        for (const char c : line)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
                return false;
        return true;
    }

    static bool isCardBoundary(QByteArrayView line)
    {
        const QByteArray upper = line.toByteArray().trimmed().toUpper();
        return upper == "END:VCARD" || upper == "BEGIN:VCARD";
    }

    void finishLogical()
    {
        if (!hasPending_)
            return;
        hasPending_ = false;
        Property &property = card_.next();
        property.line = pendingLine_;
        // A line put together is kept by the property read from it, whose parts point into it.
        if (pendingOwned_)
            property.storage = std::exchange(pending_, QByteArray());
        const QByteArrayView text = pendingOwned_ ? QByteArrayView(property.storage) : pendingView_;
        const bool parsed = parseProperty(text, property);
        const bool boundary = parsed && (property.kind == Kind::Begin || property.kind == Kind::End)
                              && equalsNoCase(trimmed(property.raw), "VCARD");
        if (boundary && property.kind == Kind::Begin) {
            if (open_)
                closeCard(QStringLiteral("名片没有结束行（END:VCARD），第%1行已是下一张名片").arg(pendingLine_));
            open_ = true;
            strayRun_ = false;
            card_.clear();
            card_.error.clear();
            card_.begin = pendingLine_;
            version21_ = false;
            return;
        }
        if (boundary && open_) {
            closeCard(QString());
            return;
        }
        if (!open_ || boundary) {
            if (!strayRun_) {
                ImportedContact stray;
                stray.line = pendingLine_;
                stray.error = QStringLiteral("第%1行起的内容不在任何名片中（没有 BEGIN:VCARD）：%2")
                                  .arg(pendingLine_).arg(excerpt(text));
                contacts_ << stray;
                strayRun_ = true;
            }
            return;
        }
        if (!parsed) {
            if (card_.error.isEmpty())
                card_.error = QStringLiteral("第%1行不是“名称:值”的形式：%2").arg(pendingLine_).arg(excerpt(text));
            return;
        }
        if (property.kind == Kind::Version) {
            version21_ = trimmed(property.raw) == QByteArrayView("2.1");
        }
        card_.keep();
    }

    QString excerpt(QByteArrayView line) const
    {
        QString text = decoder_.fileIsUtf8() ? QString::fromUtf8(line)
                                   : TextDecoding::decode(line.toByteArray(), TextDecoding::Encoding::Gb18030);
        if (text.size() > 40)
            text = text.left(40) + QStringLiteral("…");
        return text;
    }

    void closeCard(const QString &error)
    {
        if (!error.isEmpty() && card_.error.isEmpty())
            card_.error = error;
        CardReader(card_, decoder_).read(contacts_.emplaceBack());
        open_ = false;
        strayRun_ = false;
    }

    QByteArrayView text_;
    int linesBefore_ = 0;
    bool cardFollows_ = false;
    ValueDecoder decoder_;

    QByteArrayView pendingView_; // the pending logical line, when it is one line of the file
    bool pendingOwned_ = false;  // else it is in pending_
    QByteArray pending_;
    int pendingLine_ = 0;
    bool hasPending_ = false;
    std::optional<Head> pendingHead_;
    bool version21_ = false;

    bool open_ = false;
    bool strayRun_ = false;
    Card card_;
    QList<ImportedContact> contacts_;
};

// ---------------------------------------------------------------------------------------
// Writing

QString escapedText(const QString &text)
{
    QString out;
    qsizetype run = 0; // where the characters not yet copied start
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c != u'\\' && c != u',' && c != u';' && c != u'\r' && c != u'\n')
            continue;
        if (run == 0 && out.isEmpty())
            out.reserve(text.size() + 8);
        out += QStringView(text).sliced(run, i - run);
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\\n");
        } else {
            out += QLatin1Char('\\');
            out += QChar(c);
        }
        run = i + 1;
    }
    if (run == 0)
        return text;
    out += QStringView(text).sliced(run);
    return out;
}

// A content line in UTF-8, folded so that no line is longer than 75 octets and no fold falls
// inside a character.
void appendFolded(QByteArray &out, QByteArrayView bytes)
{
    constexpr qsizetype limit = 75;
    qsizetype start = 0;
    bool first = true;
    while (true) {
        const qsizetype room = first ? limit : limit - 1;
        if (bytes.size() - start <= room) {
            if (!first)
                out += ' ';
            out.append(bytes.data() + start, bytes.size() - start);
            out.append("\r\n", 2);
            return;
        }
        qsizetype end = start + room;
        while (end > start && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        if (!first)
            out += ' ';
        out.append(bytes.data() + start, end - start);
        out += "\r\n";
        start = end;
        first = false;
    }
}

// Appends a text in UTF-8 (the bytes QString::toUtf8() gives), escaped as a vCard text value
// is when `escape` is set (see escapedText()).
void appendUtf8(QByteArray &out, QStringView text, bool escape)
{
    const qsizetype old = out.size();
    out.resize(old + text.size() * 3); // room for the longest: three bytes, or two of an escape
    char *const begin = out.data();
    char *o = begin + old;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            if (escape && (c == u'\\' || c == u',' || c == u';')) {
                *o++ = '\\';
                *o++ = char(c);
            } else if (escape && (c == u'\r' || c == u'\n')) {
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                    ++i;
                *o++ = '\\';
                *o++ = 'n';
            } else {
                *o++ = char(c);
            }
        } else {
            o = putUtf8(o, text, i);
        }
    }
    out.resize(o - begin);
}

// Whether a name starts with one of the compound surnames (a Chinese name longer than it).
bool startsWithCompoundSurname(const QString &name)
{
    // Two characters each, looked up by the pair.
    static const std::vector<quint32> pairs = [] {
        std::vector<quint32> list;
        for (const QString &surname : compoundSurnames()) {
            Q_ASSERT(surname.size() == 2);
            list.push_back(quint32(surname.at(0).unicode()) << 16 | surname.at(1).unicode());
        }
        std::sort(list.begin(), list.end());
        return list;
    }();
    if (name.size() <= 2)
        return false;
    const quint32 pair = quint32(name.at(0).unicode()) << 16 | name.at(1).unicode();
    return std::binary_search(pairs.begin(), pairs.end(), pair);
}

std::pair<QString, QString> familyAndGiven(const QString &name)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return {};
    const bool blank = std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c.isSpace(); });
    if (!blank) { // one word
        if (startsWithHan(t)) {
            if (startsWithCompoundSurname(t))
                return {t.left(2), t.mid(2)};
            const qsizetype first = t.at(0).isHighSurrogate() && t.size() > 1 ? 2 : 1;
            return {t.left(first), t.mid(first)};
        }
        return {QString(), t};
    }
    // Two words or more (the text is trimmed).
    const QStringList parts = words(t);
    if (startsWithHan(t))
        return {parts.first(), parts.mid(1).join(QLatin1Char(' '))};
    return {parts.last(), parts.mid(0, parts.size() - 1).join(QLatin1Char(' '))};
}

QString sexValue(const QString &sex)
{
    if (sex == QStringLiteral("男"))
        return QStringLiteral("X-GENDER:M");
    if (sex == QStringLiteral("女"))
        return QStringLiteral("X-GENDER:F");
    // A text the reader would take for M or F is marked as a text of its own.
    const bool mistakable = sexText(sex, false) != sex;
    return (mistakable ? QStringLiteral("X-GENDER;VALUE=text:") : QStringLiteral("X-GENDER:")) + escapedText(sex);
}

QString birthdayValue(const QString &birthday)
{
    // A date as the detail window shows it, with or without its year, is written as a date;
    // anything else as a text, which is read back as it is.
    if (birthday.size() == 10 && birthday.startsWith(QLatin1String("    -"))) {
        const QString monthDay = QStringLiteral("--") + birthday.mid(5, 2) + birthday.mid(8, 2);
        if (parsedBirthday(monthDay, {}) == birthday)
            return QStringLiteral("BDAY:") + monthDay;
    } else if (birthday.size() == 10 && parsedBirthday(birthday, {}) == birthday) {
        return QStringLiteral("BDAY:") + birthday;
    }
    return QStringLiteral("BDAY;VALUE=text:") + escapedText(birthday);
}

} // namespace

QList<ImportedContact> read(const QByteArray &file)
{
    const CardFile cards = CardFile::of(file);
    const QByteArrayView text = cards.bytes;
    // A big file is read in two parts side by side, split where a card begins near its
    // middle: the parts read to what the whole would.
    constexpr qsizetype splitFrom = 1 << 20;
    const qsizetype split = text.size() >= splitFrom ? cardStartFrom(text, text.size() / 2) : -1;
    if (split < 0)
        return FileReader(cards, text, 0, false).read();
    const QByteArrayView first = text.first(split), second = text.sliced(split);
    auto later = std::async(std::launch::async, [&] {
        // The first part ends with a line end: its lines are its line ends.
        const int linesBefore = int(Utf8::lineEnds(first));
        return FileReader(cards, second, linesBefore, false).read();
    });
    QList<ImportedContact> contacts = FileReader(cards, first, 0, true).read();
    contacts.append(later.get());
    return contacts;
}

QByteArray write(const QList<Contact> &contacts)
{
    QByteArray out;
    out.reserve(contacts.size() * 300);
    // Lines are written straight into the file; the few longer than a line may be are taken
    // back and written again folded.
    QByteArray line;
    const auto endLine = [&out, &line](qsizetype start) {
        if (out.size() - start <= 75) {
            out.append("\r\n", 2);
            return;
        }
        line = QByteArray(out.constData() + start, out.size() - start);
        out.truncate(start);
        appendFolded(out, line);
    };
    // A line of a name (ASCII) and an escaped text, or of a name alone.
    const auto put = [&out, &endLine](const char *head, QStringView value = {}, const char *tail = "") {
        const qsizetype start = out.size();
        out += head;
        appendUtf8(out, value, true);
        out += tail;
        endLine(start);
    };
    const auto putText = [&out, &endLine](const QString &whole) {
        const qsizetype start = out.size();
        appendUtf8(out, whole, false);
        endLine(start);
    };
    for (const Contact &c : contacts) {
        std::array<QString, contactFieldCount> texts;
        for (F field : {F::Name, F::Sex, F::Birthday, F::Mobile1, F::Mobile2, F::HomePhone, F::OfficePhone, F::Fax,
                        F::Phs, F::Qq, F::Msn, F::Address, F::Email, F::HomePage, F::Remarks})
            texts[size_t(field)] = c.text(field);
        const auto text = [&texts](F field) -> const QString & { return texts[size_t(field)]; };
        put("BEGIN:VCARD");
        put("VERSION:3.0");
        const auto [family, given] = familyAndGiven(text(F::Name));
        const qsizetype name = out.size();
        out += "N:";
        appendUtf8(out, family, true);
        out += ';';
        appendUtf8(out, given, true);
        out += ";;;";
        endLine(name);
        put("FN:", text(F::Name));
        if (!text(F::Sex).isEmpty())
            putText(sexValue(text(F::Sex)));
        if (!text(F::Birthday).isEmpty())
            putText(birthdayValue(text(F::Birthday)));
        const std::pair<F, const char *> phones[] = {
            {F::Mobile1, "TEL;TYPE=CELL:"}, {F::Mobile2, "TEL;TYPE=CELL,X-MOBILE2:"}, {F::HomePhone, "TEL;TYPE=HOME:"},
            {F::OfficePhone, "TEL;TYPE=WORK:"}, {F::Fax, "TEL;TYPE=FAX:"}, {F::Phs, "TEL;TYPE=X-PHS:"},
        };
        for (const auto &[field, head] : phones)
            if (!text(field).isEmpty())
                put(head, text(field));
        if (!text(F::Qq).isEmpty())
            put("X-QQ:", text(F::Qq));
        if (!text(F::Msn).isEmpty())
            put("X-MSN:", text(F::Msn));
        if (!text(F::Address).isEmpty())
            put("ADR:;;", text(F::Address), ";;;;");
        if (!text(F::Email).isEmpty())
            put("EMAIL:", text(F::Email));
        if (!ContactFields::holdsNothing(F::HomePage, text(F::HomePage)))
            put("URL:", text(F::HomePage));
        if (!text(F::Remarks).isEmpty())
            put("NOTE:", text(F::Remarks));
        bool numbered = false;
        const int category = c.valueRef(F::Category).toInt(&numbered);
        if (numbered && category >= 0 && category < Categories::names().size())
            put("CATEGORIES:", Categories::names().at(category));
        put("END:VCARD");
    }
    return out;
}

} // namespace VCard
