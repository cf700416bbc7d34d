#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Names by how they sound: a keyword of Latin letters finds the names whose pinyin holds it.
//
// A name is read as a row of syllables. Each Chinese character is one syllable, spelled as
// ICU's Han-Latin transliteration reads it, once as a name (surnames as surnames: 单 shan,
// 曾 zeng) and once as plain text (单 dan, 曾 ceng): both spellings count, tone marks left
// out; a ü is spelled both "u" and "v". Each run of Latin letters is one syllable spelled as
// written (full-width forms as half-width, accents left out, any case). Everything else
// (blanks, digits, signs, other scripts) only separates syllables.
//
// The keyword matches when it can be cut into pieces, one for each syllable of a run of
// consecutive syllables, where every piece is a beginning (at least the first letter) of a
// spelling of its syllable. So for 张三丰 (zhang san feng): "zs", "zsf", "sf", "zhangsan",
// "zhang", "zhangs", "zsfeng", "zhsanf" match; "zf" (not consecutive), "hang" (not a
// beginning) and "zhangsanfengx" do not.
//
// The readings of a character and then of a name are worked out the first time they are
// needed and kept for as long as the index lives; a search then only looks them up.
class PinyinIndex {
public:
    PinyinIndex();
    ~PinyinIndex();
    PinyinIndex(const PinyinIndex &) = delete;
    PinyinIndex &operator=(const PinyinIndex &) = delete;

    // A keyword the index can look for: ASCII letters and blanks only, at least one letter.
    static bool isPinyinKeyword(const QString &keyword);
    // The keyword as the index takes it: blanks removed, lower case.
    static QString keyOf(const QString &keyword);

    // Whether the name (UTF-8) matches the key (as keyOf gives it). Keys of more than 63
    // letters match nothing.
    bool matches(std::string_view nameUtf8, std::string_view key);
    bool matches(const QString &name, const QString &key);

    // The syllables of a name, each with its spellings: what the index matches against.
    QList<QStringList> readings(const QString &name);
    // Names whose readings are kept.
    size_t keptNames() const { return names_.size(); }

private:
    struct Syllable {
        std::vector<std::string> spellings;
    };
    struct Name {
        uint32_t first = 0;   // its syllables: syllableIds_[first, first + count)
        uint32_t count = 0;
        uint32_t initials = 0; // a bit per letter that starts a spelling
        uint32_t letters = 0;  // a bit per letter of any spelling
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };

    const Name &nameOf(std::string_view nameUtf8);
    uint32_t characterSyllable(char32_t c);
    uint32_t wordSyllable(const std::string &word);
    uint32_t addSyllable(std::vector<std::string> spellings);

    std::vector<Syllable> syllables_;
    std::vector<uint32_t> syllableIds_;
    std::unordered_map<char32_t, uint32_t> characters_;
    std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> words_;
    std::unordered_map<std::string, Name, Hash, std::equal_to<>> names_;
};
