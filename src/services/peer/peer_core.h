#pragma once

#include "platform/platform.h"
#include "services/account/orvane_identity.h"
#include "services/node/http_client.h"
#include "services/node/net_limits.h"
#include "services/node/node_connection.h"
#include "shard_store.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace orvane {

// The storage-peer engine: lends the device to the network as storage. A
// host calls init() once and then tick() again and again; each tick makes
// sure the engine knows its node and identity, is on an allowed network, is
// signed in and registered, then makes one long poll for a job and carries it
// out ("store": fetch a shard and keep it within the cap; "serve": send a held
// shard back). Every tick ends with one short status line.
//
// Everything runs on the calling thread's event loop except the file work
// (counting, hashing, writing), which runs on a worker.
class PeerCore {
public:
    // How the engine finds an identity when it holds none and the process has
    // no signed-in session: by default the app lock's stash.
    struct Unlocker {
        // What an unlock depends on (a digest of the stored bundle, the stash,
        // a password file...). A failed unlock is tried again only once this
        // changes: each try costs a full key derivation.
        std::function<QCoro::Task<QByteArray>()> inputs;
        std::function<QCoro::Task<std::optional<OrvaneIdentity>>()> unlock;
        // The status line while no identity can be had.
        QString lockedNote = QStringLiteral("locked — turn on App lock to hold in the background");
        // Whether the identity this process signed in with may be taken. A
        // host that must follow the stored account (the headless peer) says
        // no: its session still holds the account it started with.
        bool takeSessionIdentity = true;
    };

    // What each of the peer's calls may cost (net_limits.h); signing in is
    // the shared connection's. Tests shorten them.
    struct Limits {
        HttpLimits reg = limits::peerRegister;
        HttpLimits poll = limits::peerPoll;
        HttpLimits payload = limits::peerPayload;
        HttpLimits ack = limits::peerAck;
        HttpLimits result = limits::peerResult;
        // Shards held at most, whatever the cap.
        int maxShards = ShardStore::kDefaultMaxShards;
    };

    static constexpr qint64 kDefaultMaxBytes = 1073741824;
    // The largest single shard accepted, whatever room is left.
    static constexpr qint64 kMaxShardBytes = 4 * 1024 * 1024;

    // `platform` gives the preference store, the documents directory, the
    // connectivity monitor and the secure store. Without an unlocker the app
    // lock's stash is used.
    PeerCore(QString idPrefix, std::function<void(const QString &)> onStatus, Platform platform,
             std::optional<Unlocker> unlocker = std::nullopt);
    // Destroy only when no tick runs (stop() and wait for it to end).
    ~PeerCore();
    PeerCore(const PeerCore &) = delete;
    PeerCore &operator=(const PeerCore &) = delete;

    // Loads the settings and opens the shard store (its one listing of the
    // folder runs on a worker); ends with "starting…".
    QCoro::Task<> init();
    // One round of work; a tick started while another runs returns at once.
    QCoro::Task<> tick();
    // Ends the running tick as soon as it can: the long poll and any other
    // request in flight are abandoned, a store interrupted by it is not
    // acknowledged, and the identity and token are dropped. Ticks started
    // after a stop do nothing until resume().
    void stop();
    void resume();
    bool stopped() const;

    void setLimits(Limits limits) { m_limits = limits; }

    // Hands the engine an identity (the signed-in one). Without one it takes
    // the process's session identity, else asks the unlocker.
    void setIdentity(std::optional<OrvaneIdentity> identity);
    // Hands the engine an identity unlocked from the account stored on the
    // profile, whose digest (storedIdentityDigest) is given: at every tick the
    // store is checked, and once it holds something else (a new password,
    // another account) the identity is dropped and the unlocker asked.
    void adoptIdentity(OrvaneIdentity identity, QByteArray storedDigest);

    // ---- state, for hosts and tests ----
    const QString &base() const { return m_base; }
    const QString &peerId() const { return m_peerId; }
    bool hasIdentity() const { return m_identity.has_value(); }
    bool signedIn() const { return signedInNow(); }
    bool registered() const { return m_registered; }
    bool busy() const { return m_busy; }
    int heldShards() const { return m_heldShards; }
    // What the held shards occupy on disk (whole blocks): what the cap counts.
    qint64 heldBytes() const { return m_heldBytes; }
    qint64 maxBytes() const { return m_maxBytes; }
    bool wifiOnly() const { return m_wifiOnly; }
    int failures() const { return m_failures; }
    const QString &lastNote() const { return m_lastNote; }
    // The held-shard directory ("" until the peer id is known).
    QString dir() const;

    // "pc-" followed by the first 12 characters of the public key hex.
    static QString localPeerId(const QString &publicKeyHex);

    // The status lines a screen tells apart. The count in the holding line is
    // the engine's own bookkeeping between two counts of the directory; a
    // screen that counts the directory itself shows that count instead, and
    // words the Wi-Fi wait for the device it runs on.
    enum class Note { Holding, WaitingForWifi, Other };
    static Note noteKind(const QString &line);

    // Fetches the shards a node suggested after a reply, checks and stores
    // them (through the directory's shard store: the hashing, writing and any
    // first listing run on its worker, never on the caller's thread), and
    // reports them to the node. Fire and forget: the caller does
    // not wait for it and it never fails outward. One hint at a time per
    // process: a hint that arrives while another is being absorbed is
    // dropped. The storage cap is checked against the bytes received, never
    // only against the size the node claims.
    static QCoro::Task<> absorbCacheHint(Platform platform, nlohmann::json hint, QString nodeBase, QString publicKeyHex,
                                         QString nodeToken);

    // The default unlocker: the app lock's stash, tried again only when the
    // stored bundle or the stash changes.
    static Unlocker stashUnlocker(SecureStorePtr store);
    // A digest of what the secure store holds for the identity (the sealed
    // bundle, the stash and the lock flag); empty when nothing is stored.
    static QCoro::Task<QByteArray> storedIdentityDigest(SecureStorePtr store);

private:
    struct Job;

    QCoro::Task<> _loadConfig();
    QCoro::Task<bool> _connectivityOk();
    QCoro::Task<bool> _login();
    QCoro::Task<bool> _register();
    QCoro::Task<> _pollOnce();
    QCoro::Task<> _handle(Job job);
    QCoro::Task<> _store(Job job);
    QCoro::Task<> _serve(Job job);
    QCoro::Task<> _ack(QString jobId, bool ok, qint64 size, QString hash, QString reason = {});
    QCoro::Task<> _syncStore();
    QCoro::Task<bool> _ensureIdentity();
    bool signedInNow() const;
    QString _dir() const;
    void _note(const QString &text);
    void _deauth();
    void _adopt(OrvaneIdentity identity, QByteArray storedDigest);
    void _dropIdentity();

    QString m_idPrefix;
    std::function<void(const QString &)> m_onStatus;
    Platform m_platform;
    Unlocker m_unlocker;

    QString m_base;
    QString m_peerId;
    std::optional<OrvaneIdentity> m_identity;
    // What the secure store held when the identity was taken: when that
    // changes (another account, a new password) the identity is dropped.
    QByteArray m_identityDigest;
    bool m_identityGiven = false;
    // The unlock inputs of the last failed unlock.
    std::optional<QByteArray> m_failedUnlock;
    // The signed-in connection to m_base; none before the first sign-in.
    std::optional<NodeConnection> m_conn;
    bool m_registered = false;
    // The map pin the node was registered with (opt-in, trimmed label).
    QString m_registeredPin;
    bool m_busy = false;
    int m_heldShards = 0;
    qint64 m_heldBytes = 0;
    qint64 m_maxBytes = kDefaultMaxBytes;
    bool m_wifiOnly = true;
    int m_failures = 0;
    QString m_lastNote;
    // Blobs whose older versions were already swept this run.
    QSet<QString> m_sweptBlobs;
    // Serve jobs for shards this peer does not hold, already answered with
    // silence: a node that asks again is not answered again.
    QList<QString> m_unheldServes;
    // The store of the current peer id's folder (none before it is known).
    std::shared_ptr<ShardStore> m_store;
    bool m_mapOptIn = false;
    // The map label to send ("" when no pin applies).
    QString m_pin;
    bool m_stopped = false;
    HttpCancelPtr m_cancel;
    Limits m_limits;
};

} // namespace orvane
