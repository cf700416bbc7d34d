// libFuzzer target: the Jet-dialect translator on any statement text and any literal content.
//
// The input is split at its first NUL byte into a statement skeleton and a literal's content
// (both read as UTF-8). Three things are translated:
//   1. the whole input as a statement: it translates or is refused with an EngineError;
//   2. the skeleton with the content placed in it as a double-quoted literal, written the
//      way the program writes literals (JetDialect::inLiteral);
//   3. the program's own statements (the four searches, the delete) with the content as
//      the keyword or the name.
// In 2 and 3 the content is framed by a marker that nothing else in the statement holds:
// the content must come back whole among the bound literals, and the marker must never
// appear in the SQL text that goes to SQLite.
#include "contacts/Statements.h"
#include "store/EngineError.h"
#include "store/JetDialect.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kMarker = QStringLiteral("TLMARK7");

const Schema &contactSchema()
{
    static const Schema schema = [] {
        Schema s;
        auto &xinxi = s.tables[QStringLiteral("xinxi")];
        for (const char *c : {"姓名", "性别", "生日", "手机号码1", "手机号码2", "小灵通", "msn", "qq", "家庭电话",
                              "办公电话", "传真", "通信地址", "电子邮箱", "个人主页", "备注"})
            xinxi.insert(QString::fromUtf8(c), FieldType::Text);
        xinxi.insert(QStringLiteral("id"), FieldType::Integer);
        xinxi.insert(QString::fromUtf8("类型"), FieldType::Integer);
        xinxi.insert(QString::fromUtf8("修改日期"), FieldType::DateTime);
        auto &leixing = s.tables[QStringLiteral("leixing")];
        leixing.insert(QStringLiteral("id"), FieldType::Integer);
        leixing.insert(QString::fromUtf8("类型"), FieldType::Text);
        return s;
    }();
    return schema;
}

[[noreturn]] void fail(const char *what, const QString &statement, const TranslatedStatement &t)
{
    std::fprintf(stderr, "%s\nstatement: %s\nsql: %s\nliterals: %s\n", what, qPrintable(statement),
                 t.sql.constData(), qPrintable(t.literals.join(QStringLiteral(" | "))));
    std::abort();
}

// Translates a statement in which `literal` stands as one literal; the marker must stay out
// of the SQL text and, when `expected` is given, that literal must be among the bound ones.
void checkLiteralStaysBound(const QString &statement, const QString &expected)
{
    TranslatedStatement t;
    try {
        t = JetDialect::translate(statement, contactSchema());
    } catch (const EngineError &) {
        fail("a statement with well-formed literals was refused", statement, t);
    }
    if (t.sql.contains(kMarker.toUtf8()))
        fail("literal content reached the SQL text", statement, t);
    if (!expected.isNull() && !t.literals.contains(expected))
        fail("the literal did not come back whole", statement, t);
}

// A skeleton that cannot open or close a literal or a comment of its own, and does not
// hold the marker: whatever the translation does with it, only the literal placed in it
// can bring the marker into the SQL text.
QString plainSkeleton(QString s)
{
    s.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
    while (s.contains(QLatin1String("--")) || s.contains(QLatin1String("/*")) || s.contains(kMarker))
        s.replace(QLatin1String("--"), QLatin1String("-")).replace(QLatin1String("/*"), QLatin1String("/")).remove(kMarker);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    // 1. Any text: translated or refused, never a crash.
    try {
        (void)JetDialect::translate(QString::fromUtf8(input), contactSchema());
    } catch (const EngineError &) {
    }

    const qsizetype nul = input.indexOf('\0');
    const QString skeleton = plainSkeleton(QString::fromUtf8(input.left(nul < 0 ? input.size() : nul)));
    const QString content = nul < 0 ? QString() : QString::fromUtf8(input.mid(nul + 1));
    const QString framed = kMarker + content + kMarker;

    // 2. The content as one literal somewhere in the skeleton.
    const qsizetype at = skeleton.isEmpty() ? 0 : qsizetype(uint8_t(input[0])) % (skeleton.size() + 1);
    checkLiteralStaysBound(skeleton.left(at) + QLatin1Char('"') + JetDialect::inLiteral(framed) +
                               QLatin1Char('"') + skeleton.mid(at),
                           framed);

    // 3. The program's statements with the content as what the user typed.
    for (SearchMode mode : {SearchMode::All, SearchMode::MobileOrPhs, SearchMode::PhoneOrFax, SearchMode::NameOrCategory})
        checkLiteralStaysBound(Statements::search(mode, framed),
                               QLatin1Char('%') + framed + QLatin1Char('%'));
    checkLiteralStaysBound(Statements::remove(framed, qint64(size)), framed);
    return 0;
}
