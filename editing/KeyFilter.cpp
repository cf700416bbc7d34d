/*
 * Implements the key rules: a text's length in GBK-encoded bytes, the characters number fields
 * accept, and whether a byte limit stops a typed key.
 */
#include "editing/KeyFilter.h"

#include <QStringEncoder>

namespace KeyFilter {

int gbkLength(const QString &text)
{
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(text);
    return int(bytes.size());
}

bool isNumberFieldCharacter(QChar key)
{
    const char16_t c = key.unicode();
    return c == backspace || c == enter || c == u'-' || c == u'/' || (c >= u'0' && c <= u'9');
}

bool overLimit(const QString &textBefore, QChar key, int limitInBytes)
{
    const char16_t c = key.unicode();
    if (c == backspace || c == enter || c == u'-')
        return false;
    // With a limit of 4, "张三" is already 4 bytes, so any further key except Backspace, Enter or
    // "-" is stopped.
    return gbkLength(textBefore) >= limitInBytes;
}

} // namespace KeyFilter
