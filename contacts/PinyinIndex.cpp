/*
 * Matches typed Latin keys against names by their pinyin. nameOf() splits a name into syllables,
 * interns them in syllables_ and caches the name's run of syllable ids with bit masks of the
 * letters it holds. A Latin word is kept as one syllable; each Chinese character is transliterated
 * by both ICU readings. matches() first rejects keys by those masks, then follows the key through
 * consecutive syllables, each of which may supply any beginning of one of its spellings. The
 * caches only grow: characters, words and names are each worked out once.
 */
#include "contacts/PinyinIndex.h"

#include <QChar>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// ICU's two readings of Chinese characters, made once for the program: building them
// compiles large rule sets (a fifth of a second).
struct Transliterators {
    std::unique_ptr<icu::Transliterator> asName;
    std::unique_ptr<icu::Transliterator> asText;

    // A function-local static, so both transliterators are built on the first call and shared by
    // every call after it.
    static Transliterators &get()
    {
        static Transliterators t;
        return t;
    }

private:
    Transliterators()
    {
        // Both readings are kept, so a character that reads differently as part of a name matches
        // either spelling.
        asName = make("Han-Latin/Names");
        asText = make("Han-Latin");
    }
    static std::unique_ptr<icu::Transliterator> make(const char *id)
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance(icu::UnicodeString(id, -1, US_INV), UTRANS_FORWARD, status));
        // The exception leaves the first characterSyllable() call that needed ICU.
        if (U_FAILURE(status) || !t)
            throw std::runtime_error(QStringLiteral("无法载入 ICU 的汉字拼音转写规则（%1）：%2")
                                         .arg(QString::fromLatin1(id), QString::fromLatin1(u_errorName(status)))
                                         .toStdString());
        return t;
    }
};

inline uint32_t letterBit(char c)
{
    // c must be a lower-case ASCII letter; otherwise the shift goes outside the 32 bits.
    return 1u << unsigned(c - 'a');
}

inline bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// The spellings of a transliterated syllable: its letters in lower case, tone marks left
// out; a ü also as "v", the way pinyin keyboards type it.
void addSpellings(const icu::UnicodeString &latin, std::vector<std::string> &out)
{
    // Decomposition splits ü into u plus U+0308, so the diaeresis can be seen apart from its
    // letter.
    const QString text = QString(reinterpret_cast<const QChar *>(latin.getBuffer()), latin.length())
                             .normalized(QString::NormalizationForm_D);
    std::string withU, withV;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 && QChar::isLetter(u)) {
            const char lower = char(u >= 'A' && u <= 'Z' ? u + 32 : u);
            withU += lower;
            withV += lower;
        } else if (u == 0x0308 && !withV.empty() && withV.back() == 'u') {
            withV.back() = 'v';
        }
        // other marks (the tones) and anything else are left out
    }
    for (const std::string &s : {withU, withV})
        if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end())
            out.push_back(s);
}

bool isHan(char32_t c)
{
    // The letter test keeps out Han-script characters that are not letters. This is narrower than
    // FieldTexts::isHan's ranges.
    return QChar::script(c) == QChar::Script_Han && QChar::isLetter(c);
}

} // namespace

PinyinIndex::PinyinIndex() = default;
PinyinIndex::~PinyinIndex() = default;

bool PinyinIndex::isPinyinKeyword(const QString &keyword)
{
    // Only ASCII letters and blanks are allowed, with at least one letter, so "" and "   " are
    // both false.
    bool letter = false;
    for (const QChar c : keyword) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
            letter = true;
        else if (u != ' ')
            return false;
    }
    return letter;
}

QString PinyinIndex::keyOf(const QString &keyword)
{
    // "Zhang San" gives "zhangsan", the form matches() expects.
    QString key;
    for (const QChar c : keyword)
        if (c != QLatin1Char(' '))
            key += c.toLower();
    return key;
}

uint32_t PinyinIndex::addSyllable(std::vector<std::string> spellings)
{
    syllables_.push_back(Syllable{std::move(spellings)});
    // A syllable's id is its index in syllables_. Syllables are never removed, so ids stay valid.
    return uint32_t(syllables_.size() - 1);
}

uint32_t PinyinIndex::characterSyllable(char32_t c)
{
    if (const auto it = characters_.find(c); it != characters_.end())
        return it->second;
    Transliterators &t = Transliterators::get();
    std::vector<std::string> spellings;
    for (icu::Transliterator *reading : {t.asName.get(), t.asText.get()}) {
        icu::UnicodeString text(static_cast<UChar32>(c));
        reading->transliterate(text);
        addSpellings(text, spellings);
    }
    const uint32_t id = addSyllable(std::move(spellings));
    characters_.emplace(c, id);
    return id;
}

uint32_t PinyinIndex::wordSyllable(const std::string &word)
{
    if (const auto it = words_.find(word); it != words_.end())
        return it->second;
    // A Latin word is a syllable whose only spelling is the word itself.
    const uint32_t id = addSyllable({word});
    words_.emplace(word, id);
    return id;
}

const PinyinIndex::Name &PinyinIndex::nameOf(std::string_view nameUtf8)
{
    if (const auto it = names_.find(nameUtf8); it != names_.end())
        return it->second;
    // Full-width forms as half-width, accents apart from their letters.
    const QString text = QString::fromUtf8(nameUtf8.data(), qsizetype(nameUtf8.size()))
                             .normalized(QString::NormalizationForm_KD);
    Name name;
    // A name's syllable ids lie next to each other in syllableIds_, from `first` for `count`
    // entries.
    name.first = uint32_t(syllableIds_.size());
    std::string word;
    auto endWord = [&] {
        if (!word.empty())
            syllableIds_.push_back(wordSyllable(word));
        word.clear();
    };
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80 && QChar::isLetter(c)) {
            // Digits and characters that are neither Latin letters nor Chinese end the current
            // word and add nothing.
            word += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        } else if (QChar::isMark(c)) {
            continue; // an accent: the word goes on
        } else {
            endWord();
            if (isHan(c))
                syllableIds_.push_back(characterSyllable(c));
        }
    }
    endWord();
    name.count = uint32_t(syllableIds_.size()) - name.first;
    // Every spelling is non-empty, so front() is safe. `initials` collects the letters a syllable
    // may begin with, and `letters` every letter in the name.
    for (uint32_t i = name.first; i < name.first + name.count; ++i)
        for (const std::string &s : syllables_[syllableIds_[i]].spellings) {
            name.initials |= letterBit(s.front());
            for (const char l : s)
                name.letters |= letterBit(l);
        }
    // The key is copied into a std::string, because the view may point into a temporary buffer.
    return names_.emplace(std::string(nameUtf8), name).first->second;
}

bool PinyinIndex::matches(std::string_view nameUtf8, std::string_view key)
{
    const size_t length = key.size();
    // Bit `length` must fit in the 64-bit `done` and `reach`, which caps a key at 63 letters.
    if (length == 0 || length > 63)
        return false;
    uint32_t keyLetters = 0;
    for (const char c : key) {
        // Upper case or blanks make the key fail. keyOf() gives keys without either.
        if (!isLower(c))
            return false;
        keyLetters |= letterBit(c);
    }
    const Name &name = nameOf(nameUtf8);
    // Every letter of the key must be somewhere, and its first one must begin a syllable.
    if (!(name.initials & letterBit(key.front())) || (keyLetters & ~name.letters))
        return false;

    // Bit p of `reach`: the first p letters of the key are matched by pieces ending with the
    // syllable just read. A run may start at any syllable: p = 0 is always there.
    const uint64_t done = uint64_t(1) << length;
    uint64_t reach = 0;
    for (uint32_t i = name.first; i < name.first + name.count; ++i) {
        const Syllable &syllable = syllables_[syllableIds_[i]];
        // Adding bit 0 lets a match start at this syllable.
        uint64_t from = reach | 1;
        uint64_t next = 0;
        while (from) {
            const unsigned p = unsigned(__builtin_ctzll(from));
            from &= from - 1;
            if (p >= length)
                continue;
            for (const std::string &s : syllable.spellings) {
                // A piece is any beginning of the spelling that the key goes on with.
                size_t common = 0;
                // Worked example: key "zs" on 张三 with spellings "zhang" and "san". The first
                // syllable gives bit 1. The second, from p = 1, matches "s", sets bit 2, which is
                // `done`, and the name matches.
                while (common < s.size() && p + common < length && s[common] == key[p + common])
                    ++common;
                if (common)
                    next |= ((uint64_t(1) << common) - 1) << (p + 1);
            }
        }
        if (next & done)
            return true;
        // Only positions reached at this syllable carry on, so the pieces of a match come from
        // consecutive syllables.
        reach = next;
    }
    return false;
}

bool PinyinIndex::matches(const QString &name, const QString &key)
{
    // The name is converted to UTF-8 because names_ is keyed by UTF-8 bytes.
    const QByteArray n = name.toUtf8(), k = key.toUtf8();
    return matches(std::string_view(n.constData(), size_t(n.size())), std::string_view(k.constData(), size_t(k.size())));
}

QList<QStringList> PinyinIndex::readings(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    const Name &n = nameOf(std::string_view(utf8.constData(), size_t(utf8.size())));
    QList<QStringList> out;
    // Each syllable gives one list of its spellings; a Latin word gives itself.
    for (uint32_t i = n.first; i < n.first + n.count; ++i) {
        QStringList spellings;
        for (const std::string &s : syllables_[syllableIds_[i]].spellings)
            spellings << QString::fromStdString(s);
        out << spellings;
    }
    return out;
}
