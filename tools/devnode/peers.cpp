// Storage peers: every saved version is cut into CVS2 frames (k data shards
// plus one XOR parity shard per chunk, each encrypted), "store" jobs hand them
// to registered peers over a long poll, acks are checked against the frame
// digests, and "serve" jobs ask a peer to prove it still holds a shard, on
// request and on a schedule. A holding whose proof fails or never comes is
// dropped and its shard handed out again.
#include "devnode.h"

#include "vault/crypto.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace orvane::devnode {

namespace {

// A job sent but neither acknowledged nor answered goes out again after this.
constexpr std::int64_t kResendAfterSeconds = 60;
// A serve job that went out this often without a result is given up on.
constexpr std::int64_t kServeSends = 2;
// Peer ids one key may hold (a computer, a phone, a few storage boxes).
constexpr std::int64_t kMaxPeersPerKey = 8;

// Devices name themselves "<prefix>-<first 12 hex digits of their key>"
// ("pc-…", "phone-…"); such an id may only ever belong to that key, so no
// one else can take a user's device id before the device registers.
bool namesAnotherKey(const std::string &peerId, const std::string &pub)
{
    // Returns true only when the id ends in "-" and 12 hex digits that differ, ignoring case, from
    // the first 12 characters of pub. So "pc-0123456789ab" is refused to any key not starting with
    // 0123456789ab. An id whose tail is not 12 hex digits, such as "storage-box", is open to any
    // key.
    constexpr std::size_t kDigits = 12;
    if (peerId.size() < kDigits + 2 || peerId[peerId.size() - kDigits - 1] != '-')
        return false;
    std::string tail = peerId.substr(peerId.size() - kDigits);
    bool hex = std::all_of(tail.begin(), tail.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return hex && tail != pub.substr(0, kDigits);
}

// Hex SHA-256 digest of raw bytes. It is stored as each frame's hash and compared against store
// acks, holding claims and the bytes that serve jobs send back.
std::string sha256Hex(const std::string &data)
{
    return vault::hex(vault::sha256(QByteArray::fromStdString(data))).toStdString();
}

// Appends the low `bytes` bytes of v, most significant first: putBE(out, 0x0102, 2) appends 0x01
// 0x02. Higher bits are dropped without notice.
void putBE(std::string &out, std::uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Accepts 1-9 ASCII digits only, with no sign and no spaces. The value is then at most 999999999,
// so std::stoll cannot throw.
std::optional<std::int64_t> smallNumber(const std::string &text)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return std::stoll(text);
}

} // namespace

// Replaces the being's stored shards with a fresh encoding of its head version, then queues their
// placement. Returns without change when the being or its head version row is missing. It also
// runs when the head blob is already sharded. In that case the old shards, holdings, open jobs and
// hints are deleted under the same id, new frames are made with new nonces, and every shard is
// queued again.
void DevNode::shardLatest(const std::string &beingId, const std::string &vaultHashHex)
{
    auto st = m_db->q("SELECT v.version, v.state FROM versions v JOIN beings b ON b.id = v.being_id AND "
                      "v.version = b.head WHERE b.id = ?",
                      beingId);
    if (!st.step())
        return;
    std::int64_t version = st.i64(0);
    std::string state = st.text(1);
    // For example, being "b1" at version 7 gives blob id "b1-v7".
    std::string blobId = beingId + "-v" + std::to_string(version);

    // Only the newest state is kept on peers; older blobs and their
    // unfinished jobs are forgotten (peers may keep their files).
    auto old = m_db->q("SELECT blob_id FROM blobs WHERE being_id = ?", beingId);
    // blobs holds one row per being (see the upsert below), so one step finds the only previous
    // blob. Its finished jobs are kept as history.
    if (old.step()) {
        std::string oldBlob = old.text(0);
        m_db->run("DELETE FROM shards WHERE blob_id = ?", oldBlob);
        m_db->run("DELETE FROM holdings WHERE blob_id = ?", oldBlob);
        m_db->run("DELETE FROM jobs WHERE blob_id = ? AND state IN ('queued', 'sent')", oldBlob);
        m_db->run("DELETE FROM hints WHERE blob_id = ?", oldBlob);
    }

    // The peers must not read what they hold: each shard is sealed with a
    // key only this node can derive for this blob.
    vault::SecretBytes key(vault::sha256(QByteArray::fromStdString("orvane-shard-key:" + vaultHashHex + ":" + blobId)));
    // n is the k data shards plus the one parity shard. A shardK under 1 counts as 1, and chunks
    // are at least 1024 bytes.
    const int k = std::max(1, m_cfg.shardK);
    const int n = k + 1;
    const std::size_t chunkBytes = std::max<std::size_t>(1024, m_cfg.chunkBytes);
    // Ceiling division, but never below one chunk, so an empty state still yields one chunk of k+1
    // shards, each one zero byte. For example, 10000 bytes in 4096-byte chunks give chunks of
    // 4096, 4096 and 1808 bytes.
    std::size_t chunks = std::max<std::size_t>(1, (state.size() + chunkBytes - 1) / chunkBytes);
    for (std::size_t c = 0; c < chunks; ++c) {
        std::string piece = state.substr(c * chunkBytes, chunkBytes);
        // Each data part is ceil(chunk / k) bytes and zero-padded. For example, 1808 bytes with k
        // = 3 give 603-byte parts, the last holding 602 real bytes and one zero. The chunk length
        // in the frame header gives the real size.
        std::size_t partLen = std::max<std::size_t>(1, (piece.size() + k - 1) / k);
        std::vector<std::string> parts(n, std::string(partLen, '\0'));
        for (int i = 0; i < k; ++i) {
            std::size_t from = i * partLen;
            if (from < piece.size())
                parts[i].replace(0, std::min(partLen, piece.size() - from), piece, from,
                                 std::min(partLen, piece.size() - from));
            // The parity part builds up the XOR of all k data parts, so any one missing shard of a
            // chunk equals the XOR of the other k.
            for (std::size_t j = 0; j < partLen; ++j)
                parts[k][j] = static_cast<char>(parts[k][j] ^ parts[i][j]);
        }
        for (int sh = 0; sh < n; ++sh) {
            // A fresh random nonce for each shard. The key is the same for every shard of a blob
            // and for every re-sharding of it, and GCM must not reuse a nonce under one key.
            QByteArray nonce = vault::randomBytes(12);
            auto sealed = vault::aes256GcmEncrypt(key, nonce, vault::SecretBytes(parts[sh].data(), parts[sh].size()));
            std::string frame = "CVS2";
            putBE(frame, state.size(), 8); // bytes 4-11: length of the whole state
            putBE(frame, c, 4);            // bytes 12-15: chunk
            putBE(frame, sh, 4);           // bytes 16-19: shard
            putBE(frame, k, 1);            // byte 20: data shards per chunk
            putBE(frame, n, 1);            // byte 21: shards per chunk
            putBE(frame, piece.size(), 2); // bytes 22-23: chunk length (low 16 bits)
            // After the 24-byte header come the nonce, the ciphertext and the GCM tag.
            frame += nonce.toStdString() + sealed.ciphertext.toStdString() + sealed.tag.toStdString();
            // idx packs the chunk above the low 8 bits and the shard in them: chunk 2, shard 3
            // gives 515. Shard numbers fit in 8 bits because main allows k only up to 16.
            std::int64_t idx = (static_cast<std::int64_t>(c) << 8) | (sh & 0xFF);
            m_db->run("INSERT OR REPLACE INTO shards(blob_id, idx, chunk, shard, frame, hash) VALUES(?,?,?,?,?,?)",
                      blobId, idx, static_cast<std::int64_t>(c), sh, Blob{frame}, sha256Hex(frame));
        }
    }
    // The upsert keeps one blob row per being, now pointing at the new blob.
    m_db->run("INSERT INTO blobs(being_id, blob_id, version, k, n, chunks) VALUES(?,?,?,?,?,?) ON CONFLICT(being_id) "
              "DO UPDATE SET blob_id=excluded.blob_id, version=excluded.version, k=excluded.k, n=excluded.n, "
              "chunks=excluded.chunks",
              beingId, blobId, version, k, n, static_cast<std::int64_t>(chunks));
    // Runs last, after every shard row exists, because it queues only shards it finds in the
    // table.
    queueStoreJobs(blobId);
}

// Job ids are 24 random hex digits. The notify wakes long polls waiting in hPoll, so a waiting
// peer sees the job at once. Callers in this file hold m_mu.
std::string DevNode::newJob(const std::string &peer, const std::string &blobId, std::int64_t idx,
                            const std::string &type)
{
    std::string id = vault::hex(vault::randomBytes(12)).toStdString();
    m_db->run("INSERT INTO jobs(job_id, peer_id, blob_id, idx, type, state, created) VALUES(?,?,?,?,?,'queued',?)", id,
              peer, blobId, idx, type, now());
    m_jobsCv.notify_all();
    return id;
}

// An empty onlyPeer means every registered peer except hint-only devices, in registration order.
// With no such peer nothing is queued, and the shards wait until a peer registers.
void DevNode::queueStoreJobs(const std::string &blobId, const std::string &onlyPeer)
{
    std::vector<std::string> peers;
    if (!onlyPeer.empty()) {
        peers.push_back(onlyPeer);
    } else {
        auto p = m_db->q("SELECT peer_id FROM peers WHERE mode != 'hint' ORDER BY registered, peer_id");
        while (p.step())
            peers.push_back(p.text(0));
    }
    if (peers.empty())
        return;
    // Shards that nobody holds and nobody is about to store.
    auto s = m_db->q("SELECT idx FROM shards s WHERE blob_id = ? AND NOT EXISTS (SELECT 1 FROM holdings h WHERE "
                     "h.blob_id = s.blob_id AND h.idx = s.idx) AND NOT EXISTS (SELECT 1 FROM jobs j WHERE "
                     "j.blob_id = s.blob_id AND j.idx = s.idx AND j.type = 'store' AND j.state IN ('queued','sent')) "
                     "ORDER BY idx",
                     blobId);
    std::vector<std::int64_t> idxs;
    while (s.step())
        idxs.push_back(s.i64(0));
    // Shards are dealt round-robin: four shards over two peers go p1, p2, p1, p2. Held shards and
    // shards with a store job in flight are skipped, so calling this again does not place a shard
    // twice. With onlyPeer set, every open shard goes to that one peer.
    for (std::size_t i = 0; i < idxs.size(); ++i)
        newJob(peers[i % peers.size()], blobId, idxs[i], "store");
}

// A registered id belongs to the key stored with it. An unregistered id counts as the caller's
// only when allowDerived is set and the id ends in "-" plus the first 12 characters of pub, with
// at least one character before that. For example, "pc-0123456789ab" for a key starting
// 0123456789ab. Polls and job calls pass false; hHolding passes true.
bool DevNode::ownsPeer(const std::string &pub, const std::string &peerId, bool allowDerived)
{
    auto s = m_db->q("SELECT pubkey FROM peers WHERE peer_id = ?", peerId);
    if (s.step())
        return s.text(0) == pub;
    // Devices that hold shards from cache hints name themselves
    // "<prefix>-<first 12 hex digits of their key>" without registering.
    std::string tail = "-" + pub.substr(0, 12);
    return allowDerived && peerId.size() > tail.size() &&
           peerId.compare(peerId.size() - tail.size(), tail.size(), tail) == 0;
}

// Counts every id of the key, hint-only ones included, and refuses a new id once 8 exist. Callers
// run it only for ids not yet in peers.
void DevNode::checkPeerRoom(const std::string &pub)
{
    auto s = m_db->q("SELECT COUNT(*) FROM peers WHERE pubkey = ?", pub);
    if (s.step() && s.i64(0) >= kMaxPeersPerKey)
        throw HttpError(403, "this key already has " + std::to_string(kMaxPeersPerKey) + " peer ids");
}

// Without a blob, the k and n reported come from the configuration. "sharded" means at least one
// peer holds a shard of the blob, not merely that shards exist.
json DevNode::shardSummary(const std::string &beingId)
{
    auto b = m_db->q("SELECT blob_id, k, n FROM blobs WHERE being_id = ?", beingId);
    if (!b.step())
        return {{"sharded", false}, {"shards", 0}, {"holders", 0}, {"k", m_cfg.shardK}, {"n", m_cfg.shardK + 1}};
    std::string blob = b.text(0);
    std::int64_t k = b.i64(1), n = b.i64(2);
    auto c = m_db->q("SELECT (SELECT COUNT(*) FROM shards WHERE blob_id = ?), (SELECT COUNT(DISTINCT peer_id) FROM "
                     "holdings WHERE blob_id = ?)",
                     blob, blob);
    c.step();
    return {{"sharded", c.i64(1) > 0}, {"shards", c.i64(0)}, {"holders", c.i64(1)}, {"k", k}, {"n", n},
            {"blob_id", blob}};
}

// Offers the caller up to 32 shards of the being's current blob, lowest idx first. These are
// shards held neither by its "pc-" and "phone-" ids nor by any peer registered to its key; shards
// held by other keys are still offered. Returns nothing when the being has no blob or every shard
// is already covered.
std::optional<json> DevNode::cacheHint(const std::string &beingId, const std::string &pub)
{
    auto b = m_db->q("SELECT blob_id FROM blobs WHERE being_id = ?", beingId);
    if (!b.step())
        return std::nullopt;
    std::string blob = b.text(0);
    std::string pc = "pc-" + pub.substr(0, 12), phone = "phone-" + pub.substr(0, 12);
    auto s = m_db->q("SELECT chunk, shard, hash, length(frame), idx FROM shards s WHERE blob_id = ? AND NOT EXISTS "
                     "(SELECT 1 FROM holdings h WHERE h.blob_id = s.blob_id AND h.idx = s.idx AND (h.peer_id IN (?, ?) "
                     "OR h.peer_id IN (SELECT peer_id FROM peers WHERE pubkey = ?))) ORDER BY idx LIMIT 32",
                     blob, pc, phone, pub);
    json shards = json::array();
    std::vector<std::int64_t> offered;
    while (s.step()) {
        shards.push_back({{"chunk", s.i64(0)}, {"shard", s.i64(1)}, {"hash", s.text(2)}, {"size", s.i64(3)}});
        offered.push_back(s.i64(4));
    }
    if (shards.empty())
        return std::nullopt;
    // Remembered, so that /mesh/holding takes only what this key was offered.
    for (std::int64_t idx : offered)
        m_db->run("INSERT INTO hints(blob_id, idx, pubkey, ts) VALUES(?,?,?,?) ON CONFLICT(blob_id, idx, pubkey) DO "
                  "UPDATE SET ts=excluded.ts",
                  blob, idx, pub, now());
    return json{{"blob_id", blob}, {"shards", shards}};
}

// Registration runs in order: input checks; then, under m_mu, the id's ownership and the per-key
// limit; then the upsert; then store jobs, dealt to this peer alone, for every shard nobody holds
// or is being sent.
void DevNode::hRegister(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string peer = reqText(body, "peer_id");
    if (!isSafeId(peer, 64))
        throw HttpError(400, "peer_id must be 1-64 characters of A-Z, a-z, 0-9, _ and -");
    std::string mode = optText(body, "mode").value_or("hidden");
    if (!isSafeId(mode, 32))
        throw HttpError(400, "mode must be a short word");
    bool optin = optBool(body, "map_optin", false);
    std::optional<std::string> label = optText(body, "map_label");
    std::optional<std::string> kind = optText(body, "map_kind");
    std::optional<double> lat, lon;
    // Absent or null coordinates stay unset. A value that is present must be a number with |lat|
    // <= 90 and |lon| <= 180.
    for (auto [key, slot, limit] : {std::tuple{"lat", &lat, 90.0}, std::tuple{"lon", &lon, 180.0}}) {
        if (body.contains(key) && !body[key].is_null()) {
            if (!body[key].is_number() || std::abs(body[key].get<double>()) > limit)
                throw HttpError(400, std::string(key) + " must be a number within range");
            *slot = body[key].get<double>();
        }
    }
    if (label) {
        std::string t = *label;
        // Trims spaces and tabs at both ends, so a label of only blanks becomes empty. The 64-byte
        // limit applies after trimming.
        t.erase(0, t.find_first_not_of(" \t"));
        t.erase(t.find_last_not_of(" \t") + 1);
        label = t;
        if (t.size() > 64)
            throw HttpError(400, "map_label longer than 64 bytes");
    }
    // The label is stored only when map_optin is true and the label is not empty. Otherwise no
    // label is stored, which also replaces a label from an earlier registration.
    std::optional<std::string> pin = optin && label && !label->empty() ? label : std::nullopt;
    if (kind && !isSafeId(*kind, 16))
        throw HttpError(400, "map_kind must be a short word");
    // Checked before the lock because it depends only on the request.
    if (namesAnotherKey(peer, pub))
        throw HttpError(403, "peer id ends in another key's digits");
    // Held from the ownership check through the insert, so two registrations cannot both pass the
    // room check or both claim the same new id.
    std::lock_guard lk(m_mu);
    auto s = m_db->q("SELECT pubkey FROM peers WHERE peer_id = ?", peer);
    bool known = s.step();
    if (known && s.text(0) != pub)
        throw HttpError(403, "peer id belongs to another key");
    if (!known)
        checkPeerRoom(pub);
    // On conflict, pubkey and registered are left unchanged, so a returning peer keeps its place
    // in queueStoreJobs's round-robin order.
    m_db->run("INSERT INTO peers(peer_id, pubkey, mode, map_label, map_kind, lat, lon, registered, last_seen) "
              "VALUES(?,?,?,?,?,?,?,?,?) ON CONFLICT(peer_id) DO UPDATE SET mode=excluded.mode, "
              "map_label=excluded.map_label, map_kind=excluded.map_kind, lat=excluded.lat, lon=excluded.lon, "
              "last_seen=excluded.last_seen",
              peer, pub, mode, pin, kind, lat, lon, now(), now());
    // A newcomer takes the shards that nobody holds yet.
    std::vector<std::string> blobs;
    auto bl = m_db->q("SELECT blob_id FROM blobs ORDER BY blob_id");
    while (bl.step())
        blobs.push_back(bl.text(0));
    for (const auto &blob : blobs)
        queueStoreJobs(blob, peer);
    sendJson(res, {{"ok", true}, {"peer_id", peer}, {"poll_wait_s", m_cfg.pollWaitSeconds}});
}

// A long poll. It hands the peer its oldest due job as JSON, or answers 204 when no job comes
// within pollWaitSeconds. It also answers 204, with Retry-After, when the per-key or overall
// waiting limit is reached. It holds m_mu throughout, except while waiting on m_jobsCv.
void DevNode::hPoll(const Req &req, Res &res)
{
    std::string pub = authed(req);
    std::string peer = req.matches[1];
    std::unique_lock lk(m_mu);
    if (!isSafeId(peer, 64) || !ownsPeer(pub, peer, false))
        throw HttpError(404, "peer not registered to this key");
    m_db->run("UPDATE peers SET last_seen = ? WHERE peer_id = ?", now(), peer);
    // A pollWaitSeconds of 0 makes the first wait time out at once.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_cfg.pollWaitSeconds);
    // Counted while it waits; released however the poll ends.
    struct Waiting {
        DevNode &node;
        // Refers to pub, which is declared before waiting and so outlives the destructor that uses
        // it.
        const std::string &key;
        bool counted = false;
        ~Waiting()
        {
            if (!counted)
                return;
            --node.m_polls;
            // The entry is erased at zero, so the map holds only keys that have polls waiting.
            if (--node.m_pollsPerKey[key] <= 0)
                node.m_pollsPerKey.erase(key);
        }
    } waiting{*this, pub};
    // For example, the default 64 threads allow 32 waiting polls in all.
    const int pollsMax = m_cfg.pollsMax > 0 ? m_cfg.pollsMax : std::max(1, m_cfg.threads / 2);
    while (!m_stopping) {
        // Before anything goes out again: serves this peer has ignored twice
        // are given up, so they are not re-sent every minute for ever.
        expireUnansweredServes(peer);
        // A job is due when it is queued, or when it was sent more than 60 seconds ago with no ack
        // or result. created is in seconds, so rowid breaks ties in insertion order.
        auto s = m_db->q("SELECT job_id, blob_id, idx, type FROM jobs WHERE peer_id = ? AND (state = 'queued' OR "
                         "(state = 'sent' AND sent < ?)) ORDER BY created, rowid LIMIT 1",
                         peer, now() - kResendAfterSeconds);
        if (s.step()) {
            json job = {{"job_id", s.text(0)}, {"blob_id", s.text(1)}, {"idx", s.i64(2)}, {"type", s.text(3)}};
            // sends counts each time the job is handed out. Serve jobs are given up on once it
            // reaches kServeSends.
            m_db->run("UPDATE jobs SET state = 'sent', sent = ?, sends = sends + 1 WHERE job_id = ?", now(), s.text(0));
            sendJson(res, job);
            return;
        }
        if (!waiting.counted) {
            // Nothing to hand out: wait, unless this key or all callers
            // already hold as many waiting polls as allowed. The peer then
            // hears "no job" at once and asks again after its rest.
            auto perKey = m_pollsPerKey.find(pub);
            // The limits are checked only once per poll, before its first wait. A poll already
            // counted keeps waiting.
            if (m_polls >= pollsMax || (perKey != m_pollsPerKey.end() && perKey->second >= m_cfg.pollsPerKey)) {
                // Retry-After is at least 1, even with pollWaitSeconds 0.
                res.set_header("Retry-After", std::to_string(std::max(1, m_cfg.pollWaitSeconds)));
                break;
            }
            waiting.counted = true;
            ++m_polls;
            ++m_pollsPerKey[pub];
        }
        // wait_until releases m_mu while waiting. A wake from newJob, from a resend or a spurious
        // one loops back to look for a job again before the deadline.
        if (m_jobsCv.wait_until(lk, deadline) == std::cv_status::timeout)
            break;
    }
    res.status = 204;
}

// Sends the frame for a store job of this peer, whatever the job's state. Answers 410 once the
// blob has been replaced and its shard rows deleted.
void DevNode::hJobPayload(const Req &req, Res &res)
{
    std::string pub = authed(req);
    std::string peer = req.matches[1], jobId = req.matches[2];
    std::lock_guard lk(m_mu);
    if (!ownsPeer(pub, peer, false))
        throw HttpError(404, "peer not registered to this key");
    auto j = m_db->q("SELECT blob_id, idx, type FROM jobs WHERE job_id = ? AND peer_id = ?", jobId, peer);
    if (!j.step() || j.text(2) != "store")
        throw HttpError(404, "no such store job");
    auto s = m_db->q("SELECT frame FROM shards WHERE blob_id = ? AND idx = ?", j.text(0), j.i64(1));
    if (!s.step())
        throw HttpError(410, "that shard is no longer needed");
    res.set_content(s.text(0), "application/octet-stream");
}

// Records a store job's outcome. ok with the frame's hash and exact length adds a holding
// ("held"). ok with anything else is "failed". ok false is "refused", with the peer's reason cut
// to 200 bytes. A failed or refused shard then has no holder and no open job, so the next
// queueStoreJobs for its blob places it again.
void DevNode::hJobAck(const Req &req, Res &res)
{
    std::string pub = authed(req);
    std::string peer = req.matches[1], jobId = req.matches[2];
    json body = parseObject(req.body);
    // A missing "ok" is rejected below rather than taken as false.
    bool ok = optBool(body, "ok", false);
    if (!body.contains("ok"))
        throw HttpError(400, "missing key ok");
    std::int64_t size = optInt(body, "size").value_or(0);
    std::string hash = optText(body, "hash").value_or("");
    std::string reason = optText(body, "reason").value_or("");
    std::lock_guard lk(m_mu);
    if (!ownsPeer(pub, peer, false))
        throw HttpError(404, "peer not registered to this key");
    auto j = m_db->q("SELECT blob_id, idx, type FROM jobs WHERE job_id = ? AND peer_id = ?", jobId, peer);
    if (!j.step() || j.text(2) != "store")
        throw HttpError(404, "no such store job");
    std::string blob = j.text(0);
    std::int64_t idx = j.i64(1);
    bool recorded = false;
    std::string state = "refused", detail = reason.substr(0, 200);
    if (ok) {
        auto s = m_db->q("SELECT hash, length(frame) FROM shards WHERE blob_id = ? AND idx = ?", blob, idx);
        if (s.step() && s.text(0) == hash && s.i64(1) == size) {
            m_db->run("INSERT OR REPLACE INTO holdings(blob_id, idx, peer_id, hash, size, ts, checked) "
                      "VALUES(?,?,?,?,?,?,?)",
                      blob, idx, peer, hash, size, now(), now());
            recorded = true;
            state = "held";
            detail.clear();
        } else {
            state = "failed";
            detail = "hash or size does not match the shard";
        }
    }
    m_db->run("UPDATE jobs SET state = ?, detail = ? WHERE job_id = ?", state, detail, jobId);
    sendJson(res, {{"ok", true}, {"recorded", recorded}, {"state", state}});
}

// The request body is the shard frame the peer sends back, checked by its SHA-256 against the
// stored frame hash. A mismatch, or a shard no longer stored, drops this peer's holding and queues
// the shard again.
void DevNode::hJobResult(const Req &req, Res &res)
{
    std::string pub = authed(req);
    std::string peer = req.matches[1], jobId = req.matches[2];
    std::lock_guard lk(m_mu);
    if (!ownsPeer(pub, peer, false))
        throw HttpError(404, "peer not registered to this key");
    auto j = m_db->q("SELECT blob_id, idx, type, state, sends FROM jobs WHERE job_id = ? AND peer_id = ?", jobId, peer);
    if (!j.step() || j.text(2) != "serve")
        throw HttpError(404, "no such serve job");
    // Answered while out (or put back in line after going out); a late answer
    // to a job given up on does not bring the dropped holding back (its shard
    // is already being placed again), and a job is answered only once.
    if (j.text(3) != "sent" && !(j.text(3) == "queued" && j.i64(4) > 0))
        throw HttpError(409, "that serve job is not waiting for an answer (" + j.text(3) + ")");
    std::string blob = j.text(0);
    std::int64_t idx = j.i64(1);
    auto s = m_db->q("SELECT hash FROM shards WHERE blob_id = ? AND idx = ?", blob, idx);
    bool match = s.step() && s.text(0) == sha256Hex(req.body);
    if (!match)
        dropHolding(blob, idx, peer);
    m_db->run("UPDATE jobs SET state = ?, detail = ? WHERE job_id = ?", match ? "verified" : "corrupt",
              match ? "" : "returned bytes do not match the shard", jobId);
    sendJson(res, {{"ok", true}, {"match", match}});
}

// Returns any stored frame by chunk and shard number to any signed-in caller. Frames are AES-GCM
// sealed with the per-blob key derived in shardLatest.
void DevNode::hShard(const Req &req, Res &res)
{
    authed(req);
    std::string blob = req.matches[1];
    auto chunk = smallNumber(req.matches[2]);
    auto shard = smallNumber(req.matches[3]);
    if (!isSafeId(blob) || !chunk || !shard)
        throw HttpError(400, "shard address must be /shard/{blob}/{chunk}/{shard} with a plain blob id and numbers");
    std::lock_guard lk(m_mu);
    auto s = m_db->q("SELECT frame FROM shards WHERE blob_id = ? AND chunk = ? AND shard = ?", blob, *chunk, *shard);
    if (!s.step())
        throw HttpError(404, "no such shard");
    res.set_content(s.text(0), "application/octet-stream");
}

// Lets a device report that it holds a shard. The id must be the caller's (registered, or derived
// from its key), the hash and size must match the stored frame, and the shard must have been
// handed to it. A new id is then added in 'hint' mode, which keeps it out of store placement and
// serve checks. An existing id only has last_seen refreshed.
void DevNode::hHolding(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string peer = reqText(body, "peer_id");
    std::string blob = reqText(body, "blob_id");
    std::int64_t chunk = reqInt(body, "chunk");
    std::int64_t shard = reqInt(body, "shard");
    std::string hash = reqText(body, "hash");
    std::int64_t size = reqInt(body, "size");
    if (!isSafeId(peer, 64))
        throw HttpError(400, "peer_id must be 1-64 characters of A-Z, a-z, 0-9, _ and -");
    if (!isSafeId(blob))
        throw HttpError(400, "blob_id must be a plain id");
    std::lock_guard lk(m_mu);
    if (!ownsPeer(pub, peer, true))
        throw HttpError(403, "that peer id is not yours");
    // An id not yet in peers is added below, so it must first fit within the per-key limit.
    if (!m_db->q("SELECT 1 FROM peers WHERE peer_id = ?", peer).step())
        checkPeerRoom(pub);
    auto s = m_db->q("SELECT idx, hash, length(frame) FROM shards WHERE blob_id = ? AND chunk = ? AND shard = ?", blob,
                     chunk, shard);
    if (!s.step())
        throw HttpError(404, "no such shard");
    if (s.text(1) != hash || s.i64(2) != size)
        throw HttpError(409, "hash or size does not match the shard");
    std::int64_t idx = s.i64(0);
    // Only a shard this peer was given: a store job sent to it, or a cache
    // hint sent to its key. Anything else would let a caller claim shards it
    // never received and so stop the node from placing them elsewhere.
    auto given = m_db->q("SELECT EXISTS(SELECT 1 FROM jobs WHERE peer_id = ? AND blob_id = ? AND idx = ? AND type = "
                         "'store' AND state != 'queued') OR EXISTS(SELECT 1 FROM hints WHERE blob_id = ? AND idx = ? "
                         "AND pubkey = ?)",
                         peer, blob, idx, blob, idx, pub);
    // A store job counts once it has gone out, whatever its outcome; a still-queued job does not.
    if (!given.step() || given.i64(0) == 0)
        throw HttpError(403, "that shard was never handed to this peer");
    m_db->run("INSERT INTO peers(peer_id, pubkey, mode, registered, last_seen) VALUES(?,?,'hint',?,?) "
              "ON CONFLICT(peer_id) DO UPDATE SET last_seen=excluded.last_seen",
              peer, pub, now(), now());
    m_db->run("INSERT OR REPLACE INTO holdings(blob_id, idx, peer_id, hash, size, ts, checked) VALUES(?,?,?,?,?,?,?)",
              blob, idx, peer, hash, size, now(), now());
    sendJson(res, {{"ok", true}, {"recorded", true}});
}

// Asks every registered non-hint holder of the being's current blob to send its shard back, and
// answers with the new job ids. checked is set to now, so the scheduled pass does not ask again
// within serveEverySeconds. Unlike scheduleServeChecks, it adds a job even when one is already
// open for the same holding.
void DevNode::hAdminServe(const Req &req, Res &res)
{
    if (!isLoopbackCaller(req))
        throw HttpError(403, "administration answers loopback callers only");
    json body = parseObject(req.body);
    std::string beingId = reqText(body, "being_id");
    checkBeingId(beingId);
    std::lock_guard lk(m_mu);
    auto b = m_db->q("SELECT blob_id FROM blobs WHERE being_id = ?", beingId);
    if (!b.step())
        throw HttpError(404, "that being has no shards");
    std::string blob = b.text(0);
    std::vector<std::pair<std::string, std::int64_t>> held;
    // Devices that hold shards through cache hints never poll; only
    // registered peers are asked.
    auto h = m_db->q("SELECT h.peer_id, h.idx FROM holdings h JOIN peers p ON p.peer_id = h.peer_id WHERE "
                     "h.blob_id = ? AND p.mode != 'hint' ORDER BY h.idx, h.peer_id",
                     blob);
    while (h.step())
        held.emplace_back(h.text(0), h.i64(1));
    json jobs = json::array();
    for (const auto &[peer, idx] : held) {
        jobs.push_back({{"job_id", newJob(peer, blob, idx, "serve")}, {"peer_id", peer}, {"idx", idx}});
        m_db->run("UPDATE holdings SET checked = ? WHERE blob_id = ? AND idx = ? AND peer_id = ?", now(), blob, idx,
                  peer);
    }
    sendJson(res, {{"blob_id", blob}, {"jobs", jobs}});
}

void DevNode::hAdminJob(const Req &req, Res &res)
{
    if (!isLoopbackCaller(req))
        throw HttpError(403, "administration answers loopback callers only");
    std::lock_guard lk(m_mu);
    auto j = m_db->q("SELECT job_id, peer_id, blob_id, idx, type, state, detail, sends FROM jobs WHERE job_id = ?",
                     std::string(req.matches[1]));
    if (!j.step())
        throw HttpError(404, "no such job");
    sendJson(res, {{"job_id", j.text(0)},
                   {"peer_id", j.text(1)},
                   {"blob_id", j.text(2)},
                   {"idx", j.i64(3)},
                   {"type", j.text(4)},
                   {"state", j.text(5)},
                   {"detail", j.text(6)},
                   {"sends", j.i64(7)}});
}

// Puts a sent job back in line at once, skipping the 60-second wait. sends is kept, so hJobResult
// still accepts an answer to the job and its next handing out is counted. A serve job already sent
// twice is given up instead: it is marked unanswered and its holding is dropped.
void DevNode::hAdminResend(const Req &req, Res &res)
{
    if (!isLoopbackCaller(req))
        throw HttpError(403, "administration answers loopback callers only");
    json body = parseObject(req.body);
    std::string jobId = reqText(body, "job_id");
    if (jobId.empty() || jobId.size() > 64 || !isHex(jobId, jobId.size()))
        throw HttpError(400, "job_id must be 1-64 lower-case hex digits");
    std::lock_guard lk(m_mu);
    auto j = m_db->q("SELECT type, state, sends, blob_id, idx, peer_id FROM jobs WHERE job_id = ?", jobId);
    if (!j.step())
        throw HttpError(404, "no such job");
    if (j.text(1) != "sent")
        throw HttpError(409, "only a sent job can go out again (this one is " + j.text(1) + ")");
    std::string state = "queued";
    if (j.text(0) == "serve" && j.i64(2) >= kServeSends) {
        // The same rule as the minute's wait: a third sending is not made.
        m_db->run("UPDATE jobs SET state = 'unanswered', detail = ? WHERE job_id = ?",
                  "sent " + std::to_string(j.i64(2)) + " times without a result", jobId);
        dropHolding(j.text(3), j.i64(4), j.text(5));
        state = "unanswered";
    } else {
        m_db->run("UPDATE jobs SET state = 'queued' WHERE job_id = ?", jobId);
        m_jobsCv.notify_all();
    }
    sendJson(res, {{"job_id", jobId}, {"state", state}});
}

// Peer report: holdings counts the peer's holding rows and sums their size, and open_jobs counts
// its queued and sent jobs.
void DevNode::hAdminPeer(const Req &req, Res &res)
{
    if (!isLoopbackCaller(req))
        throw HttpError(403, "administration answers loopback callers only");
    std::string peer = req.matches[1];
    std::lock_guard lk(m_mu);
    auto p = m_db->q("SELECT peer_id, mode, map_label, last_seen FROM peers WHERE peer_id = ?", peer);
    if (!p.step())
        throw HttpError(404, "no such peer");
    auto h = m_db->q("SELECT COUNT(*), COALESCE(SUM(size), 0) FROM holdings WHERE peer_id = ?", peer);
    h.step();
    auto j = m_db->q("SELECT COUNT(*) FROM jobs WHERE peer_id = ? AND state IN ('queued', 'sent')", peer);
    j.step();
    sendJson(res, {{"peer_id", p.text(0)},
                   {"mode", p.text(1)},
                   {"map_label", p.isNull(2) ? json(nullptr) : json(p.text(2))},
                   {"last_seen", p.i64(3)},
                   {"holdings", h.i64(0)},
                   {"bytes", h.i64(1)},
                   {"open_jobs", j.i64(0)}});
}

// ------------------------------------------------------ scheduled checks --

void DevNode::dropHolding(const std::string &blobId, std::int64_t idx, const std::string &peer)
{
    // The dropped peer may be dealt the shard again, since placement goes round-robin over all
    // registered peers.
    m_db->run("DELETE FROM holdings WHERE blob_id = ? AND idx = ? AND peer_id = ?", blobId, idx, peer);
    // Only shards that now have no holder and no store job on the way.
    queueStoreJobs(blobId);
}

// An empty peer, the default, means every peer (the "? = ''" clause); hPoll passes its own peer
// and serveLoop passes none. For example, a serve job sent at t=0 and re-sent at t=70 has sends 2
// and expires at the first call after t=130.
void DevNode::expireUnansweredServes(const std::string &peer)
{
    auto s = m_db->q("SELECT job_id, blob_id, idx, peer_id, sends FROM jobs WHERE type = 'serve' AND state = 'sent' "
                     "AND sends >= ? AND sent < ? AND (? = '' OR peer_id = ?)",
                     kServeSends, now() - kResendAfterSeconds, peer, peer);
    struct Given {
        std::string job, blob, peer;
        std::int64_t idx, sends;
    };
    // Rows are read out in full before any update, because dropHolding runs further statements on
    // the same tables.
    std::vector<Given> given;
    while (s.step())
        given.push_back({s.text(0), s.text(1), s.text(3), s.i64(2), s.i64(4)});
    for (const auto &g : given) {
        m_db->run("UPDATE jobs SET state = 'unanswered', detail = ? WHERE job_id = ?",
                  "sent " + std::to_string(g.sends) + " times without a result", g.job);
        dropHolding(g.blob, g.idx, g.peer);
    }
}

// Queues a serve job for each holding by a registered peer that has not been checked for
// serveEverySeconds. With every = 600, a holding checked at t=1000 is due from t=1600, and is then
// stamped with the pass time.
void DevNode::scheduleServeChecks()
{
    const std::int64_t every = m_cfg.serveEverySeconds;
    if (every <= 0)
        return;
    const std::int64_t at = now();
    // Devices holding through cache hints never poll, so only registered
    // peers are asked; a check already on its way is not doubled.
    auto s = m_db->q("SELECT h.blob_id, h.idx, h.peer_id FROM holdings h JOIN peers p ON p.peer_id = h.peer_id "
                     "WHERE p.mode != 'hint' AND h.checked <= ? AND NOT EXISTS (SELECT 1 FROM jobs j WHERE "
                     "j.blob_id = h.blob_id AND j.idx = h.idx AND j.peer_id = h.peer_id AND j.type = 'serve' AND "
                     "j.state IN ('queued', 'sent')) ORDER BY h.peer_id, h.blob_id, h.idx",
                     at - every);
    struct Due {
        std::string blob, peer;
        std::int64_t idx;
    };
    std::vector<Due> due;
    while (s.step())
        due.push_back({s.text(0), s.text(2), s.i64(1)});
    for (const auto &d : due) {
        newJob(d.peer, d.blob, d.idx, "serve");
        m_db->run("UPDATE holdings SET checked = ? WHERE blob_id = ? AND idx = ? AND peer_id = ?", at, d.blob, d.idx,
                  d.peer);
    }
}

// Runs until m_stopping is set, holding m_mu except while waiting. Each pass expires ignored serve
// jobs and queues due checks. An error is logged, unless quiet is set, and the loop goes on.
void DevNode::serveLoop()
{
    // Looks often enough that a check is at most a tenth of the interval
    // late (within 1-30 s); the clock of /admin/clock runs a pass itself.
    const auto period = std::chrono::seconds(std::clamp(m_cfg.serveEverySeconds / 10, 1, 30));
    std::unique_lock lk(m_mu);
    while (!m_stopping) {
        // The predicate returns true once m_stopping is set and the condition is notified, ending
        // the loop without another pass.
        if (m_serveCv.wait_for(lk, period, [this] { return m_stopping.load(); }))
            break;
        try {
            expireUnansweredServes();
            scheduleServeChecks();
        } catch (const std::exception &e) {
            if (!m_cfg.quiet)
                std::cerr << "orvane-devnode: scheduled serve checks: " << e.what() << "\n";
        }
    }
}

} // namespace orvane::devnode
