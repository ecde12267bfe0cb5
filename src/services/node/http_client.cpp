#include "http_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>

#include <algorithm>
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

namespace {

QThreadStorage<QNetworkAccessManager *> &managers()
{
    static QThreadStorage<QNetworkAccessManager *> perThread;
    return perThread;
}

// The main thread's manager must go while the application object still
// exists: left to the thread storage, it is deleted only after the
// application is gone, and its HTTP thread, still delivering events for a
// request in flight, then reaches a dead application and crashes the exit.
void dropMainThreadManager()
{
    managers().setLocalData(nullptr);
}

} // namespace

QNetworkAccessManager &HttpClient::manager()
{
    QThreadStorage<QNetworkAccessManager *> &perThread = managers();
    if (!perThread.hasLocalData() || !perThread.localData()) {
        auto *nam = new QNetworkAccessManager;
        // Each request sets its own policy; this is only the fallback.
        nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        perThread.setLocalData(nam);
        // Worker threads' managers go when their thread ends.
        if (const QCoreApplication *app = QCoreApplication::instance();
            app && app->thread() == QThread::currentThread())
            qAddPostRoutine(dropMainThreadManager);
    }
    return *perThread.localData();
}

namespace {

QNetworkRequest makeRequest(const QUrl &url, const HttpHeaders &headers)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Redirects are followed here (send() below), one fresh request per
    // step. Qt 6.4's own following, on a kept-alive connection, now and then
    // asks the first address twice and hands back the redirect's headers
    // merged into the final answer's ("Content-Type: text/html, image/png").
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt's own transfer time-out restarts on every byte; the deadline below is
    // the one that counts, this only keeps Qt from adding a default of its own.
    request.setTransferTimeout(0);
    return request;
}

// A chain of redirects longer than this is refused.
constexpr int kMaxRedirects = 20;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// Whether a redirect from `from` may be followed to `to`: the same scheme,
// host and port; or, where other origins are allowed, anything on http or
// https that is not a step down from https to http.
bool mayFollow(const QUrl &from, const QUrl &to, const HttpLimits &limits)
{
    const QString fromScheme = from.scheme().toLower();
    const QString toScheme = to.scheme().toLower();
    if (!to.isValid() || to.host().isEmpty() ||
        (toScheme != QLatin1String("http") && toScheme != QLatin1String("https")))
        return false;
    if (limits.followOtherOrigins)
        return !(fromScheme == QLatin1String("https") && toScheme == QLatin1String("http"));
    return toScheme == fromScheme && to.host().compare(from.host(), Qt::CaseInsensitive) == 0 &&
           portOf(to) == portOf(from);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

} // namespace

std::shared_ptr<HttpClient::Cut> HttpClient::bound(QNetworkReply *reply, const HttpLimits &limits, HttpCancel *cancel)
{
    auto cut = std::make_shared<Cut>(Cut::None);
    QPointer<QNetworkReply> guard(reply);
    auto abortFor = [guard, cut](Cut why) {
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
        if (cancel->isCancelled())
            QMetaObject::invokeMethod(
                reply, [abortFor] { abortFor(Cut::Cancelled); }, Qt::QueuedConnection);
    }
    const qint64 cap = limits.maxBodyBytes;
    auto checkSize = [guard, cap, abortFor] {
        if (!guard)
            return;
        const QVariant announced = guard->header(QNetworkRequest::ContentLengthHeader);
        if ((announced.isValid() && announced.toLongLong() > cap) || guard->bytesAvailable() > cap)
            abortFor(Cut::TooLarge);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, checkSize);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, checkSize);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [abortFor, cap](qint64 received, qint64) {
        if (received > cap)
            abortFor(Cut::TooLarge);
    });
    return cut;
}

namespace {

// One request of a chain: `limits.deadlineMs` is what is left of the chain's
// deadline, `totalMs` the whole of it (for the message).
QCoro::Task<HttpResponse> finish(QNetworkReply *raw, HttpLimits limits, HttpCancelPtr cancel, int totalMs)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    using Cut = HttpClient::Cut;
    const auto cut = HttpClient::bound(raw, limits, cancel.get());
    const qint64 cap = limits.maxBodyBytes;

    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();

    const QString where = reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    if (*cut == Cut::Deadline)
        throw NetworkError(QStringLiteral("Request to %1 timed out after %2 ms").arg(where).arg(totalMs),
                           NetworkError::Kind::TimedOut);
    if (*cut == Cut::TooLarge)
        throw NetworkError(QStringLiteral("Answer from %1 is larger than %2 bytes").arg(where).arg(cap),
                           NetworkError::Kind::TooLarge);
    if (*cut == Cut::Cancelled)
        throw NetworkError(QStringLiteral("Request to %1 was cancelled").arg(where), NetworkError::Kind::Cancelled);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || (reply->error() != QNetworkReply::NoError && reply->error() < 100)) {
        // Connection-level failures (refused, reset) end
        // here; an HTTP error status is an answer and goes on below.
        throw NetworkError(reply->errorString(), NetworkError::Kind::Transport);
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    if (response.body.size() > cap)
        throw NetworkError(QStringLiteral("Answer from %1 is larger than %2 bytes").arg(where).arg(cap),
                           NetworkError::Kind::TooLarge);
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    co_return response;
}

// The one way every request goes: `method` is "GET" or "POST". Follows the
// redirects `limits` allows, each step a request of its own, all within the
// one deadline.
QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, QByteArray body, HttpHeaders headers, HttpLimits limits,
                               HttpCancelPtr cancel)
{
    // The deadline covers the whole chain of redirects, not each step.
    const QDeadlineTimer deadline = limits.deadlineMs > 0 ? QDeadlineTimer(limits.deadlineMs, Qt::PreciseTimer)
                                                          : QDeadlineTimer(QDeadlineTimer::Forever);
    for (int redirects = 0;; ++redirects) {
        HttpLimits step = limits;
        if (limits.deadlineMs > 0)
            step.deadlineMs = int(std::max<qint64>(1, deadline.remainingTime()));
        const QNetworkRequest request = makeRequest(url, headers);
        QNetworkReply *reply =
            method == "POST" ? HttpClient::manager().post(request, body) : HttpClient::manager().get(request);
        HttpResponse response = co_await finish(reply, step, cancel, limits.deadlineMs);
        if (!limits.followRedirects || !isRedirect(response.status) || response.header("location").isEmpty())
            co_return response;

        const QUrl next = url.resolved(QUrl::fromEncoded(response.header("location")));
        if (redirects >= kMaxRedirects || !mayFollow(url, next, limits))
            throw NetworkError(
                QStringLiteral("Redirect from %1 refused").arg(url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)),
                NetworkError::Kind::Transport);
        // As browsers do: after 303, and after 301/302 to a POST, the next
        // step is a GET without the body.
        if (response.status == 303 || (method == "POST" && (response.status == 301 || response.status == 302))) {
            method = "GET";
            body.clear();
            headers.removeIf([](const auto &h) { return h.first.compare("content-type", Qt::CaseInsensitive) == 0; });
        }
        // Credentials are for the origin they were given to.
        if (!sameOrigin(url, next))
            headers.removeIf([](const auto &h) {
                return h.first.compare("authorization", Qt::CaseInsensitive) == 0 ||
                       h.first.compare("cookie", Qt::CaseInsensitive) == 0;
            });
        url = next;
    }
}

} // namespace

BoundedNetworkAccessManager::BoundedNetworkAccessManager(HttpLimits limits, QObject *parent)
    : QNetworkAccessManager(parent), m_limits(limits)
{
    setRedirectPolicy(limits.followOtherOrigins ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                : QNetworkRequest::SameOriginRedirectPolicy);
}

QNetworkReply *BoundedNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                          QIODevice *outgoingData)
{
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    HttpClient::bound(reply, m_limits);
    return reply;
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpHeaders headers, HttpLimits limits)
{
    return send("GET", std::move(url), {}, std::move(headers), limits, {});
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, QByteArray body, HttpHeaders headers, HttpLimits limits)
{
    return send("POST", std::move(url), std::move(body), std::move(headers), limits, {});
}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpHeaders headers, HttpLimits limits, HttpCancelPtr cancel)
{
    return send("GET", std::move(url), {}, std::move(headers), limits, std::move(cancel));
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, QByteArray body, HttpHeaders headers, HttpLimits limits,
                                           HttpCancelPtr cancel)
{
    return send("POST", std::move(url), std::move(body), std::move(headers), limits, std::move(cancel));
}

} // namespace orvane
