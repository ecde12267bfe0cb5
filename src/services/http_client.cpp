#include "http_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>

#include <memory>

namespace orvane {

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QNetworkAccessManager &HttpClient::manager()
{
    static QThreadStorage<QNetworkAccessManager *> perThread;
    if (!perThread.hasLocalData()) {
        auto *nam = new QNetworkAccessManager;
        nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        perThread.setLocalData(nam);
    }
    return *perThread.localData();
}

namespace {

QNetworkRequest makeRequest(const QUrl &url, const HttpHeaders &headers, int timeoutMs)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Without a time-out of our own Qt would wait forever on a silent peer.
    if (timeoutMs > 0)
        request.setTransferTimeout(timeoutMs);
    return request;
}

QCoro::Task<HttpResponse> finish(QNetworkReply *raw, int timeoutMs)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    co_await qCoro(reply.get()).waitForFinished();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // A transfer time-out ends the reply as "operation canceled", the same
        // code as an abort; nobody aborts our replies, so it is the time-out.
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError && timeoutMs > 0;
        const QString message = timedOut
                                    ? QStringLiteral("Request to %1 timed out after %2 ms")
                                          .arg(reply->url().toString(QUrl::RemoveQuery), QString::number(timeoutMs))
                                    : reply->errorString();
        throw NetworkError(message, timedOut);
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    co_return response;
}

} // namespace

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpHeaders headers, int timeoutMs)
{
    QNetworkReply *reply = manager().get(makeRequest(url, headers, timeoutMs));
    co_return co_await finish(reply, timeoutMs);
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, QByteArray body, HttpHeaders headers, int timeoutMs)
{
    QNetworkReply *reply = manager().post(makeRequest(url, headers, timeoutMs), body);
    co_return co_await finish(reply, timeoutMs);
}

} // namespace orvane
