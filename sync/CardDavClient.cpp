/*
 * Talks to a CardDAV server. setAccount checks the address and builds one Basic authorization
 * header. Every request goes through start, which refuses any URL whose scheme, host or port
 * differs from the account's, so requests only go out once setAccount has set the server. sendAll
 * runs a batch of requests through a nested event loop, at most parallel_ at a time, and returns
 * the replies in request order. discover goes from the well-known address or the user's own path,
 * through the principal and its home set, to the address books. listResources, syncCollection and
 * multiget read a book, put and remove write cards under conditional headers, and refuse turns any
 * unexpected status into an AppError.
 */
#include "sync/CardDavClient.h"

#include "platform/Guard.h"
#include "sync/DavXml.h"

#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

#include <exception>
#include <functional>

namespace {

// Qualified keys built once, in the form DavXml uses for element names in resourcetype children
// and report sets.
const QString davCollection = DavXml::key(DavXml::davNs, QStringLiteral("collection"));
const QString cardAddressBook = DavXml::key(DavXml::cardNs, QStringLiteral("addressbook"));
const QString davSyncCollection = DavXml::key(DavXml::davNs, QStringLiteral("sync-collection"));

QString prop(const QString &name)
{
    return DavXml::key(DavXml::davNs, name);
}

QString cardProp(const QString &name)
{
    return DavXml::key(DavXml::cardNs, name);
}

// Only the name localhost or a literal loopback address counts; a name is never resolved, so a
// name is not checked against the address it might resolve to.
bool isLocalHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return address == QHostAddress(QHostAddress::LocalHost) || address == QHostAddress(QHostAddress::LocalHostIPv6);
}

QByteArray xmlType()
{
    return QByteArrayLiteral("application/xml; charset=utf-8");
}

} // namespace

// Redirects are never followed automatically, so the Authorization header cannot be sent on to a
// redirect target; discover follows Location itself after checking it.
CardDavClient::CardDavClient(QObject *parent) : QObject(parent), network_(new QNetworkAccessManager(this))
{
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Aborts any replies still running before the network manager, a child of this object, is
// destroyed.
CardDavClient::~CardDavClient()
{
    cancel();
}

QString CardDavClient::addressProblem(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("“%1”不是有效的服务器地址").arg(url.toDisplayString());
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return QString();
    if (scheme == QLatin1String("http")) {
        if (isLocalHost(url.host()))
            return QString();
        return QStringLiteral("服务器地址“%1”使用不加密的 http：密码和通讯录会以明文在网络上传送，程序不会这样做。"
                              "请使用 https（只有本机 127.0.0.1、::1、localhost 上的服务器可以用 http）")
            .arg(url.toDisplayString());
    }
    return QStringLiteral("服务器地址“%1”既不是 https 也不是 http").arg(url.toDisplayString());
}

QUrl CardDavClient::addressFromUser(const QString &typed)
{
    const QString text = typed.trimmed();
    if (!text.contains(QLatin1String("://")))
        return QUrl(QStringLiteral("https://") + text, QUrl::TolerantMode);
    return QUrl(text, QUrl::TolerantMode);
}

// Throws before any member changes, so a rejected address leaves the previous account in place.
// The credentials are encoded once as Base64 of UTF-8 "user:password".
void CardDavClient::setAccount(const QUrl &server, const QString &user, const QString &password)
{
    const QString problem = addressProblem(server);
    if (!problem.isEmpty())
        throw AppError(problem);
    server_ = server;
    user_ = user;
    authorization_ = "Basic " + (user.toUtf8() + ':' + password.toUtf8()).toBase64();
}

// A relative href from the server is resolved against the account address. An absolute one is kept
// as given and is checked later by start.
QUrl CardDavClient::urlOf(const QString &href) const
{
    const QUrl given = QUrl::fromEncoded(href.toUtf8(), QUrl::TolerantMode);
    return given.isRelative() ? server_.resolved(given) : given;
}

// Reduces an href to its percent-encoded path. The same resource written relative or absolute, or
// with blanks around it, then compares equal, and this is how a collection's own entry is
// recognised in a listing.
QString CardDavClient::normalizedHref(const QString &href, const QUrl &base)
{
    QUrl url = QUrl::fromEncoded(href.trimmed().toUtf8(), QUrl::TolerantMode);
    if (url.isRelative() && base.isValid())
        url = base.resolved(url);
    return url.path(QUrl::FullyEncoded);
}

// Loops over a copy, because aborting a reply can run its finished handler, which removes the
// reply from inFlight_. The QPointer skips replies that are already deleted.
void CardDavClient::cancel()
{
    cancelled_ = true;
    const auto replies = inFlight_;
    for (const QPointer<QNetworkReply> &reply : replies)
        if (reply)
            reply->abort();
}

// The port is taken as 443 for https and 80 otherwise when the URL names none. So an https URL
// with an explicit :443 matches an account address with no port.
QString CardDavClient::targetProblem(const QUrl &url) const
{
    const QString problem = addressProblem(url);
    if (!problem.isEmpty())
        return problem;
    const auto portOf = [](const QUrl &u) {
        return u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    if (url.scheme().compare(server_.scheme(), Qt::CaseInsensitive) != 0
        || url.host().compare(server_.host(), Qt::CaseInsensitive) != 0 || portOf(url) != portOf(server_))
        return QStringLiteral("地址“%1”不在服务器 %2 上，程序不会把用户名和密码发到别的服务器，请求没有发出。"
                              "如果通讯录确实在那里，请在“通讯录服务器…”中填写那个服务器的地址")
            .arg(url.toDisplayString(), server_.toDisplayString(QUrl::RemovePath | QUrl::RemoveQuery));
    return QString();
}

// Every request passes here, and the password goes with each: only to the server of the
// account, whatever address an answer or a stored setting names.
QNetworkReply *CardDavClient::start(const Request &request)
{
    // Checked before the request is built, so a refused URL never receives the Authorization
    // header.
    const QString problem = targetProblem(request.url);
    if (!problem.isEmpty())
        throw AppError(problem);
    QNetworkRequest r(request.url);
    // A transfer that stalls past timeoutMs_ is aborted, and finish reports it as the server not
    // answering.
    r.setTransferTimeout(timeoutMs_);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setRawHeader("Authorization", authorization_);
    r.setRawHeader("User-Agent", "Tellaro");
    for (const auto &[name, value] : request.headers)
        r.setRawHeader(name, value);
    QNetworkReply *reply = network_->sendCustomRequest(r, request.verb, request.body);
    // Tracked so that cancel can abort the reply; sendAll's finished handler removes it again.
    inFlight_ << reply;
    return reply;
}

// A missing status attribute means no HTTP response arrived, and the cause is sorted into
// certificate, timeout or connection failure. Otherwise any status comes back for the caller to
// judge. Location is resolved against the request URL, so a relative redirect still gives a full
// address.
CardDavClient::Reply CardDavClient::finish(QNetworkReply *reply, const Request &request, const QList<QString> &sslErrors)
{
    Reply out;
    out.url = request.url;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString host = request.url.host();
    if (!status.isValid()) {
        const QNetworkReply::NetworkError error = reply->error();
        if (!sslErrors.isEmpty() || error == QNetworkReply::SslHandshakeFailedError)
            throw AppError(QStringLiteral("服务器 %1 的证书未通过验证（%2），连接已中止；程序不接受无法验证的证书")
                               .arg(host, sslErrors.isEmpty() ? reply->errorString() : sslErrors.join(QStringLiteral("；"))));
        // The timeout is shown in seconds: 30000 ms becomes 30.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw AppError(QStringLiteral("服务器 %1 在 %2 秒内没有回应，连接已中止").arg(host).arg(timeoutMs_ / 1000.0));
        throw AppError(QStringLiteral("无法连接服务器 %1：%2").arg(host, reply->errorString()));
    }
    out.status = status.toInt();
    out.body = reply->readAll();
    out.etag = QString::fromLatin1(reply->rawHeader("ETag"));
    const QByteArray location = reply->rawHeader("Location");
    if (!location.isEmpty())
        out.location = request.url.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
    return out;
}

// launch starts requests until parallel_ are running. Each finished handler stores its reply,
// starts the next request and quits the loop once nothing is running. After the first failure no
// new request starts, but those already running end normally, and the failure is rethrown after
// the loop.
QList<CardDavClient::Reply> CardDavClient::sendAll(const QList<Request> &requests)
{
    if (cancelled_)
        throw SyncCancelled();
    // Allocated in full up front so each handler can write its reply by index, whatever order the
    // replies finish in.
    QList<Reply> replies(requests.size());
    QEventLoop loop;
    qsizetype next = 0;
    std::exception_ptr failure;
    QHash<QNetworkReply *, qsizetype> running;
    QHash<QNetworkReply *, QList<QString>> sslErrors;
    // Held in a std::function so that the finished handlers can call launch again.
    std::function<void()> launch = [&] {
        while (next < requests.size() && running.size() < parallel_ && !failure && !cancelled_) {
            const qsizetype i = next++;
            QNetworkReply *reply = nullptr;
            try {
                reply = start(requests.at(i));
            } catch (...) {
                // Refused before it was sent: the requests in flight end, no other starts.
                failure = std::current_exception();
                break;
            }
            running.insert(reply, i);
            // SSL errors are only recorded and never ignored, so the handshake still fails and
            // finish names the errors in its message.
            connect(reply, &QNetworkReply::sslErrors, &loop, [&sslErrors, reply](const QList<QSslError> &errors) {
                for (const QSslError &e : errors)
                    sslErrors[reply] << e.errorString();
            });
            connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
                // The reply is taken out of running before launch is called, so its slot already
                // counts as free.
                const qsizetype index = running.take(reply);
                inFlight_.removeAll(reply);
                // After cancel a reply is no longer read, only deleted.
                if (!cancelled_) {
                    try {
                        replies[index] = finish(reply, requests.at(index), sslErrors.take(reply));
                    } catch (...) {
                        if (!failure)
                            failure = std::current_exception();
                    }
                }
                // deleteLater, because this runs inside the reply's own finished signal.
                reply->deleteLater();
                launch();
                if (running.isEmpty())
                    loop.quit();
            });
        }
    };
    launch();
    // The loop runs only if something is in flight. If start refused the first request, no
    // finished signal would ever come to end exec.
    if (!running.isEmpty())
        loop.exec();
    // Cancellation takes precedence over any failure recorded during the batch.
    if (cancelled_)
        throw SyncCancelled();
    if (failure)
        std::rethrow_exception(failure);
    return replies;
}

CardDavClient::Reply CardDavClient::send(const Request &request)
{
    return sendAll({request}).first();
}

// Never returns: every status ends in an AppError. 401 points to the credentials, 403 to access,
// 404 or 410 to a deleted book and 500 or above to a server fault; anything else gets a generic
// refusal.
void CardDavClient::refuse(const Reply &reply, const Request &request) const
{
    const QString host = request.url.host();
    const QString path = request.url.path();
    const int s = reply.status;
    if (s == 401)
        throw AppError(QStringLiteral("服务器 %1 不接受用户名“%2”和密码（401）：请在“通讯录服务器…”中检查用户名和密码")
                           .arg(host, user_));
    if (s == 403)
        throw AppError(QStringLiteral("服务器 %1 不允许用户“%2”访问 %3（403）").arg(host, user_, path));
    if (s == 404 || s == 410)
        throw AppError(QStringLiteral("服务器 %1 上没有 %2（%3）：通讯录可能已被删除，请在“通讯录服务器…”中重新选择通讯录")
                           .arg(host, path).arg(s));
    if (s >= 500)
        throw AppError(QStringLiteral("服务器 %1 出错（%2），%3 %4 没有完成；请稍后再试")
                           .arg(host).arg(s).arg(QString::fromLatin1(request.verb), path));
    throw AppError(QStringLiteral("服务器 %1 拒绝了 %2 %3（%4）")
                       .arg(host, QString::fromLatin1(request.verb), path).arg(s));
}

QList<AddressBookInfo> CardDavClient::discover()
{
    const QList<std::pair<QByteArray, QByteArray>> depth0{{"Depth", "0"}, {"Content-Type", xmlType()}};
    const QByteArray principalQuery = DavXml::propfind(
        {QStringLiteral("current-user-principal"), QStringLiteral("resourcetype"), QStringLiteral("displayname"),
         QStringLiteral("supported-report-set")});

    // The well-known address first, unless the user named a path of their own.
    QUrl wellKnown = server_;
    wellKnown.setPath(QStringLiteral("/.well-known/carddav"));
    wellKnown.setQuery(QString());
    // A path other than empty or "/" counts as the user's own and is tried before the well-known
    // address.
    const bool ownPath = !server_.path().isEmpty() && server_.path() != QLatin1String("/");
    const QList<QUrl> starts = ownPath ? QList<QUrl>{server_, wellKnown} : QList<QUrl>{wellKnown, server_};

    QUrl principal;
    for (QUrl url : starts) {
        Reply reply;
        Request request;
        // Follows at most six redirects, each a 3xx status with a Location. Each target must pass
        // addressProblem, and start also refuses any target on another server.
        for (int hops = 0; hops < 6; ++hops) {
            request = Request{"PROPFIND", url, principalQuery, depth0};
            reply = send(request);
            if (reply.status < 300 || reply.status >= 400 || !reply.location.isValid())
                break;
            const QString problem = addressProblem(reply.location);
            if (!problem.isEmpty())
                throw AppError(QStringLiteral("服务器 %1 把请求转到了另一个地址：%2").arg(url.host(), problem));
            url = reply.location;
        }
        // Only 401 stops the search; any other status other than 207 moves on to the next starting
        // address.
        if (reply.status == 401)
            refuse(reply, request);
        if (reply.status != 207)
            continue;
        const DavXml::Multistatus answer = DavXml::parse(reply.body, url.host());
        if (answer.responses.isEmpty())
            continue;
        const DavXml::Response &r = answer.responses.first();
        // If the starting address is itself an address book, that one book is returned and no
        // principal lookup is made.
        if (r.property(prop(QStringLiteral("resourcetype"))).children.contains(cardAddressBook)) {
            AddressBookInfo book;
            book.url = urlOf(r.href.isEmpty() ? url.path() : r.href);
            book.displayName = r.property(prop(QStringLiteral("displayname"))).text.trimmed();
            book.syncCollection =
                r.property(prop(QStringLiteral("supported-report-set"))).children.contains(davSyncCollection);
            return {book};
        }
        const QStringList hrefs = r.property(prop(QStringLiteral("current-user-principal"))).hrefs;
        if (!hrefs.isEmpty()) {
            // Resolved against the address that actually answered, which may be a redirect target.
            principal = url.resolved(QUrl::fromEncoded(hrefs.first().toUtf8(), QUrl::TolerantMode));
            break;
        }
    }
    if (!principal.isValid())
        throw AppError(QStringLiteral("服务器 %1 没有说明用户“%2”的通讯录在哪里：请输入通讯录的完整地址")
                           .arg(host(), user_));

    // Asks the principal for its home set; the reply is read under the card namespace key.
    Request homeRequest{"PROPFIND", principal, DavXml::propfind({}, {QStringLiteral("addressbook-home-set")}), depth0};
    Reply homeReply = send(homeRequest);
    if (homeReply.status != 207)
        refuse(homeReply, homeRequest);
    QList<QUrl> homes;
    for (const DavXml::Response &r : DavXml::parse(homeReply.body, host()).responses)
        for (const QString &href : r.property(cardProp(QStringLiteral("addressbook-home-set"))).hrefs)
            homes << principal.resolved(QUrl::fromEncoded(href.toUtf8(), QUrl::TolerantMode));
    if (homes.isEmpty())
        throw AppError(QStringLiteral("服务器 %1 上用户“%2”没有通讯录的存放位置（addressbook-home-set）").arg(host(), user_));

    QList<AddressBookInfo> books;
    for (const QUrl &home : homes) {
        Request listRequest{"PROPFIND", home,
                            DavXml::propfind({QStringLiteral("resourcetype"), QStringLiteral("displayname"),
                                              QStringLiteral("supported-report-set")}),
                            {{"Depth", "1"}, {"Content-Type", xmlType()}}};
        Reply listReply = send(listRequest);
        if (listReply.status != 207)
            refuse(listReply, listRequest);
        // The Depth 1 listing includes the home itself and its children, and only entries whose
        // resourcetype contains addressbook are kept.
        for (const DavXml::Response &r : DavXml::parse(listReply.body, host()).responses) {
            if (!r.property(prop(QStringLiteral("resourcetype"))).children.contains(cardAddressBook))
                continue;
            AddressBookInfo book;
            book.url = home.resolved(QUrl::fromEncoded(r.href.toUtf8(), QUrl::TolerantMode));
            book.displayName = r.property(prop(QStringLiteral("displayname"))).text.trimmed();
            book.syncCollection =
                r.property(prop(QStringLiteral("supported-report-set"))).children.contains(davSyncCollection);
            books << book;
        }
    }
    if (books.isEmpty())
        throw AppError(QStringLiteral("服务器 %1 上用户“%2”还没有通讯录：请先在服务器上（或用手机）建立一个通讯录")
                           .arg(host(), user_));
    return books;
}

QList<DavResource> CardDavClient::listResources(const QUrl &book)
{
    Request request{"PROPFIND", book,
                    DavXml::propfind({QStringLiteral("getetag"), QStringLiteral("resourcetype")}),
                    {{"Depth", "1"}, {"Content-Type", xmlType()}}};
    const Reply reply = send(request);
    if (reply.status != 207)
        refuse(reply, request);
    QList<DavResource> resources;
    // Normalised in the same way as each href, so the book's own entry in the Depth 1 listing can
    // be recognised and skipped.
    const QString bookPath = normalizedHref(book.path(QUrl::FullyEncoded));
    for (const DavXml::Response &r : DavXml::parse(reply.body, book.host()).responses) {
        const QString href = normalizedHref(r.href, book);
        // Sub-collections and entries without a getetag property are skipped, so only cards are
        // listed.
        if (href == bookPath || r.property(prop(QStringLiteral("resourcetype"))).children.contains(davCollection)
            || !r.has(prop(QStringLiteral("getetag"))))
            continue;
        resources << DavResource{href, r.property(prop(QStringLiteral("getetag"))).text.trimmed()};
    }
    return resources;
}

// 400, 403, 405, 409, 412 and 501 give nullopt instead of an error: the server did not take this
// token or report.
std::optional<CardDavClient::Changes> CardDavClient::syncCollection(const QUrl &book, const QString &token)
{
    Request request{"REPORT", book, DavXml::syncCollection(token), {{"Depth", "0"}, {"Content-Type", xmlType()}}};
    const Reply reply = send(request);
    if (reply.status == 400 || reply.status == 403 || reply.status == 409 || reply.status == 412
        || reply.status == 501 || reply.status == 405)
        return std::nullopt;
    if (reply.status != 207)
        refuse(reply, request);
    const DavXml::Multistatus answer = DavXml::parse(reply.body, book.host());
    Changes changes;
    changes.token = answer.syncToken;
    const QString bookPath = normalizedHref(book.path(QUrl::FullyEncoded));
    for (const DavXml::Response &r : answer.responses) {
        const QString href = normalizedHref(r.href, book);
        if (href == bookPath)
            continue;
        // Within the report a 404 or 410 response marks a removed card; any other response is
        // listed as changed only if it carries an etag.
        if (r.status == 404 || r.status == 410)
            changes.removed << href;
        else if (r.has(prop(QStringLiteral("getetag"))))
            changes.changed << DavResource{href, r.property(prop(QStringLiteral("getetag"))).text.trimmed()};
    }
    return changes;
}

// Splits hrefs into batches of `batch`: 250 hrefs with a batch of 100 give three reports, covering
// 0–99, 100–199 and 200–249. batch must be above zero, otherwise `from` never advances.
QList<DavCard> CardDavClient::multiget(const QUrl &book, const QStringList &hrefs, int batch)
{
    QList<Request> requests;
    for (qsizetype from = 0; from < hrefs.size(); from += batch)
        requests << Request{"REPORT", book, DavXml::multiget(hrefs.mid(from, batch)),
                            {{"Depth", "1"}, {"Content-Type", xmlType()}}};
    QList<DavCard> cards;
    const QList<Reply> replies = sendAll(requests);
    for (qsizetype i = 0; i < replies.size(); ++i) {
        if (replies[i].status != 207)
            refuse(replies[i], requests[i]);
        for (const DavXml::Response &r : DavXml::parse(replies[i].body, book.host()).responses) {
            const QString data = r.property(cardProp(QStringLiteral("address-data"))).text;
            // A 404 response, or one without address-data, adds no card.
            if (r.status == 404 || !r.has(cardProp(QStringLiteral("address-data"))))
                continue;
            cards << DavCard{normalizedHref(r.href, book), r.property(prop(QStringLiteral("getetag"))).text.trimmed(),
                             data.toUtf8()};
        }
    }
    return cards;
}

// An empty ifMatch sends If-None-Match: *, so the card is only created where none exists.
// Otherwise If-Match makes the write fail with 412 if the card has changed.
void CardDavClient::put(QList<Write> &writes)
{
    QList<Request> requests;
    for (const Write &w : writes) {
        Request r{"PUT", urlOf(w.href), w.card, {{"Content-Type", "text/vcard; charset=utf-8"}}};
        if (w.ifMatch.isEmpty())
            r.headers.append(std::pair<QByteArray, QByteArray>("If-None-Match", "*"));
        else
            r.headers.append(std::pair<QByteArray, QByteArray>("If-Match", w.ifMatch.toLatin1()));
        requests << r;
    }
    const QList<Reply> replies = sendAll(requests);
    for (qsizetype i = 0; i < replies.size(); ++i) {
        const int s = replies[i].status;
        if (s == 412)
            writes[i].outcome = WriteOutcome::Changed;
        else if (s == 404 && !writes[i].ifMatch.isEmpty())
            writes[i].outcome = WriteOutcome::Gone;
        else if (s >= 200 && s < 300) {
            writes[i].outcome = WriteOutcome::Done;
            // Empty when the server sends no ETag header.
            writes[i].newEtag = replies[i].etag;
        } else {
            // Throws while the outcomes of the writes after this one are still unset.
            refuse(replies[i], requests[i]);
        }
    }
}

// A write without ifMatch deletes unconditionally. 404 and 410 both count as Gone whether or not a
// condition was sent.
void CardDavClient::remove(QList<Write> &writes)
{
    QList<Request> requests;
    for (const Write &w : writes) {
        Request r{"DELETE", urlOf(w.href), {}, {}};
        if (!w.ifMatch.isEmpty())
            r.headers.append(std::pair<QByteArray, QByteArray>("If-Match", w.ifMatch.toLatin1()));
        requests << r;
    }
    const QList<Reply> replies = sendAll(requests);
    for (qsizetype i = 0; i < replies.size(); ++i) {
        const int s = replies[i].status;
        if (s == 412)
            writes[i].outcome = WriteOutcome::Changed;
        else if (s == 404 || s == 410)
            writes[i].outcome = WriteOutcome::Gone;
        else if (s >= 200 && s < 300)
            writes[i].outcome = WriteOutcome::Done;
        else
            refuse(replies[i], requests[i]);
    }
}

// Returns an empty string both when the resource is missing (404) and when no response carries a
// getetag property.
QString CardDavClient::etagOf(const QString &href)
{
    Request request{"PROPFIND", urlOf(href), DavXml::propfind({QStringLiteral("getetag")}),
                    {{"Depth", "0"}, {"Content-Type", xmlType()}}};
    const Reply reply = send(request);
    if (reply.status == 404)
        return QString();
    if (reply.status != 207)
        refuse(reply, request);
    for (const DavXml::Response &r : DavXml::parse(reply.body, request.url.host()).responses)
        if (r.has(prop(QStringLiteral("getetag"))))
            return r.property(prop(QStringLiteral("getetag"))).text.trimmed();
    return QString();
}
