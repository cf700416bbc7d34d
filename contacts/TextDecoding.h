#pragma once
#include <QByteArray>
#include <QString>

// Files people bring come in the encodings their programs wrote: UTF-8 with or without a
// byte order mark, UTF-16 with one, or the Chinese code pages (GBK and GB18030, which
// spreadsheet and phone programs on Chinese systems use).
namespace TextDecoding {

enum class Encoding { Utf8, Utf16LE, Utf16BE, Gb18030 };

// The encoding of a whole file: by its byte order mark; else UTF-8 when every byte
// sequence is valid UTF-8; else GB18030 (a superset of GBK and GB2312).
Encoding detect(const QByteArray &bytes);

// The file's text in its encoding, without the byte order mark.
QString decode(const QByteArray &bytes);
QString decode(const QByteArray &bytes, Encoding encoding);

// A text in a named character set, as vCard 2.1 names it ("UTF-8", "GB2312", "GBK",
// "GB18030", "BIG5", ...); UTF-8 for names Qt does not know.
QString decodeCharset(const QByteArray &bytes, const QByteArray &charset);

// Whether the bytes are UTF-8 as QString::fromUtf8() takes them without a replacement.
bool isValidUtf8(QByteArrayView bytes);

} // namespace TextDecoding
