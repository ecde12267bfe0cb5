/*
 * Runs a one-shot HTTP/1.1 server on the loopback addresses that serves a page on GET / and takes
 * a single key on POST /capture. Each accepted socket gets a Connection entry. `onReadyRead`
 * buffers its bytes, `parse` splits head from body, `handle` checks Host and routes, and `capture`
 * checks nonce, Origin, type and key. Every path ends in `respond`, which sends one answer per
 * connection. `onWritten` promotes the pending key to `m_key` and emits `ended` only once that
 * answer is fully written, while `drop` and `shutDown` discard a key whose confirmation never went
 * out.
 */
#include "capture_server.h"
#include "services/node/json_intake.h"

#include "services/errors.h"
#include "vault/crypto.h"

#include <QCoro/QCoroSignal>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstring>

namespace orvane {

namespace {

// The page the browser lands on. Its script takes the key out of the
// fragment, removes the fragment from the address bar and the history entry
// (so the key is not left in the tab's history), and posts the key to this
// server with the nonce. It says CONNECTED only when the app answered that it
// took the key. `keyFromFragment` stands on its own so it can be checked
// apart from the page.
constexpr char kPage[] = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>ORVANE · connecting</title>
<style>
  html, body { height: 100%; margin: 0; }
  body { display: flex; align-items: center; justify-content: center; background: #080B16;
         color: #DBE4F0; font-family: Roboto, "Segoe UI", Helvetica, Arial, sans-serif; }
  .card { background: #0F1424; border: 1px solid rgba(56, 189, 248, 0.15); border-radius: 16px;
          padding: 32px 40px; max-width: 420px; text-align: center; }
  .title { color: #38BDF8; font-weight: 900; letter-spacing: 3px; font-size: 20px; }
  .line { color: #64748B; margin-top: 12px; font-size: 15px; }
  .error { color: #F87171; }
</style>
</head>
<body>
<div class="card"><div id="title" class="title">CONNECTING…</div><div id="line" class="line"></div></div>
<script nonce="@NONCE@">
// begin keyFromFragment
function keyFromFragment(fragment) {
  var found = Object.create(null);
  var parts = String(fragment).split("&");
  for (var i = 0; i < parts.length; ++i) {
    var part = parts[i];
    if (part.length === 0) continue;
    var eq = part.indexOf("=");
    var name = eq < 0 ? part : part.slice(0, eq);
    var value = eq < 0 ? "" : part.slice(eq + 1);
    try {
      name = decodeURIComponent(name);
      value = decodeURIComponent(value);
    } catch (e) {
      continue;
    }
    if (!(name in found)) found[name] = value;
  }
  if (found["api_key"]) return found["api_key"];
  if (found["token"]) return found["token"];
  return "";
}
// end keyFromFragment
(function () {
  var CAPTURE_NONCE = "@NONCE@";
  var title = document.getElementById("title");
  var line = document.getElementById("line");
  function fail(text) {
    title.textContent = "";
    line.textContent = text;
    line.className = "line error";
  }
  var fragment = window.location.hash.replace(/^#/, "");
  // The key leaves the address bar before anything else happens.
  window.history.replaceState(null, "", window.location.pathname);
  var key = keyFromFragment(fragment);
  if (!key) {
    fail("No key in callback URL. You can close this tab and try again.");
    return;
  }
  fetch("/capture", {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Orvane-Capture": CAPTURE_NONCE },
    body: JSON.stringify({ api_key: key }),
    cache: "no-store",
    credentials: "omit",
    referrerPolicy: "no-referrer"
  }).then(function (response) {
    return response.text().then(function (text) {
      if (response.status === 200 && text === "ok") {
        title.textContent = "CONNECTED";
        line.textContent = "You can close this tab and return to ORVANE.";
      } else {
        fail("ORVANE did not take this key. Return to the app and try again.");
      }
    });
  }).catch(function () {
    fail("Could not return the key to ORVANE. Is the app still running?");
  });
})();
</script>
</body>
</html>
)html";

// Covers only the statuses this server sends; any other code gets the generic "Error" phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 421:
        return "Misdirected Request";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

bool isTokenChar(char c)
{
    // Header-name characters: ASCII letters, digits and the listed symbols. A space, a colon or
    // any byte above 0x7e fails.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Equal texts, in time that does not depend on where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // Only the length can show in the timing; a size mismatch returns at once.
    if (a.size() != b.size())
        return false;
    // Every byte difference is ORed in and tested once at the end, so the loop runs all a.size()
    // steps whether the first or the last byte differs.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

CaptureServer::CaptureServer(QObject *parent) : QObject(parent)
{
    // 16 random bytes in hex give the 32-character nonce. It stays fixed for this server's life,
    // so the page and every POST must carry this same value.
    m_nonce = vault::hex(vault::randomBytes(16)).toLatin1();
}

CaptureServer::~CaptureServer()
{
    // shutDown rather than close, so destruction never emits `ended`.
    shutDown();
}

QByteArray CaptureServer::pageWithNonce(const QByteArray &nonce)
{
    QByteArray page(kPage);
    // Replaces every placeholder, both the script tag's nonce attribute and CAPTURE_NONCE, so the
    // CSP nonce and the header the script sends are the same value.
    page.replace("@NONCE@", nonce);
    return page;
}

bool CaptureServer::isPlausibleKey(const QString &text)
{
    if (text.size() < kMinKeyChars || text.size() > kMaxKeyChars)
        return false;
    // Only 0x21 to 0x7e pass, which is printable ASCII without the space: a key holding a space, a
    // tab or any non-ASCII character is refused.
    for (const QChar c : text)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    return true;
}

void CaptureServer::listen()
{
    // m_closed is never reset, so a closed server cannot listen again; a new flow needs a new
    // object.
    if (isListening() || m_closed)
        throw StateError(QStringLiteral("The local connection server can listen only once"));
    // A port free on 127.0.0.1 may be taken on [::1] by another program, and a
    // browser that resolves "localhost" to [::1] would hand the key to it: such
    // a port is given back and another one tried.
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto *v4 = new QTcpServer(this);
        // Port 0 lets the system pick a free port on 127.0.0.1. An IPv4 failure ends the attempt
        // with an exception and is not retried.
        if (!v4->listen(QHostAddress::LocalHost, 0)) {
            const QString why = v4->errorString();
            delete v4;
            throw StateError(QStringLiteral("Could not start the local connection server: %1").arg(why));
        }
        auto *v6 = new QTcpServer(this);
        // The IPv6 side must take the very same port number, so that "localhost" means one port
        // whichever address the browser resolves it to.
        const bool both = v6->listen(QHostAddress::LocalHostIPv6, v4->serverPort());
        if (!both) {
            const auto error = v6->serverError();
            delete v6;
            v6 = nullptr;
            // Only a taken IPv6 port is retried, with a fresh IPv4 port. Any other IPv6 error
            // keeps the IPv4 server alone, with m_v6 left null.
            if (error == QAbstractSocket::AddressInUseError) {
                delete v4;
                continue;
            }
            // No IPv6 loopback on this machine: "localhost" can only mean 127.0.0.1.
        }
        m_v4 = v4;
        m_v6 = v6;
        m_port = v4->serverPort();
        for (QTcpServer *server : {m_v4, m_v6}) {
            if (!server)
                continue;
            // Bounds the listen backlog; onNewConnection separately caps the sockets held in
            // m_connections at the same number.
            server->setMaxPendingConnections(kMaxConnections);
            connect(server, &QTcpServer::newConnection, this, [this, server] { onNewConnection(server); });
        }
        return;
    }
    // Reached only after eight attempts in which the IPv6 port was taken each time.
    throw StateError(QStringLiteral("Could not start the local connection server: no port is free on both loopback "
                                    "addresses"));
}

bool CaptureServer::isListening() const
{
    // After shutDown closes the IPv4 server this reports false even though m_v4 still exists.
    return m_v4 && m_v4->isListening();
}

QUrl CaptureServer::redirectUrl() const
{
    // m_port is 0 until listen succeeds, so this URL names a real port only afterwards.
    return QUrl(QStringLiteral("http://localhost:%1/").arg(m_port));
}

void CaptureServer::shutDown()
{
    // Set first so that onNewConnection and capture refuse anything that arrives during or after
    // shutdown.
    m_closed = true;
    for (QTcpServer *server : {m_v4, m_v6})
        if (server)
            server->close();
    // A key whose confirmation has not gone out is not taken: the page will
    // not say CONNECTED either.
    m_pendingKey.reset();
    m_pendingSocket = nullptr;
    // Answers already written out are no longer listed: they finish on their own.
    const auto sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets)
        drop(socket);
}

void CaptureServer::close()
{
    // A second call does nothing, so close emits `ended` at most once.
    if (m_closed)
        return;
    shutDown();
    Q_EMIT ended();
}

void CaptureServer::onNewConnection(QTcpServer *from)
{
    while (from->hasPendingConnections()) {
        QTcpSocket *socket = from->nextPendingConnection();
        // Refused sockets are still taken from the queue and aborted, so the listening server's
        // pending list drains.
        if (m_closed || m_connections.size() >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Parented to this object so any socket still held is destroyed with the server.
        socket->setParent(this);
        m_connections.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { onWritten(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
            // A confirmation that could not be delivered leaves the key untaken.
            if (socket == m_pendingSocket)
                m_pendingKey.reset();
            drop(socket);
        });
        // The whole request must arrive in time; an answer must leave in time.
        QTimer::singleShot(m_requestDeadline, socket, [this, socket] { drop(socket); });
    }
}

void CaptureServer::drop(QTcpSocket *socket)
{
    // Only sockets still listed are torn down; the return value also makes a second drop of the
    // same socket harmless.
    if (!m_connections.remove(socket))
        return;
    if (socket == m_pendingSocket) {
        m_pendingKey.reset();
        m_pendingSocket = nullptr;
    }
    // Detaching this object's slots first keeps abort() from coming back into drop through
    // `disconnected` or `errorOccurred`.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void CaptureServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &conn = *it;
    if (conn.answered) {
        // Bytes arriving after the answer are read and discarded so they do not pile up in the
        // socket.
        socket->readAll(); // one request per connection: the rest is ignored
        return;
    }
    // Reads at most one byte beyond the combined cap of head, blank line and body. With an empty
    // buffer, room is 8192 + 4 + 4096 = 12292, so up to 12293 bytes are read, and that one extra
    // byte is what reveals an over-long request.
    const qsizetype room = kMaxHeadBytes + 4 + kMaxBodyBytes - conn.buffer.size();
    conn.buffer += socket->read(room + 1);
    if (conn.buffer.size() > kMaxHeadBytes + 4 + kMaxBodyBytes) {
        respond(socket, 413, "text/plain; charset=utf-8", "too large");
        return;
    }
    // False means the request is incomplete or has already been answered with an error.
    if (parse(socket, conn))
        handle(socket, conn.request);
}

bool CaptureServer::parse(QTcpSocket *socket, Connection &conn)
{
    // The head is parsed only once. Later reads only wait for the body, whose start headEnd
    // records.
    if (conn.headEnd < 0) {
        const qsizetype end = conn.buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // No blank line yet, but more than kMaxHeadBytes buffered: the head can no longer fit.
            if (conn.buffer.size() > kMaxHeadBytes)
                respond(socket, 431, "text/plain; charset=utf-8", "head too large");
            return false;
        }
        if (end > kMaxHeadBytes) {
            respond(socket, 431, "text/plain; charset=utf-8", "head too large");
            return false;
        }
        // Splitting on LF and dropping a trailing CR per line also accepts bare-LF header lines;
        // only the end of the head must be CRLFCRLF.
        const QList<QByteArray> lines = conn.buffer.left(end).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        // The request line must split into exactly three parts, as in `GET / HTTP/1.1`. A double
        // space makes an empty part, so the count rises to four and the request is refused.
        if (start.size() != 3 || !start[2].startsWith("HTTP/1.") || start[0].isEmpty()) {
            respond(socket, 400, "text/plain; charset=utf-8", "bad request");
            return false;
        }
        Request &request = conn.request;
        request.method = start[0];
        request.target = start[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            // A line with no colon, or one that starts with a colon, gives an empty name and is
            // refused. Names are lower-cased so that lookups ignore case.
            const QByteArray name = colon > 0 ? line.left(colon).toLower() : QByteArray();
            bool validName = !name.isEmpty();
            for (const char c : name)
                validName = validName && isTokenChar(c);
            if (!validName) {
                respond(socket, 400, "text/plain; charset=utf-8", "bad header");
                return false;
            }
            const QByteArray value = line.mid(colon + 1).trimmed();
            // One Host and one length, or the request means two things.
            if (request.headers.contains(name) && (name == "host" || name == "content-length")) {
                respond(socket, 400, "text/plain; charset=utf-8", "repeated header");
                return false;
            }
            request.headers.insert(name, value);
        }
        // The mere presence of this header is refused, whatever its value.
        if (request.headers.contains("transfer-encoding")) {
            respond(socket, 400, "text/plain; charset=utf-8", "chunked bodies are not taken");
            return false;
        }
        if (const auto length = request.headers.value("content-length"); !length.isNull()) {
            // Allowing at most six digits keeps the value below one million before toLongLong, so
            // it cannot overflow; the body cap is then checked separately.
            bool digits = !length.isEmpty() && length.size() <= 6;
            for (const char c : length)
                digits = digits && c >= '0' && c <= '9';
            if (!digits) {
                respond(socket, 400, "text/plain; charset=utf-8", "bad length");
                return false;
            }
            conn.bodyLength = length.toLongLong();
            if (conn.bodyLength > kMaxBodyBytes) {
                respond(socket, 413, "text/plain; charset=utf-8", "too large");
                return false;
            }
        }
        conn.headEnd = end + 4;
    }
    // Without Content-Length, bodyLength stays 0 and the request is complete at the blank line.
    // Bytes past the declared body are ignored.
    if (conn.buffer.size() < conn.headEnd + conn.bodyLength)
        return false;
    conn.request.body = conn.buffer.mid(conn.headEnd, conn.bodyLength);
    return true;
}

void CaptureServer::handle(QTcpSocket *socket, const Request &request)
{
    const QByteArray host = request.headers.value("host").toLower();
    const QByteArray port = QByteArray::number(m_port);
    // Host must match exactly, port included. A missing Host reads as empty and fails, and so does
    // the right name with another port.
    if (host != "localhost:" + port && host != "127.0.0.1:" + port && host != "[::1]:" + port) {
        respond(socket, 421, "text/plain; charset=utf-8", "wrong host");
        return;
    }
    if (!request.target.startsWith('/')) {
        respond(socket, 400, "text/plain; charset=utf-8", "bad target");
        return;
    }
    const qsizetype query = request.target.indexOf('?');
    // The query string plays no part in routing, so `/?x=1` also serves the page.
    const QByteArray path = query < 0 ? request.target : request.target.left(query);
    if (path == "/") {
        if (request.method != "GET") {
            respond(socket, 405, "text/plain; charset=utf-8", "method not allowed", {"Allow: GET"});
            return;
        }
        // The policy lets only the script carrying this nonce run and lets it connect only to this
        // same origin.
        respond(socket, 200, "text/html; charset=utf-8", page(),
                {"Content-Security-Policy: default-src 'none'; script-src 'nonce-" + m_nonce +
                     "'; style-src 'unsafe-inline'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                     "frame-ancestors 'none'",
                 "X-Frame-Options: DENY"});
        return;
    }
    if (path == "/capture") {
        if (request.method != "POST") {
            respond(socket, 405, "text/plain; charset=utf-8", "method not allowed", {"Allow: POST"});
            return;
        }
        capture(socket, request, host);
        return;
    }
    respond(socket, 404, "text/plain; charset=utf-8", "not found");
}

void CaptureServer::capture(QTcpSocket *socket, const Request &request, const QByteArray &host)
{
    constexpr auto plain = "text/plain; charset=utf-8";
    // A missing header reads as empty and fails on its size.
    if (!sameSecret(request.headers.value("x-orvane-capture"), m_nonce)) {
        respond(socket, 403, plain, "refused");
        return;
    }
    if (request.headers.value("origin").toLower() != "http://" + host) {
        respond(socket, 403, plain, "refused");
        return;
    }
    // Parameters after `;` are ignored and case does not matter: `Application/JSON; charset=utf-8`
    // passes.
    const QByteArray type = request.headers.value("content-type").split(';').value(0).trimmed().toLower();
    if (type != "application/json") {
        respond(socket, 415, plain, "json only");
        return;
    }
    // Checked only after the request itself has passed. Once a key is taken or on its way, every
    // further post gets 409.
    if (m_key || m_pendingKey || m_closed) {
        respond(socket, 409, plain, "already connected");
        return;
    }
    // The whole body is decoded at once; invalid UTF-8 is refused rather than replaced.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(request.body);
    if (decoder.hasError()) {
        respond(socket, 400, plain, "not a key");
        return;
    }
    // A body that is not JSON becomes a null value, which leaves key empty for isPlausibleKey to
    // refuse.
    const auto parsed = tryParseOutsideJsonUnordered(text.toStdString()).value_or(nlohmann::json());
    QString key;
    if (parsed.is_object()) {
        const auto it = parsed.find("api_key");
        if (it != parsed.end() && it->is_string())
            key = QString::fromStdString(it->get<std::string>());
    }
    if (!isPlausibleKey(key)) {
        respond(socket, 400, plain, "not a key");
        return;
    }
    // The key is only pending here. It becomes m_key in onWritten once this 200 has been written
    // out completely.
    m_pendingKey = key;
    m_pendingSocket = socket;
    respond(socket, 200, plain, "ok");
}

void CaptureServer::respond(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
                            const QList<QByteArray> &extraHeaders)
{
    auto it = m_connections.find(socket);
    // Only the first answer on a connection is sent; later calls for the same socket are ignored.
    if (it == m_connections.end() || it->answered)
        return;
    it->answered = true;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Referrer-Policy: no-referrer\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += "Connection: close\r\n";
    for (const QByteArray &header : extraHeaders)
        out += header + "\r\n";
    out += "\r\n";
    out += body;
    socket->write(out);
    socket->flush();
    // Checks right away whether flush() has already emptied the write buffer; while bytes remain,
    // the `bytesWritten` connection calls onWritten again later.
    onWritten(socket);
}

void CaptureServer::onWritten(QTcpSocket *socket)
{
    const auto it = m_connections.constFind(socket);
    // Returns while bytes are still queued, so the key is handed on only after the complete answer
    // has left.
    if (it == m_connections.constEnd() || !it->answered || socket->bytesToWrite() > 0)
        return;
    if (socket == m_pendingSocket && m_pendingKey) {
        // The page has its "ok" on the way: now the key is the app's.
        m_key = m_pendingKey;
        m_pendingKey.reset();
        m_pendingSocket = nullptr;
        Q_EMIT ended();
    }
    // Once unlisted, neither drop nor the deadline timer aborts this socket any more; it closes
    // gracefully and is deleted when the peer disconnects.
    m_connections.remove(socket);
    socket->disconnect(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}

QCoro::Task<std::optional<QString>> CaptureServer::waitForKey(std::shared_ptr<CaptureServer> server,
                                                              std::chrono::milliseconds limit)
{
    // No wait is needed when a key is already taken or the server is closed. Otherwise it waits
    // for `ended` or the limit, whichever comes first, and then returns m_key, which stays empty
    // after a timeout or a close.
    if (!server->m_key && !server->m_closed) {
        // The shared_ptr parameter keeps the server alive while the coroutine is suspended here.
        auto ended = qCoro(server.get(), &CaptureServer::ended, limit);
        co_await ended;
    }
    co_return server->m_key;
}

} // namespace orvane
