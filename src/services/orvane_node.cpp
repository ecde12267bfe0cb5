/*
 * Turns each node operation into an authenticated JSON POST and reads the answer back as a checked
 * JSON object. The OrvaneNode handle holds only a shared pointer to its Shared state. Every
 * coroutine below takes its own copy of that pointer, so the state stays alive until the request
 * finishes, even if the handle is gone. Each call builds a body, encodes it strictly and posts it
 * with the session token. On a 401 it signs in once through the challenge/login exchange and sends
 * the same bytes again. _ok and the callObject, callNothing, callVersion and callList helpers turn
 * non-200 statuses into NodeError and shape the answer.
 */
#include "orvane_node.h"

#include "brain_config.h"
#include "errors.h"
#include "json_answer.h"
#include "net_limits.h"
#include "peer_core.h"

#include <QDeadlineTimer>
#include <QHostAddress>

#include <limits>

namespace orvane {

using nlohmann::ordered_json;
using Shared = OrvaneNode::Shared;
using SharedPtr = std::shared_ptr<OrvaneNode::Shared>;

// State shared by the handle and every request in flight; signIn writes the token and headersFor
// reads it, so a sign-in made for one call serves all later ones.
struct OrvaneNode::Shared {
    QString base;
    OrvaneIdentity identity;
    Platform platform;
    // Empty until a login grants one; cleared again when a login answer carries no token or a null
    // one.
    std::optional<QString> token;
    CacheHintSink cacheHintSink;
};

namespace {

// Thrown by talkWith before anything is sent, when the brain record holds a key and
// brainKeyMayGoTo refuses the base.
const QString kInsecureBrainMessage =
    QStringLiteral("Your own API key is only sent over a secure connection; this node is reached over plain http.");

// Replaces the node's own text for a 402 from /talk, so the user learns what to do rather than
// what failed.
const QString kProviderMessage = QStringLiteral(
    "Bring your own key — open Brain settings and connect a provider (Pollinations, OpenAI, Anthropic, Gemini or "
    "Grok).");

// Standard string form of a QString, used for every text member written into a request body.
std::string str(const QString &text)
{
    return text.toStdString();
}

// The JSON library's own type name (such as "string", "null" or "array"), used only in mismatch
// messages.
QString typeName(const ordered_json &value)
{
    return QString::fromUtf8(value.type_name());
}

// Every answer-shape check ends here. For example, a version of "3" gives "Answer member version
// must be an integer, but is string".
[[noreturn]] void typeMismatch(const char *member, const char *expected, const ordered_json &value)
{
    throw OrvaneError(OrvaneError::Kind::Type,
                      QStringLiteral("Answer member %1 must be %2, but is %3")
                          .arg(QString::fromUtf8(member), QString::fromUtf8(expected), typeName(value)));
}

// Request bodies are written strictly: a caller's object holding bytes that
// are not UTF-8 fails here, before anything is sent, rather than reaching the
// node with characters silently replaced.
QByteArray encode(const ordered_json &body)
{
    // dump() with its default strict handler throws type_error on invalid UTF-8; that is rethrown
    // as FormatError so a bad body is reported as a format problem.
    try {
        return QByteArray::fromStdString(body.dump());
    } catch (const ordered_json::type_error &e) {
        throw FormatError(QStringLiteral("Request could not be written as JSON: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The node's own `error` text when the body carries one, else the whole body:
// a number or an object under `error` is not a message a person can read.
QString errorDetail(const QByteArray &body)
{
    // Parsing without exceptions gives a discarded value on a body that is not JSON; that value is
    // not an object, so the raw body becomes the detail.
    const ordered_json parsed = ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_object()) {
        const auto it = parsed.find("error");
        if (it != parsed.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return QString::fromUtf8(body);
}

// Builds the message from its parts: what "talk", status 500 and detail "busy" give "talk failed
// (500): busy".
NodeError failed(const QString &what, int status, const QString &detail)
{
    return NodeError(status, QStringLiteral("%1 failed (%2): %3").arg(what, QString::number(status), detail));
}

// `version` of an answer: an integer, 0 when absent or null.
qint64 versionOf(const ordered_json &answer)
{
    const auto it = answer.find("version");
    if (it == answer.end() || it->is_null())
        return 0;
    // Checked before the integer test because an unsigned value also counts as an integer, and one
    // above the signed maximum would wrap when read as qint64.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        typeMismatch("version", "a 64-bit integer", *it);
    // A float such as 2.0, a string or a bool is rejected rather than converted.
    if (!it->is_number_integer())
        typeMismatch("version", "an integer", *it);
    return it->get<qint64>();
}

// A member holding a list of objects; absent or null is the empty list.
QList<ordered_json> objectList(const ordered_json &answer, const char *member)
{
    // One entry that is not an object fails the whole list; entries are not skipped one by one.
    QList<ordered_json> out;
    const auto it = answer.find(member);
    if (it == answer.end() || it->is_null())
        return out;
    if (!it->is_array())
        typeMismatch(member, "a list", *it);
    for (const auto &entry : *it) {
        if (!entry.is_object())
            typeMismatch(member, "a list of objects", entry);
        out.append(entry);
    }
    return out;
}

HttpHeaders headersFor(const Shared &d, bool auth)
{
    // The content type is always sent; the token header is added only for authenticated calls that
    // have a non-empty token, and sign-in requests pass auth false.
    HttpHeaders headers{{"Content-Type", "application/json"}};
    if (auth && d.token && !d.token->isEmpty())
        headers.append({"X-Orvane-Token", d.token->toUtf8()});
    return headers;
}

QUrl urlFor(const Shared &d, const QString &path)
{
    // Plain text concatenation of base and path; no URL normalisation is done.
    return QUrl(d.base + path);
}

// Every signed form this identity produces elsewhere (account records,
// grants) is a JSON object text. A node that sends one of those as its
// "challenge" is asking for a signature it could replay as a grant to itself
// or a replacement account record, so such a challenge is never signed.
bool looksLikeSignedRecord(const QString &challenge)
{
    // Any challenge whose text begins with an opening brace is refused before signing.
    return challenge.startsWith(QLatin1Char('{'));
}

// The time left of a sign-in that started with `deadline`; never below one
// millisecond, so that a spent deadline still ends the request at once.
HttpLimits remainingOf(const QDeadlineTimer &deadline)
{
    // Starts from the sign-in limits and replaces only the deadline. For example, 300 ms left
    // gives 300, and a spent deadline whose remaining time is 0 gives 1.
    HttpLimits limits = limits::signIn;
    limits.deadlineMs = int(std::max<qint64>(1, deadline.remainingTime()));
    return limits;
}

// Returns false when either step answers with a non-200 status. Throws when an answer is malformed
// or the challenge is refused. Returns true only when the login leaves a token stored.
QCoro::Task<bool> signIn(SharedPtr d)
{
    // One deadline for the whole exchange: a node that answers the challenge
    // slowly has less time left for the login.
    const QDeadlineTimer deadline(limits::signIn.deadlineMs);
    ordered_json ask;
    ask["pubkey"] = str(d->identity.pubHex());
    auto askCall = HttpClient::post(urlFor(*d, QStringLiteral("/auth/challenge")), encode(ask), headersFor(*d, false),
                                    remainingOf(deadline));
    const HttpResponse asked = co_await askCall;
    // A refused challenge is a plain false, so post() hands back the original 401 instead of
    // throwing.
    if (asked.status != 200)
        co_return false;
    const ordered_json offer = parseAnswerObject(asked.body);
    const auto challengeIt = offer.find("challenge");
    if (challengeIt == offer.end() || !challengeIt->is_string())
        typeMismatch("challenge", "text", challengeIt == offer.end() ? ordered_json() : *challengeIt);
    const QString challenge = QString::fromStdString(challengeIt->get<std::string>());
    if (looksLikeSignedRecord(challenge))
        throw FormatError(
            QStringLiteral("The node's sign-in challenge has the form of a signed record; it was not signed"));

    ordered_json answer;
    answer["pubkey"] = str(d->identity.pubHex());
    answer["challenge"] = str(challenge);
    // The challenge is signed exactly as the node sent it, after the record-form check above.
    answer["sig"] = str(d->identity.sign(challenge));
    auto loginCall = HttpClient::post(urlFor(*d, QStringLiteral("/auth/login")), encode(answer), headersFor(*d, false),
                                      remainingOf(deadline));
    const HttpResponse reply = co_await loginCall;
    if (reply.status != 200)
        co_return false;
    const ordered_json granted = parseAnswerObject(reply.body);
    const auto tokenIt = granted.find("token");
    // A login answer without a token clears any old one, so later calls go without the header and
    // this sign-in reports false.
    if (tokenIt == granted.end() || tokenIt->is_null()) {
        d->token.reset();
    } else if (tokenIt->is_string()) {
        d->token = QString::fromStdString(tokenIt->get<std::string>());
    } else {
        typeMismatch("token", "text", *tokenIt);
    }
    co_return d->token.has_value();
}

// The body is encoded once and the same bytes are reused for the repeat. The repeat happens at
// most once, only for an authenticated call with retry set that got a 401. An exception from
// signIn propagates to the caller.
QCoro::Task<HttpResponse> post(SharedPtr d, QString path, ordered_json body, bool auth, bool retry, HttpLimits limits)
{
    const QUrl url = urlFor(*d, path);
    const QByteArray bytes = encode(body);
    auto first = HttpClient::post(url, bytes, headersFor(*d, auth), limits);
    HttpResponse response = co_await first;
    if (auth && retry && response.status == 401) {
        auto again = signIn(d);
        const bool signedIn = co_await again;
        // When sign-in fails, the first 401 response is what the caller gets.
        if (signedIn) {
            // The repeat carries the new token and is final, whatever it says.
            auto repeat = HttpClient::post(url, bytes, headersFor(*d, auth), limits);
            response = co_await repeat;
        }
    }
    co_return response;
}

QCoro::Task<ordered_json> callObject(SharedPtr d, QString path, ordered_json body, QString what,
                                     HttpLimits limits = limits::nodeCall)
{
    // Every object-returning call is authenticated and may retry once after a 401.
    auto call = post(d, path, std::move(body), true, true, limits);
    const HttpResponse response = co_await call;
    // A non-200 status becomes a NodeError carrying the node's error text; a 200 is parsed as an
    // object.
    co_return OrvaneNode::_ok(response, what);
}

QCoro::Task<> callNothing(SharedPtr d, QString path, ordered_json body, QString what)
{
    auto call = callObject(std::move(d), std::move(path), std::move(body), std::move(what));
    co_await call;
}

QCoro::Task<qint64> callVersion(SharedPtr d, QString path, ordered_json body, QString what)
{
    auto call = callObject(std::move(d), std::move(path), std::move(body), std::move(what));
    const ordered_json answer = co_await call;
    co_return versionOf(answer);
}

QCoro::Task<QList<ordered_json>> callList(SharedPtr d, QString path, ordered_json body, QString what,
                                          const char *member)
{
    auto call = callObject(std::move(d), std::move(path), std::move(body), std::move(what));
    const ordered_json answer = co_await call;
    co_return objectList(answer, member);
}

// Runs the storage peer's absorption to its end on its own. The frame owns
// the sink and every argument, so nothing of the node or the caller needs to
// outlive it; whatever goes wrong in there stays in there.
QCoro::Task<> absorbDetached(OrvaneNode::CacheHintSink sink, Platform platform, nlohmann::json hint, QString base,
                             QString pubHex, QString token)
{
    // Both starting the sink and awaiting it are inside the try, so an exception thrown at either
    // point is swallowed.
    try {
        auto absorb = sink(std::move(platform), std::move(hint), std::move(base), std::move(pubHex), std::move(token));
        co_await absorb;
    } catch (...) {
        // The storage peer never fails outward: a hint that cannot be used
        // costs the conversation nothing.
    }
}

QCoro::Task<TalkResult> talkWith(SharedPtr d, QString beingId, QString text)
{
    std::optional<ordered_json> brain;
    // A build without a secure store has nowhere to keep a brain record.
    if (d->platform.secureStore) {
        auto load = BrainConfig::load(d->platform.secureStore);
        brain = co_await load;
    }
    // A record without a key names a provider and nothing secret; one with a
    // key goes only where nobody on the way can read it.
    if (brain && brain->contains("token") && !OrvaneNode::brainKeyMayGoTo(QUrl(d->base)))
        throw StateError(kInsecureBrainMessage);
    ordered_json body;
    body["being_id"] = str(beingId);
    body["text"] = str(text);
    body["vault_key"] = str(d->identity.vaultKeyHex(beingId));
    if (brain)
        body["brain"] = std::move(*brain);

    auto call = post(d, QStringLiteral("/talk"), std::move(body), true, true, limits::talk);
    const HttpResponse response = co_await call;
    // Checked before the general status test so 402 gets its own message.
    if (response.status == 402)
        throw NodeError(402, kProviderMessage);
    // Here the whole response text is the detail, not the parsed error member used by _ok.
    if (response.status != 200)
        throw failed(QStringLiteral("talk"), response.status, response.text());

    const ordered_json answer = parseAnswerObject(response.body);
    TalkResult result;
    // An absent or null reply leaves the result's reply as TalkResult initialises it; only a
    // non-text reply throws.
    if (const auto reply = answer.find("reply"); reply != answer.end() && !reply->is_null()) {
        if (!reply->is_string())
            typeMismatch("reply", "text", *reply);
        result.reply = QString::fromStdString(reply->get<std::string>());
    }
    // Images are read leniently: a non-list member is ignored and non-text entries are skipped,
    // unlike the strict checks elsewhere.
    if (const auto images = answer.find("images"); images != answer.end() && images->is_array()) {
        for (const auto &image : *images) {
            if (image.is_string())
                result.images.append(QString::fromStdString(image.get<std::string>()));
        }
    }
    if (const auto hint = answer.find("cache_hint"); hint != answer.end() && hint->is_object()) {
        // Absorption runs only with a non-empty token and a sink set; setting an empty sink
        // therefore turns it off.
        if (d->token && !d->token->isEmpty() && d->cacheHintSink) {
            // Not awaited: the reply is shown now, the shards arrive when they
            // arrive. Dropping the task leaves the coroutine running; it frees
            // itself when it ends.
            auto started = absorbDetached(d->cacheHintSink, d->platform, nlohmann::json(*hint), d->base,
                                          d->identity.pubHex(), *d->token);
            Q_UNUSED(started);
        }
    }
    co_return result;
}

QCoro::Task<ordered_json> wakeWith(SharedPtr d, QString beingId)
{
    ordered_json body;
    body["being_id"] = str(beingId);
    body["vault_key"] = str(d->identity.vaultKeyHex(beingId));
    auto call = post(d, QStringLiteral("/wake"), std::move(body), true, true, limits::wake);
    const HttpResponse response = co_await call;
    if (response.status != 200)
        throw failed(QStringLiteral("wake"), response.status, response.text());
    co_return parseAnswerObject(response.body);
}

QCoro::Task<ordered_json> prMergeWith(SharedPtr d, QString beingId, QString prId)
{
    ordered_json body;
    body["being_id"] = str(beingId);
    body["pr_id"] = str(prId);
    auto call = post(d, QStringLiteral("/pr/merge"), std::move(body), true, true, limits::nodeCall);
    const HttpResponse response = co_await call;
    // The body is read first: a conflict (409) is an answer, not a failure.
    ordered_json answer = parseAnswerObject(response.body);
    if (response.status == 200 || response.status == 409)
        co_return answer;
    QString detail = response.text();
    // A non-text error member is dumped as compact JSON, with invalid UTF-8 replaced rather than
    // thrown on.
    if (const auto error = answer.find("error"); error != answer.end() && !error->is_null())
        detail = error->is_string()
                     ? QString::fromStdString(error->get<std::string>())
                     : QString::fromStdString(error->dump(-1, ' ', false, ordered_json::error_handler_t::replace));
    throw failed(QStringLiteral("merge PR"), response.status, detail);
}

QCoro::Task<> leaveWith(SharedPtr d, QString beingId)
{
    ordered_json body;
    body["being_id"] = str(beingId);
    auto call = post(d, QStringLiteral("/leave"), std::move(body), true, true, limits::nodeCall);
    // The response is discarded: any status, even an error, completes without throwing; only
    // transport or sign-in failures can throw.
    co_await call;
}

// The starting body of most calls; callers add the vault key and other members to it.
ordered_json idBody(const QString &beingId)
{
    ordered_json body;
    body["being_id"] = str(beingId);
    return body;
}

} // namespace

// ---- the handle ---------------------------------------------------------------

OrvaneNode::OrvaneNode(QString base, OrvaneIdentity identity, Platform platform)
    : m_d(std::make_shared<Shared>(
          Shared{std::move(base), std::move(identity), std::move(platform), std::nullopt, &PeerCore::absorbCacheHint}))
{
}

// The base as given to the constructor, unchanged.
const QString &OrvaneNode::base() const
{
    return m_d->base;
}
const OrvaneIdentity &OrvaneNode::identity() const
{
    return m_d->identity;
}
// A copy of the current token; it can change after any call that triggered a sign-in.
std::optional<QString> OrvaneNode::token() const
{
    return m_d->token;
}
// Stored in the shared state, so it applies to every later talk, including ones started from other
// copies of the handle.
void OrvaneNode::setCacheHintSink(CacheHintSink sink)
{
    m_d->cacheHintSink = std::move(sink);
}

// The same headers the internal requests use, for callers that post on their own.
HttpHeaders OrvaneNode::_headers(bool auth) const
{
    return headersFor(*m_d, auth);
}

// Exposes the shared post path with the caller's own auth and retry flags and limits.
QCoro::Task<HttpResponse> OrvaneNode::_post(QString path, ordered_json body, bool auth, bool retry,
                                            HttpLimits limits) const
{
    return post(m_d, std::move(path), std::move(body), auth, retry, limits);
}

// For example, a 404 whose body is {"error":"no such being"} throws "being info failed (404): no
// such being".
ordered_json OrvaneNode::_ok(const HttpResponse &response, const QString &what)
{
    if (response.status == 200)
        return parseAnswerObject(response.body);
    throw failed(what, response.status, errorDetail(response.body));
}

// Signs in at once, without waiting for a 401; the token it stores serves every later call.
QCoro::Task<bool> OrvaneNode::login() const
{
    return signIn(m_d);
}

// An absent or null "enc" means UTF-8 text; any other value is returned as the node wrote it, such
// as "b64" for content written by fileWriteBytes.
QString OrvaneNode::fileEncoding(const ordered_json &fileContent)
{
    const auto it = fileContent.find("enc");
    if (it == fileContent.end() || it->is_null())
        return QStringLiteral("utf8");
    if (!it->is_string())
        typeMismatch("enc", "text", *it);
    return QString::fromStdString(it->get<std::string>());
}

// ---- beings -------------------------------------------------------------------

QCoro::Task<ordered_json> OrvaneNode::beings() const
{
    // An empty object body, with the listing's own limits.
    return callObject(m_d, QStringLiteral("/beings"), ordered_json::object(), QStringLiteral("list beings"),
                      limits::beingList);
}

QCoro::Task<QList<BeingSummary>> OrvaneNode::beingSummaries() const
{
    // The raw answer from beings() is turned into summaries by BeingSummary::listFrom.
    auto listing = beings();
    const ordered_json answer = co_await listing;
    co_return BeingSummary::listFrom(answer);
}

QCoro::Task<ordered_json> OrvaneNode::beingInfo(QString beingId) const
{
    ordered_json body = idBody(beingId);
    body["vault_key"] = str(m_d->identity.vaultKeyHex(beingId));
    // The vault key derived for this being goes with the request.
    return callObject(m_d, QStringLiteral("/being_info"), std::move(body), QStringLiteral("being info"));
}

QCoro::Task<ordered_json> OrvaneNode::wake(QString beingId) const
{
    return wakeWith(m_d, std::move(beingId));
}

bool OrvaneNode::brainKeyMayGoTo(const QUrl &base)
{
    const QString scheme = base.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = base.host().toLower();
    // Checked by name because QHostAddress built from "localhost" is null, not a loopback address.
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QCoro::Task<TalkResult> OrvaneNode::talk(QString beingId, QString text) const
{
    return talkWith(m_d, std::move(beingId), std::move(text));
}

QCoro::Task<> OrvaneNode::create(QString beingId, ordered_json seed) const
{
    ordered_json body = idBody(beingId);
    body["vault_key"] = str(m_d->identity.vaultKeyHex(beingId));
    // The seed is passed through as given.
    body["seed"] = std::move(seed);
    return callNothing(m_d, QStringLiteral("/create"), std::move(body), QStringLiteral("create"));
}

QCoro::Task<> OrvaneNode::fork(QString sourceBeingId, QString newBeingId, std::optional<qint64> version) const
{
    ordered_json body = idBody(sourceBeingId);
    body["new_being_id"] = str(newBeingId);
    // Both keys are the caller's own, also when the source is someone
    // else's public being: the fork becomes the caller's.
    body["src_vault_key"] = str(m_d->identity.vaultKeyHex(sourceBeingId));
    body["new_vault_key"] = str(m_d->identity.vaultKeyHex(newBeingId));
    // Without a version the member is left out entirely, not sent as null.
    if (version)
        body["version"] = *version;
    return callNothing(m_d, QStringLiteral("/fork"), std::move(body), QStringLiteral("fork"));
}

QCoro::Task<qint64> OrvaneNode::save(QString beingId, QString message) const
{
    ordered_json body = idBody(beingId);
    body["message"] = str(message);
    // Always sent false here; locking a version is done through lockVersion.
    body["lock"] = false;
    body["vault_key"] = str(m_d->identity.vaultKeyHex(beingId));
    // Resolves to the version in the answer, 0 when it is absent or null.
    return callVersion(m_d, QStringLiteral("/save"), std::move(body), QStringLiteral("save"));
}

QCoro::Task<> OrvaneNode::edit(QString beingId, ordered_json patch) const
{
    ordered_json body = idBody(beingId);
    body["patch"] = std::move(patch);
    body["vault_key"] = str(m_d->identity.vaultKeyHex(beingId));
    return callNothing(m_d, QStringLiteral("/edit"), std::move(body), QStringLiteral("edit"));
}

QCoro::Task<QList<ordered_json>> OrvaneNode::history(QString beingId) const
{
    // The list comes from the answer's "history" member; an absent or null member gives an empty
    // list.
    return callList(m_d, QStringLiteral("/history"), idBody(beingId), QStringLiteral("history"), "history");
}

QCoro::Task<> OrvaneNode::lockVersion(QString beingId, qint64 version) const
{
    ordered_json body = idBody(beingId);
    body["version"] = version;
    // The version number is sent as a JSON integer.
    return callNothing(m_d, QStringLiteral("/lock"), std::move(body), QStringLiteral("lock"));
}

QCoro::Task<> OrvaneNode::unlockVersion(QString beingId, qint64 version) const
{
    ordered_json body = idBody(beingId);
    body["version"] = version;
    return callNothing(m_d, QStringLiteral("/unlock"), std::move(body), QStringLiteral("unlock"));
}

QCoro::Task<ordered_json> OrvaneNode::publishBeing(QString beingId) const
{
    ordered_json body = idBody(beingId);
    body["vault_key"] = str(m_d->identity.vaultKeyHex(beingId));
    // Publishing sends the vault key; unpublishing below does not.
    return callObject(m_d, QStringLiteral("/publish"), std::move(body), QStringLiteral("publish"));
}

QCoro::Task<ordered_json> OrvaneNode::unpublishBeing(QString beingId) const
{
    return callObject(m_d, QStringLiteral("/unpublish"), idBody(beingId), QStringLiteral("unpublish"));
}

QCoro::Task<std::optional<QString>> OrvaneNode::sealUntil(QString beingId, QString unsealAt) const
{
    ordered_json body = idBody(beingId);
    body["unseal_at"] = str(unsealAt);
    auto call = callObject(m_d, QStringLiteral("/seal_until"), std::move(body), QStringLiteral("set unseal date"));
    const ordered_json answer = co_await call;
    const auto it = answer.find("unseal_at");
    // A null or absent date in the answer gives no value, not an error.
    if (it == answer.end() || it->is_null())
        co_return std::nullopt;
    if (!it->is_string())
        typeMismatch("unseal_at", "text", *it);
    co_return QString::fromStdString(it->get<std::string>());
}

QCoro::Task<> OrvaneNode::leave(QString beingId) const
{
    return leaveWith(m_d, std::move(beingId));
}

QCoro::Task<> OrvaneNode::clearSessions(QString beingId) const
{
    // Reported as "clear" in failure messages.
    return callNothing(m_d, QStringLiteral("/clear_sessions"), idBody(beingId), QStringLiteral("clear"));
}

QCoro::Task<> OrvaneNode::shareGrant(ordered_json grant) const
{
    ordered_json body;
    // The grant object is sent as given under "grant", without a being id.
    body["grant"] = std::move(grant);
    return callNothing(m_d, QStringLiteral("/grant"), std::move(body), QStringLiteral("share"));
}

// ---- files, resources, avatar, change proposals -------------------------------

QCoro::Task<ordered_json> OrvaneNode::fileRead(QString beingId, QString path) const
{
    ordered_json body = idBody(beingId);
    body["path"] = str(path);
    body["vault_key"] = str(m_d->identity.vaultKeyHex(beingId));
    // Uses its own read limits instead of the default node-call limits.
    return callObject(m_d, QStringLiteral("/file_read"), std::move(body), QStringLiteral("read file"),
                      limits::fileRead);
}

QCoro::Task<qint64> OrvaneNode::fileWrite(QString beingId, QString path, QString content) const
{
    ordered_json body = idBody(beingId);
    body["path"] = str(path);
    body["content"] = str(content);
    body["vault_key"] = str(m_d->identity.vaultKeyHex(beingId));
    return callVersion(m_d, QStringLiteral("/file_write"), std::move(body), QStringLiteral("write file"));
}

QCoro::Task<qint64> OrvaneNode::fileWriteBytes(QString beingId, QString path, QString base64Content) const
{
    ordered_json body = idBody(beingId);
    body["path"] = str(path);
    // Same endpoint as fileWrite; the "b64" marker tells the node that content is base64 text.
    body["content"] = str(base64Content);
    body["enc"] = "b64";
    body["vault_key"] = str(m_d->identity.vaultKeyHex(beingId));
    return callVersion(m_d, QStringLiteral("/file_write"), std::move(body), QStringLiteral("write file"));
}

QCoro::Task<> OrvaneNode::fileDelete(QString beingId, QString path) const
{
    ordered_json body = idBody(beingId);
    body["path"] = str(path);
    body["vault_key"] = str(m_d->identity.vaultKeyHex(beingId));
    return callNothing(m_d, QStringLiteral("/file_delete"), std::move(body), QStringLiteral("delete file"));
}

QCoro::Task<> OrvaneNode::addResource(QString beingId, QString title, QString text) const
{
    ordered_json body = idBody(beingId);
    body["title"] = str(title);
    body["text"] = str(text);
    body["vault_key"] = str(m_d->identity.vaultKeyHex(beingId));
    return callNothing(m_d, QStringLiteral("/resource"), std::move(body), QStringLiteral("add resource"));
}

QCoro::Task<ordered_json> OrvaneNode::resourceFromUrl(QString beingId, QString url, QString title) const
{
    ordered_json body = idBody(beingId);
    body["url"] = str(url);
    // An empty title is left out rather than sent as an empty string.
    if (!title.isEmpty())
        body["title"] = str(title);
    body["vault_key"] = str(m_d->identity.vaultKeyHex(beingId));
    return callObject(m_d, QStringLiteral("/resource_url"), std::move(body), QStringLiteral("fetch resource from url"),
                      limits::resourceFromUrl);
}

QCoro::Task<qint64> OrvaneNode::setAvatar(QString beingId, QString base64Image) const
{
    ordered_json body = idBody(beingId);
    body["data_b64"] = str(base64Image);
    body["vault_key"] = str(m_d->identity.vaultKeyHex(beingId));
    // Resolves to the version in the answer, like save and fileWrite.
    return callVersion(m_d, QStringLiteral("/set_avatar"), std::move(body), QStringLiteral("set avatar"));
}

QCoro::Task<QList<ordered_json>> OrvaneNode::prList(QString beingId) const
{
    ordered_json body = idBody(beingId);
    // Only open proposals are asked for.
    body["status"] = "open";
    return callList(m_d, QStringLiteral("/pr/list"), std::move(body), QStringLiteral("list PRs"), "prs");
}

QCoro::Task<ordered_json> OrvaneNode::prMerge(QString beingId, QString prId) const
{
    return prMergeWith(m_d, std::move(beingId), std::move(prId));
}

QCoro::Task<> OrvaneNode::prReject(QString beingId, QString prId) const
{
    ordered_json body = idBody(beingId);
    body["pr_id"] = str(prId);
    // The reason is always sent as an empty string.
    body["reason"] = "";
    return callNothing(m_d, QStringLiteral("/pr/reject"), std::move(body), QStringLiteral("reject PR"));
}

} // namespace orvane
