// One development node: an HTTP server over one SQLite database that speaks
// the node side of everything the client relies on (sign-in, beings, files,
// proposals, accounts, the directory and health answers, and the storage-peer
// protocol with its shard frames).
#pragma once

#include "db.h"
#include "intake.h"
#include "wire.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace orvane::devnode {

// Faults injected in front of the routes, for client tests: the first rule
// whose path prefix matches a request applies.
struct FaultRule {
    std::string path = "/"; // prefix of the request path
    int latencyMs = 0;
    int status = 0;         // answer this status with a JSON error instead of routing
    bool drop = false;      // close the connection without a complete answer
    bool malformed = false; // answer 200 with a truncated JSON body
    int times = -1;         // how many requests it applies to; -1 for ever
};

struct NodeConfig {
    std::string host = "127.0.0.1";
    std::string publicUrl; // how the node names itself; default http://host:port
    int port = 7701;       // 0: the system picks a free port
    std::string dataDir = "devnode-data";
    std::string label = "devnode";
    std::string region = "local";
    std::string city = "Loopback";
    std::optional<double> lat, lon;
    double load = 0;
    std::string preferPeer;
    std::string maintainerSeedHex; // empty: no provenance is served
    std::vector<std::string> peers;
    std::int64_t tokenTtl = 3600;
    bool requireByok = false;
    std::string llmUrl; // OpenAI-compatible endpoint (…/v1); empty: built-in brain
    std::string llmModel = "gpt-4o-mini";
    int pollWaitSeconds = 25; // how long a peer's long poll is held
    // How often each held shard is asked back from its peer ("serve" job);
    // 0 turns the scheduled checks off (/admin/serve still asks on request).
    int serveEverySeconds = 600;
    // A device or storage pin stays on /mesh/map this long after the peer was
    // last seen (register or poll); 0 keeps pins for ever.
    int pinTtlSeconds = 300;
    int versionRing = 20; // unlocked versions kept per being
    int wakeTurns = 50;   // newest exchanges a wake hands back; 0: all of them
    int shardK = 3;       // data shards per chunk; one parity shard is added
    std::size_t chunkBytes = 65536;
    std::size_t maxBodyBytes = 16 * 1024 * 1024;
    int threads = 64; // workers that run handlers
    // Bounds of the front door (see intake.h): complete requests waiting for
    // a worker, connections held, the time a request's headers and body may
    // take to arrive, and request bytes held in memory in all.
    int queueLimit = 256;
    int maxConnections = 1024;
    int requestDeadlineMs = 10000;
    std::size_t intakeBytes = 256u * 1024 * 1024;
    // Long polls held at once, per key and in all (0: half the workers);
    // beyond them a poll is answered at once with no job.
    int pollsPerKey = 4;
    int pollsMax = 0;
    bool admin = false; // /admin/* (answers loopback callers only); tests turn it on
    // /resource_url may fetch loopback and private addresses: for tests that
    // serve pages on loopback, never for a node others can reach.
    bool allowPrivateFetch = false;
    std::vector<FaultRule> faults;
    bool quiet = false;
};

class DevNode {
public:
    explicit DevNode(NodeConfig config);
    ~DevNode();
    DevNode(const DevNode &) = delete;
    DevNode &operator=(const DevNode &) = delete;

    // Binds and starts serving on a thread of its own; throws on failure.
    void start();
    void stop();
    int port() const { return m_port; }
    std::string url() const;
    // Nodes of a local mesh learn each other after all of them have bound.
    void setPeers(std::vector<std::string> peers);
    // What the front door holds right now, and the long polls waiting.
    IntakeStats intakeStats() const;
    int pollsWaiting() const;
    // Account records waiting to be passed on to the mesh peers.
    std::size_t relayBacklog() const;

private:
    using Req = httplib::Request;
    using Res = httplib::Response;

    void openDb();
    void routes();
    bool applyFaults(const Req &req, Res &res);
    std::int64_t now() const;
    bool isLoopbackCaller(const Req &req) const;
    std::vector<std::string> peerUrls() const;

    // Sign-in.
    std::string authed(const Req &req); // token's public key, or HttpError 401
    void hChallenge(const Req &, Res &);
    void hLogin(const Req &, Res &);

    // Beings.
    struct Being {
        std::string id, owner, vaultHash, name, base, model, layers, stats;
        bool isPublic = false;
        std::optional<std::string> unsealAt;
        std::int64_t head = 0;
    };
    enum class Access { None, Public, Grantee, Owner };
    std::optional<Being> loadBeing(const std::string &id);
    Being needBeing(const std::string &id);
    static std::string vaultHash(const std::string &vaultKey);
    Being ownerWithKey(const std::string &pub, const json &body, const char *key = "being_id");
    Being ownerOnly(const std::string &pub, const json &body);
    std::optional<json> validGrant(const std::string &beingId, const std::string &owner, const std::string &pub,
                                   std::int64_t at);
    Access accessOf(const Being &b, const std::string &pub);
    void openDueSeals();
    json snapshot(const std::string &beingId);
    void restoreSnapshot(const std::string &beingId, const json &state);
    std::int64_t newVersion(const std::string &beingId, const std::string &message, bool lock = false);
    void pruneVersions(const std::string &beingId);
    json fileEntries(const std::string &beingId);
    std::string fileHash(const std::string &beingId, const std::string &path);
    std::string ownerName(const std::string &pub);
    void writeFile(const std::string &beingId, const std::string &path, const std::string &bytes,
                   const std::string &enc, const std::string &src, const std::string &who);

    void hBeings(const Req &, Res &);
    void hBeingInfo(const Req &, Res &);
    void hWake(const Req &, Res &);
    void hTalk(const Req &, Res &);
    void hCreate(const Req &, Res &);
    void hFork(const Req &, Res &);
    void hSave(const Req &, Res &);
    void hEdit(const Req &, Res &);
    void hHistory(const Req &, Res &);
    void hLock(const Req &, Res &, bool lock);
    void hLockOn(const Req &q, Res &s) { hLock(q, s, true); }
    void hLockOff(const Req &q, Res &s) { hLock(q, s, false); }
    void hPublish(const Req &, Res &, bool publish);
    void hPublishOn(const Req &q, Res &s) { hPublish(q, s, true); }
    void hPublishOff(const Req &q, Res &s) { hPublish(q, s, false); }
    void hSealUntil(const Req &, Res &);
    void hLeave(const Req &, Res &);
    void hClearSessions(const Req &, Res &);
    void hGrant(const Req &, Res &);
    void hFileRead(const Req &, Res &);
    void hFileWrite(const Req &, Res &);
    void hFileDelete(const Req &, Res &);
    void hResource(const Req &, Res &);
    void hResourceUrl(const Req &, Res &);
    void hSetAvatar(const Req &, Res &);
    void hPrCreate(const Req &, Res &);
    void hPrList(const Req &, Res &);
    void hPrMerge(const Req &, Res &);
    void hPrReject(const Req &, Res &);
    json proposeChanges(const Being &b, const std::string &author, const std::string &message, json changes,
                        bool autoAccept);
    // Applies an open proposal; returns the new version or the conflicting paths.
    json mergeProposal(const std::string &prId, int &status);

    // Public reads and the directory.
    void hHealth(const Req &, Res &);
    void hMeshNodes(const Req &, Res &);
    void hProvenance(const Req &, Res &);
    void hMeshMap(const Req &, Res &);
    void hPublicList(const Req &, Res &);
    void hPublicOne(const Req &, Res &);
    void hPublicAvatar(const Req &, Res &);
    void hImage(const Req &, Res &);

    // Accounts.
    void hAccountPublish(const Req &, Res &);
    // handle and disc of an account query; "nick#disc" in handle is understood.
    static std::pair<std::string, std::string> accountTag(const Req &req);
    void hAccountPull(const Req &, Res &);
    void hAccountSearch(const Req &, Res &);
    static json accountRow(Stmt &s);
    void relayLoop();

    // Storage peers and shards.
    void shardLatest(const std::string &beingId, const std::string &vaultHash);
    void queueStoreJobs(const std::string &blobId, const std::string &onlyPeer = "");
    std::string newJob(const std::string &peer, const std::string &blobId, std::int64_t idx, const std::string &type);
    bool ownsPeer(const std::string &pub, const std::string &peerId, bool allowDerived);
    // 403 when the key already holds as many peer ids as one key may.
    void checkPeerRoom(const std::string &pub);
    json shardSummary(const std::string &beingId);
    std::optional<json> cacheHint(const std::string &beingId, const std::string &pub);
    void hRegister(const Req &, Res &);
    void hPoll(const Req &, Res &);
    void hJobPayload(const Req &, Res &);
    void hJobAck(const Req &, Res &);
    void hJobResult(const Req &, Res &);
    void hShard(const Req &, Res &);
    void hHolding(const Req &, Res &);
    // Drops one holding and hands the shard out again if nobody else has it.
    void dropHolding(const std::string &blobId, std::int64_t idx, const std::string &peer);
    // Serve jobs that went out twice without an answer: the peer no longer
    // has the shard (or is gone); empty peer: every peer.
    void expireUnansweredServes(const std::string &peer = "");
    // Queues a serve job for every holding whose last check is due.
    void scheduleServeChecks();
    void serveLoop();

    // Loopback-only administration for tests.
    void hAdminFaults(const Req &, Res &);
    void hAdminHistory(const Req &req, Res &res);
    void hAdminClock(const Req &, Res &);
    void hAdminServe(const Req &, Res &);
    void hAdminJob(const Req &, Res &);
    void hAdminResend(const Req &, Res &);
    void hAdminPeer(const Req &, Res &);

    NodeConfig m_cfg;
    std::unique_ptr<IntakeServer> m_server;
    std::unique_ptr<Db> m_db;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::int64_t m_startedAt = 0;

    // One writer at a time; handlers hold it for their database work, never
    // while they wait on the network.
    mutable std::mutex m_mu;
    std::condition_variable m_jobsCv;  // woken when a job is queued or on stop
    std::condition_variable m_serveCv; // with m_mu: wakes the serve scheduler on stop
    std::thread m_serveThread;

    mutable std::mutex m_cfgMu; // peers, faults, clock offset
    std::vector<std::string> m_peers;
    std::vector<FaultRule> m_faults;
    std::int64_t m_clockOffset = 0;

    // Open sign-in challenges. The expiry queue lets each request drop only
    // what has expired, oldest first, instead of walking every open one; the
    // count per caller address keeps one caller from filling the table.
    static constexpr int kMaxChallengesPerAddress = 64;
    static constexpr std::size_t kMaxChallenges = 100000;
    using ExpiryQueue = std::multimap<std::int64_t, std::string>;
    struct Challenge {
        std::string pubkey;
        std::int64_t expires;
        std::string caller; // address key, see callerKey()
        ExpiryQueue::iterator queued;
    };
    using Challenges = std::map<std::string, Challenge>;
    static std::string callerKey(const std::string &remoteAddr);
    void dropChallenge(Challenges::iterator it); // m_chMu held
    void sweepChallenges(std::int64_t at);       // m_chMu held
    std::mutex m_chMu;
    Challenges m_challenges;
    ExpiryQueue m_challengeExpiry;
    std::map<std::string, int> m_challengesPerCaller;

    // Long polls waiting (m_mu held): a poll beyond either bound is answered
    // at once, so waiting polls cannot take every worker.
    int m_polls = 0;
    std::map<std::string, int> m_pollsPerKey;

    mutable std::mutex m_relayMu;
    std::condition_variable m_relayCv;
    // Account records to pass on to peers, newest last. Bounded: when peers
    // are slow or down the oldest are dropped (a record is also held here and
    // can be published again).
    static constexpr std::size_t kMaxRelayQueue = 1024;
    std::deque<std::string> m_relayQueue;
    std::thread m_relayThread;

    json m_provenance; // {payload, sig}, fixed at start
};

} // namespace orvane::devnode
