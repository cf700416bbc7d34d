#include "contacts/TextDecoding.h"

#include <QStringEncoder>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

std::vector<std::function<std::unique_ptr<QObject>()>> &interchangeTests();

class DecodingTest : public QObject {
    Q_OBJECT

private slots:
    void filesDecodeInTheirEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        const QString text = QStringLiteral("姓名,手机\r\n张三,138");
        QStringEncoder gb("GB18030"), le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE);
        QTest::newRow("utf-8") << text.toUtf8() << int(TextDecoding::Encoding::Utf8);
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << int(TextDecoding::Encoding::Utf8);
        QTest::newRow("gbk") << QByteArray(gb.encode(text)) << int(TextDecoding::Encoding::Gb18030);
        QTest::newRow("utf-16le with bom") << QByteArray("\xFF\xFE") + QByteArray(le.encode(text)) << int(TextDecoding::Encoding::Utf16LE);
        QTest::newRow("utf-16be with bom") << QByteArray("\xFE\xFF") + QByteArray(be.encode(text)) << int(TextDecoding::Encoding::Utf16BE);
    }
    void filesDecodeInTheirEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QCOMPARE(int(TextDecoding::detect(bytes)), encoding);
        QCOMPARE(TextDecoding::decode(bytes), QStringLiteral("姓名,手机\r\n张三,138"));
    }

    void charsetsOfOldCards()
    {
        QStringEncoder gb("GB18030");
        const QByteArray bytes = gb.encode(QStringLiteral("欧阳娜娜"));
        for (const char *name : {"GB2312", "gbk", "GB18030"})
            QCOMPARE(TextDecoding::decodeCharset(bytes, name), QStringLiteral("欧阳娜娜"));
        QCOMPARE(TextDecoding::decodeCharset(QStringLiteral("张三").toUtf8(), "UTF-8"), QStringLiteral("张三"));
        QCOMPARE(TextDecoding::decodeCharset(QStringLiteral("张三").toUtf8(), "no-such-charset"), QStringLiteral("张三"));
    }
};

static const bool registered = [] {
    interchangeTests().push_back([] { return std::make_unique<DecodingTest>(); });
    return true;
}();

#include "test_decoding.moc"
