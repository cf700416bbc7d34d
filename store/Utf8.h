#pragma once
#include <QByteArray>
#include <QChar>
#include <QStringDecoder>
#include <QStringView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

// Reads one code point of UTF-8 text and moves past it; stops at `end`, so a text cut in
// the middle of a character ends there.
inline char32_t nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = c & (0x3F >> extra);
    while (extra-- > 0 && p < end && (*p & 0xC0) == 0x80)
        cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

// Writes the character of `text` at `i` that is not ASCII as the bytes QString::toUtf8()
// gives for it (a surrogate pair as one four-byte character, moving `i` past its second
// half) and returns the new end. `out` has room for at least three bytes, or four for a pair.
inline char *putUtf8(char *out, QStringView text, qsizetype &i)
{
    const char16_t c = text[i].unicode();
    if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        const char32_t u = QChar::surrogateToUcs4(c, text[i + 1].unicode());
        ++i;
        *out++ = char(0xF0 | (u >> 18));
        *out++ = char(0x80 | ((u >> 12) & 0x3F));
        *out++ = char(0x80 | ((u >> 6) & 0x3F));
        *out++ = char(0x80 | (u & 0x3F));
    } else if (QChar::isSurrogate(c)) {
        // Half a pair: whatever the conversion writes for it (no more than three bytes).
        const QByteArray replaced = text.sliced(i, 1).toUtf8();
        out = std::copy(replaced.cbegin(), replaced.cend(), out);
    } else {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

namespace Utf8 {

// Appends the bytes QString::toUtf8() gives for a text, without a QByteArray of its own.
inline void append(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * 3); // room for the longest: three bytes a unit
    char *const begin = out.data() + start;
    char *o = begin;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            *o++ = char(c);
        else
            o = putUtf8(o, text, i);
    }
    out.resize(start + (o - begin));
}

// The text of UTF-8 bytes, all of it: QString::fromUtf8() drops a byte order mark at the
// start, which a stored text or a part of a value keeps.
inline QString text(QByteArrayView utf8)
{
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder.decode(utf8);
}

// The first character's code point; 0 for an empty text.
inline char32_t firstCodePoint(QByteArrayView utf8)
{
    auto p = reinterpret_cast<const unsigned char *>(utf8.data());
    return utf8.isEmpty() ? 0 : nextCodePoint(p, p + utf8.size());
}

// Where the last character starts.
inline qsizetype lastCharacter(QByteArrayView utf8)
{
    qsizetype at = utf8.size() - 1;
    while (at > 0 && (uchar(utf8[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

inline char32_t lastCodePoint(QByteArrayView utf8)
{
    return utf8.isEmpty() ? 0 : firstCodePoint(utf8.sliced(lastCharacter(utf8)));
}

// QChar::isSpace(): no character past U+3000 (the ideographic space) is white space, so
// Chinese text is told without a look at Unicode's tables.
inline bool isSpace(char32_t c)
{
    return c <= 0x3000 && QChar::isSpace(c);
}

// Blanks of any kind cut from both ends, as QString::trimmed() cuts them.
inline QByteArrayView trimmed(QByteArrayView utf8)
{
    while (!utf8.isEmpty()) {
        auto p = reinterpret_cast<const unsigned char *>(utf8.data());
        if (!isSpace(nextCodePoint(p, p + utf8.size())))
            break;
        utf8 = utf8.sliced(p - reinterpret_cast<const unsigned char *>(utf8.data()));
    }
    while (!utf8.isEmpty() && isSpace(lastCodePoint(utf8)))
        utf8.truncate(lastCharacter(utf8));
    return utf8;
}

// Nothing but white space of any kind, as QString::trimmed() takes it (empty too): ASCII
// looked at byte by byte, anything else as characters.
inline bool isBlank(QByteArrayView utf8)
{
    for (const char c : utf8) {
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            continue;
        return uchar(c) >= 0x80 && trimmed(utf8).isEmpty();
    }
    return true;
}

// How many line ends a text holds: its LFs, and its CRs that come before anything but an
// LF (CR LF is one end, as a line walk takes it). Sixteen bytes at a time where the processor
// has SSE2 (every x86-64 one).
inline qsizetype lineEnds(QByteArrayView text)
{
    const char *p = text.data();
    qsizetype n = text.size(), count = 0;
#if defined(__SSE2__)
    const __m128i lfs = _mm_set1_epi8('\n'), crs = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    while (n > 16) { // the byte after each block is looked at too
        // Each byte of `ends` counts the line ends at its place in up to 255 blocks.
        __m128i ends = zero;
        for (int blocks = 0; blocks < 255 && n > 16; ++blocks, p += 16, n -= 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
            const __m128i lf = _mm_cmpeq_epi8(here, lfs);
            const __m128i crAlone = _mm_andnot_si128(_mm_cmpeq_epi8(next, lfs), _mm_cmpeq_epi8(here, crs));
            ends = _mm_sub_epi8(ends, _mm_or_si128(lf, crAlone)); // a match is -1
        }
        const __m128i sums = _mm_sad_epu8(ends, zero); // two sums of eight bytes
        count += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] == '\n' || (p[i] == '\r' && !(i + 1 < n && p[i + 1] == '\n')))
            ++count;
    return count;
}

// Whether the bytes are UTF-8 as the decoder takes them without a replacement: no overlong
// form, no surrogate, nothing past U+10FFFF. Texts are mostly ASCII, taken eight bytes at a
// time (QByteArrayView::isValidUtf8() goes a character at a time).
inline bool isValid(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p < end) {
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        if ((c & 0xF0) == 0xE0 && end - p >= 3) {
            // Three bytes, as every Chinese character of the basic plane: the usual case.
            if ((p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
                return false;
            const char32_t cp = char32_t(c & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            p += 3;
            continue;
        }
        int extra = 0;
        char32_t cp = 0, least = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

} // namespace Utf8
