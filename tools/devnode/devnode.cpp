// Server plumbing, sign-in, the directory and health answers, accounts, public
// reads and the loopback administration. Being operations live in beings.cpp,
// the storage-peer protocol in peers.cpp.
#include "devnode.h"

#include "brain.h"
#include "vault/crypto.h"

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <arpa/inet.h>

namespace orvane::devnode {

namespace {

// Whole seconds since the Unix epoch from the system clock; now() adds the admin offset to this.
std::int64_t wallClock()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Each byte becomes two hex digits, so 24 bytes give 48 digits.
std::string randomHex(std::size_t bytes)
{
    return vault::hex(vault::randomBytes(bytes)).toStdString();
}

// Gives 64 hex digits. It is used to store token hashes and as a stable seed for map positions.
std::string sha256Hex(const std::string &data)
{
    return vault::hex(vault::sha256(QByteArray::fromStdString(data))).toStdString();
}

// A known city with its map position in degrees; latitude is negative south, longitude negative
// west.
struct Place {
    const char *city;
    double lat, lon;
};
// Matched by exact city name in hMeshMap.
const Place kPlaces[] = {
    {"London", 51.507, -0.128},          {"New York", 40.713, -74.006}, {"Tokyo", 35.680, 139.690},
    {"Frankfurt", 50.110, 8.680},        {"Singapore", 1.350, 103.820}, {"Sydney", -33.870, 151.210},
    {"San Francisco", 37.770, -122.420}, {"Paris", 48.860, 2.350},      {"Toronto", 43.650, -79.380},
    {"Sao Paulo", -23.550, -46.630},
};

// Returns the first number after the key on the first line that starts with the key. An empty key
// matches the first line, which is how the load average is read. A missing file or key gives 0.
double readProcNumber(const char *path, const char *key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            std::istringstream ls(line.substr(std::strlen(key)));
            double v = 0;
            ls >> v;
            return v;
        }
    }
    return 0;
}

// The schema as it stood before databases carried a version: version 0.
// Later changes come as upgrades below, so a data directory kept between
// runs is brought forward in place rather than started afresh.
const char *kSchemaV0 = R"SQL(
CREATE TABLE IF NOT EXISTS tokens(token_hash TEXT PRIMARY KEY, pubkey TEXT NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(pub_hex TEXT PRIMARY KEY, handle TEXT NOT NULL, disc TEXT NOT NULL,
  blob TEXT NOT NULL, issued INTEGER NOT NULL, sig TEXT NOT NULL, received INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS accounts_handle ON accounts(handle COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS beings(id TEXT PRIMARY KEY, owner TEXT NOT NULL, vault_hash TEXT NOT NULL,
  name TEXT NOT NULL, base TEXT NOT NULL, model TEXT NOT NULL DEFAULT '', layers TEXT NOT NULL DEFAULT '{}',
  stats TEXT NOT NULL DEFAULT '{}', is_public INTEGER NOT NULL DEFAULT 0, unseal_at TEXT, unseal_epoch INTEGER,
  parent TEXT, created INTEGER NOT NULL, last_talk INTEGER NOT NULL DEFAULT 0, head INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS versions(being_id TEXT NOT NULL, version INTEGER NOT NULL, message TEXT NOT NULL,
  ts INTEGER NOT NULL, locked INTEGER NOT NULL DEFAULT 0, state TEXT NOT NULL, PRIMARY KEY(being_id, version));
CREATE TABLE IF NOT EXISTS history(id INTEGER PRIMARY KEY AUTOINCREMENT, being_id TEXT NOT NULL, u TEXT NOT NULL,
  b TEXT NOT NULL, images TEXT NOT NULL DEFAULT '[]', ts INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS history_being ON history(being_id, id);
CREATE TABLE IF NOT EXISTS files(being_id TEXT NOT NULL, path TEXT NOT NULL, content BLOB NOT NULL,
  enc TEXT NOT NULL, by_src TEXT, by_who TEXT, updated INTEGER NOT NULL, PRIMARY KEY(being_id, path));
CREATE TABLE IF NOT EXISTS resources(id INTEGER PRIMARY KEY AUTOINCREMENT, being_id TEXT NOT NULL,
  title TEXT NOT NULL, text TEXT NOT NULL, url TEXT, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS grants(being_id TEXT NOT NULL, subject TEXT NOT NULL, capability TEXT NOT NULL,
  issued INTEGER NOT NULL, expires INTEGER NOT NULL, auto_accept INTEGER NOT NULL, record TEXT NOT NULL,
  PRIMARY KEY(being_id, subject, capability));
CREATE TABLE IF NOT EXISTS proposals(id TEXT PRIMARY KEY, being_id TEXT NOT NULL, author TEXT NOT NULL,
  message TEXT NOT NULL, changes TEXT NOT NULL, bases TEXT NOT NULL, status TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '', created INTEGER NOT NULL, merged_version INTEGER);
CREATE TABLE IF NOT EXISTS peers(peer_id TEXT PRIMARY KEY, pubkey TEXT NOT NULL, mode TEXT NOT NULL,
  map_label TEXT, map_kind TEXT, lat REAL, lon REAL, registered INTEGER NOT NULL, last_seen INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS blobs(being_id TEXT PRIMARY KEY, blob_id TEXT NOT NULL, version INTEGER NOT NULL,
  k INTEGER NOT NULL, n INTEGER NOT NULL, chunks INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS shards(blob_id TEXT NOT NULL, idx INTEGER NOT NULL, chunk INTEGER NOT NULL,
  shard INTEGER NOT NULL, frame BLOB NOT NULL, hash TEXT NOT NULL, PRIMARY KEY(blob_id, idx));
CREATE TABLE IF NOT EXISTS holdings(blob_id TEXT NOT NULL, idx INTEGER NOT NULL, peer_id TEXT NOT NULL,
  hash TEXT NOT NULL, size INTEGER NOT NULL, ts INTEGER NOT NULL, PRIMARY KEY(blob_id, idx, peer_id));
CREATE TABLE IF NOT EXISTS jobs(job_id TEXT PRIMARY KEY, peer_id TEXT NOT NULL, blob_id TEXT NOT NULL,
  idx INTEGER NOT NULL, type TEXT NOT NULL, state TEXT NOT NULL, created INTEGER NOT NULL,
  sent INTEGER NOT NULL DEFAULT 0, detail TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS jobs_peer ON jobs(peer_id, state);
)SQL";

// kUpgrades[i] brings a database from version i to i + 1.
const char *const kUpgrades[] = {
    // 1: what the node handed out, so a holding is only taken for a shard the
    // peer was actually given (a store job) or was offered (a cache hint).
    R"SQL(
CREATE TABLE hints(blob_id TEXT NOT NULL, idx INTEGER NOT NULL, pubkey TEXT NOT NULL, ts INTEGER NOT NULL,
  PRIMARY KEY(blob_id, idx, pubkey));
CREATE INDEX jobs_shard ON jobs(blob_id, idx, peer_id);
)SQL",
    // 2: when each holding was last asked back (a scheduled serve check is
    // due an interval after it), and how often each job went out, so a serve
    // that a peer never answers stops being sent.
    R"SQL(
ALTER TABLE holdings ADD COLUMN checked INTEGER NOT NULL DEFAULT 0;
UPDATE holdings SET checked = ts;
ALTER TABLE jobs ADD COLUMN sends INTEGER NOT NULL DEFAULT 0;
UPDATE jobs SET sends = 1 WHERE state != 'queued';
)SQL",
};
// Counts the upgrades, so appending an entry to kUpgrades raises the version by one; with two
// entries it is 2.
constexpr std::int64_t kSchemaVersion = sizeof kUpgrades / sizeof kUpgrades[0];

} // namespace

DevNode::DevNode(NodeConfig config) : m_cfg(std::move(config))
{
    // Crypto is initialised before any key, signature or random call. Peers and fault rules are
    // copied into their own members so setPeers and the admin routes can replace them while
    // running.
    vault::initialize();
    m_peers = m_cfg.peers;
    m_faults = m_cfg.faults;
}

DevNode::~DevNode()
{
    stop();
}

std::int64_t DevNode::now() const
{
    // Locked because hAdminClock changes m_clockOffset while handlers read the time.
    std::lock_guard lk(m_cfgMu);
    return wallClock() + m_clockOffset;
}

std::string DevNode::url() const
{
    // A configured public address always wins.
    if (!m_cfg.publicUrl.empty())
        return m_cfg.publicUrl;
    std::string host = m_cfg.host;
    // A wildcard or empty bind host is replaced by loopback to form a dialable address.
    if (host == "0.0.0.0" || host.empty())
        host = "127.0.0.1";
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(m_port);
}

void DevNode::setPeers(std::vector<std::string> peers)
{
    std::lock_guard lk(m_cfgMu);
    m_peers = std::move(peers);
}

IntakeStats DevNode::intakeStats() const
{
    // Zeros before start and after stop, when no server exists.
    return m_server ? m_server->stats() : IntakeStats{};
}

int DevNode::pollsWaiting() const
{
    std::lock_guard lk(m_mu);
    return m_polls;
}

std::size_t DevNode::relayBacklog() const
{
    std::lock_guard lk(m_relayMu);
    return m_relayQueue.size();
}

std::vector<std::string> DevNode::peerUrls() const
{
    std::lock_guard lk(m_cfgMu);
    return m_peers;
}

bool DevNode::isLoopbackCaller(const Req &req) const
{
    const std::string &a = req.remote_addr;
    // A plain text prefix test on the peer address: 127.x, ::1, or the IPv4-mapped form of 127.x.
    return a.rfind("127.", 0) == 0 || a == "::1" || a.rfind("::ffff:127.", 0) == 0;
}

void DevNode::openDb()
{
    std::filesystem::create_directories(m_cfg.dataDir);
    std::string path = (std::filesystem::path(m_cfg.dataDir) / "node.db").string();
    m_db = std::make_unique<Db>(path);
    auto schemaVersion = [this] {
        auto s = m_db->q("PRAGMA user_version");
        // A fresh file reports 0, so a new database and an old unversioned one take the same path.
        return s.step() ? s.i64(0) : 0;
    };
    auto refuseUnknown = [&](std::int64_t version) {
        // Versions outside 0 to kSchemaVersion stop startup rather than run upgrades that do not
        // fit.
        if (version > kSchemaVersion || version < 0)
            throw std::runtime_error(path + " has database schema version " + std::to_string(version) +
                                     ", newer than this orvane-devnode knows (" + std::to_string(kSchemaVersion) +
                                     "); run a newer build or use another --data-dir");
    };
    std::int64_t version = schemaVersion();
    refuseUnknown(version);
    // An up-to-date database opens without taking a write transaction.
    if (version == kSchemaVersion)
        return;
    // Read again inside the transaction: the version and the tables change
    // together or not at all.
    Db::Tx tx(*m_db);
    version = schemaVersion();
    refuseUnknown(version);
    // The v0 schema uses IF NOT EXISTS, so it also passes over an existing v0 database. A fresh
    // file then runs kUpgrades[0] and [1]; a version-1 file runs only kUpgrades[1].
    if (version == 0)
        m_db->exec(kSchemaV0);
    for (std::int64_t v = version; v < kSchemaVersion; ++v)
        m_db->exec(kUpgrades[v]);
    // A constant, not request data: PRAGMA takes no bound parameters.
    m_db->exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    tx.commit();
}

void DevNode::start()
{
    // The database is opened before routes exist, so no handler can run without it.
    openDb();
    // Taken from the offset clock, so uptime is measured on the same scale as now().
    m_startedAt = now();
    m_stopping = false;

    IntakeLimits limits;
    limits.workers = m_cfg.threads;
    limits.queue = m_cfg.queueLimit;
    limits.maxConnections = m_cfg.maxConnections;
    limits.requestDeadlineMs = m_cfg.requestDeadlineMs;
    limits.maxBodyBytes = m_cfg.maxBodyBytes;
    limits.bufferBudget = m_cfg.intakeBytes;
    m_server = std::make_unique<IntakeServer>(limits);
    m_server->set_payload_max_length(m_cfg.maxBodyBytes);
    // Headers and body leave in separate writes; without this, Nagle and
    // delayed ACKs hold every kept-alive answer back by tens of milliseconds.
    m_server->set_tcp_nodelay(true);
    routes();

    // Port 0 lets the operating system choose; bind_to_any_port returns the chosen port, or a
    // value of 0 or less on failure.
    if (m_cfg.port == 0) {
        m_port = m_server->bind_to_any_port(m_cfg.host);
        if (m_port <= 0)
            throw std::runtime_error("cannot bind " + m_cfg.host);
    } else {
        if (!m_server->bind_to_port(m_cfg.host.c_str(), m_cfg.port))
            throw std::runtime_error("cannot bind " + m_cfg.host + ":" + std::to_string(m_cfg.port));
        m_port = m_cfg.port;
    }

    m_server->widenBacklog(1024);

    if (!m_cfg.maintainerSeedHex.empty()) {
        // Signed once, after binding, because the payload names the node's
        // own address.
        QByteArray seed = vault::unhex(QString::fromStdString(m_cfg.maintainerSeedHex));
        // The seed goes into SecretBytes and the plain copy is wiped straight after.
        vault::SecretBytes secret(seed);
        vault::wipe(seed);
        if (secret.size() != vault::kSeedBytes)
            throw std::runtime_error("maintainer key must be 32 bytes (64 hex digits)");
        auto keys = vault::ed25519FromSeed(secret);
        json payload = {{"node", url()},
                        {"label", m_cfg.label},
                        {"region", m_cfg.region},
                        {"city", m_cfg.city},
                        {"maintainer", vault::hex(keys.publicKey).toStdString()},
                        {"issued", m_startedAt},
                        {"software", "orvane-devnode"}};
        // The signature covers the canonical text, so a verifier must rebuild the same canonical
        // form of the payload.
        std::string text = canonicalJson(payload);
        QByteArray sig = vault::ed25519Sign(keys, QByteArray::fromStdString(text));
        m_provenance = json{{"payload", payload}, {"sig", vault::hex(sig).toStdString()}};
    }

    // The relay thread always runs; the serve thread runs only when a positive interval is
    // configured.
    m_relayThread = std::thread([this] { relayLoop(); });
    if (m_cfg.serveEverySeconds > 0)
        m_serveThread = std::thread([this] { serveLoop(); });
    m_server->startIntake();
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Blocks until the server is listening, so callers can connect as soon as start returns.
    while (!m_server->is_running() && m_thread.joinable())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void DevNode::stop()
{
    // A second call does nothing, because the server is reset at the end of the first.
    if (!m_server)
        return;
    {
        // Under the lock, so a long poll cannot miss the wake-up between its
        // last look and its wait.
        std::lock_guard lk(m_mu);
        m_stopping = true;
    }
    m_jobsCv.notify_all();
    m_relayCv.notify_all();
    m_serveCv.notify_all();
    // The listener stops and its thread is joined before intake and the background threads, so no
    // new request arrives while they wind down.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server->stopIntake();
    if (m_relayThread.joinable())
        m_relayThread.join();
    if (m_serveThread.joinable())
        m_serveThread.join();
    m_server.reset();
    // Taking m_mu waits for any handler still using the database before it is closed.
    std::lock_guard lk(m_mu);
    m_db.reset();
}

// ---------------------------------------------------------------- routing --

void DevNode::routes()
{
    auto &s = *m_server;
    using Fn = void (DevNode::*)(const Req &, Res &);
    // Wraps each member handler. An HttpError keeps its status and message; any other exception is
    // logged unless quiet and answered with a plain 500, so internal details stay out of the
    // reply.
    auto guard = [this](Fn fn) {
        return [this, fn](const Req &req, Res &res) {
            try {
                (this->*fn)(req, res);
            } catch (const HttpError &e) {
                sendError(res, e.status, e.what());
            } catch (const std::exception &e) {
                if (!m_cfg.quiet)
                    std::cerr << "orvane-devnode: " << req.method << " " << req.path << ": " << e.what() << "\n";
                sendError(res, 500, "internal error");
            }
        };
    };
    // Both helpers register through guard, so every route gets the same error handling.
    auto post = [&](const char *path, Fn fn) { s.Post(path, guard(fn)); };
    auto get = [&](const char *path, Fn fn) { s.Get(path, guard(fn)); };

    post("/auth/challenge", &DevNode::hChallenge);
    post("/auth/login", &DevNode::hLogin);

    post("/beings", &DevNode::hBeings);
    post("/being_info", &DevNode::hBeingInfo);
    post("/wake", &DevNode::hWake);
    post("/talk", &DevNode::hTalk);
    post("/create", &DevNode::hCreate);
    post("/fork", &DevNode::hFork);
    post("/save", &DevNode::hSave);
    post("/edit", &DevNode::hEdit);
    post("/history", &DevNode::hHistory);
    post("/lock", &DevNode::hLockOn);
    post("/unlock", &DevNode::hLockOff);
    post("/publish", &DevNode::hPublishOn);
    post("/unpublish", &DevNode::hPublishOff);
    post("/seal_until", &DevNode::hSealUntil);
    post("/leave", &DevNode::hLeave);
    post("/clear_sessions", &DevNode::hClearSessions);
    post("/grant", &DevNode::hGrant);
    post("/file_read", &DevNode::hFileRead);
    post("/file_write", &DevNode::hFileWrite);
    post("/file_delete", &DevNode::hFileDelete);
    post("/resource", &DevNode::hResource);
    post("/resource_url", &DevNode::hResourceUrl);
    post("/set_avatar", &DevNode::hSetAvatar);
    post("/pr/create", &DevNode::hPrCreate);
    post("/pr/list", &DevNode::hPrList);
    post("/pr/merge", &DevNode::hPrMerge);
    post("/pr/reject", &DevNode::hPrReject);

    get("/health", &DevNode::hHealth);
    get("/mesh/nodes", &DevNode::hMeshNodes);
    get("/provenance", &DevNode::hProvenance);
    get("/mesh/map", &DevNode::hMeshMap);
    get("/public", &DevNode::hPublicList);
    get(R"(/public/([a-z0-9_-]{1,100}))", &DevNode::hPublicOne);
    get(R"(/public/([a-z0-9_-]{1,100})/avatar)", &DevNode::hPublicAvatar);
    get(R"(/img/([0-9a-f]{16})\.png)", &DevNode::hImage);

    post("/account_publish", &DevNode::hAccountPublish);
    get("/account_pull", &DevNode::hAccountPull);
    get("/account_search", &DevNode::hAccountSearch);

    post("/mesh/register", &DevNode::hRegister);
    get(R"(/mesh/poll/([^/]+))", &DevNode::hPoll);
    get(R"(/mesh/job/([^/]+)/([^/]+)/payload)", &DevNode::hJobPayload);
    post(R"(/mesh/job/([^/]+)/([^/]+)/ack)", &DevNode::hJobAck);
    post(R"(/mesh/job/([^/]+)/([^/]+)/result)", &DevNode::hJobResult);
    get(R"(/shard/([^/]+)/([^/]+)/([^/]+))", &DevNode::hShard);
    post("/mesh/holding", &DevNode::hHolding);

    // Admin routes exist only when enabled, and each admin handler still refuses callers that are
    // not on loopback.
    if (m_cfg.admin) {
        get("/admin/faults", &DevNode::hAdminFaults);
        post("/admin/faults", &DevNode::hAdminFaults);
        post("/admin/clock", &DevNode::hAdminClock);
        post("/admin/history", &DevNode::hAdminHistory);
        post("/admin/serve", &DevNode::hAdminServe);
        get(R"(/admin/jobs/([0-9a-f]{1,64}))", &DevNode::hAdminJob);
        post("/admin/resend", &DevNode::hAdminResend);
        get(R"(/admin/peer/([A-Za-z0-9_-]{1,64}))", &DevNode::hAdminPeer);
    }

    s.set_pre_routing_handler([this](const Req &req, Res &res) {
        // Runs before routing; when a fault rule produces an answer, the real handler is never
        // called.
        return applyFaults(req, res) ? httplib::Server::HandlerResponse::Handled
                                     : httplib::Server::HandlerResponse::Unhandled;
    });
    // Answers that carry no body of their own (no route, body too large,
    // wrong method) still get a JSON error.
    s.set_error_handler([](const Req &, Res &res) {
        // Fills the body only when nothing wrote one, so a JSON error from a handler is kept.
        if (res.body.empty()) {
            std::string msg = res.status == 404   ? "no such endpoint"
                              : res.status == 413 ? "body too large"
                              : res.status == 405 ? "method not allowed"
                                                  : "request refused";
            sendError(res, res.status, msg);
        }
    });
    // A last resort for throws that guard does not catch, such as ones not derived from
    // std::exception.
    s.set_exception_handler([](const Req &, Res &res, std::exception_ptr) { sendError(res, 500, "internal error"); });
}

bool DevNode::applyFaults(const Req &req, Res &res)
{
    // Admin paths are never faulted, so a test can always reach the routes that clear the rules.
    if (req.path.rfind("/admin/", 0) == 0)
        return false;
    FaultRule rule;
    {
        std::lock_guard lk(m_cfgMu);
        // Takes the first rule in list order whose path is a prefix of the request and that has
        // uses left. A negative count means unlimited and 0 means spent; with times 2 a rule fires
        // twice and is then passed over.
        auto it = std::find_if(m_faults.begin(), m_faults.end(),
                               [&](const FaultRule &r) { return r.times != 0 && req.path.rfind(r.path, 0) == 0; });
        if (it == m_faults.end())
            return false;
        if (it->times > 0)
            --it->times;
        // The rule is copied so the sleep below happens without holding m_cfgMu.
        rule = *it;
    }
    // The delay comes first. A rule with only latency then returns false, so the request reaches
    // its handler late.
    if (rule.latencyMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(rule.latencyMs));
    if (rule.drop) {
        // Promise a body and then fail to produce it: the connection closes
        // with the answer incomplete, which clients see as a network error.
        res.set_content_provider(64, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; });
        return true;
    }
    if (rule.malformed) {
        res.status = 200;
        // Truncated JSON behind a 200 status tests how clients handle a reply that is cut off.
        res.set_content("{\"reply\": \"cut sho", "application/json");
        return true;
    }
    if (rule.status > 0) {
        sendError(res, rule.status, "injected fault");
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- sign-in --

std::string DevNode::callerKey(const std::string &remoteAddr)
{
    // One IPv6 host usually holds a whole /64, so its addresses count as one.
    in6_addr a6{};
    // IPv4-mapped addresses keep their full text. Native IPv6 addresses lose their low 64 bits, so
    // 2001:db8::1234 and 2001:db8::5678 both become 2001:db8::. Text that does not parse as IPv6,
    // such as plain IPv4, comes back unchanged.
    if (remoteAddr.rfind("::ffff:", 0) != 0 && inet_pton(AF_INET6, remoteAddr.c_str(), &a6) == 1) {
        std::memset(a6.s6_addr + 8, 0, 8);
        char text[INET6_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET6, &a6, text, sizeof text))
            return text;
    }
    return remoteAddr;
}

// Removes a challenge from all three structures at once, and erases a caller's count at zero so
// that map does not grow. The caller must hold m_chMu.
void DevNode::dropChallenge(Challenges::iterator it)
{
    m_challengeExpiry.erase(it->second.queued);
    auto count = m_challengesPerCaller.find(it->second.caller);
    if (count != m_challengesPerCaller.end() && --count->second <= 0)
        m_challengesPerCaller.erase(count);
    m_challenges.erase(it);
}

void DevNode::sweepChallenges(std::int64_t at)
{
    // The expiry index is ordered by time, so expired entries are popped from the front. An entry
    // expiring exactly at `at` survives.
    while (!m_challengeExpiry.empty() && m_challengeExpiry.begin()->first < at) {
        auto it = m_challenges.find(m_challengeExpiry.begin()->second);
        if (it == m_challenges.end()) {
            m_challengeExpiry.erase(m_challengeExpiry.begin()); // not expected; never loop on it
            continue;
        }
        dropChallenge(it);
    }
}

void DevNode::hChallenge(const Req &req, Res &res)
{
    json body = parseObject(req.body);
    std::string pub = reqText(body, "pubkey");
    if (!isHex(pub, 64))
        throw HttpError(400, "pubkey must be 64 lower-case hex digits");
    // A fixed prefix and 48 random hex digits. The challenge lives 120 seconds.
    std::string challenge = "orvane-login:" + randomHex(24);
    std::string caller = callerKey(req.remote_addr);
    std::int64_t t = now();
    std::int64_t expires = t + 120;
    {
        std::lock_guard lk(m_chMu);
        // Expired challenges are swept first so they do not count against either limit.
        sweepChallenges(t);
        auto count = m_challengesPerCaller.find(caller);
        // The per-address limit is checked before the global one, so a single busy address gets
        // 429 rather than filling the node.
        if (count != m_challengesPerCaller.end() && count->second >= kMaxChallengesPerAddress) {
            res.set_header("Retry-After", "120");
            throw HttpError(429, "too many open challenges from this address; sign in with one or wait");
        }
        if (m_challenges.size() >= kMaxChallenges)
            throw HttpError(503, "too many open challenges");
        // The iterator of this expiry entry is stored with the challenge, so dropChallenge removes
        // exactly this entry even when others expire in the same second.
        auto queued = m_challengeExpiry.emplace(expires, challenge);
        m_challenges[challenge] = {pub, expires, caller, queued};
        ++m_challengesPerCaller[caller];
    }
    sendJson(res, {{"challenge", challenge}, {"expires_in", 120}});
}

void DevNode::hLogin(const Req &req, Res &res)
{
    json body = parseObject(req.body);
    std::string pub = reqText(body, "pubkey");
    std::string challenge = reqText(body, "challenge");
    std::string sig = reqText(body, "sig");
    if (!isHex(pub, 64))
        throw HttpError(400, "pubkey must be 64 lower-case hex digits");
    {
        // Single use: the challenge is gone whatever the outcome.
        std::lock_guard lk(m_chMu);
        auto it = m_challenges.find(challenge);
        if (it == m_challenges.end())
            throw HttpError(401, "unknown or already used challenge");
        Challenge ch = it->second;
        dropChallenge(it);
        // The key and expiry checks come after the drop, so a failed attempt still spends the
        // challenge.
        if (ch.pubkey != pub)
            throw HttpError(401, "challenge was issued to another key");
        if (ch.expires < now())
            throw HttpError(401, "challenge expired");
    }
    // Verified outside the lock, over the exact challenge text. This step runs only once the
    // challenge is spent.
    if (!vault::ed25519VerifyHex(QString::fromStdString(pub), QByteArray::fromStdString(challenge),
                                 QString::fromStdString(sig)))
        throw HttpError(401, "signature does not verify");
    // The client gets 64 hex digits; the database keeps only their hash.
    std::string token = randomHex(32);
    std::int64_t expires = now() + m_cfg.tokenTtl;
    {
        std::lock_guard lk(m_mu);
        // Expired tokens are purged on every sign-in.
        m_db->run("DELETE FROM tokens WHERE expires < ?", now());
        // Only a hash is kept, so the database never holds a usable token.
        m_db->run("INSERT INTO tokens(token_hash, pubkey, expires) VALUES(?,?,?)", sha256Hex(token), pub, expires);
    }
    sendJson(res, {{"token", token}, {"expires_in", m_cfg.tokenTtl}});
}

std::string DevNode::authed(const Req &req)
{
    std::string token = req.get_header_value("X-Orvane-Token");
    if (token.empty())
        throw HttpError(401, "sign in first (no X-Orvane-Token)");
    std::lock_guard lk(m_mu);
    // The lookup is by hash of the presented token.
    auto s = m_db->q("SELECT pubkey, expires FROM tokens WHERE token_hash = ?", sha256Hex(token));
    if (!s.step())
        throw HttpError(401, "unknown token");
    // Expiry is checked on every read, so a stale row not yet purged is still refused.
    if (s.i64(1) < now())
        throw HttpError(401, "token expired");
    // Returns the signed-in public key as hex.
    return s.text(0);
}

// ------------------------------------------------------ directory, health --

void DevNode::hHealth(const Req &req, Res &res)
{
    // Plain "ok" unless json=1 is asked for.
    if (req.get_param_value("json") != "1") {
        res.set_content("ok\n", "text/plain");
        return;
    }
    std::int64_t active = 0, total = 0;
    {
        std::lock_guard lk(m_mu);
        // SUM over a comparison counts beings talked to in the last 600 seconds. On an empty table
        // SUM is NULL, which i64 reads as 0.
        auto s = m_db->q("SELECT COUNT(*), SUM(last_talk > ?) FROM beings", now() - 600);
        if (s.step()) {
            total = s.i64(0);
            active = s.i64(1);
        }
    }
    // hardware_concurrency may report 0, so at least one core is assumed.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The first field of /proc/loadavg is the one-minute load; as a share of cores, capped at 100,
    // a load of 2.0 on 4 cores gives 50.
    double cpu = std::min(100.0, readProcNumber("/proc/loadavg", "") * 100.0 / cores);
    double memTotal = readProcNumber("/proc/meminfo", "MemTotal:");
    double memAvail = readProcNumber("/proc/meminfo", "MemAvailable:");
    // The share of memory not available: MemTotal 8000000 with MemAvailable 2000000 gives 75. An
    // unreadable MemTotal gives 0.
    double mem = memTotal > 0 ? (1.0 - memAvail / memTotal) * 100.0 : 0;
    json out = {{"ok", true},
                {"load_score", m_cfg.load},
                {"cpu_pct", std::round(cpu * 10) / 10},
                {"mem_pct", std::round(mem * 10) / 10},
                {"region", m_cfg.region},
                {"city", m_cfg.city},
                {"beings_active", active},
                {"beings", total},
                {"label", m_cfg.label},
                {"node", url()},
                {"uptime_s", now() - m_startedAt}};
    if (!m_cfg.preferPeer.empty())
        out["prefer_peer"] = m_cfg.preferPeer;
    sendJson(res, out);
}

void DevNode::hMeshNodes(const Req &, Res &res)
{
    // The client replaces its directory with this list, so the node names
    // itself first and then the peers it knows.
    json nodes = json::array({url()});
    for (std::string p : peerUrls()) {
        // Trailing slashes are stripped so the same peer written two ways is listed once, and the
        // node's own address is not added twice.
        while (!p.empty() && p.back() == '/')
            p.pop_back();
        if (!p.empty() && std::find(nodes.begin(), nodes.end(), json(p)) == nodes.end())
            nodes.push_back(p);
    }
    sendJson(res, {{"nodes", nodes}});
}

void DevNode::hProvenance(const Req &, Res &res)
{
    // Null unless start signed a maintainer statement from a configured seed.
    if (m_provenance.is_null())
        throw HttpError(404, "this node carries no maintainer statement");
    sendJson(res, m_provenance);
}

void DevNode::hMeshMap(const Req &, Res &res)
{
    double lat = 0, lon = 0;
    bool placed = false;
    // Cities are compared by exact text; an unmatched city falls through to the derived position.
    for (const auto &p : kPlaces) {
        if (m_cfg.city == p.city) {
            lat = p.lat;
            lon = p.lon;
            placed = true;
        }
    }
    if (!placed) {
        // Somewhere stable for an unknown city: derived from the label.
        std::string h = sha256Hex(m_cfg.label);
        // Four hex digits give 0 to 65535. Taken mod 10000 over 100 and shifted, latitude spans
        // -40 to 59.99; the next four, mod 30000, put longitude at -150 to 149.99. For example,
        // digits 1f40 (8000) give latitude 40.0.
        lat = -40.0 + static_cast<double>(std::stoul(h.substr(0, 4), nullptr, 16) % 10000) / 100.0;
        lon = -150.0 + static_cast<double>(std::stoul(h.substr(4, 4), nullptr, 16) % 30000) / 100.0;
    }
    // A configured latitude or longitude overrides the table or derived value, each on its own.
    if (m_cfg.lat)
        lat = *m_cfg.lat;
    if (m_cfg.lon)
        lon = *m_cfg.lon;
    json points = json::array();
    points.push_back({{"kind", "node"}, {"lat", lat}, {"lon", lon}, {"label", m_cfg.label}, {"city", m_cfg.city}});
    std::lock_guard lk(m_mu);
    // Storage nodes are always shown, device peers only when they opted in
    // with a label; either only while it keeps registering or polling, so
    // the map shows what is alive rather than everything that ever was.
    const std::int64_t ttl = m_cfg.pinTtlSeconds;
    // A ttl of 0 or less turns off the liveness filter; otherwise only peers seen in the last ttl
    // seconds appear.
    auto s = m_db->q("SELECT peer_id, mode, COALESCE(map_label, peer_id), map_kind, lat, lon FROM peers WHERE "
                     "(map_label IS NOT NULL OR mode = 'storage') AND (? <= 0 OR last_seen >= ?) ORDER BY registered",
                     ttl, now() - ttl);
    while (s.step()) {
        // Storage peers are always "storage"; others use their map kind, or "peer" when none was
        // given.
        std::string kind = s.text(1) == "storage" ? "storage" : (s.isNull(3) ? "peer" : s.text(3));
        double plat = lat, plon = lon;
        if (!s.isNull(4) && !s.isNull(5)) {
            plat = s.real(4);
            plon = s.real(5);
        } else {
            // No position given: near the node, spread by the peer id.
            std::string h = sha256Hex(s.text(0));
            // Each offset is a value mod 600 minus 300, over 100, so the pin stays within about 3
            // degrees of the node in each direction.
            plat += (static_cast<double>(std::stoul(h.substr(0, 4), nullptr, 16) % 600) - 300) / 100.0;
            plon += (static_cast<double>(std::stoul(h.substr(4, 4), nullptr, 16) % 600) - 300) / 100.0;
        }
        // The label column is already map_label or the peer id.
        points.push_back({{"kind", kind}, {"lat", plat}, {"lon", plon}, {"label", s.text(2)}});
    }
    sendJson(res, {{"points", points}});
}

// ----------------------------------------------------------- public reads --

std::string DevNode::ownerName(const std::string &pub)
{
    // Gives an empty string when the key has no published account. Its callers hold m_mu.
    auto s = m_db->q("SELECT handle FROM accounts WHERE pub_hex = ?", pub);
    return s.step() ? s.text(0) : std::string();
}

void DevNode::hPublicList(const Req &, Res &res)
{
    std::lock_guard lk(m_mu);
    openDueSeals();
    json beings = json::array();
    // LIKE 'avatar.%' matches any extension, so has_avatar is true for any file named avatar.*.
    auto s = m_db->q("SELECT id, name, owner, EXISTS(SELECT 1 FROM files f WHERE f.being_id = b.id AND f.path LIKE "
                     "'avatar.%') FROM beings b WHERE is_public = 1 ORDER BY name, id");
    while (s.step()) {
        json e = {{"being_id", s.text(0)}, {"name", s.text(1)}, {"owner", s.text(2)}, {"has_avatar", s.i64(3) != 0}};
        std::string owner = ownerName(s.text(2));
        if (!owner.empty())
            e["owner_name"] = owner;
        beings.push_back(e);
    }
    sendJson(res, {{"beings", beings}});
}

void DevNode::hPublicOne(const Req &req, Res &res)
{
    std::lock_guard lk(m_mu);
    openDueSeals();
    auto b = loadBeing(req.matches[1]);
    // A missing being and a private one get the same 404, so the answer does not show that a
    // private id exists.
    if (!b || !b->isPublic)
        throw HttpError(404, "no public being by that id");
    json memory = json::array();
    auto s = m_db->q("SELECT title, text FROM resources WHERE being_id = ? ORDER BY id", b->id);
    while (s.step())
        memory.push_back({{"title", s.text(0)}, {"summary", s.text(1)}});
    json files = fileEntries(b->id);
    json state = {{"identity", {{"name", b->name}, {"base", b->base}}},
                  {"memory", memory},
                  {"layers", json::parse(b->layers, nullptr, false)},
                  {"stats", json::parse(b->stats, nullptr, false)},
                  {"model", b->model},
                  {"files", files}};
    json out = {{"being_id", b->id}, {"name", b->name}, {"owner", b->owner}, {"version", b->head}, {"state", state}};
    std::string owner = ownerName(b->owner);
    if (!owner.empty())
        out["owner_name"] = owner;
    sendJson(res, out);
}

void DevNode::hPublicAvatar(const Req &req, Res &res)
{
    // Avatars are served for every being: the owner's own list shows them
    // through this unauthenticated address too.
    std::lock_guard lk(m_mu);
    // When several avatar files exist, such as avatar.png and avatar.jpg, the most recently
    // updated one is served.
    auto s = m_db->q("SELECT content FROM files WHERE being_id = ? AND path LIKE 'avatar.%' ORDER BY updated DESC "
                     "LIMIT 1",
                     std::string(req.matches[1]));
    if (!s.step())
        throw HttpError(404, "no avatar");
    std::string bytes = s.text(0);
    std::string type = "application/octet-stream";
    // The content type comes from the leading bytes. WEBP is checked at offset 8, past its
    // container header; anything unmatched is sent as octet-stream.
    if (bytes.rfind("\x89PNG", 0) == 0)
        type = "image/png";
    else if (bytes.rfind("\xff\xd8", 0) == 0)
        type = "image/jpeg";
    else if (bytes.rfind("GIF8", 0) == 0)
        type = "image/gif";
    else if (bytes.size() > 12 && bytes.compare(8, 4, "WEBP") == 0)
        type = "image/webp";
    res.set_content(bytes, type);
}

void DevNode::hImage(const Req &req, Res &res)
{
    // The route pattern admits only 16 lower-case hex digits, so renderPng sees only keys of that
    // form.
    res.set_content(renderPng(req.matches[1]), "image/png");
}

// --------------------------------------------------------------- accounts --

json DevNode::accountRow(Stmt &s)
{
    // Expects the columns in the order pub_hex, handle, disc, blob, issued, sig, as both account
    // SELECTs list them.
    return {{"pub_hex", s.text(0)}, {"handle", s.text(1)}, {"disc", s.text(2)},
            {"blob", s.text(3)},    {"issued", s.i64(4)},  {"sig", s.text(5)}};
}

void DevNode::hAccountPublish(const Req &req, Res &res)
{
    // No sign-in is needed: the record proves itself with its signature under pub_hex.
    json rec = parseObject(req.body);
    std::string pub = reqText(rec, "pub_hex");
    std::string handle = reqText(rec, "handle");
    std::string disc = reqText(rec, "disc");
    std::string blob = reqText(rec, "blob");
    std::int64_t issued = reqInt(rec, "issued");
    std::string sig = reqText(rec, "sig");
    if (!isHex(pub, 64))
        throw HttpError(400, "pub_hex must be 64 lower-case hex digits");
    // The discriminator is the first four digits of the key, so a key starting dbc4 must carry
    // disc dbc4.
    if (disc != pub.substr(0, 4))
        throw HttpError(400, "disc must be the first 4 digits of pub_hex");
    if (handle.empty() || handle.size() > 64)
        throw HttpError(400, "handle must be 1-64 bytes");
    if (blob.size() > 16384)
        throw HttpError(400, "blob too large");
    if (issued < 0)
        throw HttpError(400, "issued must not be negative");
    // A record dated far ahead would win over every honest update until then.
    if (issued > now() + 86400)
        throw HttpError(400, "issued is more than a day in the future");
    if (!isHex(sig, 128))
        throw HttpError(400, "sig must be 128 lower-case hex digits");
    // These are exactly the signed fields; the received time is the node's own and is not signed.
    json signedPart = {{"blob", blob}, {"disc", disc}, {"handle", handle}, {"issued", issued}, {"pub_hex", pub}};
    std::string canonical = canonicalJson(signedPart);
    if (!vault::ed25519VerifyHex(QString::fromStdString(pub), QByteArray::fromStdString(canonical),
                                 QString::fromStdString(sig)))
        throw HttpError(403, "signature does not verify under pub_hex");
    bool stored = false;
    {
        std::lock_guard lk(m_mu);
        auto s = m_db->q("SELECT issued FROM accounts WHERE pub_hex = ?", pub);
        if (s.step()) {
            std::int64_t held = s.i64(0);
            // An older record is refused. An equal issued time answers stored false without
            // writing or relaying, which keeps relayed copies from bouncing between nodes.
            if (held > issued)
                throw HttpError(409, "a newer record for this key is held");
            if (held == issued) {
                sendJson(res, {{"ok", true}, {"stored", false}});
                return;
            }
        }
        m_db->run("INSERT INTO accounts(pub_hex, handle, disc, blob, issued, sig, received) VALUES(?,?,?,?,?,?,?) "
                  "ON CONFLICT(pub_hex) DO UPDATE SET handle=excluded.handle, disc=excluded.disc, "
                  "blob=excluded.blob, issued=excluded.issued, sig=excluded.sig, received=excluded.received",
                  pub, handle, disc, blob, issued, sig, now());
        stored = true;
    }
    // Only records posted directly are queued; one that arrived with the relay header is not sent
    // on again.
    if (stored && req.get_header_value("X-Orvane-Relay").empty()) {
        json record = {{"pub_hex", pub}, {"handle", handle}, {"disc", disc},
                       {"blob", blob},   {"issued", issued}, {"sig", sig}};
        {
            std::lock_guard lk(m_relayMu);
            // The queue is bounded: when it is full, the oldest record is dropped to make room.
            if (m_relayQueue.size() >= kMaxRelayQueue)
                m_relayQueue.pop_front();
            m_relayQueue.push_back(dumpJson(record));
        }
        m_relayCv.notify_all();
    }
    sendJson(res, {{"ok", true}, {"stored", stored}});
}

void DevNode::relayLoop()
{
    // Records go to every peer of the mesh, so that a nickname sign-in works
    // from any node. A peer that is down gets a few more tries.
    while (!m_stopping) {
        std::string record;
        {
            std::unique_lock lk(m_relayMu);
            // Wakes on stop or on a queued record; stop takes priority over a non-empty queue.
            m_relayCv.wait(lk, [this] { return m_stopping || !m_relayQueue.empty(); });
            if (m_stopping)
                return;
            record = std::move(m_relayQueue.front());
            m_relayQueue.pop_front();
        }
        for (const std::string &peer : peerUrls()) {
            // The node skips itself when its own address is in the peer list.
            if (peer == url())
                continue;
            for (int attempt = 0; attempt < 3 && !m_stopping; ++attempt) {
                httplib::Client cli(peer);
                cli.set_connection_timeout(2);
                cli.set_read_timeout(5);
                auto r = cli.Post("/account_publish", {{"X-Orvane-Relay", "1"}}, record, "application/json");
                if (r && r->status < 500)
                    break;
                std::unique_lock lk(m_relayMu);
                m_relayCv.wait_for(lk, std::chrono::milliseconds(300 * (attempt + 1)),
                                   [this] { return m_stopping.load(); });
            }
        }
    }
}

std::pair<std::string, std::string> DevNode::accountTag(const Req &req)
{
    // A tag comes whole ("nick#dbc4") in handle, or split over handle and
    // disc, or both ways at once; then the two discriminators must agree.
    std::string handle = req.get_param_value("handle");
    std::string disc = req.get_param_value("disc");
    auto lower = [](std::string t) {
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
        return t;
    };
    disc = lower(disc);
    if (auto hash = handle.rfind('#'); hash != std::string::npos) {
        std::string inTag = lower(handle.substr(hash + 1));
        handle.erase(hash);
        if (!disc.empty() && disc != inTag)
            throw HttpError(400, "the tag in handle and disc name different accounts");
        disc = inTag;
        if (disc.empty())
            throw HttpError(400, "handle ends in '#' without a discriminator");
    }
    return {handle, disc};
}

void DevNode::hAccountPull(const Req &req, Res &res)
{
    std::lock_guard lk(m_mu);
    // A pub_hex parameter takes precedence over any tag.
    if (req.has_param("pub_hex")) {
        std::string pub = req.get_param_value("pub_hex");
        if (!isHex(pub, 64))
            throw HttpError(400, "pub_hex must be 64 lower-case hex digits");
        auto s = m_db->q("SELECT pub_hex, handle, disc, blob, issued, sig FROM accounts WHERE pub_hex = ?", pub);
        if (!s.step())
            throw HttpError(404, "no account for that key");
        sendJson(res, accountRow(s));
        return;
    }
    auto [handle, disc] = accountTag(req);
    if (handle.empty() || disc.empty())
        throw HttpError(400, "give pub_hex, or handle and disc");
    // Two keys can share a handle and the first four digits; the newest issued record wins.
    auto s = m_db->q("SELECT pub_hex, handle, disc, blob, issued, sig FROM accounts WHERE handle = ? COLLATE NOCASE "
                     "AND disc = ? ORDER BY issued DESC LIMIT 1",
                     handle, disc);
    if (!s.step())
        throw HttpError(404, "no account by that tag");
    sendJson(res, accountRow(s));
}

void DevNode::hAccountSearch(const Req &req, Res &res)
{
    auto [handle, disc] = accountTag(req);
    if (handle.empty())
        throw HttpError(400, "missing handle");
    std::lock_guard lk(m_mu);
    // An empty discriminator matches every account with that handle, at most 50, newest first.
    auto s = m_db->q("SELECT pub_hex, handle, disc, blob, issued, sig FROM accounts WHERE handle = ? COLLATE NOCASE "
                     "AND (? = '' OR disc = ?) ORDER BY issued DESC LIMIT 50",
                     handle, disc, disc);
    json accounts = json::array();
    while (s.step())
        accounts.push_back(accountRow(s));
    sendJson(res, {{"accounts", accounts}});
}

// ------------------------------------------------------------------ admin --

void DevNode::hAdminFaults(const Req &req, Res &res)
{
    if (!isLoopbackCaller(req))
        throw HttpError(403, "administration answers loopback callers only");
    // POST replaces the whole list, and a body without rules clears it. GET and POST both answer
    // with the rules now in force.
    if (req.method == "POST") {
        json body = parseObject(req.body);
        std::vector<FaultRule> rules;
        if (body.contains("rules")) {
            if (!body["rules"].is_array())
                throw HttpError(400, "rules must be a list");
            for (const auto &r : body["rules"]) {
                if (!r.is_object())
                    throw HttpError(400, "each rule must be an object");
                FaultRule f;
                // The default path "/" prefixes every path, and times -1 means the rule never runs
                // out.
                f.path = optText(r, "path").value_or("/");
                f.latencyMs = static_cast<int>(optInt(r, "latency_ms").value_or(0));
                f.status = static_cast<int>(optInt(r, "status").value_or(0));
                f.drop = optBool(r, "drop", false);
                f.malformed = optBool(r, "malformed", false);
                f.times = static_cast<int>(optInt(r, "times").value_or(-1));
                // A status of 0 means the rule injects no status.
                if (f.status != 0 && (f.status < 100 || f.status > 599))
                    throw HttpError(400, "status must be 100-599");
                if (f.latencyMs < 0 || f.latencyMs > 60000)
                    throw HttpError(400, "latency_ms must be 0-60000");
                rules.push_back(f);
            }
        }
        // This lock ends with the block, so the read lock below does not deadlock on the same
        // mutex.
        std::lock_guard lk(m_cfgMu);
        m_faults = std::move(rules);
    }
    json rules = json::array();
    std::lock_guard lk(m_cfgMu);
    for (const auto &f : m_faults)
        rules.push_back({{"path", f.path},
                         {"latency_ms", f.latencyMs},
                         {"status", f.status},
                         {"drop", f.drop},
                         {"malformed", f.malformed},
                         {"times", f.times}});
    sendJson(res, {{"rules", rules}});
}

// Appends synthetic exchanges to a being's conversation, so that a long
// companionship (thousands of turns) can be set up in a moment for
// benchmarks and demos.
void DevNode::hAdminHistory(const Req &req, Res &res)
{
    if (!isLoopbackCaller(req))
        throw HttpError(403, "administration answers loopback callers only");
    json body = parseObject(req.body);
    std::string id = reqText(body, "being_id");
    checkBeingId(id);
    std::int64_t turns = reqInt(body, "turns");
    constexpr std::int64_t kMaxTurns = 100000;
    if (turns < 1 || turns > kMaxTurns)
        throw HttpError(400, "turns must be 1-" + std::to_string(kMaxTurns));
    std::lock_guard lk(m_mu);
    if (!loadBeing(id))
        throw HttpError(404, "no being by that id");
    // Four canned pairs repeat in turn; the number appended to the user line keeps every turn
    // distinct.
    static const char *const kUser[] = {"Good morning! How did you sleep?", "What should I cook tonight?",
                                        "Tell me something you noticed today.", "I finished the book. Thoughts?"};
    static const char *const kBeing[] = {
        "Morning. I kept thinking about the question you left me with yesterday, and I have a new angle on it.",
        "Something warm: a lentil soup with cumin and lemon. Quick, cheap, and it keeps for two days.",
        "The light changes earlier now. The afternoons feel shorter, and the evenings are quieter for it.",
        "The ending surprised me. The narrator was never as reliable as the first chapters made her seem."};
    // Turns lie one minute apart and end a minute before now: 3 turns get now-180, now-120 and
    // now-60.
    const std::int64_t start = now() - turns * 60;
    // One transaction holds all the inserts, so up to 100000 rows commit at once or not at all.
    m_db->run("BEGIN");
    try {
        for (std::int64_t i = 0; i < turns; ++i)
            m_db->run("INSERT INTO history(being_id, u, b, images, ts) VALUES(?,?,?,?,?)", id,
                      std::string(kUser[i % 4]) + " (" + std::to_string(i + 1) + ")", kBeing[i % 4], "[]",
                      start + i * 60);
        m_db->run("COMMIT");
    } catch (...) {
        // The rollback runs before rethrowing, so guard answers the error with the database
        // unchanged.
        m_db->run("ROLLBACK");
        throw;
    }
    sendJson(res, {{"being_id", id}, {"added", turns}});
}

void DevNode::hAdminClock(const Req &req, Res &res)
{
    if (!isLoopbackCaller(req))
        throw HttpError(403, "administration answers loopback callers only");
    json body = parseObject(req.body);
    std::int64_t advance = reqInt(body, "advance");
    // Forward only, and within reason: a clock that runs back would revive
    // spent challenges and expired tokens, and a huge jump overflows every
    // "now + lifetime" after it.
    constexpr std::int64_t kMaxOffset = 10LL * 366 * 86400;
    // The limit is 10 × 366 × 86400 = 316224000 seconds, checked per call and again for the
    // running total.
    if (advance < 0 || advance > kMaxOffset)
        throw HttpError(400, "advance must be 0-" + std::to_string(kMaxOffset) + " seconds");
    {
        std::lock_guard lk(m_cfgMu);
        // The total offset is capped too: an offset already at 316000000 refuses an advance of
        // 300000.
        if (m_clockOffset + advance > kMaxOffset)
            throw HttpError(400, "the clock is already " + std::to_string(m_clockOffset) + " seconds ahead");
        m_clockOffset += advance;
    }
    {
        // What falls due at the new time happens before the answer, so a test
        // that moves the clock sees the outcome without waiting for a timer.
        std::lock_guard lk(m_mu);
        expireUnansweredServes();
        scheduleServeChecks();
    }
    // The answer gives the shifted time, so a test can use it directly.
    sendJson(res, {{"now", now()}});
}

} // namespace orvane::devnode
