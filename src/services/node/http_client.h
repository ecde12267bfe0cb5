#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QNetworkAccessManager>

#include <memory>
#include <stdexcept>

class QNetworkReply;

namespace orvane {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP answer: any status the server sent, with its body.
struct HttpResponse {
    int status = 0;
    QByteArray body;
    HttpHeaders headers;

    QString text() const { return QString::fromUtf8(body); }
    QByteArray header(const QByteArray &name) const;
};

// What one request may cost. Every request has both bounds: a node that drips
// one byte every few seconds, or streams without end, must not keep a screen
// busy or fill memory.
struct HttpLimits {
    // From sending the request to the last byte of the answer, milliseconds.
    int deadlineMs = 30'000;
    // The largest answer body accepted, bytes; a larger one is abandoned as
    // soon as its announced length or the bytes received pass this.
    qint64 maxBodyBytes = 1 << 20;
    // Redirects to another scheme, host or port are refused unless this is
    // set. Requests that carry a sign-in token or the user's secrets never set it.
    bool followOtherOrigins = false;
    // When cleared, no redirect is followed at all: the 3xx is the answer.
    // For requests whose credentials belong to exactly the host asked.
    bool followRedirects = true;

    static constexpr qint64 KiB = 1024;
    static constexpr qint64 MiB = 1024 * 1024;
};

// The request never got a whole HTTP answer: refused, reset, unreachable,
// past its deadline, or larger than its limit.
class NetworkError : public std::runtime_error {
public:
    enum class Kind { Transport, TimedOut, TooLarge, Cancelled };

    NetworkError(const QString &message, Kind kind) : std::runtime_error(message.toStdString()), m_kind(kind) {}
    Kind kind() const { return m_kind; }
    bool timedOut() const { return m_kind == Kind::TimedOut; }
    bool tooLarge() const { return m_kind == Kind::TooLarge; }
    bool cancelled() const { return m_kind == Kind::Cancelled; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// Lets its owner abandon the requests it was given to while they run (a
// stopping peer ends its long poll at once instead of waiting it out). Once
// cancelled it stays so: later requests given it end at once.
class HttpCancel : public QObject {
    Q_OBJECT
public:
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelled();
    }
    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

using HttpCancelPtr = std::shared_ptr<HttpCancel>;

// Plain asynchronous HTTP on the calling thread's event loop. Every status
// code is an answer (the caller decides what 404 or 500 means); only a
// transport failure, the deadline or the size limit throws NetworkError.
class HttpClient {
public:
    static QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers, HttpLimits limits);
    static QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, HttpHeaders headers, HttpLimits limits);
    // The same, abandoned with NetworkError (Cancelled) when `cancel` fires.
    static QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers, HttpLimits limits, HttpCancelPtr cancel);
    static QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, HttpHeaders headers, HttpLimits limits,
                                          HttpCancelPtr cancel);

    // The access manager of the calling thread (one per thread, created on first use).
    static QNetworkAccessManager &manager();

    // Why a reply was cut short by us rather than by the network.
    enum class Cut { None, Deadline, TooLarge, Cancelled };
    // Aborts `reply` when it passes its deadline or its size limit; the
    // returned value says which, once the reply has finished.
    static std::shared_ptr<Cut> bound(QNetworkReply *reply, const HttpLimits &limits, HttpCancel *cancel = nullptr);
};

// An access manager whose every request is bounded by the same limits, for
// loaders that make their own requests (the QML engine's images).
class BoundedNetworkAccessManager : public QNetworkAccessManager {
public:
    explicit BoundedNetworkAccessManager(HttpLimits limits, QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    HttpLimits m_limits;
};

} // namespace orvane
