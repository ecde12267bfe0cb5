#pragma once

// A scriptable HTTP/1.1 server on loopback for exact edge cases: each test
// decides the status, body and timing of every answer, and can look at every
// request that came in. It lives on the test's event loop.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

namespace orvane::test {

struct HttpRequest {
    QByteArray method;
    QString path;                          // without the query
    QString query;                         // raw, without "?"
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    QString queryValue(const QString &name) const;
};

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;              // answer after this long
    bool dropConnection = false;  // close the socket without answering
    bool neverAnswer = false;     // keep the connection open and say nothing
    int dripMs = 0;               // send the answer one byte at a time, this far apart
    bool noContentLength = false; // send the body without a length and close the connection after it
    QList<QPair<QByteArray, QByteArray>> headers = {}; // extra header lines (Location, ...)

    static HttpReply json(int status, const QByteArray &body) { return HttpReply{status, body}; }
};

class HttpTestServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequest &)>;

    // Starts listening on 127.0.0.1 on `preferredPort`, or on a port the
    // system picks when that is 0 or taken (a warning says so).
    explicit HttpTestServer(Handler handler = {}, QObject *parent = nullptr, quint16 preferredPort = 0);

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Convenience: a fixed reply for one path (method-independent); the
    // handler answers everything else (404 when there is none).
    void route(const QString &path, HttpReply reply) { m_routes.insert(path, reply); }

    quint16 port() const { return m_server.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    const QList<HttpRequest> &requests() const { return m_requests; }
    QList<HttpRequest> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }

private:
    void onConnection();
    void serve(class QTcpSocket *socket, const HttpRequest &request);

    QTcpServer m_server;
    Handler m_handler;
    QHash<QString, HttpReply> m_routes;
    QList<HttpRequest> m_requests;
};

// A loopback URL on which nothing listens: a port reserved for this process
// and never listened on, so connecting is refused at once. Each call gives
// another port.
QString closedLoopbackUrl();

} // namespace orvane::test
