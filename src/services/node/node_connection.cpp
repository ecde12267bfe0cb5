/*
 * Makes every request to a node through one shared connection and turns failed answers into
 * NodeError messages. NodeConnection is a handle on a shared State holding the base URL, the
 * identity and the token, so all copies see one token, and headers() attaches it to authenticated
 * requests. send issues one GET or POST; on a 401 for a request with both auth and retry it runs
 * signInWith once and repeats. signInWith carries out the two-step challenge and login under a
 * single deadline and refuses to sign a challenge shaped like a signed record. nodeFailure builds
 * the message from nodeErrorDetail, or from httpReason when the node gave no readable detail.
 */
#include "node_connection.h"

#include "json_answer.h"
#include "net_limits.h"
#include "services/errors.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QStringDecoder>

#include <algorithm>

// Off unless asked for (QT_LOGGING_RULES="orvane.node.debug=true"): what a
// node answered when a call failed, for whoever is debugging that node.
Q_LOGGING_CATEGORY(lcNode, "orvane.node", QtWarningMsg)

namespace orvane {

using nlohmann::ordered_json;

namespace {

// simplified() folds all whitespace runs, including newlines, into single spaces. Example: 200
// characters are cut to 159 plus "…" for 160, or to 158 plus "…" when character 159 is a high
// surrogate.
QString oneLine(const QString &text)
{
    QString line = text.simplified();
    if (line.size() > kMaxNodeDetailChars) {
        line.truncate(kMaxNodeDetailChars - 1);
        // Never leave half of a surrogate pair at the cut.
        if (!line.isEmpty() && line.back().isHighSurrogate())
            line.chop(1);
        line.append(QChar(0x2026));
    }
    return line;
}

// Markup is recognised either by a Content-Type containing "html" in any case or by a body whose
// first non-space character is '<'.
bool isMarkup(const HttpResponse &response, const QString &text)
{
    if (response.header("Content-Type").toLower().contains("html"))
        return true;
    return text.trimmed().startsWith(QLatin1Char('<'));
}

// dump() with the default strict handler throws type_error on strings that are not valid UTF-8;
// that is reported as a FormatError before anything is sent.
QByteArray encode(const ordered_json &body)
{
    try {
        return QByteArray::fromStdString(body.dump());
    } catch (const ordered_json::type_error &e) {
        throw FormatError(QStringLiteral("Request could not be written as JSON: %1").arg(QString::fromUtf8(e.what())));
    }
}

// A null `value` means the member was absent, and the message then says "missing".
[[noreturn]] void badMember(const char *member, const char *expected, const ordered_json *value)
{
    throw OrvaneError(OrvaneError::Kind::Type,
                      QStringLiteral("Answer member %1 must be %2, but is %3")
                          .arg(QString::fromUtf8(member), QString::fromUtf8(expected),
                               value ? QString::fromUtf8(value->type_name()) : QStringLiteral("missing")));
}

// The time left of a sign-in that started with `deadline`; never below one
// millisecond, so that a spent deadline still ends the request at once.
HttpLimits remainingOf(const QDeadlineTimer &deadline)
{
    // Starts from limits::signIn so the 64 KiB size cap is kept, and only the deadline shrinks.
    // Example: with 8000 ms in all and a challenge answered after 3000 ms, the login gets about
    // 5000 ms.
    HttpLimits limits = limits::signIn;
    limits.deadlineMs = int(std::max<qint64>(1, deadline.remainingTime()));
    return limits;
}

} // namespace

// Only the statuses listed have a phrase; 418, for instance, gives "", and nodeFailure then writes
// "{what} failed (418)".
QString httpReason(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 402:
        return QStringLiteral("Payment Required");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 408:
        return QStringLiteral("Request Timeout");
    case 409:
        return QStringLiteral("Conflict");
    case 410:
        return QStringLiteral("Gone");
    case 413:
        return QStringLiteral("Payload Too Large");
    case 415:
        return QStringLiteral("Unsupported Media Type");
    case 422:
        return QStringLiteral("Unprocessable Content");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return {};
    }
}

// A body that is only whitespace gives no detail.
QString nodeErrorDetail(const HttpResponse &response)
{
    const QByteArray &body = response.body;
    if (body.trimmed().isEmpty())
        return {};
    // Any body that parses as JSON is settled here. A bare JSON text such as "oops" or a number is
    // not an object and gives "", rather than being shown as plain text.
    if (const auto parsed = tryParseOutsideJson(viewOf(body))) {
        if (!parsed->is_object())
            return {};
        // "error" is tried before "detail"; a text that simplifies to nothing moves on to the next
        // key.
        for (const char *key : {"error", "detail"}) {
            const auto it = parsed->find(key);
            if (it != parsed->end() && it->is_string()) {
                const QString said = oneLine(QString::fromStdString(it->get<std::string>()));
                if (!said.isEmpty())
                    return said;
            }
        }
        return {};
    }
    // Not JSON: shown only if it decodes as UTF-8 without error and is not markup.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(body);
    if (utf8.hasError() || isMarkup(response, text))
        return {};
    return oneLine(text);
}

NodeError nodeFailure(const QString &what, const HttpResponse &response)
{
    // Debug output is off by default under this category; the logged body is capped at 64 KiB.
    qCDebug(lcNode).noquote() << what << "answered" << response.status << response.body.left(64 * 1024);
    const QString detail = nodeErrorDetail(response);
    const QString status = QString::number(response.status);
    // Example: what "Talk", status 500 and body {"error":"model down"} give "Talk failed (500):
    // model down"; an empty 503 body gives "Talk failed (503 Service Unavailable)".
    if (!detail.isEmpty())
        return NodeError(response.status, QStringLiteral("%1 failed (%2): %3").arg(what, status, detail),
                         response.body);
    const QString reason = httpReason(response.status);
    return NodeError(response.status,
                     reason.isEmpty() ? QStringLiteral("%1 failed (%2)").arg(what, status)
                                      : QStringLiteral("%1 failed (%2 %3)").arg(what, status, reason),
                     response.body);
}

// ---- the connection -----------------------------------------------------------

struct NodeConnection::State {
    QString base;
    OrvaneIdentity identity;
    std::optional<QString> token;
};

NodeConnection::NodeConnection(QString base, OrvaneIdentity identity)
    : m_d(std::make_shared<State>(State{std::move(base), std::move(identity), std::nullopt}))
{
}

const QString &NodeConnection::base() const
{
    return m_d->base;
}

const OrvaneIdentity &NodeConnection::identity() const
{
    return m_d->identity;
}

std::optional<QString> NodeConnection::token() const
{
    return m_d->token;
}

// An empty-string token counts as not signed in, so headers() sends no token header for it, even
// though signIn reported success.
bool NodeConnection::signedIn() const
{
    return m_d->token && !m_d->token->isEmpty();
}

// Const, yet it clears the shared token for every copy of this connection.
void NodeConnection::dropToken() const
{
    m_d->token.reset();
}

HttpHeaders NodeConnection::headers(bool auth, const QByteArray &contentType) const
{
    HttpHeaders out;
    // An empty content type adds no header; get() passes none.
    if (!contentType.isEmpty())
        out.append({"Content-Type", contentType});
    if (auth && signedIn())
        out.append({"X-Orvane-Token", m_d->token->toUtf8()});
    return out;
}

bool NodeConnection::looksLikeSignedRecord(const QString &challenge)
{
    // Leading whitespace is ignored, so " {…" also counts as a signed-record shape.
    return challenge.trimmed().startsWith(QLatin1Char('{'));
}

namespace {

// Takes the State and a copy of the connection by value, so both stay alive across the suspensions
// below.
QCoro::Task<bool> signInWith(std::shared_ptr<NodeConnection::State> d, NodeConnection conn, HttpCancelPtr cancel)
{
    // One deadline for the whole exchange: a node that answers the challenge
    // slowly has less time left for the login.
    const QDeadlineTimer deadline(limits::signIn.deadlineMs);
    // The token header is never sent to the two sign-in endpoints, because headers(false) leaves
    // it out.
    ordered_json ask;
    ask["pubkey"] = d->identity.pubHex().toStdString();
    auto askCall = HttpClient::post(QUrl(d->base + QStringLiteral("/auth/challenge")), encode(ask), conn.headers(false),
                                    remainingOf(deadline), cancel);
    const HttpResponse asked = co_await askCall;
    // A refused step returns false before the held token is touched; a malformed 200 body instead
    // throws out of the coroutine through parseAnswerObject.
    if (asked.status != 200)
        co_return false;
    const ordered_json offer = parseAnswerObject(asked.body);
    const auto challengeIt = offer.find("challenge");
    if (challengeIt == offer.end() || !challengeIt->is_string())
        badMember("challenge", "text", challengeIt == offer.end() ? nullptr : &*challengeIt);
    const QString challenge = QString::fromStdString(challengeIt->get<std::string>());
    // Checked before signing, so no signature is ever made over a JSON-object-shaped text.
    if (NodeConnection::looksLikeSignedRecord(challenge))
        throw FormatError(
            QStringLiteral("The node's sign-in challenge has the form of a signed record; it was not signed"));

    ordered_json answer;
    answer["pubkey"] = d->identity.pubHex().toStdString();
    answer["challenge"] = challenge.toStdString();
    answer["sig"] = d->identity.sign(challenge).toStdString();
    auto loginCall = HttpClient::post(QUrl(d->base + QStringLiteral("/auth/login")), encode(answer),
                                      conn.headers(false), remainingOf(deadline), cancel);
    const HttpResponse reply = co_await loginCall;
    if (reply.status != 200)
        co_return false;
    const ordered_json granted = parseAnswerObject(reply.body);
    const auto tokenIt = granted.find("token");
    // A 200 login without a token (or with null) clears any previously held token and reports
    // false, unlike a refused step.
    if (tokenIt == granted.end() || tokenIt->is_null())
        d->token.reset();
    else if (tokenIt->is_string())
        d->token = QString::fromStdString(tokenIt->get<std::string>());
    else
        badMember("token", "text", &*tokenIt);
    co_return d->token.has_value();
}

// Every parameter is taken by value, so the coroutine owns them while it is suspended. Any method
// other than "GET" is sent as a POST.
QCoro::Task<HttpResponse> send(NodeConnection conn, QByteArray method, QString path, QByteArray body, bool auth,
                               bool retry, HttpLimits limits, HttpCancelPtr cancel, QByteArray contentType)
{
    const QUrl url(conn.base() + path);
    auto once = [&]() {
        // headers() is read again on each call, so the repeat picks up the token that signIn just
        // stored.
        return method == "GET" ? HttpClient::get(url, conn.headers(auth, {}), limits, cancel)
                               : HttpClient::post(url, body, conn.headers(auth, contentType), limits, cancel);
    };
    auto first = once();
    HttpResponse response = co_await first;
    // If the sign-in returns false, the original 401 is returned; an exception from the sign-in
    // propagates to the caller.
    if (auth && retry && response.status == 401) {
        auto again = conn.signIn(cancel);
        const bool signedIn = co_await again;
        if (signedIn) {
            // The repeat carries the new token and is final, whatever it says.
            auto repeat = once();
            response = co_await repeat;
        }
    }
    co_return response;
}

} // namespace

QCoro::Task<bool> NodeConnection::signIn(HttpCancelPtr cancel) const
{
    // Passes the shared State and a copy of this handle, so the sign-in outlives a connection
    // destroyed mid-call.
    return signInWith(m_d, *this, std::move(cancel));
}

QCoro::Task<HttpResponse> NodeConnection::post(QString path, QByteArray body, bool auth, bool retry, HttpLimits limits,
                                               HttpCancelPtr cancel, QByteArray contentType) const
{
    return send(*this, "POST", std::move(path), std::move(body), auth, retry, limits, std::move(cancel),
                std::move(contentType));
}

QCoro::Task<HttpResponse> NodeConnection::get(QString path, bool auth, bool retry, HttpLimits limits,
                                              HttpCancelPtr cancel) const
{
    // A GET carries no body and no Content-Type.
    return send(*this, "GET", std::move(path), {}, auth, retry, limits, std::move(cancel), {});
}

} // namespace orvane
