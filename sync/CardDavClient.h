#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;

// Thrown when the user cancels the work in flight; what was finished stays finished.
class SyncCancelled : public std::runtime_error {
public:
    SyncCancelled() : std::runtime_error("cancelled") {}
};

// An address book found on the server.
struct AddressBookInfo {
    QUrl url;
    QString displayName;
    bool syncCollection = false; // the server offers the sync-collection report on it
};

// A contact's resource on the server: its path and the entity tag of its current version.
struct DavResource {
    QString href;
    QString etag;
};

struct DavCard {
    QString href;
    QString etag;
    QByteArray data;
};

// A CardDAV client over QNetworkAccessManager. Every call waits for its answer (the event
// loop runs meanwhile, so a progress window stays alive and cancel() takes effect at once)
// and throws AppError, naming the host, for whatever the server or the network refuses:
// wrong user name or password, no such address book, server errors, timeouts, certificates
// that do not verify (never ignored), answers that are not well-formed XML.
//
// Hrefs are paths on the server as it writes them (percent-encoded).
class CardDavClient : public QObject {
    Q_OBJECT
public:
    explicit CardDavClient(QObject *parent = nullptr);
    ~CardDavClient() override;

    // Why the program does not talk to this address: https anywhere, plain http only to this
    // machine. Empty when it may.
    static QString addressProblem(const QUrl &url);
    // The address as typed, with https:// added when no scheme is given.
    static QUrl addressFromUser(const QString &typed);

    // Throws AppError when the address is refused.
    void setAccount(const QUrl &server, const QString &user, const QString &password);
    void setTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
    // How many writes travel at once in put/remove batches.
    void setParallelWrites(int count) { parallel_ = qMax(1, count); }

    // RFC 6764 and RFC 6352: the well-known address, the current user's principal, its
    // address book home and the address books in it.
    QList<AddressBookInfo> discover();

    // Every resource of the address book with its entity tag (PROPFIND, Depth 1).
    QList<DavResource> listResources(const QUrl &book);

    struct Changes {
        QList<DavResource> changed; // new or changed since the token
        QStringList removed;
        QString token;              // the token to ask with next time
    };
    // RFC 6578. Nothing when the server refuses the token (too old, another collection's):
    // the caller compares entity tags instead.
    std::optional<Changes> syncCollection(const QUrl &book, const QString &token);

    // The cards at these paths, in batches of `batch`; a path the server no longer has is
    // left out.
    QList<DavCard> multiget(const QUrl &book, const QStringList &hrefs, int batch = 100);

    enum class WriteOutcome { Done, Changed /* 412: not the version named */, Gone /* 404 */ };
    struct Write {
        QString href;
        QByteArray card;  // PUT; empty for DELETE
        QString ifMatch;  // the entity tag the server must still hold; empty for a new resource
        WriteOutcome outcome = WriteOutcome::Done;
        QString newEtag;  // after a PUT, when the server says it
    };
    // PUTs (If-None-Match: * for new resources, If-Match for changes) or DELETEs (If-Match),
    // several at once. Each write's outcome is filled in; any other refusal is thrown once
    // every write in flight has ended.
    void put(QList<Write> &writes);
    void remove(QList<Write> &writes);

    // The entity tag the server holds for one path; empty when it has none.
    QString etagOf(const QString &href);

    QUrl urlOf(const QString &href) const;
    // A path as this client compares it: the path alone, percent-encoded the one way.
    static QString normalizedHref(const QString &href, const QUrl &base = {});

    void cancel();
    bool isCancelled() const { return cancelled_; }
    void resetCancel() { cancelled_ = false; }

private:
    struct Request {
        QByteArray verb;
        QUrl url;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };
    struct Reply {
        int status = 0;
        QByteArray body;
        QString etag;
        QUrl location;
        QUrl url;
    };
    Reply send(const Request &request);
    QList<Reply> sendAll(const QList<Request> &requests);
    // Why a request may not go to this address (not the account's server, or an address
    // refused); empty when it may.
    QString targetProblem(const QUrl &url) const;
    // Throws AppError, sending nothing, for an address targetProblem() refuses.
    QNetworkReply *start(const Request &request);
    Reply finish(QNetworkReply *reply, const Request &request, const QList<QString> &sslErrors);
    [[noreturn]] void refuse(const Reply &reply, const Request &request) const;
    QString host() const { return server_.host(); }

    QNetworkAccessManager *network_;
    QUrl server_;
    QByteArray authorization_;
    QString user_;
    int timeoutMs_ = 30000;
    int parallel_ = 4;
    bool cancelled_ = false;
    QList<QPointer<QNetworkReply>> inFlight_;
};
