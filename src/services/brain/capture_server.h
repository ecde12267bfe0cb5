#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace orvane {

// The small HTTP server on the loopback interface that receives the user's
// provider key at the end of the browser connection. The provider sends the
// browser to http://localhost:{port}/ with the key in the URL fragment, which
// never reaches a server; the page served here reads it and posts it back.
//
// Anything on the machine can reach a loopback port, and any web page the
// user has open can make the browser try, so the server accepts a key only
// from its own page:
// - a fresh 128-bit nonce per flow, embedded in the page served on GET /,
//   must come back in the X-Orvane-Capture header (compared in constant time);
// - POST /capture also needs `Content-Type: application/json` and an Origin
//   that is this server's own origin (a foreign page cannot send either
//   without a preflight, and OPTIONS is refused, with no CORS headers at all);
// - every request must name this server in Host (localhost, 127.0.0.1 or
//   [::1] with the port), so a rebound DNS name gets nothing, not even the page.
// Every answer says no-store and no-referrer; the key is never logged.
//
// One request per connection, with a 10-second deadline for the request to
// arrive and caps on its head and body. The first key taken ends the wait;
// later posts are refused. The answer that confirms a key is written out
// completely before the key is handed on, so the page can say CONNECTED only
// when the app really has it.
class CaptureServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxHeadBytes = 8 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 4 * 1024;
    static constexpr int kRequestDeadlineMs = 10'000;
    static constexpr int kMaxConnections = 16;
    static constexpr qsizetype kMinKeyChars = 8;
    static constexpr qsizetype kMaxKeyChars = 512;

    explicit CaptureServer(QObject *parent = nullptr);
    ~CaptureServer() override;

    // Listens on 127.0.0.1 on a port the system picks, and on [::1] with the
    // same port where the machine has IPv6 (the redirect names "localhost",
    // which a browser may resolve to either). Throws StateError when no port
    // can be had.
    void listen();
    bool isListening() const;
    bool listensOnIpv6() const { return m_v6 != nullptr; }
    quint16 port() const { return m_port; }
    // http://localhost:{port}/
    QUrl redirectUrl() const;
    // Stops listening and drops every connection at once, except answers
    // already being written; a key not yet handed on is dropped. Ends any wait.
    void close();

    // How long a connection may take to deliver its request (tests shorten it).
    void setRequestDeadline(std::chrono::milliseconds limit) { m_requestDeadline = limit; }

    // The key taken, once its confirmation has been written.
    std::optional<QString> key() const { return m_key; }

    // Waits until a key is taken, the server is closed or `limit` passes;
    // gives the key or nothing. Holds the server for the whole wait, so the
    // owner may drop its own reference (and close the server) at any time.
    static QCoro::Task<std::optional<QString>> waitForKey(std::shared_ptr<CaptureServer> server,
                                                          std::chrono::milliseconds limit);

    // The capture page with this flow's nonce.
    QByteArray page() const { return pageWithNonce(m_nonce); }
    static QByteArray pageWithNonce(const QByteArray &nonce);
    // What may be a key: 8 to 512 visible ASCII characters, nothing else.
    static bool isPlausibleKey(const QString &text);

Q_SIGNALS:
    // A key was taken, or the server closed.
    void ended();

private:
    struct Request {
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Connection {
        QByteArray buffer;
        qsizetype headEnd = -1;
        qsizetype bodyLength = 0;
        Request request;
        bool answered = false;
    };

    void onNewConnection(QTcpServer *from);
    void onReadyRead(QTcpSocket *socket);
    // Parses the request as far as it has arrived; false when it is not
    // complete yet (or has been answered with an error).
    bool parse(QTcpSocket *socket, Connection &conn);
    void handle(QTcpSocket *socket, const Request &request);
    void capture(QTcpSocket *socket, const Request &request, const QByteArray &host);
    void respond(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
                 const QList<QByteArray> &extraHeaders = {});
    void onWritten(QTcpSocket *socket);
    void drop(QTcpSocket *socket);
    void shutDown();

    QTcpServer *m_v4 = nullptr;
    QTcpServer *m_v6 = nullptr;
    quint16 m_port = 0;
    QByteArray m_nonce; // 32 lower-case hex digits
    QHash<QTcpSocket *, Connection> m_connections;
    bool m_closed = false;
    std::chrono::milliseconds m_requestDeadline{kRequestDeadlineMs};
    // The key whose confirmation is on its way to the page, and its socket.
    std::optional<QString> m_pendingKey;
    QPointer<QTcpSocket> m_pendingSocket;
    std::optional<QString> m_key;
};

} // namespace orvane
