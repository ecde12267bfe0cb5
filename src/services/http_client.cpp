/*
 * Runs GET and POST requests as coroutines on one access manager per thread, turning each finished
 * reply into an HttpResponse or a NetworkError. bound attaches the limits to a reply: a deadline
 * timer, an optional cancel signal and body-size checks all feed one shared Cut value that records
 * the first reason the reply was aborted. finish waits for the reply and reads that value first,
 * so an abort is reported by its cause and not as a plain transport failure.
 * BoundedNetworkAccessManager puts the same bounds on every reply created through it.
 */
#include "http_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadStorage>
#include <QTimer>

#include <memory>

namespace orvane {

QByteArray HttpResponse::header(const QByteArray &name) const
{
    // The first header whose name matches, ignoring case, wins; a missing one gives an empty
    // array.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QNetworkAccessManager &HttpClient::manager()
{
    // QThreadStorage deletes the stored manager when its thread ends; each thread gets its own
    // because a QObject is used from the thread it lives in.
    static QThreadStorage<QNetworkAccessManager *> perThread;
    if (!perThread.hasLocalData()) {
        auto *nam = new QNetworkAccessManager;
        // Each request sets its own policy; this is only the fallback.
        nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        perThread.setLocalData(nam);
    }
    return *perThread.localData();
}

namespace {

QNetworkRequest makeRequest(const QUrl &url, const HttpHeaders &headers, const HttpLimits &limits)
{
    QNetworkRequest request(url);
    // setRawHeader replaces an earlier value, so of two headers with the same name only the later
    // one is sent.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // With redirects off, a 3xx answer comes back as it is; with other origins allowed, Qt still
    // refuses a move from https to http; otherwise only same-origin redirects are followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         !limits.followRedirects     ? QNetworkRequest::ManualRedirectPolicy
                         : limits.followOtherOrigins ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                     : QNetworkRequest::SameOriginRedirectPolicy);
    // Qt's own transfer time-out restarts on every byte; the deadline below is
    // the one that counts, this only keeps Qt from adding a default of its own.
    request.setTransferTimeout(0);
    return request;
}

} // namespace

std::shared_ptr<HttpClient::Cut> HttpClient::bound(QNetworkReply *reply, const HttpLimits &limits, HttpCancel *cancel)
{
    // Shared by the lambdas below and returned to the caller, so it outlives this call and later
    // tells why the reply ended.
    auto cut = std::make_shared<Cut>(Cut::None);
    QPointer<QNetworkReply> guard(reply);
    auto abortFor = [guard, cut](Cut why) {
        // The first reason wins: a deadline or cancel after a size abort leaves the cut at
        // TooLarge, and a reply already finished or deleted is left alone.
        if (!guard || guard->isFinished() || *cut != Cut::None)
            return;
        *cut = why;
        guard->abort();
    };
    // The timer belongs to the reply, so it goes when the reply goes.
    if (limits.deadlineMs > 0) {
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        // A coarse timer may fire up to 5 % early; a deadline is a promise.
        deadline->setTimerType(Qt::PreciseTimer);
        QObject::connect(deadline, &QTimer::timeout, reply, [abortFor] { abortFor(Cut::Deadline); });
        QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
        deadline->start(limits.deadlineMs);
    }
    if (cancel) {
        QObject::connect(cancel, &HttpCancel::cancelled, reply, [abortFor] { abortFor(Cut::Cancelled); });
        // A cancel that happened before this call has no signal left to fire; the queued call
        // aborts the reply once the event loop runs, after the caller has begun waiting.
        if (cancel->isCancelled())
            QMetaObject::invokeMethod(
                reply, [abortFor] { abortFor(Cut::Cancelled); }, Qt::QueuedConnection);
    }
    const qint64 cap = limits.maxBodyBytes;
    auto checkSize = [guard, cap, abortFor] {
        if (!guard)
            return;
        const QVariant announced = guard->header(QNetworkRequest::ContentLengthHeader);
        // A Content-Length above the cap ends the reply before its body arrives (cap 1000 with
        // Content-Length 5000 aborts at the headers); buffered bytes above the cap catch answers
        // that announce no length.
        if ((announced.isValid() && announced.toLongLong() > cap) || guard->bytesAvailable() > cap)
            abortFor(Cut::TooLarge);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, checkSize);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, checkSize);
    // The running total of received bytes is checked against the same cap.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [abortFor, cap](qint64 received, qint64) {
        if (received > cap)
            abortFor(Cut::TooLarge);
    });
    return cut;
}

namespace {

QCoro::Task<HttpResponse> finish(QNetworkReply *raw, HttpLimits limits, HttpCancelPtr cancel = {})
{
    // deleteLater runs on every way out, exceptions included, so the reply is deleted by the event
    // loop rather than while signals about it may still be queued.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    using Cut = HttpClient::Cut;
    // Bound before waiting, so the limits act while the reply runs; with no cancel object no
    // cancel connection is made.
    const auto cut = HttpClient::bound(raw, limits, cancel.get());
    const qint64 cap = limits.maxBodyBytes;

    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();

    // Query and user info are dropped, so a token or password in the URL does not reach an error
    // message.
    const QString where = reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    // The cut is read before the status: an aborted reply has no HTTP status and would otherwise
    // come out as a Transport error.
    if (*cut == Cut::Deadline)
        throw NetworkError(QStringLiteral("Request to %1 timed out after %2 ms").arg(where).arg(limits.deadlineMs),
                           NetworkError::Kind::TimedOut);
    if (*cut == Cut::TooLarge)
        throw NetworkError(QStringLiteral("Answer from %1 is larger than %2 bytes").arg(where).arg(cap),
                           NetworkError::Kind::TooLarge);
    if (*cut == Cut::Cancelled)
        throw NetworkError(QStringLiteral("Request to %1 was cancelled").arg(where), NetworkError::Kind::Cancelled);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // QNetworkReply error codes below 100 are connection-level; an HTTP error status such as 404
    // sets a higher code and keeps its status, so it goes on as an answer.
    if (!status.isValid() || (reply->error() != QNetworkReply::NoError && reply->error() < 100)) {
        // Connection-level failures (refused, reset, redirect refused) end
        // here; an HTTP error status is an answer and goes on below.
        throw NetworkError(reply->errorString(), NetworkError::Kind::Transport);
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    // The whole body is checked once more against the same cap.
    if (response.body.size() > cap)
        throw NetworkError(QStringLiteral("Answer from %1 is larger than %2 bytes").arg(where).arg(cap),
                           NetworkError::Kind::TooLarge);
    // Headers are copied in the server's order, duplicates included, so header() returns the first
    // of them.
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    co_return response;
}

} // namespace

BoundedNetworkAccessManager::BoundedNetworkAccessManager(HttpLimits limits, QObject *parent)
    : QNetworkAccessManager(parent), m_limits(limits)
{
    // Only the fallback for requests that set no policy of their own.
    setRedirectPolicy(limits.followOtherOrigins ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                : QNetworkRequest::SameOriginRedirectPolicy);
}

QNetworkReply *BoundedNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                          QIODevice *outgoingData)
{
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    // Whoever requests through this manager gets the deadline and size cap; no cancel is attached
    // and the Cut is not kept, so the requester sees only an aborted reply.
    HttpClient::bound(reply, m_limits);
    return reply;
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpHeaders headers, HttpLimits limits)
{
    // manager() belongs to the calling thread, so the reply and its timer live on the thread that
    // awaits the result.
    QNetworkReply *reply = manager().get(makeRequest(url, headers, limits));
    co_return co_await finish(reply, limits);
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, QByteArray body, HttpHeaders headers, HttpLimits limits)
{
    QNetworkReply *reply = manager().post(makeRequest(url, headers, limits), body);
    co_return co_await finish(reply, limits);
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpHeaders headers, HttpLimits limits, HttpCancelPtr cancel)
{
    QNetworkReply *reply = manager().get(makeRequest(url, headers, limits));
    co_return co_await finish(reply, limits, std::move(cancel));
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, QByteArray body, HttpHeaders headers, HttpLimits limits,
                                           HttpCancelPtr cancel)
{
    QNetworkReply *reply = manager().post(makeRequest(url, headers, limits), body);
    co_return co_await finish(reply, limits, std::move(cancel));
}

} // namespace orvane
