/*
 * Runs a small HTTP/1.1 server on loopback for tests. Each socket keeps its own buffer, from which
 * complete requests are cut as header and body arrive. Each request is recorded, then answered
 * from the fixed routes, else the handler, else a 404. Flags on the reply shape delivery: a delay,
 * one-byte dripping, an abort, no answer at all, or a body ended by closing instead of by
 * Content-Length. closedLoopbackUrl gives a URL whose connections are refused.
 */
#include "http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace orvane::test {

QString HttpRequest::queryValue(const QString &name) const
{
    // "+" means a space in form-encoded queries, but QUrlQuery leaves it as is, so it is replaced
    // before decoding.
    QString q = query;
    q.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrlQuery(q).queryItemValue(name, QUrl::FullyDecoded);
}

HttpTestServer::HttpTestServer(Handler handler, QObject *parent, quint16 preferredPort)
    : QObject(parent), m_handler(std::move(handler))
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpTestServer::onConnection);
    if (preferredPort != 0) {
        if (m_server.listen(QHostAddress::LocalHost, preferredPort))
            return;
        qWarning("port %u is taken (%s); listening on another one", unsigned(preferredPort),
                 qPrintable(m_server.errorString()));
    }
    // Port 0 lets the system pick a free port; failing even that ends the process.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("test server could not listen: %s", qPrintable(m_server.errorString()));
}

QList<HttpRequest> HttpTestServer::requestsTo(const QString &path) const
{
    QList<HttpRequest> out;
    for (const auto &r : m_requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

void HttpTestServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Each socket gets its own buffer, shared with the lambda, so partial requests on
        // different connections never mix.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Several requests may arrive on one kept-alive connection.
            for (;;) {
                const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                // Splitting on '\n' and trimming each line also removes the '\r' of CRLF line
                // endings.
                const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
                HttpRequest request;
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                request.method = first.value(0);
                const QByteArray target = first.value(1);
                const qsizetype q = target.indexOf('?');
                request.path = QString::fromUtf8(q < 0 ? target : target.left(q));
                request.query = q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));
                qsizetype length = 0;
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon < 0)
                        continue;
                    const QByteArray name = lines[i].left(colon).trimmed().toLower();
                    const QByteArray value = lines[i].mid(colon + 1).trimmed();
                    request.headers.insert(name, value);
                    // Without this header the length stays 0 and the body is taken as empty.
                    if (name == "content-length")
                        length = value.toLongLong();
                }
                // Waits for the whole body. Example: headerEnd 100 and length 10 need 114 buffered
                // bytes.
                if (buffer->size() < headerEnd + 4 + length)
                    return;
                request.body = buffer->mid(headerEnd + 4, length);
                // Dropping the consumed bytes lets the loop parse a pipelined request that is
                // already buffered.
                buffer->remove(0, headerEnd + 4 + length);
                m_requests.append(request);
                serve(socket, request);
            }
        });
    }
}

static QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Other codes get this generic phrase; clients read the number.
        return "Status";
    }
}

void HttpTestServer::serve(QTcpSocket *socket, const HttpRequest &request)
{
    HttpReply reply;
    // A fixed route wins over the handler for the same path.
    if (auto it = m_routes.constFind(request.path); it != m_routes.constEnd())
        reply = *it;
    else if (m_handler)
        reply = m_handler(request);
    else
        reply = HttpReply::json(404, R"({"error":"not found"})");

    // The socket may be deleted during a delay or drip, so every later use checks this guard
    // first.
    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, reply] {
        if (!guard)
            return;
        if (reply.dropConnection) {
            // abort resets the connection without sending anything, unlike neverAnswer, which
            // keeps it open and silent.
            guard->abort();
            return;
        }
        if (reply.neverAnswer)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        out += "Content-Type: " + reply.contentType + "\r\n";
        if (!reply.noContentLength)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto &[name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        // With no Content-Length, the body ends when the server closes, so the connection cannot
        // be kept alive.
        out += reply.noContentLength ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        out += reply.body;
        if (reply.dripMs <= 0) {
            guard->write(out);
            if (reply.noContentLength)
                guard->disconnectFromHost();
            return;
        }
        // One byte per tick, for as long as the client stays.
        auto *timer = new QTimer(guard);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, guard, [guard, timer, out, sent] {
            // Stops once the client disconnects or every byte has gone out.
            if (!guard || guard->state() != QAbstractSocket::ConnectedState || *sent >= out.size()) {
                timer->stop();
                return;
            }
            guard->write(out.mid(*sent, 1));
            ++*sent;
        });
        timer->start(reply.dripMs);
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, send);
    else
        send();
}

QString closedLoopbackUrl()
{
    // Bound but never listening: a connection is refused at once, and the
    // port stays this process's, so no server a test opens later can be
    // handed it (a port merely found free and let go could come back as one
    // of the test's own nodes). The socket is held until the process ends.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets bind pick a free port; getsockname then reads which one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("closedLoopbackUrl: no loopback port could be reserved");
    return QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port));
}

} // namespace orvane::test
