/*
 * Checks the text helpers the interchange tests rely on. The same short table must be detected and
 * decoded alike in UTF-8 with and without BOM, GB18030, and both UTF-16 byte orders.
 * TextDecoding::isValidUtf8 must agree with Qt's own UTF-8 handling on edge and large inputs.
 * Utf8::isSpace must match QChar::isSpace on every code point, and decodeCharset must accept
 * several charset names. The class adds itself to the interchange list, whose main runs each class
 * with QTest::qExec.
 */
#include "contacts/TextDecoding.h"
#include "store/Utf8.h"

#include <QStringEncoder>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// Defined in tests/interchange/main.cpp as a function-local static, so it is ready even when the
// registrar calls it before main.
std::vector<std::function<std::unique_ptr<QObject>()>> &interchangeTests();

class DecodingTest : public QObject {
    Q_OBJECT

private slots:
    void filesDecodeInTheirEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The expected encoding is stored as int, so the data column needs no metatype of its own.
        QTest::addColumn<int>("encoding");
        const QString text = QStringLiteral("姓名,手机\r\n张三,138");
        QStringEncoder gb("GB18030"), le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE);
        QTest::newRow("utf-8") << text.toUtf8() << int(TextDecoding::Encoding::Utf8);
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << int(TextDecoding::Encoding::Utf8);
        // Without a BOM, GB18030 bytes must still be told apart from UTF-8.
        QTest::newRow("gbk") << QByteArray(gb.encode(text)) << int(TextDecoding::Encoding::Gb18030);
        QTest::newRow("utf-16le with bom") << QByteArray("\xFF\xFE") + QByteArray(le.encode(text)) << int(TextDecoding::Encoding::Utf16LE);
        QTest::newRow("utf-16be with bom") << QByteArray("\xFE\xFF") + QByteArray(be.encode(text)) << int(TextDecoding::Encoding::Utf16BE);
    }
    void filesDecodeInTheirEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QCOMPARE(int(TextDecoding::detect(bytes)), encoding);
        // Every row must decode to the same text, so a byte-order mark must be dropped, not kept
        // as a character.
        QCOMPARE(TextDecoding::decode(bytes), QStringLiteral("姓名,手机\r\n张三,138"));
    }

    // The check agrees with the decoder: what it takes comes back from QString unchanged,
    // what it refuses does not, including the cases around the eight-byte steps.
    void utf8CheckAgreesWithTheDecoder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ascii, longer than eight") << QByteArray("BEGIN:VCARD\r\nFN:Zhang San\r\n");
        // The first byte of 张 lands at offset 7, so its three bytes span offsets 7 to 9, across
        // the first eight-byte step.
        QTest::newRow("chinese after seven ascii") << (QByteArray("1234567") + QStringLiteral("张三").toUtf8());
        QTest::newRow("four-byte character") << QStringLiteral("𠀀 and 😀").toUtf8();
        // "abcdefgh" is exactly eight bytes, so the two-byte character begins the second step.
        QTest::newRow("two-byte at the end") << QByteArray("abcdefgh\xC3\xA9");
        QTest::newRow("cut character at the end") << QByteArray("abcdefgh\xE5\xBC");
        QTest::newRow("gbk bytes") << QByteArray("\xD5\xC5\xC8\xFD");
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF");
        QTest::newRow("overlong three-byte") << QByteArray("\xE0\x80\xAF");
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80");
        QTest::newRow("last surrogate") << QByteArray("\xED\xBF\xBF");
        QTest::newRow("three-byte ends: U+0800, U+D7FF, U+E000, U+FFFF")
            << QByteArray("\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF");
        QTest::newRow("three-byte lead, ascii after one continuation") << QByteArray("\xE5\xBCx");
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
        QTest::newRow("lone continuation in ascii run") << QByteArray("abcdefghij\x80klmnop");
        QTest::newRow("five-byte lead") << QByteArray("\xF8\x88\x80\x80\x80");
        QTest::newRow("nul bytes") << QByteArray("a\0b\0c", 5);
        // Big texts are checked in two halves: characters across the middle, faults on
        // either side of it.
        const QByteArray big = QStringLiteral("张三,13800000000\r\n").toUtf8().repeated(60000);
        QTest::newRow("big, valid") << big;
        QTest::newRow("big, bad byte early") << QByteArray(big).replace(100, 1, "\xFF");
        QTest::newRow("big, cut character late") << QByteArray(big).remove(big.size() - 100, 1);
        // Three bytes per character times 400,000 gives 1,200,000 bytes with no ASCII at all.
        QTest::newRow("big, chinese only") << QStringLiteral("张").toUtf8().repeated(400000);
    }
    void utf8CheckAgreesWithTheDecoder()
    {
        QFETCH(QByteArray, bytes);
        // Two references must agree with the check. In the first, invalid bytes decode to
        // replacement characters, so the round trip no longer equals the input.
        QCOMPARE(TextDecoding::isValidUtf8(bytes), QString::fromUtf8(bytes).toUtf8() == bytes);
        QCOMPARE(TextDecoding::isValidUtf8(bytes), QByteArrayView(bytes).isValidUtf8());
    }

    // White space is told in UTF-8 as QChar tells it, for every code point.
    void utf8SpacesAsQCharTellsThem()
    {
        // Covers all 0x110000 values, surrogates included. QFAIL names the first mismatch as U+
        // and at least four hex digits.
        for (char32_t c = 0; c <= 0x10FFFF; ++c)
            if (Utf8::isSpace(c) != QChar::isSpace(c))
                QFAIL(qPrintable(QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0'))));
    }

    void charsetsOfOldCards()
    {
        QStringEncoder gb("GB18030");
        const QByteArray bytes = gb.encode(QStringLiteral("欧阳娜娜"));
        for (const char *name : {"GB2312", "gbk", "GB18030"})
            QCOMPARE(TextDecoding::decodeCharset(bytes, name), QStringLiteral("欧阳娜娜"));
        QCOMPARE(TextDecoding::decodeCharset(QStringLiteral("张三").toUtf8(), "UTF-8"), QStringLiteral("张三"));
        // An unknown charset name must not lose UTF-8 text.
        QCOMPARE(TextDecoding::decodeCharset(QStringLiteral("张三").toUtf8(), "no-such-charset"), QStringLiteral("张三"));
    }
};

// Same registrar pattern: appends this class's factory before main runs.
static const bool registered = [] {
    interchangeTests().push_back([] { return std::make_unique<DecodingTest>(); });
    return true;
}();

#include "test_decoding.moc"
