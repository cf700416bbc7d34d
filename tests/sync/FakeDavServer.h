/*
 * Listens on a port the system picks. For each connection it gathers bytes into a heap buffer that
 * lives as long as the socket, and cuts out each complete request: the headers up to the blank
 * line, plus Content-Length bytes of body. Each request goes to the answer function. Several
 * requests on one connection are answered in order, and a partial request waits for more data.
 */
#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// A tiny HTTP server on 127.0.0.1 that answers each whole request with what `answer` makes of
// it (an empty answer: silence).
class FakeDavServer : public QObject {
public:
    explicit FakeDavServer(std::function<QByteArray(const QByteArray &request)> answer) : answer_(std::move(answer))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                auto *buffer = new QByteArray;
                connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // Until the blank line that ends the headers arrives, the request's length
                    // cannot be measured.
                    const qsizetype head = buffer->indexOf("\r\n\r\n");
                    if (head < 0)
                        return;
                    qsizetype length = 0;
                    for (const QByteArray &line : buffer->left(head).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    if (buffer->size() < head + 4 + length)
                        return;
                    const QByteArray request = buffer->left(head + 4 + length);
                    buffer->remove(0, request.size());
                    const QByteArray body = answer_(request);
                    if (!body.isEmpty())
                        socket->write(body);
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }
    quint16 port() const { return server_.serverPort(); }

    static QByteArray reply(const QByteArray &status, const QByteArray &body)
    {
        return "HTTP/1.1 " + status + "\r\nContent-Type: application/xml; charset=utf-8\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

private:
    QTcpServer server_;
    std::function<QByteArray(const QByteArray &)> answer_;
};
