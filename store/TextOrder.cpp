#include "store/TextOrder.h"
#include "store/Utf8.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Per-character weights for the Basic Multilingual Plane, ranked once by the Chinese
// (pinyin) collation of the locale library. Comparing weights character by character is
// what makes ordering 100 000 names fast enough for the grid.
class WeightTable {
public:
    static const WeightTable &instance()
    {
        static WeightTable table;
        return table;
    }
    quint32 operator()(char32_t cp) const
    {
        return cp < weights_.size() ? weights_[cp] : 0x1000000u + cp;
    }

private:
    WeightTable() : weights_(0x10000, 0)
    {
        QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        struct Entry {
            char16_t cp;
            QCollatorSortKey key;
        };
        std::vector<Entry> entries;
        entries.reserve(0x10000);
        for (char32_t cp = 1; cp < 0x10000; ++cp) {
            if ((cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xE000 && cp <= 0xF8FF))
                continue; // surrogates and private use: ranked after everything else below
            const QChar ch{char16_t(cp)};
            entries.push_back({char16_t(cp), collator.sortKey(QString(ch))});
        }
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return a.key.compare(b.key) < 0;
        });
        quint32 rank = 1;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i > 0 && entries[i - 1].key.compare(entries[i].key) != 0)
                ++rank;
            weights_[entries[i].cp] = rank;
        }
        for (char32_t cp = 0xD800; cp <= 0xF8FF; ++cp)
            weights_[cp] = 0x800000u + cp;
    }
    std::vector<quint32> weights_;
};

} // namespace

namespace TextOrder {

int compare(std::string_view a, std::string_view b)
{
    const WeightTable &w = WeightTable::instance();
    auto pa = reinterpret_cast<const unsigned char *>(a.data()), ea = pa + a.size();
    auto pb = reinterpret_cast<const unsigned char *>(b.data()), eb = pb + b.size();
    while (pa < ea && pb < eb) {
        if (*pa == *pb && *pa < 0x80) { // same ASCII byte: same weight
            ++pa, ++pb;
            continue;
        }
        const quint32 wa = w(nextCodePoint(pa, ea)), wb = w(nextCodePoint(pb, eb));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    if (pa < ea || pb < eb)
        return pa < ea ? 1 : -1;
    const int bytes = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (bytes != 0)
        return bytes < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compare(QStringView a, QStringView b)
{
    const WeightTable &w = WeightTable::instance();
    qsizetype i = 0, j = 0;
    auto next = [](QStringView s, qsizetype &k) -> char32_t {
        const QChar c = s[k++];
        if (c.isHighSurrogate() && k < s.size() && s[k].isLowSurrogate())
            return QChar::surrogateToUcs4(c, s[k++]);
        return c.unicode();
    };
    while (i < a.size() && j < b.size()) {
        const quint32 wa = w(next(a, i)), wb = w(next(b, j));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Same weights: fall back to the code points, as the UTF-8 form does with its bytes.
    const int raw = a.compare(b, Qt::CaseSensitive);
    return raw == 0 ? 0 : (raw < 0 ? -1 : 1);
}

} // namespace TextOrder
