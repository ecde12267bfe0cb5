#pragma once

#include "being_summary.h"
#include "http_client.h"
#include "node_answers.h"
#include "node_connection.h"
#include "platform/platform.h"
#include "services/account/orvane_identity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace orvane {

// What a being said back: its words (empty when it sent none) and the URLs
// of the images it made.
struct TalkResult {
    QString reply;
    QStringList images;
};

// What a new being starts from. The stats are whole numbers from 0 to 100.
struct BeingSeed {
    QString name;
    QString base;
    int focus = 50;
    int warmth = 50;
    int openness = 50;
};

// A change to a being's identity or settings; only what is set is sent.
struct BeingPatch {
    std::optional<QString> name;
    std::optional<QString> base;
    std::optional<QString> model;
};

// The client of one node's HTTP API for one unlocked identity.
//
// A cheap handle: copies share the base, the identity and the sign-in token,
// so the hub can hand the signed-in node to every screen it opens, and a
// screen that goes away mid-call leaves nothing dangling (every call keeps
// the shared state alive until it ends).
//
// Every call has a total deadline and an answer size limit of its own (short
// for sign-in, long for talk and wake, where a model may think a while); the
// time-out is reported as the NetworkError it ends with.
//
// Every call except `login` is an authenticated POST: a refused token (401)
// leads to one fresh challenge sign-in and one repeat of the request.
// Failures are exceptions: NodeError for an answer that is not a success,
// NetworkError when no answer came, FormatError when an answer is not JSON,
// and OrvaneError of kind Type when an answer member has the wrong type.
class OrvaneNode {
public:
    // Where `talk` hands a reply's cache hint (the storage peer by default).
    using CacheHintSink = std::function<QCoro::Task<>(Platform platform, nlohmann::json hint, QString nodeBase,
                                                      QString publicKeyHex, QString nodeToken)>;

    // `base` is the node's URL without a trailing "/"; paths are appended as
    // they stand. `platform` gives the secure store that holds the brain
    // record and is handed on to the storage peer.
    OrvaneNode(QString base, OrvaneIdentity identity, Platform platform);

    const QString &base() const;
    const OrvaneIdentity &identity() const;
    // The token of the last successful sign-in; nothing before the first.
    std::optional<QString> token() const;
    // The shared connection (sign-in, token, headers) this client speaks through.
    const NodeConnection &connection() const;

    // Replaces where cache hints go (tests watch the hand-over with it).
    void setCacheHintSink(CacheHintSink sink);

    // Challenge sign-in: true when the node issued a token. A refusal at
    // either step gives false and leaves the held token as it was.
    QCoro::Task<bool> login() const;

    // ---- beings ----
    QCoro::Task<QList<BeingSummary>> beings() const;
    QCoro::Task<BeingInfo> beingInfo(QString beingId) const;
    QCoro::Task<WakeAnswer> wake(QString beingId) const;
    QCoro::Task<TalkResult> talk(QString beingId, QString text) const;
    QCoro::Task<> create(QString beingId, BeingSeed seed) const;
    QCoro::Task<> fork(QString sourceBeingId, QString newBeingId, std::optional<qint64> version = std::nullopt) const;
    // The new version number; 0 when the node names none.
    QCoro::Task<qint64> save(QString beingId, QString message) const;
    QCoro::Task<> edit(QString beingId, BeingPatch patch) const;
    // Version entries, oldest first as the node sends them.
    QCoro::Task<QList<VersionEntry>> history(QString beingId) const;
    QCoro::Task<> lockVersion(QString beingId, qint64 version) const;
    QCoro::Task<> unlockVersion(QString beingId, qint64 version) const;
    QCoro::Task<> publishBeing(QString beingId) const;
    QCoro::Task<> unpublishBeing(QString beingId) const;
    // `unsealAt` is midnight UTC as "YYYY-MM-DDT00:00:00.000Z", or empty to
    // clear the date. Gives the date the node stored, if any.
    QCoro::Task<std::optional<QString>> sealUntil(QString beingId, QString unsealAt) const;
    // Never fails on the node's answer; only a transport failure escapes.
    QCoro::Task<> leave(QString beingId) const;
    QCoro::Task<> clearSessions(QString beingId) const;
    // `grant` is the signed record from OrvaneIdentity::createGrant, sent unchanged.
    QCoro::Task<> shareGrant(nlohmann::ordered_json grant) const;
    // Signs a fresh grant of `capability` on the being to `subject` for
    // `days` and sends it.
    QCoro::Task<> grantAccess(QString beingId, QString subject, bool autoAccept, QString capability, int days) const;

    // ---- files, resources, avatar, change proposals ----
    QCoro::Task<FileContent> fileRead(QString beingId, QString path) const;
    // The same, abandoned (NetworkError, TooLarge) as soon as more than
    // `maxAnswerBytes` of the answer have arrived, whatever size the file
    // was listed with.
    QCoro::Task<FileContent> fileRead(QString beingId, QString path, qint64 maxAnswerBytes) const;
    QCoro::Task<qint64> fileWrite(QString beingId, QString path, QString content) const;
    QCoro::Task<qint64> fileWriteBytes(QString beingId, QString path, QString base64Content) const;
    QCoro::Task<> fileDelete(QString beingId, QString path) const;
    QCoro::Task<> addResource(QString beingId, QString title, QString text) const;
    // An empty title lets the node pick one.
    QCoro::Task<FetchedResource> resourceFromUrl(QString beingId, QString url, QString title) const;
    QCoro::Task<qint64> setAvatar(QString beingId, QString base64Image) const;
    // The open proposals.
    QCoro::Task<QList<Proposal>> prList(QString beingId) const;
    // A merge gives its version; a conflict (409) is an answer too, with the
    // conflicting paths and no version.
    QCoro::Task<MergeOutcome> prMerge(QString beingId, QString prId) const;
    QCoro::Task<> prReject(QString beingId, QString prId) const;
    // Sends changes to a being the user does not own, for its owner to
    // approve, with a message that says what they do.
    QCoro::Task<ProposalReceipt> prCreate(QString beingId, QString message, QList<FileChange> changes) const;

    // Whether the user's own provider key may travel to a node at `base`:
    // over https, or over plain http to this machine's loopback (127.0.0.0/8,
    // ::1, localhost) for development. Anywhere else plain http would show
    // the key to everyone on the way, so `talk` refuses to send it.
    static bool brainKeyMayGoTo(const QUrl &base);

    // ---- shared plumbing (public for tests) ----
    // Content-Type always; the token header only for `auth` calls with a token held.
    HttpHeaders _headers(bool auth) const;
    // One POST of `body` to base + path, with the single sign-in-and-repeat
    // after a 401 when `auth` and `retry` are set. Any status is returned.
    QCoro::Task<HttpResponse> _post(QString path, nlohmann::ordered_json body, bool auth = false, bool retry = true,
                                    HttpLimits limits = HttpLimits{}) const;
    // A 200 answer as its JSON object; anything else as the NodeError
    // "{what} failed ({status}): {detail}".
    static nlohmann::ordered_json _ok(const HttpResponse &response, const QString &what);

    struct Shared;

private:
    std::shared_ptr<Shared> m_d;
};

} // namespace orvane
