#include "peer_core.h"
#include "services/node/json_intake.h"
#include "services/node/net_limits.h"
#include "services/node/node_connection.h"
#include "services/node/node_url.h"

#include "peer_config.h"
#include "services/mesh/map_optin.h"
#include "services/node/http_client.h"
#include "shard_store.h"
#include "vault/crypto.h"
#include "vault/shard.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace orvane {

namespace {

constexpr int kMaxHintEntries = 32;
// A hinted shard is named by chunk and shard number; the file index is
// chunk * 256 + shard, kept within a signed 32-bit number as nodes store it.
constexpr qint64 kMaxHintChunk = (qint64(1) << 31) / 256 - 1;
constexpr qint64 kMaxHintShard = 255;

// Whether a hint is being absorbed in this process. Hints are taken one at a
// time: one that arrives while another runs is dropped (the node suggests
// shards again with later replies), so that replies in quick succession
// cannot stack up fetches and overrun the storage cap between them.
bool g_hintRunning = false;

struct HintSlot {
    HintSlot() { g_hintRunning = true; }
    ~HintSlot() { g_hintRunning = false; }
    HintSlot(const HintSlot &) = delete;
    HintSlot &operator=(const HintSlot &) = delete;
};

// Whether the device may use its link for shards: any link when the user
// allowed mobile data, else only Wi-Fi or Ethernet. A monitor that cannot
// answer means no.
QCoro::Task<bool> linkAllowed(Platform platform)
{
    try {
        const bool wifiOnly = platform.preferences ? co_await PeerConfig::wifiOnly(platform.preferences) : true;
        if (!wifiOnly)
            co_return true;
        if (!platform.connectivity)
            co_return false;
        const QList<Connectivity::Link> links = co_await platform.connectivity->currentLinks();
        co_return Connectivity::allowsShards(links);
    } catch (...) {
        co_return false;
    }
}

// One entry of a hint, read strictly: a field of the wrong type, a number
// that is not an integer or one out of range is an error that ends the whole
// hint; a missing chunk or shard only skips the entry.
struct HintEntry {
    qint64 chunk = 0;
    qint64 shard = 0;
    QString hash;
    qint64 size = 0;
};

// A JSON integer within [low, high]; floats (even integral ones), texts and
// numbers out of range throw.
qint64 integerIn(const nlohmann::json &value, qint64 low, qint64 high, const char *what)
{
    qint64 number = 0;
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(high))
            throw std::runtime_error(std::string("hint ") + what + " out of range");
        number = qint64(u);
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    } else {
        throw std::runtime_error(std::string("hint ") + what + " is not an integer");
    }
    if (number < low || number > high)
        throw std::runtime_error(std::string("hint ") + what + " out of range");
    return number;
}

std::optional<HintEntry> readEntry(const nlohmann::json &entry)
{
    if (!entry.is_object())
        throw std::runtime_error("hint entry is not an object");
    const auto chunk = entry.find("chunk");
    const auto shard = entry.find("shard");
    if (chunk == entry.end() || chunk->is_null() || shard == entry.end() || shard->is_null())
        return std::nullopt;
    HintEntry out;
    out.chunk = integerIn(*chunk, 0, kMaxHintChunk, "chunk");
    out.shard = integerIn(*shard, 0, kMaxHintShard, "shard");
    if (const auto hash = entry.find("hash"); hash != entry.end() && !hash->is_null()) {
        if (!hash->is_string())
            throw std::runtime_error("hint hash is not a text");
        out.hash = QString::fromStdString(hash->get<std::string>());
    }
    if (const auto size = entry.find("size"); size != entry.end() && !size->is_null()) {
        out.size = integerIn(*size, 0, std::numeric_limits<qint64>::max(), "size");
    }
    return out;
}

HttpHeaders tokenHeaders(const QString &token, const QByteArray &contentType = {})
{
    HttpHeaders headers;
    if (!token.isEmpty())
        headers.append({"X-Orvane-Token", token.toUtf8()});
    if (!contentType.isEmpty())
        headers.append({"content-type", contentType});
    return headers;
}

} // namespace

Q_LOGGING_CATEGORY(lcPeer, "orvane.peer", QtWarningMsg)

namespace {

// How many unheld serve jobs are remembered.
constexpr int kRememberedServes = 256;
constexpr qint64 kMaxIdx = std::numeric_limits<std::int32_t>::max();

// A piece that goes into a URL or a file name: letters, digits, "_" and "-".
bool isPlainPiece(const std::string &text)
{
    if (text.empty() || text.size() > 128)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::optional<nlohmann::json> parseObject(const QByteArray &body)
{
    std::optional<nlohmann::json> parsed = tryParseOutsideJsonUnordered(viewOf(body));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

QString sizeInMb(qint64 bytes)
{
    return QString::number(qRound64(double(bytes) / 1048576.0));
}

} // namespace

struct PeerCore::Job {
    QString id;
    QString blob;
    qint64 idx = 0;
    QString type;

    // A poll's answer, read strictly: any piece that could change a URL or a
    // file name, or a number that is not a plain integer in range, makes it
    // no job at all.
    static std::optional<Job> read(const QByteArray &body)
    {
        const auto parsed = parseObject(body);
        if (!parsed)
            return std::nullopt;
        const auto text = [&](const char *key) -> std::optional<std::string> {
            const auto it = parsed->find(key);
            if (it == parsed->end() || !it->is_string())
                return std::nullopt;
            return it->get<std::string>();
        };
        const auto id = text("job_id");
        const auto blob = text("blob_id");
        const auto type = text("type");
        const auto idx = parsed->find("idx");
        if (!id || !isPlainPiece(*id) || !blob || !isPlainPiece(*blob) || !type || idx == parsed->end())
            return std::nullopt;
        qint64 number = -1;
        try {
            number = integerIn(*idx, 0, kMaxIdx, "idx");
        } catch (const std::runtime_error &) {
            return std::nullopt;
        }
        return Job{QString::fromStdString(*id), QString::fromStdString(*blob), number, QString::fromStdString(*type)};
    }
};

PeerCore::PeerCore(QString idPrefix, std::function<void(const QString &)> onStatus, Platform platform,
                   std::optional<Unlocker> unlocker)
    : m_idPrefix(std::move(idPrefix)), m_onStatus(std::move(onStatus)), m_platform(std::move(platform)),
      m_cancel(std::make_shared<HttpCancel>())
{
    // The engine may itself be held by the platform's peer service.
    m_platform.peerService.reset();
    m_unlocker = unlocker ? std::move(*unlocker) : stashUnlocker(m_platform.secureStore);
}

PeerCore::~PeerCore()
{
    _dropIdentity();
}

QString PeerCore::localPeerId(const QString &publicKeyHex)
{
    return QStringLiteral("pc-") + publicKeyHex.left(12);
}

QCoro::Task<QByteArray> PeerCore::storedIdentityDigest(SecureStorePtr store)
{
    if (!store)
        co_return QByteArray();
    QByteArray joined;
    bool any = false;
    for (const QString &key : {keys::secretSeed, keys::bioPassword, keys::bioLock}) {
        const std::optional<QString> value = co_await store->read(key);
        any = any || value.has_value();
        QByteArray piece = value ? value->toUtf8() : QByteArray();
        joined += QByteArray::number(piece.size()) + ':' + piece + ';';
        vault::wipe(piece);
    }
    QByteArray digest = any ? vault::sha256(joined) : QByteArray();
    vault::wipe(joined);
    co_return digest;
}

PeerCore::Unlocker PeerCore::stashUnlocker(SecureStorePtr store)
{
    Unlocker unlocker;
    unlocker.inputs = [store]() -> QCoro::Task<QByteArray> { return storedIdentityDigest(store); };
    unlocker.unlock = [store]() -> QCoro::Task<std::optional<OrvaneIdentity>> {
        return OrvaneIdentity::tryUnlockFromBioStash(store);
    };
    return unlocker;
}

void PeerCore::setIdentity(std::optional<OrvaneIdentity> identity)
{
    if (!identity) {
        _dropIdentity();
        _deauth();
        m_identityGiven = false;
        return;
    }
    if (m_identity && m_identity->pubHex() != identity->pubHex())
        _deauth();
    m_identity = std::move(identity);
    m_identityGiven = true;
    m_identityDigest.clear();
    m_peerId = m_idPrefix + m_identity->pubHex().left(12);
}

void PeerCore::adoptIdentity(OrvaneIdentity identity, QByteArray storedDigest)
{
    m_identityGiven = false;
    m_failedUnlock.reset();
    _adopt(std::move(identity), std::move(storedDigest));
}

void PeerCore::_adopt(OrvaneIdentity identity, QByteArray storedDigest)
{
    if (m_identity && m_identity->pubHex() != identity.pubHex())
        _deauth();
    const QString peerId = m_idPrefix + identity.pubHex().left(12);
    if (peerId != m_peerId)
        _deauth();
    m_identity = std::move(identity);
    m_identityDigest = std::move(storedDigest);
    m_peerId = peerId;
}

void PeerCore::_dropIdentity()
{
    // The key material goes with the last copy of the identity, and the
    // connection holds one.
    m_conn.reset();
    m_identity.reset();
    m_identityDigest.clear();
}

void PeerCore::stop()
{
    m_stopped = true;
    m_cancel->cancel();
    _dropIdentity();
    m_identityGiven = false;
    _deauth();
}

void PeerCore::resume()
{
    if (!m_stopped)
        return;
    m_stopped = false;
    m_cancel = std::make_shared<HttpCancel>();
}

bool PeerCore::stopped() const
{
    return m_stopped;
}

QString PeerCore::dir() const
{
    return m_peerId.isEmpty() ? QString() : _dir();
}

QString PeerCore::_dir() const
{
    // Made by the shard store when it opens, on its worker.
    return vault::shardDir(m_platform.paths->documentsDir(), m_peerId);
}

bool PeerCore::signedInNow() const
{
    return m_conn && m_conn->signedIn();
}

namespace {
const QString kWaitingForWifi = QStringLiteral("waiting for WiFi");
}

PeerCore::Note PeerCore::noteKind(const QString &line)
{
    if (line == kWaitingForWifi)
        return Note::WaitingForWifi;
    static const QRegularExpression holding(QStringLiteral("^holding \\d+ shards \\(.* MB\\)$"));
    if (holding.match(line).hasMatch())
        return Note::Holding;
    return Note::Other;
}

void PeerCore::_note(const QString &text)
{
    if (text == m_lastNote)
        return;
    m_lastNote = text;
    if (m_onStatus)
        m_onStatus(text);
}

void PeerCore::_deauth()
{
    m_conn.reset();
    m_registered = false;
}

QCoro::Task<> PeerCore::_loadConfig()
{
    const PreferenceStorePtr prefs = m_platform.preferences;
    // The user interface (or another process) may have changed them.
    prefs->reload();
    m_base = cleanNodeUrl(prefs->getString(PeerConfig::nodeUrlKey).value_or(QString()));
    m_maxBytes = co_await PeerConfig::maxBytes(prefs);
    m_wifiOnly = co_await PeerConfig::wifiOnly(prefs);
    m_mapOptIn = co_await MapOptIn::enabled(prefs);
    const std::optional<QString> label = co_await MapOptIn::label(prefs);
    m_pin = m_mapOptIn && label ? label->trimmed() : QString();
    if (!m_identity && !m_identityGiven && !m_stopped && m_unlocker.takeSessionIdentity) {
        if (std::optional<OrvaneIdentity> session = OrvaneIdentity::sessionIdentity()) {
            QByteArray digest;
            try {
                digest = co_await storedIdentityDigest(m_platform.secureStore);
            } catch (...) {
            }
            _adopt(*session, digest);
        }
    }
}

QCoro::Task<> PeerCore::init()
{
    co_await _loadConfig();
    if (!m_peerId.isEmpty())
        co_await _syncStore();
    _note(QStringLiteral("starting…"));
}

QCoro::Task<> PeerCore::_syncStore()
{
    if (m_peerId.isEmpty())
        co_return;
    try {
        const QString dir = _dir();
        // The store of this folder, shared with the cache hints of this
        // process; it lists the folder once, on its worker, when it opens.
        if (!m_store || m_store->dir() != QDir::cleanPath(QDir(dir).absolutePath()))
            m_store = ShardStore::at(dir);
        const std::shared_ptr<ShardStore> store = m_store;
        // After the first time, this reads only what the store's journal
        // gained (another process's shards), never the folder.
        auto opening = store->open();
        if (!co_await opening)
            co_return;
        const ShardStore::Totals held = store->totals();
        m_heldShards = held.count;
        m_heldBytes = held.diskBytes;
    } catch (...) {
        // A folder that cannot be used now may be usable at the next tick.
    }
}

QCoro::Task<bool> PeerCore::_ensureIdentity()
{
    if (m_identity)
        co_return true;
    if (!m_unlocker.unlock)
        co_return false;
    QByteArray inputs;
    try {
        if (m_unlocker.inputs)
            inputs = co_await m_unlocker.inputs();
    } catch (...) {
    }
    // Each try derives a key from a password: a try that failed is not made
    // again until what it depends on has changed.
    if (m_failedUnlock && *m_failedUnlock == inputs)
        co_return false;
    std::optional<OrvaneIdentity> unlocked;
    try {
        unlocked = co_await m_unlocker.unlock();
    } catch (...) {
    }
    if (m_stopped)
        co_return false;
    if (!unlocked) {
        m_failedUnlock = inputs;
        co_return false;
    }
    m_failedUnlock.reset();
    QByteArray digest;
    try {
        digest = co_await storedIdentityDigest(m_platform.secureStore);
    } catch (...) {
    }
    _adopt(*unlocked, digest);
    co_return true;
}

QCoro::Task<> PeerCore::tick()
{
    if (m_busy || m_stopped)
        co_return;
    m_busy = true;
    struct Busy {
        bool &flag;
        ~Busy() { flag = false; }
    } busy{m_busy};

    const QString previousBase = m_base;
    co_await _loadConfig();
    if (m_base != previousBase)
        _deauth();
    if (m_stopped)
        co_return;

    if (m_base.isEmpty()) {
        _note(QStringLiteral("open the app once"));
        co_return;
    }

    // An identity taken from the store is dropped once the store holds
    // something else (another account, a new password, a removed stash).
    if (m_identity && !m_identityGiven) {
        std::optional<QByteArray> now;
        try {
            now = co_await storedIdentityDigest(m_platform.secureStore);
        } catch (...) {
            // A store that cannot be read now proves nothing either way.
        }
        if (now && *now != m_identityDigest) {
            _dropIdentity();
            _deauth();
        }
        if (m_stopped)
            co_return;
    }

    if (!m_identity) {
        const bool unlocked = co_await _ensureIdentity();
        if (m_stopped)
            co_return;
        if (!unlocked) {
            m_failures = 0;
            _note(m_unlocker.lockedNote);
            co_return;
        }
    }
    // Everything held under this key counts against the cap from the start.
    if (!m_store || !m_store->opened() || m_store->dir() != QDir::cleanPath(QDir(_dir()).absolutePath())) {
        co_await _syncStore();
        if (m_stopped)
            co_return;
    }

    const bool linkOk = co_await _connectivityOk();
    if (m_stopped)
        co_return;
    if (!linkOk) {
        m_failures = 0;
        _note(kWaitingForWifi);
        co_return;
    }

    if (!signedInNow()) {
        const bool signedIn = co_await _login();
        if (m_stopped)
            co_return;
        if (!signedIn) {
            m_failures += 1;
            _note(QStringLiteral("signing in… (%1)").arg(m_failures));
            co_return;
        }
    }

    // A changed map choice reaches the node at once, not only after the
    // next sign-in.
    if (m_registered && m_pin != m_registeredPin)
        m_registered = false;
    if (!m_registered) {
        m_registered = co_await _register();
        if (m_stopped)
            co_return;
    }
    if (m_registered) {
        co_await _pollOnce();
        if (m_stopped)
            co_return;
    }

    co_await _syncStore();
    if (m_stopped)
        co_return;
    if (m_registered)
        _note(QStringLiteral("holding %1 shards (%2 / %3 MB)")
                  .arg(m_heldShards)
                  .arg(sizeInMb(m_heldBytes), sizeInMb(m_maxBytes)));
    else
        _note(QStringLiteral("connecting… (%1)").arg(m_failures));
}

QCoro::Task<bool> PeerCore::_connectivityOk()
{
    if (!m_wifiOnly)
        co_return true;
    if (!m_platform.connectivity)
        co_return false;
    try {
        const QList<Connectivity::Link> links = co_await m_platform.connectivity->currentLinks();
        co_return Connectivity::allowsShards(links);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> PeerCore::_login()
{
    if (!m_identity || m_base.isEmpty())
        co_return false;
    // The same sign-in as every other caller's, with its refusal to sign a
    // challenge shaped like a signed record: a node the peer talks to must
    // not obtain the account key's signature over a grant or an account.
    if (!m_conn || m_conn->base() != m_base || m_conn->identity().pubHex() != m_identity->pubHex())
        m_conn.emplace(m_base, *m_identity);
    const NodeConnection conn = *m_conn;
    try {
        auto signing = conn.signIn(m_cancel);
        const bool signedIn = co_await signing;
        qCDebug(lcPeer).noquote() << QStringLiteral("orvane-peer login signedIn=%1 peer=%2")
                                         .arg(signedIn ? QStringLiteral("true") : QStringLiteral("false"), m_peerId);
        co_return signedIn && !m_stopped && signedInNow();
    } catch (const std::exception &e) {
        qCDebug(lcPeer).noquote()
            << QStringLiteral("orvane-peer login error: %1 (url=%2)").arg(QString::fromUtf8(e.what()), m_base);
        co_return false;
    }
}

QCoro::Task<bool> PeerCore::_register()
{
    try {
        const QString pin = m_pin;
        nlohmann::ordered_json body;
        body["peer_id"] = m_peerId.toStdString();
        body["mode"] = "hidden";
        if (!pin.isEmpty()) {
            body["map_optin"] = true;
            body["map_label"] = pin.toStdString();
            body["map_kind"] = "peer";
        }
        if (!m_conn)
            co_return false;
        auto registering = m_conn->post(QStringLiteral("/mesh/register"), QByteArray::fromStdString(body.dump()), true,
                                        false, m_limits.reg, m_cancel);
        const HttpResponse answer = co_await registering;
        qCDebug(lcPeer).noquote() << QStringLiteral("orvane-peer register -> %1 url=%2 peer=%3 mapPin=%4")
                                         .arg(answer.status)
                                         .arg(m_base, m_peerId,
                                              m_mapOptIn ? QStringLiteral("true") : QStringLiteral("false"));
        if (answer.status == 401) {
            _deauth();
            co_return false;
        }
        if (answer.status != 200) {
            // A node that refuses the peer must show in the status line as
            // failing, not as forever connecting.
            m_failures += 1;
            co_return false;
        }
        m_registeredPin = pin;
        co_return true;
    } catch (const std::exception &e) {
        qCDebug(lcPeer).noquote()
            << QStringLiteral("orvane-peer register error: %1 (url=%2)").arg(QString::fromUtf8(e.what()), m_base);
        m_failures += 1;
        co_return false;
    }
}

QCoro::Task<> PeerCore::_pollOnce()
{
    std::optional<Job> job;
    try {
        if (!m_conn)
            co_return;
        auto polling = m_conn->get(QStringLiteral("/mesh/poll/") + m_peerId, true, false, m_limits.poll, m_cancel);
        const HttpResponse answer = co_await polling;
        if (m_stopped)
            co_return;
        if (answer.status == 204) {
            m_failures = 0;
            co_return;
        }
        if (answer.status == 401) {
            _deauth();
            co_return;
        }
        if (answer.status != 200) {
            m_failures += 1;
            if (m_failures >= 5)
                m_registered = false;
            co_return;
        }
        job = Job::read(answer.body);
        if (!job)
            throw std::runtime_error("the poll's answer is not a job");
        m_failures = 0;
    } catch (const std::exception &e) {
        if (m_stopped)
            co_return;
        qCDebug(lcPeer).noquote()
            << QStringLiteral("orvane-peer poll error: %1 (url=%2)").arg(QString::fromUtf8(e.what()), m_base);
        m_failures += 1;
        co_return;
    }
    co_await _handle(*job);
}

QCoro::Task<> PeerCore::_handle(Job job)
{
    try {
        _dir();
    } catch (...) {
        co_return;
    }
    if (job.type == QLatin1String("store"))
        co_await _store(job);
    else if (job.type == QLatin1String("serve"))
        co_await _serve(job);
}

QCoro::Task<> PeerCore::_store(Job job)
{
    const std::shared_ptr<ShardStore> store = m_store;
    if (!store || !store->opened()) {
        co_await _ack(job.id, false, 0, QString());
        co_return;
    }
    // The download stops as soon as it passes the room left on disk (a
    // re-sent shard may take the place of the file it replaces) or the
    // per-shard limit.
    const ShardStore::Totals held = store->totals();
    const qint64 block = store->blockSize();
    const qint64 room =
        std::max<qint64>(0, m_maxBytes - held.diskBytes + store->occupiedBy(job.blob, job.idx)) / block * block;
    HttpLimits limits = m_limits.payload;
    limits.maxBodyBytes = std::min({limits.maxBodyBytes, kMaxShardBytes, room});

    QByteArray bytes;
    enum class Fetch { Ok, Refused, TooLarge, Failed } fetched = Fetch::Ok;
    try {
        if (!m_conn)
            co_return;
        auto fetching =
            m_conn->get(QStringLiteral("/mesh/job/%1/%2/payload").arg(m_peerId, job.id), true, false, limits, m_cancel);
        const HttpResponse answer = co_await fetching;
        if (answer.status != 200)
            fetched = Fetch::Refused;
        else
            bytes = answer.body;
    } catch (const NetworkError &e) {
        fetched = e.cancelled() ? Fetch::Failed : e.tooLarge() ? Fetch::TooLarge : Fetch::Failed;
    }
    if (m_stopped)
        co_return;
    if (fetched == Fetch::TooLarge) {
        co_await _ack(job.id, false, 0, QString(), QStringLiteral("full"));
        co_return;
    }
    if (fetched != Fetch::Ok) {
        co_await _ack(job.id, false, 0, QString());
        co_return;
    }

    // Checked, hashed and written on the store's worker. The placement is
    // this node's jobs: a newer version it sends replaces only the older
    // versions it placed itself.
    ShardStore::Placement placement;
    placement.origin = QStringLiteral("job ") + m_base;
    placement.maxDiskBytes = m_maxBytes;
    placement.maxShards = m_limits.maxShards;
    placement.sweepOlder = !m_sweptBlobs.contains(job.blob);
    auto storing = store->store(job.blob, job.idx, bytes, placement);
    const ShardStoreResult result = co_await storing;
    const ShardStore::Totals now = store->totals();
    m_heldShards = now.count;
    m_heldBytes = now.diskBytes;
    if (placement.sweepOlder && result.held())
        m_sweptBlobs.insert(job.blob);
    // A store cut short by a stop is not acknowledged: the node sends it
    // again, and identical bytes are then acknowledged without a rewrite.
    if (m_stopped)
        co_return;
    switch (result.outcome) {
    case ShardStoreResult::Outcome::Stored:
    case ShardStoreResult::Outcome::Unchanged:
        co_await _ack(job.id, true, result.size, result.hash);
        break;
    case ShardStoreResult::Outcome::Full:
        co_await _ack(job.id, false, 0, QString(), QStringLiteral("full"));
        break;
    case ShardStoreResult::Outcome::Malformed:
    case ShardStoreResult::Outcome::Mismatch:
    case ShardStoreResult::Outcome::Failed:
        co_await _ack(job.id, false, 0, QString());
        break;
    }
}

QCoro::Task<> PeerCore::_serve(Job job)
{
    if (m_unheldServes.contains(job.id))
        co_return;
    const std::shared_ptr<ShardStore> store = m_store;
    if (!store || !store->holds(job.blob, job.idx)) {
        // Nothing is sent for a shard this peer does not hold; a node that
        // asks again for the same job gets the same silence without a look.
        m_unheldServes.append(job.id);
        if (m_unheldServes.size() > kRememberedServes)
            m_unheldServes.removeFirst();
        co_return;
    }
    try {
        auto reading = store->read(job.blob, job.idx, kMaxShardBytes);
        const std::optional<QByteArray> bytes = co_await reading;
        if (!bytes || m_stopped || !m_conn)
            co_return;
        auto sending = m_conn->post(QStringLiteral("/mesh/job/%1/%2/result").arg(m_peerId, job.id), *bytes, true, false,
                                    m_limits.result, m_cancel, QByteArrayLiteral("application/octet-stream"));
        co_await std::move(sending);
    } catch (...) {
        // The node asks again if it still wants the proof.
    }
}

QCoro::Task<> PeerCore::_ack(QString jobId, bool ok, qint64 size, QString hash, QString reason)
{
    try {
        nlohmann::ordered_json body;
        body["ok"] = ok;
        body["size"] = size;
        body["hash"] = hash.toStdString();
        if (!reason.isEmpty())
            body["reason"] = reason.toStdString();
        if (!m_conn)
            co_return;
        auto sending = m_conn->post(QStringLiteral("/mesh/job/%1/%2/ack").arg(m_peerId, jobId),
                                    QByteArray::fromStdString(body.dump()), true, false, m_limits.ack, m_cancel);
        co_await std::move(sending);
    } catch (...) {
        // An ack that does not arrive is sent again with the job.
    }
}

QCoro::Task<> PeerCore::absorbCacheHint(Platform platform, nlohmann::json hint, QString nodeBase, QString publicKeyHex,
                                        QString nodeToken)
{
    if (g_hintRunning)
        co_return;
    const HintSlot slot;
    try {
        if (!hint.is_object())
            co_return;
        const auto blobIt = hint.find("blob_id");
        const auto shardsIt = hint.find("shards");
        if (blobIt == hint.end() || !blobIt->is_string() || blobIt->get<std::string>().empty())
            co_return;
        if (shardsIt == hint.end() || !shardsIt->is_array() || shardsIt->empty())
            co_return;
        const std::string blobId = blobIt->get<std::string>();
        const nlohmann::json shards = *shardsIt;

        const bool allowed = co_await linkAllowed(platform);
        if (!allowed || !platform.paths || !platform.preferences)
            co_return;

        const QString peer = localPeerId(publicKeyHex);
        // The folder's one store in this process: the in-app peer's too. Its
        // first opening lists the folder on the worker; after that nothing
        // here looks at the folder, and every file step is awaited.
        const std::shared_ptr<ShardStore> store = ShardStore::at(vault::shardDir(platform.paths->documentsDir(), peer));
        auto opening = store->open();
        if (!co_await opening)
            co_return;
        const qint64 cap = co_await PeerConfig::maxBytes(platform.preferences);
        const QString hintBase = cleanNodeUrl(nodeBase);
        const QString blob = vault::cleanBlobId(QString::fromStdString(blobId));
        const qint64 block = store->blockSize();

        int seen = 0;
        for (const auto &raw : shards) {
            if (seen++ >= kMaxHintEntries)
                break;
            std::optional<HintEntry> entry;
            try {
                entry = readEntry(raw);
            } catch (...) {
                break;
            }
            if (!entry)
                continue;
            const qint64 idx = vault::shardIndex(entry->chunk, entry->shard);
            if (store->holds(blob, idx))
                continue;
            // What the node says a shard weighs is only a hint: a full store
            // fetches nothing, and the real size is checked before writing.
            // Room is counted in whole blocks, as the disk counts it.
            const qint64 room = std::max<qint64>(0, cap - store->totals().diskBytes) / block * block;
            if (room <= 0 || (entry->size > 0 && store->diskCost(entry->size) > room))
                break;

            QByteArray bytes;
            try {
                const QUrl url(hintBase + QStringLiteral("/shard/") + blob + QLatin1Char('/') +
                               QString::number(entry->chunk) + QLatin1Char('/') + QString::number(entry->shard));
                // Never more than the room left: a node that sends more than it
                // hinted is cut off as the bytes arrive.
                HttpLimits fetchLimits = limits::shardFetch;
                fetchLimits.maxBodyBytes = std::min(fetchLimits.maxBodyBytes, room);
                auto fetch = HttpClient::get(url, tokenHeaders(nodeToken), fetchLimits);
                const HttpResponse response = co_await std::move(fetch);
                if (response.status != 200)
                    continue;
                bytes = response.body;
            } catch (const NetworkError &e) {
                // Cut off for want of room: the store is full, as when a
                // received shard does not fit below.
                if (e.tooLarge() && room < limits::shardFetch.maxBodyBytes)
                    break;
                continue;
            } catch (...) {
                continue;
            }
            // Checked, hashed and written on the store's worker, against the
            // cap as it stands then (the peer may have stored shards meanwhile).
            ShardStore::Placement placement;
            placement.origin = QStringLiteral("hint ") + hintBase;
            placement.maxDiskBytes = cap;
            placement.expectedHash = entry->hash;
            auto storing = store->store(blob, idx, bytes, placement);
            const ShardStoreResult stored = co_await storing;
            if (stored.outcome == ShardStoreResult::Outcome::Full)
                break;
            if (stored.outcome != ShardStoreResult::Outcome::Stored)
                continue;

            try {
                nlohmann::ordered_json holding;
                holding["peer_id"] = peer.toStdString();
                holding["blob_id"] = blobId;
                holding["chunk"] = entry->chunk;
                holding["shard"] = entry->shard;
                holding["hash"] = stored.hash.toStdString();
                holding["size"] = bytes.size();
                auto report = HttpClient::post(QUrl(hintBase + QStringLiteral("/mesh/holding")),
                                               QByteArray::fromStdString(holding.dump()),
                                               tokenHeaders(nodeToken, "application/json"), limits::holding);
                co_await std::move(report);
            } catch (...) {
                // The node learns of the shard at its next report; the file stays.
            }
        }
    } catch (...) {
        // Fire and forget: a hint that cannot be absorbed is simply dropped.
    }
}

} // namespace orvane
