#include "contacts/TextDecoding.h"

#include <QStringDecoder>

#include <cstring>
#include <future>

namespace TextDecoding {

namespace {

bool isValidUtf8Run(QByteArrayView bytes)
{
    // The sequences the UTF-8 decoder takes without error: no overlong form, no surrogate,
    // nothing past U+10FFFF. Files are mostly ASCII, taken eight bytes at a time (Qt's own
    // check goes a character at a time, and a file is checked whole before it is read).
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

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    // A big file is checked in two halves side by side, split before an ASCII byte: no
    // character goes on over it.
    constexpr qsizetype splitFrom = 1 << 20;
    qsizetype split = bytes.size() >= splitFrom ? bytes.size() / 2 : bytes.size();
    while (split < bytes.size() && uchar(bytes[split]) >= 0x80)
        ++split;
    if (split >= bytes.size())
        return isValidUtf8Run(bytes);
    auto second = std::async(std::launch::async, [bytes, split] { return isValidUtf8Run(bytes.sliced(split)); });
    const bool first = isValidUtf8Run(bytes.first(split));
    return second.get() && first;
}

Encoding detect(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Encoding::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        return Encoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return Encoding::Utf16BE;
    return isValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Gb18030;
}

QString decode(const QByteArray &bytes, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: {
        const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        return QString::fromUtf8(body);
    }
    case Encoding::Utf16LE: {
        QStringDecoder utf16(QStringDecoder::Utf16LE);
        return utf16.decode(bytes.startsWith("\xFF\xFE") ? bytes.mid(2) : bytes);
    }
    case Encoding::Utf16BE: {
        QStringDecoder utf16(QStringDecoder::Utf16BE);
        return utf16.decode(bytes.startsWith("\xFE\xFF") ? bytes.mid(2) : bytes);
    }
    case Encoding::Gb18030: {
        QStringDecoder gb("GB18030");
        return gb.isValid() ? QString(gb.decode(bytes)) : QString::fromUtf8(bytes);
    }
    }
    return QString::fromUtf8(bytes);
}

QString decode(const QByteArray &bytes)
{
    return decode(bytes, detect(bytes));
}

QString decodeCharset(const QByteArray &bytes, const QByteArray &charset)
{
    const QByteArray name = charset.trimmed().toUpper();
    if (name.isEmpty() || name == "UTF-8" || name == "UTF8")
        return QString::fromUtf8(bytes);
    // GB2312 and GBK texts are GB18030 texts; GB18030 decodes all three.
    const QByteArray codec = (name == "GB2312" || name == "GBK" || name == "CP936") ? QByteArray("GB18030") : name;
    QStringDecoder decoder(codec.constData());
    return decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromUtf8(bytes);
}

} // namespace TextDecoding
