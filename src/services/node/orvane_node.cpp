#include "orvane_node.h"

#include "json_answer.h"
#include "net_limits.h"
#include "services/brain/brain_config.h"
#include "services/errors.h"
#include "services/peer/peer_core.h"

#include <QHostAddress>

#include <limits>

namespace orvane {

using nlohmann::ordered_json;
using Shared = OrvaneNode::Shared;
using SharedPtr = std::shared_ptr<OrvaneNode::Shared>;

struct OrvaneNode::Shared {
    NodeConnection conn;
    Platform platform;
    CacheHintSink cacheHintSink;
};

namespace {

const QString kInsecureBrainMessage =
    QStringLiteral("Your own API key is only sent over a secure connection; this node is reached over plain http.");

const QString kProviderMessage = QStringLiteral(
    "Bring your own key — open Brain settings and connect a provider (Pollinations, OpenAI, Anthropic, Gemini or "
    "Grok).");

std::string str(const QString &text)
{
    return text.toStdString();
}

QString typeName(const ordered_json &value)
{
    return QString::fromUtf8(value.type_name());
}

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
    try {
        return QByteArray::fromStdString(body.dump());
    } catch (const ordered_json::type_error &e) {
        throw FormatError(QStringLiteral("Request could not be written as JSON: %1").arg(QString::fromUtf8(e.what())));
    }
}

// `version` of an answer: an integer, 0 when absent or null.
qint64 versionOf(const ordered_json &answer)
{
    const auto it = answer.find("version");
    if (it == answer.end() || it->is_null())
        return 0;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        typeMismatch("version", "a 64-bit integer", *it);
    if (!it->is_number_integer())
        typeMismatch("version", "an integer", *it);
    return it->get<qint64>();
}

QCoro::Task<HttpResponse> post(SharedPtr d, QString path, ordered_json body, bool auth, bool retry, HttpLimits limits)
{
    return d->conn.post(std::move(path), encode(body), auth, retry, limits);
}

QCoro::Task<ordered_json> callObject(SharedPtr d, QString path, ordered_json body, QString what,
                                     HttpLimits limits = limits::nodeCall)
{
    auto call = post(d, path, std::move(body), true, true, limits);
    const HttpResponse response = co_await call;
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

// Runs the storage peer's absorption to its end on its own. The frame owns
// the sink and every argument, so nothing of the node or the caller needs to
// outlive it; whatever goes wrong in there stays in there.
QCoro::Task<> absorbDetached(OrvaneNode::CacheHintSink sink, Platform platform, nlohmann::json hint, QString base,
                             QString pubHex, QString token)
{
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
    if (brain && brain->contains("token") && !OrvaneNode::brainKeyMayGoTo(QUrl(d->conn.base())))
        throw StateError(kInsecureBrainMessage);
    ordered_json body;
    body["being_id"] = str(beingId);
    body["text"] = str(text);
    body["vault_key"] = str(d->conn.identity().vaultKeyHex(beingId));
    if (brain)
        body["brain"] = std::move(*brain);

    auto call = post(d, QStringLiteral("/talk"), std::move(body), true, true, limits::talk);
    const HttpResponse response = co_await call;
    if (response.status == 402)
        throw NodeError(402, kProviderMessage);
    if (response.status != 200)
        throw nodeFailure(QStringLiteral("talk"), response);

    const ordered_json answer = parseAnswerObject(response.body);
    TalkResult result;
    if (const auto reply = answer.find("reply"); reply != answer.end() && !reply->is_null()) {
        if (!reply->is_string())
            typeMismatch("reply", "text", *reply);
        result.reply = QString::fromStdString(reply->get<std::string>());
    }
    if (const auto images = answer.find("images"); images != answer.end() && images->is_array()) {
        for (const auto &image : *images) {
            if (image.is_string())
                result.images.append(QString::fromStdString(image.get<std::string>()));
        }
    }
    if (const auto hint = answer.find("cache_hint"); hint != answer.end() && hint->is_object()) {
        if (d->conn.signedIn() && d->cacheHintSink) {
            // Not awaited: the reply is shown now, the shards arrive when they
            // arrive. Dropping the task leaves the coroutine running; it frees
            // itself when it ends.
            auto started = absorbDetached(d->cacheHintSink, d->platform, nlohmann::json(*hint), d->conn.base(),
                                          d->conn.identity().pubHex(), d->conn.token().value_or(QString()));
            Q_UNUSED(started);
        }
    }
    co_return result;
}

QCoro::Task<WakeAnswer> wakeWith(SharedPtr d, QString beingId)
{
    ordered_json body;
    body["being_id"] = str(beingId);
    body["vault_key"] = str(d->conn.identity().vaultKeyHex(beingId));
    auto call = post(d, QStringLiteral("/wake"), std::move(body), true, true, limits::wake);
    const HttpResponse response = co_await call;
    if (response.status != 200)
        throw nodeFailure(QStringLiteral("wake"), response);
    co_return WakeAnswer::fromJson(parseAnswerObject(response.body));
}

QCoro::Task<MergeOutcome> prMergeWith(SharedPtr d, QString beingId, QString prId)
{
    ordered_json body;
    body["being_id"] = str(beingId);
    body["pr_id"] = str(prId);
    auto call = post(d, QStringLiteral("/pr/merge"), std::move(body), true, true, limits::nodeCall);
    const HttpResponse response = co_await call;
    // A conflict (409) is an answer, not a failure.
    if (response.status == 200 || response.status == 409)
        co_return MergeOutcome::fromJson(parseAnswerObject(response.body));
    throw nodeFailure(QStringLiteral("merge PR"), response);
}

QCoro::Task<> leaveWith(SharedPtr d, QString beingId)
{
    ordered_json body;
    body["being_id"] = str(beingId);
    auto call = post(d, QStringLiteral("/leave"), std::move(body), true, true, limits::nodeCall);
    co_await call;
}

ordered_json idBody(const QString &beingId)
{
    ordered_json body;
    body["being_id"] = str(beingId);
    return body;
}

} // namespace

// ---- the handle ---------------------------------------------------------------

OrvaneNode::OrvaneNode(QString base, OrvaneIdentity identity, Platform platform)
    : m_d(std::make_shared<Shared>(Shared{NodeConnection(std::move(base), std::move(identity)), std::move(platform),
                                          &PeerCore::absorbCacheHint}))
{
}

const QString &OrvaneNode::base() const
{
    return m_d->conn.base();
}
const OrvaneIdentity &OrvaneNode::identity() const
{
    return m_d->conn.identity();
}
std::optional<QString> OrvaneNode::token() const
{
    return m_d->conn.token();
}
const NodeConnection &OrvaneNode::connection() const
{
    return m_d->conn;
}
void OrvaneNode::setCacheHintSink(CacheHintSink sink)
{
    m_d->cacheHintSink = std::move(sink);
}

HttpHeaders OrvaneNode::_headers(bool auth) const
{
    return m_d->conn.headers(auth);
}

QCoro::Task<HttpResponse> OrvaneNode::_post(QString path, ordered_json body, bool auth, bool retry,
                                            HttpLimits limits) const
{
    return post(m_d, std::move(path), std::move(body), auth, retry, limits);
}

ordered_json OrvaneNode::_ok(const HttpResponse &response, const QString &what)
{
    if (response.status == 200)
        return parseAnswerObject(response.body);
    throw nodeFailure(what, response);
}

QCoro::Task<bool> OrvaneNode::login() const
{
    return m_d->conn.signIn();
}

// ---- beings -------------------------------------------------------------------

QCoro::Task<QList<BeingSummary>> OrvaneNode::beings() const
{
    auto listing = callObject(m_d, QStringLiteral("/beings"), ordered_json::object(), QStringLiteral("list beings"),
                              limits::beingList);
    const ordered_json answer = co_await listing;
    co_return BeingSummary::listFrom(answer);
}

QCoro::Task<BeingInfo> OrvaneNode::beingInfo(QString beingId) const
{
    ordered_json body = idBody(beingId);
    body["vault_key"] = str(m_d->conn.identity().vaultKeyHex(beingId));
    auto call = callObject(m_d, QStringLiteral("/being_info"), std::move(body), QStringLiteral("being info"));
    const ordered_json answer = co_await call;
    co_return BeingInfo::fromJson(answer);
}

QCoro::Task<WakeAnswer> OrvaneNode::wake(QString beingId) const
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
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QCoro::Task<TalkResult> OrvaneNode::talk(QString beingId, QString text) const
{
    return talkWith(m_d, std::move(beingId), std::move(text));
}

QCoro::Task<> OrvaneNode::create(QString beingId, BeingSeed seed) const
{
    ordered_json body = idBody(beingId);
    body["vault_key"] = str(m_d->conn.identity().vaultKeyHex(beingId));
    ordered_json start;
    start["name"] = str(seed.name);
    start["base"] = str(seed.base);
    start["layers"] = ordered_json::object();
    ordered_json stats;
    stats["focus"] = seed.focus;
    stats["warmth"] = seed.warmth;
    stats["openness"] = seed.openness;
    start["stats"] = std::move(stats);
    body["seed"] = std::move(start);
    return callNothing(m_d, QStringLiteral("/create"), std::move(body), QStringLiteral("create"));
}

QCoro::Task<> OrvaneNode::fork(QString sourceBeingId, QString newBeingId, std::optional<qint64> version) const
{
    ordered_json body = idBody(sourceBeingId);
    body["new_being_id"] = str(newBeingId);
    // Both keys are the caller's own, also when the source is someone
    // else's public being: the fork becomes the caller's.
    body["src_vault_key"] = str(m_d->conn.identity().vaultKeyHex(sourceBeingId));
    body["new_vault_key"] = str(m_d->conn.identity().vaultKeyHex(newBeingId));
    if (version)
        body["version"] = *version;
    return callNothing(m_d, QStringLiteral("/fork"), std::move(body), QStringLiteral("fork"));
}

QCoro::Task<qint64> OrvaneNode::save(QString beingId, QString message) const
{
    ordered_json body = idBody(beingId);
    body["message"] = str(message);
    body["lock"] = false;
    body["vault_key"] = str(m_d->conn.identity().vaultKeyHex(beingId));
    return callVersion(m_d, QStringLiteral("/save"), std::move(body), QStringLiteral("save"));
}

QCoro::Task<> OrvaneNode::edit(QString beingId, BeingPatch patch) const
{
    ordered_json changes = ordered_json::object();
    if (patch.name)
        changes["name"] = str(*patch.name);
    if (patch.base)
        changes["base"] = str(*patch.base);
    if (patch.model)
        changes["config"] = ordered_json{{"model", str(*patch.model)}};
    ordered_json body = idBody(beingId);
    body["patch"] = std::move(changes);
    body["vault_key"] = str(m_d->conn.identity().vaultKeyHex(beingId));
    return callNothing(m_d, QStringLiteral("/edit"), std::move(body), QStringLiteral("edit"));
}

QCoro::Task<QList<VersionEntry>> OrvaneNode::history(QString beingId) const
{
    auto call = callObject(m_d, QStringLiteral("/history"), idBody(beingId), QStringLiteral("history"));
    const ordered_json answer = co_await call;
    co_return VersionEntry::listFrom(answer);
}

QCoro::Task<> OrvaneNode::lockVersion(QString beingId, qint64 version) const
{
    ordered_json body = idBody(beingId);
    body["version"] = version;
    return callNothing(m_d, QStringLiteral("/lock"), std::move(body), QStringLiteral("lock"));
}

QCoro::Task<> OrvaneNode::unlockVersion(QString beingId, qint64 version) const
{
    ordered_json body = idBody(beingId);
    body["version"] = version;
    return callNothing(m_d, QStringLiteral("/unlock"), std::move(body), QStringLiteral("unlock"));
}

QCoro::Task<> OrvaneNode::publishBeing(QString beingId) const
{
    ordered_json body = idBody(beingId);
    body["vault_key"] = str(m_d->conn.identity().vaultKeyHex(beingId));
    return callNothing(m_d, QStringLiteral("/publish"), std::move(body), QStringLiteral("publish"));
}

QCoro::Task<> OrvaneNode::unpublishBeing(QString beingId) const
{
    return callNothing(m_d, QStringLiteral("/unpublish"), idBody(beingId), QStringLiteral("unpublish"));
}

QCoro::Task<std::optional<QString>> OrvaneNode::sealUntil(QString beingId, QString unsealAt) const
{
    ordered_json body = idBody(beingId);
    body["unseal_at"] = str(unsealAt);
    auto call = callObject(m_d, QStringLiteral("/seal_until"), std::move(body), QStringLiteral("set unseal date"));
    const ordered_json answer = co_await call;
    const auto it = answer.find("unseal_at");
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
    return callNothing(m_d, QStringLiteral("/clear_sessions"), idBody(beingId), QStringLiteral("clear"));
}

QCoro::Task<> OrvaneNode::shareGrant(ordered_json grant) const
{
    ordered_json body;
    body["grant"] = std::move(grant);
    return callNothing(m_d, QStringLiteral("/grant"), std::move(body), QStringLiteral("share"));
}

QCoro::Task<> OrvaneNode::grantAccess(QString beingId, QString subject, bool autoAccept, QString capability,
                                      int days) const
{
    // A fresh record with its own issue time each time: an old one is never repeated.
    return shareGrant(m_d->conn.identity().createGrant(subject, beingId, autoAccept, capability, days));
}

// ---- files, resources, avatar, change proposals -------------------------------

QCoro::Task<FileContent> OrvaneNode::fileRead(QString beingId, QString path) const
{
    return fileRead(std::move(beingId), std::move(path), limits::fileRead.maxBodyBytes);
}

QCoro::Task<FileContent> OrvaneNode::fileRead(QString beingId, QString path, qint64 maxAnswerBytes) const
{
    ordered_json body = idBody(beingId);
    body["path"] = str(path);
    body["vault_key"] = str(m_d->conn.identity().vaultKeyHex(beingId));
    HttpLimits bounds = limits::fileRead;
    bounds.maxBodyBytes = qMin(maxAnswerBytes, limits::fileRead.maxBodyBytes);
    auto call = callObject(m_d, QStringLiteral("/file_read"), std::move(body), QStringLiteral("read file"), bounds);
    const ordered_json answer = co_await call;
    co_return FileContent::fromJson(answer);
}

QCoro::Task<qint64> OrvaneNode::fileWrite(QString beingId, QString path, QString content) const
{
    ordered_json body = idBody(beingId);
    body["path"] = str(path);
    body["content"] = str(content);
    body["vault_key"] = str(m_d->conn.identity().vaultKeyHex(beingId));
    return callVersion(m_d, QStringLiteral("/file_write"), std::move(body), QStringLiteral("write file"));
}

QCoro::Task<qint64> OrvaneNode::fileWriteBytes(QString beingId, QString path, QString base64Content) const
{
    ordered_json body = idBody(beingId);
    body["path"] = str(path);
    body["content"] = str(base64Content);
    body["enc"] = "b64";
    body["vault_key"] = str(m_d->conn.identity().vaultKeyHex(beingId));
    return callVersion(m_d, QStringLiteral("/file_write"), std::move(body), QStringLiteral("write file"));
}

QCoro::Task<> OrvaneNode::fileDelete(QString beingId, QString path) const
{
    ordered_json body = idBody(beingId);
    body["path"] = str(path);
    body["vault_key"] = str(m_d->conn.identity().vaultKeyHex(beingId));
    return callNothing(m_d, QStringLiteral("/file_delete"), std::move(body), QStringLiteral("delete file"));
}

QCoro::Task<> OrvaneNode::addResource(QString beingId, QString title, QString text) const
{
    ordered_json body = idBody(beingId);
    body["title"] = str(title);
    body["text"] = str(text);
    body["vault_key"] = str(m_d->conn.identity().vaultKeyHex(beingId));
    return callNothing(m_d, QStringLiteral("/resource"), std::move(body), QStringLiteral("add resource"));
}

QCoro::Task<FetchedResource> OrvaneNode::resourceFromUrl(QString beingId, QString url, QString title) const
{
    ordered_json body = idBody(beingId);
    body["url"] = str(url);
    if (!title.isEmpty())
        body["title"] = str(title);
    body["vault_key"] = str(m_d->conn.identity().vaultKeyHex(beingId));
    auto call = callObject(m_d, QStringLiteral("/resource_url"), std::move(body),
                           QStringLiteral("fetch resource from url"), limits::resourceFromUrl);
    const ordered_json answer = co_await call;
    co_return FetchedResource::fromJson(answer);
}

QCoro::Task<qint64> OrvaneNode::setAvatar(QString beingId, QString base64Image) const
{
    ordered_json body = idBody(beingId);
    body["data_b64"] = str(base64Image);
    body["vault_key"] = str(m_d->conn.identity().vaultKeyHex(beingId));
    return callVersion(m_d, QStringLiteral("/set_avatar"), std::move(body), QStringLiteral("set avatar"));
}

QCoro::Task<QList<Proposal>> OrvaneNode::prList(QString beingId) const
{
    ordered_json body = idBody(beingId);
    body["status"] = "open";
    auto call = callObject(m_d, QStringLiteral("/pr/list"), std::move(body), QStringLiteral("list PRs"));
    const ordered_json answer = co_await call;
    co_return Proposal::listFrom(answer);
}

QCoro::Task<MergeOutcome> OrvaneNode::prMerge(QString beingId, QString prId) const
{
    return prMergeWith(m_d, std::move(beingId), std::move(prId));
}

QCoro::Task<> OrvaneNode::prReject(QString beingId, QString prId) const
{
    ordered_json body = idBody(beingId);
    body["pr_id"] = str(prId);
    body["reason"] = "";
    return callNothing(m_d, QStringLiteral("/pr/reject"), std::move(body), QStringLiteral("reject PR"));
}

QCoro::Task<ProposalReceipt> OrvaneNode::prCreate(QString beingId, QString message, QList<FileChange> changes) const
{
    ordered_json body = idBody(beingId);
    body["message"] = str(message);
    ordered_json list = ordered_json::array();
    for (const FileChange &change : changes) {
        ordered_json entry;
        entry["path"] = str(change.path);
        if (change.remove) {
            entry["delete"] = true;
        } else {
            entry["content"] = str(change.content);
            entry["enc"] = "utf8";
        }
        list.push_back(std::move(entry));
    }
    body["changes"] = std::move(list);
    auto call = callObject(m_d, QStringLiteral("/pr/create"), std::move(body), QStringLiteral("propose changes"));
    const ordered_json answer = co_await call;
    co_return ProposalReceipt::fromJson(answer);
}

} // namespace orvane
