#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <stdexcept>

class QNetworkAccessManager;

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

// The request never got an HTTP answer: refused, reset, unreachable, timed out.
class NetworkError : public std::runtime_error {
public:
    NetworkError(const QString &message, bool timedOut)
        : std::runtime_error(message.toStdString()), m_timedOut(timedOut)
    {
    }
    bool timedOut() const { return m_timedOut; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    bool m_timedOut;
};

// Plain asynchronous HTTP on the calling thread's event loop. Every status
// code is an answer (the caller decides what 404 or 500 means); only a
// transport failure throws NetworkError. timeoutMs 0 means no time-out.
class HttpClient {
public:
    static QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers = {}, int timeoutMs = 0);
    static QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, HttpHeaders headers = {}, int timeoutMs = 0);

    // The access manager of the calling thread (one per thread, created on first use).
    static QNetworkAccessManager &manager();
};

} // namespace orvane
