/*
 * Byte order marks decide first. Otherwise a whole-text UTF-8 check decides, with GB18030 as the
 * fallback, and decode strips the mark of the chosen encoding. decodeCharset treats GB2312, GBK
 * and CP936 as GB18030 and falls back to UTF-8 when Qt has no decoder for the name.
 */
#include "contacts/TextDecoding.h"

#include "store/Utf8.h"

#include <QStringDecoder>

#include <future>

namespace TextDecoding {

bool isValidUtf8(QByteArrayView bytes)
{
    // A big file is checked in two halves side by side, split before an ASCII byte: no
    // character goes on over it.
    constexpr qsizetype splitFrom = 1 << 20;
    // Below 1 << 20 bytes, split starts at the end, so one check runs. Otherwise split moves
    // forward past bytes with the high bit set, so it lands on an ASCII byte, which never sits
    // inside a multi-byte sequence. If no such byte is left before the end, the whole text is
    // checked at once.
    qsizetype split = bytes.size() >= splitFrom ? bytes.size() / 2 : bytes.size();
    while (split < bytes.size() && uchar(bytes[split]) >= 0x80)
        ++split;
    if (split >= bytes.size())
        return Utf8::isValid(bytes);
    auto second = std::async(std::launch::async, [bytes, split] { return Utf8::isValid(bytes.sliced(split)); });
    const bool first = Utf8::isValid(bytes.first(split));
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
