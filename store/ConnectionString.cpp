/*
 * Builds and reads the key=value;key=value connection strings of the contact database. build()
 * assembles a fixed list of entries from the given key spellings, data source, password and flag,
 * and compose() and stored() are its two uses. value() reads one entry back through the entries()
 * splitter, which undoes the quoting that quoted() and asValue() apply.
 */
#include "store/ConnectionString.h"

#include <QStringList>

namespace {

const char *const kPasswordKey = "Jet OLEDB:Database Password";

// A value between double quotes, a double quote inside it doubled.
QString quoted(const QString &text)
{
    // A copy, because replace changes the string in place. Example: a"b becomes "a""b".
    QString inner = text;
    return QLatin1Char('"') + inner.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// A value as it stands, unless a ";" or a leading quote would end or change it.
QString asValue(const QString &text)
{
    // A path with a ';' or one starting with a quote is wrapped; any other text, spaces included,
    // goes in unchanged.
    const bool needsQuotes = text.contains(QLatin1Char(';')) || text.startsWith(QLatin1Char('"')) ||
                             text.startsWith(QLatin1Char('\''));
    return needsQuotes ? quoted(text) : text;
}

QString build(const QString &provider, const QString &user, const QString &dataSource,
              const QString &password, bool persistSecurityInfo)
{
    // Empty values are written as two double quotes, which value() reads back as empty text.
    const QString empty = quoted(QString());
    QStringList entries;
    entries << provider + QStringLiteral("=Microsoft.Jet.OLEDB.4.0") << user + QStringLiteral("=Admin")
            << QStringLiteral("Data Source=") + asValue(dataSource) << QStringLiteral("Mode=Share Deny None")
            << QStringLiteral("Extended Properties=") + empty;
    // Only the stored string passes true, so only it carries this entry.
    if (persistSecurityInfo)
        entries << QStringLiteral("Persist Security Info=False");
    entries << QStringLiteral("Jet OLEDB:System database=") + empty
            << QStringLiteral("Jet OLEDB:Registry Path=") + empty
            << QLatin1String(kPasswordKey) + QLatin1Char('=') + quoted(password)
            << QStringLiteral("Jet OLEDB:Engine Type=5")
            << QStringLiteral("Jet OLEDB:Database Locking Mode=1")
            << QStringLiteral("Jet OLEDB:Global Partial Bulk Ops=2")
            << QStringLiteral("Jet OLEDB:Global Bulk Transactions=1")
            << QStringLiteral("Jet OLEDB:New Database Password=") + empty
            << QStringLiteral("Jet OLEDB:Create System Database=False")
            << QStringLiteral("Jet OLEDB:Encrypt Database=False")
            << QStringLiteral("Jet OLEDB:Don't Copy Locale on Compact=False")
            << QStringLiteral("Jet OLEDB:Compact Without Replica Repair=False")
            << QStringLiteral("Jet OLEDB:SFP=False");
    return entries.join(QLatin1Char(';'));
}

// Splits "key=value;key=value" where a value may be quoted and contain ';'.
QList<QPair<QString, QString>> entries(const QString &s)
{
    QList<QPair<QString, QString>> out;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        // Keys are trimmed. Text with no '=' after it is dropped by the break above.
        const QString key = s.mid(i, eq - i).trimmed();
        qsizetype j = eq + 1;
        QString value;
        // A value starting with either quote runs to the matching quote, a doubled quote standing
        // for one. Example: Data Source="a;b" gives a;b.
        if (j < s.size() && (s[j] == QLatin1Char('"') || s[j] == QLatin1Char('\''))) {
            const QChar q = s[j++];
            while (j < s.size()) {
                if (s[j] == q) {
                    if (j + 1 < s.size() && s[j + 1] == q) {
                        value += q;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += s[j++];
            }
            // Anything after the closing quote, up to the next ';', is skipped.
            const qsizetype semi = s.indexOf(QLatin1Char(';'), j);
            j = semi < 0 ? s.size() : semi;
        } else {
            const qsizetype semi = s.indexOf(QLatin1Char(';'), j);
            const qsizetype end = semi < 0 ? s.size() : semi;
            // Unquoted values are trimmed; quoted ones keep their spaces.
            value = s.mid(j, end - j).trimmed();
            j = end;
        }
        out.append({key, value});
        i = j + 1;
    }
    return out;
}

} // namespace

namespace ConnectionString {

QString databasePassword()
{
    // The environment variable wins whenever it is set, even when it is set to empty text.
    return qEnvironmentVariableIsSet("TELLARO_DB_PASSWORD")
               ? qEnvironmentVariable("TELLARO_DB_PASSWORD")
               : QStringLiteral("947");
}

QString compose(const QString &executableFolder)
{
    // The folder is joined without a separator, so it must already end with one.
    return build(QStringLiteral("provider"), QStringLiteral("user ID"),
                 executableFolder + QStringLiteral("db1.mdb"), databasePassword(), false);
}

QString stored()
{
    return build(QStringLiteral("Provider"), QStringLiteral("User ID"), QStringLiteral("db1.mdb"),
                 QString(), true);
}

QString value(const QString &connectionString, const QString &key)
{
    // The first entry whose key matches wins.
    for (const auto &[k, v] : entries(connectionString))
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    return QString();
}

} // namespace ConnectionString
