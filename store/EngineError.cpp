#include "store/EngineError.h"

#include "store/DbConnection.h"

#include <sqlite3.h>

namespace {

// A failure class, worded once for ordinary access and once for compaction.
struct Wording {
    int codes[3];
    const char16_t *access;
    const char16_t *compaction;
};

// %1 is the quoted file name; %2 the seconds a busy file was waited for.
const Wording wordings[] = {
    {{SQLITE_NOTADB, SQLITE_CORRUPT, -1}, u"文件%1不是有效的数据库，或已损坏",
     u"文件%1不是有效的数据库，或已损坏，未作压缩"},
    {{SQLITE_BUSY, SQLITE_LOCKED, -1}, u"数据库文件%1正被其他程序使用，等待 %2 秒后仍无法访问",
     u"数据库文件%1正被其他程序使用，不能压缩；请先关闭使用它的程序"},
    {{SQLITE_READONLY, SQLITE_PERM, SQLITE_CANTOPEN}, u"数据库文件%1不能写入",
     u"数据库文件%1或其文件夹不能写入，未能压缩"},
    {{SQLITE_FULL, -1, -1}, u"磁盘已满，数据库文件%1不能写入", u"磁盘已满，数据库文件%1未能压缩"},
};

} // namespace

QString engineErrorText(int code, EngineWork work, const QString &file, const QString &detail,
                        const QString &context)
{
    const QString quoted = quotedFileName(file);
    for (const Wording &w : wordings) {
        for (int c : w.codes) {
            if (c == (code & 0xFF)) {
                const QString text = QString::fromUtf16(work == EngineWork::Access ? w.access : w.compaction);
                // One pass over the text, so a "%2" inside the file name stays as it is.
                return text.contains(QLatin1String("%2"))
                           ? text.arg(quoted, QString::number(DbConnection::busyTimeoutMs / 1000))
                           : text.arg(quoted);
            }
        }
    }
    const QString in = context.isEmpty() ? QString() : QStringLiteral("（%1）").arg(context);
    if (work == EngineWork::Compaction)
        return QStringLiteral("压缩数据库文件%1失败：%2").arg(quoted, detail);
    if (detail.startsWith(QLatin1String("no such table: ")))
        return QStringLiteral("数据库%1中找不到表 %2%3").arg(quoted, detail.mid(15), in);
    if (detail.startsWith(QLatin1String("no such column: ")))
        return QStringLiteral("数据库%1中找不到字段 %2%3").arg(quoted, detail.mid(16), in);
    if (detail.contains(QLatin1String("syntax error")) || detail.contains(QLatin1String("incomplete input")))
        return QStringLiteral("SQL 语句有误：%1%2").arg(detail, in);
    return QStringLiteral("数据库%1操作失败：%2%3").arg(quoted, detail, in);
}
