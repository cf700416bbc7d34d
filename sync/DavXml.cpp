/*
 * Builds the WebDAV request bodies the CardDAV client sends and parses multistatus answers into
 * responses with their properties. parse() walks the root, each response and its propstats, and
 * keeps only the properties from propstats with a 2xx status, keyed by key(). A malformed or
 * cut-off document raises AppError naming the host. The writer helpers share start(), which binds
 * the two namespaces to short prefixes.
 */
#include "sync/DavXml.h"

#include "platform/Guard.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace DavXml {

QString key(const QString &ns, const QString &name)
{
    // Joins namespace and local name with '|', so key("urn:x", "a") gives "urn:x|a"; property maps
    // are looked up with this form.
    return ns + QLatin1Char('|') + name;
}

namespace {

QString keyOf(const QXmlStreamReader &r)
{
    return key(r.namespaceUri().toString(), r.name().toString());
}

bool is(const QXmlStreamReader &r, const QString &ns, QLatin1String name)
{
    return r.namespaceUri() == ns && r.name() == name;
}

// Reads one property up to its end element.
Property readProperty(QXmlStreamReader &r)
{
    Property p;
    // Depth starts at 1 because the property's own start element is already consumed. The loop
    // ends at that element's end tag.
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            // Every nested element's key is recorded at any depth, so
            // <resourcetype><collection/></resourcetype> lists collection among the children.
            p.children << keyOf(r);
            // readElementText consumes the href through its end tag, so depth is not raised for
            // it.
            if (is(r, davNs, QLatin1String("href")))
                p.hrefs << r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            else
                ++depth;
        } else if (r.isEndElement()) {
            --depth;
        } else if (r.isCharacters() && depth == 1) {
            p.text += r.text();
        }
    }
    return p;
}

void readPropstat(QXmlStreamReader &r, Response &response)
{
    QHash<QString, Property> found;
    int status = 0;
    while (r.readNextStartElement()) {
        if (is(r, davNs, QLatin1String("prop"))) {
            while (r.readNextStartElement()) {
                const QString k = keyOf(r);
                found.insert(k, readProperty(r));
            }
        } else if (is(r, davNs, QLatin1String("status"))) {
            status = statusCode(r.readElementText(QXmlStreamReader::IncludeChildElements));
        } else {
            r.skipCurrentElement();
        }
    }
    // A propstat with a non-2xx status, such as 404 for properties the server lacks, contributes
    // nothing. Keys already present are overwritten.
    if (status >= 200 && status < 300)
        response.properties.insert(found);
}

Response readResponse(QXmlStreamReader &r)
{
    Response response;
    // Elements this reader does not know are skipped whole, so extensions do not break parsing.
    while (r.readNextStartElement()) {
        if (is(r, davNs, QLatin1String("href")))
            response.href = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (is(r, davNs, QLatin1String("status")))
            response.status = statusCode(r.readElementText(QXmlStreamReader::IncludeChildElements));
        else if (is(r, davNs, QLatin1String("propstat")))
            readPropstat(r, response);
        else
            r.skipCurrentElement();
    }
    return response;
}

[[noreturn]] void malformed(const QString &host, const QXmlStreamReader &r)
{
    throw AppError(QStringLiteral("服务器 %1 的回应不是有效的 XML（第 %2 行：%3），同步未作任何更改")
                       .arg(host)
                       .arg(r.lineNumber())
                       .arg(r.errorString()));
}

} // namespace

Multistatus parse(const QByteArray &body, const QString &host)
{
    QXmlStreamReader r(body);
    Multistatus result;
    if (!r.readNextStartElement()) {
        if (r.hasError())
            malformed(host, r);
        throw AppError(QStringLiteral("服务器 %1 的回应是空的，不是 WebDAV 的多状态回应").arg(host));
    }
    if (!is(r, davNs, QLatin1String("multistatus")))
        throw AppError(QStringLiteral("服务器 %1 的回应不是 WebDAV 的多状态回应（根元素是 %2）")
                           .arg(host, r.name().toString()));
    while (r.readNextStartElement()) {
        if (is(r, davNs, QLatin1String("response")))
            result.responses << readResponse(r);
        else if (is(r, davNs, QLatin1String("sync-token")))
            result.syncToken = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else
            r.skipCurrentElement();
    }
    // The rest of the document must be well-formed too: a cut-off answer is no answer.
    while (!r.atEnd() && !r.hasError())
        r.readNext();
    if (r.hasError())
        malformed(host, r);
    return result;
}

int statusCode(const QString &statusLine)
{
    // "HTTP/1.1 207 Multi-Status" gives 207. Fewer than two words, a first word not starting with
    // "HTTP/", or a non-numeric code give 0.
    const QStringList parts = statusLine.simplified().split(QLatin1Char(' '));
    if (parts.size() < 2 || !parts.first().startsWith(QLatin1String("HTTP/")))
        return 0;
    return parts.at(1).toInt();
}

namespace {

QXmlStreamWriter &start(QXmlStreamWriter &w, QByteArray &out)
{
    (void)out;
    w.writeStartDocument();
    // Binds the prefixes once on the document, so the nested elements reuse d: and card: instead
    // of declaring namespaces again.
    w.writeNamespace(davNs, QStringLiteral("d"));
    w.writeNamespace(cardNs, QStringLiteral("card"));
    return w;
}

} // namespace

QByteArray propfind(const QStringList &davProps, const QStringList &cardProps)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    start(w, out);
    w.writeStartElement(davNs, QStringLiteral("propfind"));
    w.writeStartElement(davNs, QStringLiteral("prop"));
    // Each requested name becomes an empty element in its namespace, e.g. getetag under davNs.
    for (const QString &p : davProps)
        w.writeEmptyElement(davNs, p);
    for (const QString &p : cardProps)
        w.writeEmptyElement(cardNs, p);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray syncCollection(const QString &token)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    start(w, out);
    w.writeStartElement(davNs, QStringLiteral("sync-collection"));
    w.writeTextElement(davNs, QStringLiteral("sync-token"), token);
    // Depth 1 asks for changes among the collection's direct members only.
    w.writeTextElement(davNs, QStringLiteral("sync-level"), QStringLiteral("1"));
    w.writeStartElement(davNs, QStringLiteral("prop"));
    w.writeEmptyElement(davNs, QStringLiteral("getetag"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray multiget(const QStringList &paths)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    start(w, out);
    w.writeStartElement(cardNs, QStringLiteral("addressbook-multiget"));
    // The prop element comes before the hrefs, as the addressbook-multiget report lays them out.
    w.writeStartElement(davNs, QStringLiteral("prop"));
    w.writeEmptyElement(davNs, QStringLiteral("getetag"));
    w.writeEmptyElement(cardNs, QStringLiteral("address-data"));
    w.writeEndElement();
    for (const QString &p : paths)
        w.writeTextElement(davNs, QStringLiteral("href"), p);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

} // namespace DavXml
