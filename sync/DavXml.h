#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The multistatus answers of a WebDAV server (PROPFIND and REPORT), read with
// QXmlStreamReader, and the request bodies the contact client sends.
namespace DavXml {

inline const QString davNs = QStringLiteral("DAV:");
inline const QString cardNs = QStringLiteral("urn:ietf:params:xml:ns:carddav");

// A property's key: its namespace and local name ("DAV:|getetag").
QString key(const QString &ns, const QString &name);

struct Property {
    QString text;         // the character data directly inside it
    QStringList hrefs;    // the DAV:href elements anywhere inside it
    QStringList children; // the keys of every element inside it
};

struct Response {
    QString href;
    int status = 0;                       // a status of the response itself; 0 when none
    QHash<QString, Property> properties; // those the server answered with 200
    bool has(const QString &k) const { return properties.contains(k); }
    Property property(const QString &k) const { return properties.value(k); }
};

struct Multistatus {
    QList<Response> responses;
    QString syncToken;
};

// Throws AppError naming the host when the body is not well-formed XML or not a multistatus.
Multistatus parse(const QByteArray &body, const QString &host);

// "HTTP/1.1 404 Not Found" → 404; 0 when not a status line.
int statusCode(const QString &statusLine);

QByteArray propfind(const QStringList &davProps, const QStringList &cardProps = {});
QByteArray syncCollection(const QString &token);
QByteArray multiget(const QStringList &paths);

} // namespace DavXml
