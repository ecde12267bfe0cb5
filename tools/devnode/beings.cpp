// Being operations: the owner (the token's key, holding the right vault key)
// has every right; a grantee with a verifying, unexpired grant may read and
// propose changes; anyone may read and fork public beings.
#include "devnode.h"

#include "brain.h"
#include "fetch_guard.h"
#include "vault/crypto.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <regex>

namespace orvane::devnode {

namespace {

// Hashes the raw bytes of the string with SHA-256 and returns lower-case hex. It serves both for
// vault-key hashes and for file-content hashes, which proposals keep as their bases.
std::string sha256Hex(const std::string &data)
{
    return vault::hex(vault::sha256(QByteArray::fromStdString(data))).toStdString();
}

// Turns arbitrary stored bytes into Base64 text so that binary file content can travel inside
// JSON; unb64 is its inverse.
std::string b64(const std::string &bytes)
{
    return vault::base64(QByteArray::fromStdString(bytes)).toStdString();
}

// Any exception from the Base64 decoder becomes an HTTP 400 that names the offending field through
// `key`. A bad upload therefore tells the client which field was wrong instead of failing as a
// server error.
std::string unb64(const std::string &text, const char *key)
{
    try {
        return vault::fromBase64(QString::fromStdString(text)).toStdString();
    } catch (const std::exception &) {
        throw HttpError(400, std::string(key) + " is not valid Base64");
    }
}

// Decides by file name only: the suffix runs from the last '.' to the end, and is empty when there
// is no dot. It is lower-cased before the comparison, so "img/Cat.JPEG" gives ".jpeg" and counts
// as an image, while "README" gives "" and does not. It only sets the `image` flag in file
// listings.
bool isImagePath(const std::string &path)
{
    std::string ext = path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.'));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".webp" || ext == ".bmp" ||
           ext == ".svg";
}

// Sniffs the content rather than the name. Each rfind(sig, 0) can match only at position 0, so it
// is a prefix test. The last format also needs more than 12 bytes and a second marker at offset 8.
// An empty result means no known signature matched, and hSetAvatar rejects that.
std::string imageExtension(const std::string &bytes)
{
    if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0)
        return "png";
    if (bytes.rfind("\xff\xd8\xff", 0) == 0)
        return "jpg";
    if (bytes.rfind("GIF87a", 0) == 0 || bytes.rfind("GIF89a", 0) == 0)
        return "gif";
    if (bytes.size() > 12 && bytes.rfind("RIFF", 0) == 0 && bytes.compare(8, 4, "WEBP") == 0)
        return "webp";
    return "";
}

// Counts every byte that is not a UTF-8 continuation byte (bit pattern 10xxxxxx), which is the
// number of code points. For example "héllo" is 6 bytes but counts as 5.
std::size_t utf8Length(const std::string &s)
{
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Cuts a UTF-8 text to at most `max` bytes without splitting a character.
std::string cut(const std::string &s, std::size_t max)
{
    // A text that already fits is returned unchanged. This guard also makes s[max] below a valid
    // index, because s is then longer than max.
    if (s.size() <= max)
        return s;
    std::size_t n = max;
    // s[n] is the first byte that would be dropped. While it is a continuation byte, n steps back
    // until the cut falls on a character start, so a character that straddles `max` is dropped
    // whole. For example "aé" is the bytes 'a', 0xC3, 0xA9; with max 2, s[2] is 0xA9, so n becomes
    // 1 and the result is "a".
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

std::string trimmed(const std::string &s)
{
    // Only space, tab, CR and LF are stripped. A string that is empty or made only of these gives
    // "" through the npos branch, and "  hi\n" gives "hi".
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Plain text of an HTML page: scripts and styles dropped, tags removed,
// white space collapsed.
std::string htmlText(const std::string &html, std::string &title)
{
    // The patterns are static, so each is compiled once per process. The title match is
    // case-insensitive and lazy, so the first closing tag ends the title.
    static const std::regex titleRe("<title[^>]*>([\\s\\S]*?)</title>", std::regex::icase);
    // The back-reference \1 makes the closing tag match the opening name. Markup inside a script
    // or style body therefore cannot end the drop early. Title blocks are dropped too, so the
    // title text does not repeat in the body.
    static const std::regex dropRe("<(script|style|title)[^>]*>[\\s\\S]*?</\\1>", std::regex::icase);
    static const std::regex tagRe("<[^>]*>");
    static const std::regex spaceRe("\\s+");
    std::smatch m;
    // `title` is left untouched when the page has no title element; the caller starts it empty and
    // then falls back to its own title or the URL.
    if (std::regex_search(html, m, titleRe))
        title = trimmed(std::regex_replace(m[1].str(), spaceRe, " "));
    // Whole script, style and title blocks must go before the generic tag strip; otherwise their
    // bodies would survive as text. Every match is replaced by a space so that words on either
    // side of a tag do not merge.
    std::string text = std::regex_replace(html, dropRe, " ");
    text = std::regex_replace(text, tagRe, " ");
    return trimmed(std::regex_replace(text, spaceRe, " "));
}

// Limit on decoded file bytes, applied to direct writes and to each change in a proposal.
const std::size_t kMaxFileBytes = 8 * 1024 * 1024;
// Limit in bytes on a resource's text, used both for pasted text and for text fetched from a URL.
const std::size_t kMaxResourceBytes = 100000;

} // namespace

// ---------------------------------------------------------------- helpers --
// All of these run with m_mu held.

std::string DevNode::vaultHash(const std::string &vaultKey)
{
    // Only this hash of the vault key is stored, never the key itself. The fixed prefix makes the
    // stored value differ from a plain SHA-256 of the key. Owner checks compare a presented key by
    // hashing it the same way.
    return sha256Hex("orvane-vault:" + vaultKey);
}

// Reads one row by id and gives nullopt when there is none. Column indexes follow the SELECT
// order. unsealAt stays empty when the column is NULL, and layers and stats are kept as JSON text.
std::optional<DevNode::Being> DevNode::loadBeing(const std::string &id)
{
    auto s = m_db->q("SELECT id, owner, vault_hash, name, base, model, layers, stats, is_public, unseal_at, head "
                     "FROM beings WHERE id = ?",
                     id);
    if (!s.step())
        return std::nullopt;
    Being b;
    b.id = s.text(0);
    b.owner = s.text(1);
    b.vaultHash = s.text(2);
    b.name = s.text(3);
    b.base = s.text(4);
    b.model = s.text(5);
    b.layers = s.text(6);
    b.stats = s.text(7);
    b.isPublic = s.i64(8) != 0;
    if (!s.isNull(9))
        b.unsealAt = s.text(9);
    b.head = s.i64(10);
    return b;
}

// Same lookup as loadBeing, but an absent id becomes HTTP 404. Callers get a copy of the row.
DevNode::Being DevNode::needBeing(const std::string &id)
{
    auto b = loadBeing(id);
    if (!b)
        throw HttpError(404, "no being by that id");
    return *b;
}

// The checks run in a fixed order: id shape, vault-key shape, the being existing (404), the caller
// being the owner (403), then the vault-key hash matching (403). A malformed key is rejected
// before any database read.
DevNode::Being DevNode::ownerWithKey(const std::string &pub, const json &body, const char *key)
{
    std::string id = reqText(body, key);
    checkBeingId(id, key);
    std::string vault = reqText(body, "vault_key");
    if (!isHex(vault, 64))
        throw HttpError(400, "vault_key must be 64 lower-case hex digits");
    Being b = needBeing(id);
    if (b.owner != pub)
        throw HttpError(403, "only the owner may do this");
    if (vaultHash(vault) != b.vaultHash)
        throw HttpError(403, "wrong vault key for this being");
    return b;
}

// Owner check by public key alone, without a vault key. Locking versions, unpublishing, sealing,
// clearing history and managing proposals use it.
DevNode::Being DevNode::ownerOnly(const std::string &pub, const json &body)
{
    std::string id = reqText(body, "being_id");
    checkBeingId(id);
    Being b = needBeing(id);
    if (b.owner != pub)
        throw HttpError(403, "only the owner may do this");
    return b;
}

// Rows come newest-issued first and SQL already drops those whose expiry is not after `at`, so the
// first grant that verifies wins. The whole record is returned so that callers can read capability
// and auto_accept. A row whose grantor differs from the `owner` passed in never counts.
std::optional<json> DevNode::validGrant(const std::string &beingId, const std::string &owner, const std::string &pub,
                                        std::int64_t at)
{
    auto s = m_db->q("SELECT record FROM grants WHERE being_id = ? AND subject = ? AND expires > ? ORDER BY issued "
                     "DESC",
                     beingId, pub, at);
    while (s.step()) {
        // Parsing without exceptions gives a discarded value for bad text, which fails is_object
        // and is skipped instead of aborting the request.
        json g = json::parse(s.text(0), nullptr, false);
        if (!g.is_object() || g.value("grantor", "") != owner)
            continue;
        // Checked again on every use: a grant is only as good as its signature
        // under the being's owner.
        json signedPart = {{"being", g["being"]},     {"capability", g["capability"]}, {"expires", g["expires"]},
                           {"grantor", g["grantor"]}, {"issued", g["issued"]},         {"subject", g["subject"]}};
        // The signed part is rebuilt from the stored record with the same six keys hGrant
        // verified. canonicalJson gives the same bytes, so the signature check can be repeated on
        // every use.
        if (vault::ed25519VerifyHex(QString::fromStdString(owner), QByteArray::fromStdString(canonicalJson(signedPart)),
                                    QString::fromStdString(g.value("sig", ""))))
            return g;
    }
    return std::nullopt;
}

// The order sets precedence: owner, then a verifying grant, then public. A grantee of a public
// being therefore reports Grantee. hBeingInfo indexes its roles array by this enum's integer
// value.
DevNode::Access DevNode::accessOf(const Being &b, const std::string &pub)
{
    if (b.owner == pub)
        return Access::Owner;
    if (validGrant(b.id, b.owner, pub, now()))
        return Access::Grantee;
    if (b.isPublic)
        return Access::Public;
    return Access::None;
}

// There is no timer; each read path calls this first, so a sealed being turns public on the first
// request after its epoch passes. Clearing unseal_epoch stops the row from matching again.
void DevNode::openDueSeals()
{
    m_db->run("UPDATE beings SET is_public = 1, unseal_at = NULL, unseal_epoch = NULL WHERE unseal_epoch IS NOT NULL "
              "AND unseal_epoch <= ?",
              now());
}

// Lists metadata only. length(content) is computed in SQL, so contents are not loaded. `by`
// appears only when by_src is set, and `who` only inside it.
json DevNode::fileEntries(const std::string &beingId)
{
    json files = json::array();
    auto s =
        m_db->q("SELECT path, length(content), by_src, by_who FROM files WHERE being_id = ? ORDER BY path", beingId);
    while (s.step()) {
        json e = {{"path", s.text(0)}, {"bytes", s.i64(1)}, {"image", isImagePath(s.text(0))}};
        if (!s.isNull(2)) {
            e["by"] = {{"src", s.text(2)}};
            if (!s.isNull(3))
                e["by"]["who"] = s.text(3);
        }
        files.push_back(e);
    }
    return files;
}

// An empty result means the file does not exist. An existing empty file still hashes to a
// non-empty digest, so the two cases stay distinct. Callers use the result both as an existence
// test and as a proposal base.
std::string DevNode::fileHash(const std::string &beingId, const std::string &path)
{
    auto s = m_db->q("SELECT content, enc FROM files WHERE being_id = ? AND path = ?", beingId, path);
    return s.step() ? sha256Hex(s.text(0)) : std::string();
}

// Upsert keyed on (being_id, path): a second write to the same path replaces the content and
// attribution. Empty src or who is stored as NULL. The raw bytes go in as a blob, and `enc`
// records how to present them. No version is made here; callers follow with newVersion inside
// their transaction.
void DevNode::writeFile(const std::string &beingId, const std::string &path, const std::string &bytes,
                        const std::string &enc, const std::string &src, const std::string &who)
{
    std::optional<std::string> by = src.empty() ? std::nullopt : std::optional<std::string>(src);
    std::optional<std::string> byWho = who.empty() ? std::nullopt : std::optional<std::string>(who);
    m_db->run("INSERT INTO files(being_id, path, content, enc, by_src, by_who, updated) VALUES(?,?,?,?,?,?,?) "
              "ON CONFLICT(being_id, path) DO UPDATE SET content=excluded.content, enc=excluded.enc, "
              "by_src=excluded.by_src, by_who=excluded.by_who, updated=excluded.updated",
              beingId, path, Blob{bytes}, enc, by, byWho, now());
}

// Captures the being's full editable state as JSON, as stored in versions and used by forks. Files
// stored as "b64" are re-encoded, because JSON cannot carry raw bytes. Layers and stats are parsed
// so that they nest as objects. A missing being gives 404.
json DevNode::snapshot(const std::string &beingId)
{
    Being b = needBeing(beingId);
    json files = json::array();
    auto f = m_db->q("SELECT path, content, enc, by_src, by_who FROM files WHERE being_id = ? ORDER BY path", beingId);
    while (f.step()) {
        json e = {{"path", f.text(0)}, {"enc", f.text(2)}};
        e["content"] = f.text(2) == "b64" ? b64(f.text(1)) : f.text(1);
        if (!f.isNull(3))
            e["by_src"] = f.text(3);
        if (!f.isNull(4))
            e["by_who"] = f.text(4);
        files.push_back(e);
    }
    json resources = json::array();
    auto r = m_db->q("SELECT title, text, url FROM resources WHERE being_id = ? ORDER BY id", beingId);
    while (r.step()) {
        json e = {{"title", r.text(0)}, {"text", r.text(1)}};
        if (!r.isNull(2))
            e["url"] = r.text(2);
        resources.push_back(e);
    }
    return {{"name", b.name},
            {"base", b.base},
            {"model", b.model},
            {"layers", json::parse(b.layers, nullptr, false)},
            {"stats", json::parse(b.stats, nullptr, false)},
            {"files", files},
            {"resources", resources}};
}

// Replaces rather than merges: the row's editable fields are set, then every file and resource is
// deleted and rebuilt from `state`. Missing fields fall back to empty values. Owner, vault hash,
// publicity and head are not touched. A bad Base64 file content aborts with 400 partway through,
// so callers keep this inside a transaction.
void DevNode::restoreSnapshot(const std::string &beingId, const json &state)
{
    m_db->run("UPDATE beings SET name = ?, base = ?, model = ?, layers = ?, stats = ? WHERE id = ?",
              state.value("name", ""), state.value("base", ""), state.value("model", ""),
              dumpJson(state.value("layers", json::object())), dumpJson(state.value("stats", json::object())), beingId);
    m_db->run("DELETE FROM files WHERE being_id = ?", beingId);
    m_db->run("DELETE FROM resources WHERE being_id = ?", beingId);
    for (const auto &f : state.value("files", json::array())) {
        std::string enc = f.value("enc", "utf8");
        std::string content = f.value("content", "");
        writeFile(beingId, f.value("path", ""), enc == "b64" ? unb64(content, "content") : content, enc,
                  f.value("by_src", ""), f.value("by_who", ""));
    }
    for (const auto &r : state.value("resources", json::array())) {
        // A resource without a "url" key keeps a NULL url, which stays distinct from an empty one.
        std::optional<std::string> url;
        if (r.contains("url"))
            url = r.value("url", "");
        m_db->run("INSERT INTO resources(being_id, title, text, url, created) VALUES(?,?,?,?,?)", beingId,
                  r.value("title", ""), r.value("text", ""), url, now());
    }
}

// The new number is head + 1 (head 4 gives version 5). The snapshot is taken after the caller's
// changes, then head moves, the ring is pruned and shardLatest runs with the vault hash. Callers
// open a Db::Tx first, so that the change and its version commit together.
std::int64_t DevNode::newVersion(const std::string &beingId, const std::string &message, bool lock)
{
    Being b = needBeing(beingId);
    std::int64_t v = b.head + 1;
    m_db->run("INSERT INTO versions(being_id, version, message, ts, locked, state) VALUES(?,?,?,?,?,?)", beingId, v,
              message, now(), lock, dumpJson(snapshot(beingId)));
    m_db->run("UPDATE beings SET head = ? WHERE id = ?", v, beingId);
    pruneVersions(beingId);
    shardLatest(beingId, b.vaultHash);
    return v;
}

// Locked rows are outside both the candidate set and the kept set. For example, with versions 1 to
// 6, version 2 locked and a ring of 3, the kept unlocked versions are 4, 5 and 6; versions 1 and 3
// are deleted and 2 stays.
void DevNode::pruneVersions(const std::string &beingId)
{
    // Unlocked versions form a FIFO ring; locked ones never rotate out.
    m_db->run("DELETE FROM versions WHERE being_id = ? AND locked = 0 AND version NOT IN (SELECT version FROM "
              "versions WHERE being_id = ? AND locked = 0 ORDER BY version DESC LIMIT ?)",
              beingId, beingId, static_cast<std::int64_t>(m_cfg.versionRing));
}

// --------------------------------------------------------------- handlers --

void DevNode::hBeings(const Req &req, Res &res)
{
    // An empty body is treated as "{}", so listing needs no parameters.
    std::string pub = authed(req);
    parseObject(req.body.empty() ? "{}" : req.body);
    std::lock_guard lk(m_mu);
    openDueSeals();
    json beings = json::array();
    // Each entry gets has_avatar from any file named "avatar.<ext>", plus whatever shardSummary
    // returns for that being.
    auto add = [&](const std::string &id, const std::string &name, const std::string &role) {
        json e = {{"being_id", id}, {"name", name}, {"role", role}};
        auto a = m_db->q("SELECT EXISTS(SELECT 1 FROM files WHERE being_id = ? AND path LIKE 'avatar.%')", id);
        a.step();
        e["has_avatar"] = a.i64(0) != 0;
        e.update(shardSummary(id));
        beings.push_back(e);
    };
    {
        // The statement is stepped to the end and its rows kept before add runs its own queries
        // for each being.
        auto s = m_db->q("SELECT id, name FROM beings WHERE owner = ? ORDER BY created, id", pub);
        std::vector<std::pair<std::string, std::string>> rows;
        while (s.step())
            rows.emplace_back(s.text(0), s.text(1));
        for (const auto &[id, name] : rows)
            add(id, name, "owner");
    }
    {
        // DISTINCT does not merge two grants with different capabilities, so one being can appear
        // in two rows. Ordering by being_id makes such rows adjacent. `last` changes only after a
        // row passes validGrant, so if the first row's signature fails, the next one for that
        // being can still be listed. The role shown is that row's capability. Beings the caller
        // owns are excluded, since they were listed above.
        auto s = m_db->q("SELECT DISTINCT g.being_id, b.name, b.owner, g.capability FROM grants g JOIN beings b ON "
                         "b.id = g.being_id WHERE g.subject = ? AND g.expires > ? AND b.owner != ? ORDER BY g.being_id",
                         pub, now(), pub);
        std::vector<std::array<std::string, 4>> rows;
        while (s.step())
            rows.push_back({s.text(0), s.text(1), s.text(2), s.text(3)});
        std::string last;
        for (const auto &r : rows) {
            if (r[0] == last || !validGrant(r[0], r[2], pub, now()))
                continue;
            last = r[0];
            add(r[0], r[1], r[3]);
        }
    }
    sendJson(res, {{"beings", beings}});
}

// vault_key is required of every caller but compared only for the owner. Grantees and public
// readers may send any text. Grants are listed only to the owner.
void DevNode::hBeingInfo(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string id = reqText(body, "being_id");
    checkBeingId(id);
    std::string vault = reqText(body, "vault_key");
    std::lock_guard lk(m_mu);
    openDueSeals();
    Being b = needBeing(id);
    Access access = accessOf(b, pub);
    if (access == Access::Owner && vaultHash(vault) != b.vaultHash)
        throw HttpError(403, "wrong vault key for this being");
    if (access == Access::None)
        throw HttpError(403, "this being is private");
    json resources = json::array();
    auto r = m_db->q("SELECT id, title, text, url FROM resources WHERE being_id = ? ORDER BY id", id);
    while (r.step()) {
        // "summary" carries the full resource text, and "bytes" is its code-point count from
        // utf8Length.
        json e = {{"id", r.i64(0)}, {"title", r.text(1)}, {"summary", r.text(2)}, {"bytes", utf8Length(r.text(2))}};
        if (!r.isNull(3))
            e["url"] = r.text(3);
        resources.push_back(e);
    }
    json grants = json::array();
    if (access == Access::Owner) {
        auto g = m_db->q("SELECT subject, capability, auto_accept, expires, issued FROM grants WHERE being_id = ? "
                         "ORDER BY issued",
                         id);
        while (g.step())
            grants.push_back({{"subject", g.text(0)},
                              {"capability", g.text(1)},
                              {"auto_accept", g.i64(2) != 0},
                              {"expires", g.i64(3)},
                              {"issued", g.i64(4)},
                              {"expired", g.i64(3) <= now()}});
    }
    auto p = m_db->q("SELECT COUNT(*) FROM proposals WHERE being_id = ? AND status = 'open'", id);
    p.step();
    // Indexed by the Access value, so the order of this array must follow the enum's order.
    static const char *roles[] = {"none", "public", "grantee", "owner"};
    json out = {{"being_id", id},
                {"name", b.name},
                {"base", b.base},
                {"model", b.model},
                {"layers", json::parse(b.layers, nullptr, false)},
                {"stats", json::parse(b.stats, nullptr, false)},
                {"is_owner", access == Access::Owner},
                {"role", roles[static_cast<int>(access)]},
                {"is_public", b.isPublic},
                {"unseal_at", b.unsealAt ? json(*b.unsealAt) : json(nullptr)},
                {"version", b.head},
                {"files", fileEntries(id)},
                {"resources", resources},
                {"grants", grants},
                {"open_prs", p.i64(0)}};
    out.update(shardSummary(id));
    sendJson(res, out);
}

// A non-owner with some access gets the name, version and an empty history without any vault-key
// check. The owner path goes through ownerWithKey, which reads the being again and checks the key.
void DevNode::hWake(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::lock_guard lk(m_mu);
    std::string id = reqText(body, "being_id");
    checkBeingId(id);
    openDueSeals();
    Being b = needBeing(id);
    json history = json::array();
    if (b.owner != pub) {
        // Grantees and readers of a public being may open it, but the
        // conversation is the owner's: they start with an empty history.
        if (accessOf(b, pub) == Access::None)
            throw HttpError(403, "this being is private");
        sendJson(res, {{"being_id", b.id}, {"name", b.name}, {"version", b.head}, {"history", history}});
        return;
    }
    b = ownerWithKey(pub, body);
    // SQLite reads a negative limit as "no limit".
    const std::int64_t limit = m_cfg.wakeTurns > 0 ? m_cfg.wakeTurns : -1;
    // The inner query takes the newest `limit` turns and the outer one puts them back in
    // oldest-first order. With wakeTurns 3 and ids 1 to 10, the result is 8, 9, 10.
    auto s = m_db->q("SELECT u, b, ts FROM (SELECT id, u, b, ts FROM history WHERE being_id = ? ORDER BY id DESC "
                     "LIMIT ?) ORDER BY id",
                     b.id, limit);
    while (s.step())
        history.push_back({{"u", s.text(0)}, {"b", s.text(1)}, {"ts", isoTime(s.i64(2))}});
    sendJson(res, {{"being_id", b.id}, {"name", b.name}, {"version", b.head}, {"history", history}});
}

void DevNode::hTalk(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string text = reqText(body, "text");
    // The limit counts bytes, not characters.
    if (text.size() > 16384)
        throw HttpError(400, "text longer than 16384 bytes");
    std::optional<json> brain;
    // A JSON null "brain" is treated as if the key were absent.
    if (body.contains("brain") && !body["brain"].is_null())
        brain = reqObject(body, "brain");
    std::string brainToken, brainModel, provider;
    if (brain) {
        provider = optText(*brain, "provider").value_or("");
        brainToken = trimmed(optText(*brain, "token").value_or(""));
        brainModel = trimmed(optText(*brain, "model").value_or(""));
    }
    Being b;
    std::vector<std::pair<std::string, std::string>> turns;
    {
        std::lock_guard lk(m_mu);
        b = ownerWithKey(pub, body);
        // Recent turns are read only when an external model is configured, because the built-in
        // reply does not use them. The query takes the last 12 turns, oldest first.
        if (m_cfg.llmUrl.empty() == false) {
            auto s = m_db->q("SELECT u, b FROM (SELECT id, u, b FROM history WHERE being_id = ? ORDER BY id DESC "
                             "LIMIT 12) ORDER BY id",
                             b.id);
            while (s.step())
                turns.emplace_back(s.text(0), s.text(1));
        }
    }
    // On nodes that demand the caller's own key, a missing token, a missing provider or provider
    // "node" all count as having no key, giving 402.
    if (m_cfg.requireByok && (brainToken.empty() || provider.empty() || provider == "node"))
        throw HttpError(402, "this node needs your own provider key (send a brain record with a token)");

    std::string reply;
    json images = json::array();
    std::string model = "devnode-builtin";
    if (!m_cfg.llmUrl.empty()) {
        // Never while holding the database lock: the model may take a while.
        std::string error;
        const char *envKey = std::getenv("ORVANE_DEVNODE_LLM_KEY");
        // The caller's token takes precedence over the environment key. The model comes from the
        // brain record, then the being, then the node configuration.
        std::string bearer = !brainToken.empty() ? brainToken : (envKey ? envKey : "");
        model = !brainModel.empty() ? brainModel : (!b.model.empty() ? b.model : m_cfg.llmModel);
        // The system prompt is built from the being's name and base text.
        auto answer =
            askChatCompletions(m_cfg.llmUrl, model, bearer, "You are " + b.name + ". " + b.base, turns, text, error);
        if (!answer)
            throw HttpError(502, error);
        reply = *answer;
    } else {
        // Only the built-in path can yield an image, returned as a URL on this node.
        BuiltinReply r = builtinReply(b.id, b.name, b.base, text);
        reply = r.text;
        if (r.wantsImage)
            images.push_back(url() + "/img/" + r.imageKey + ".png");
    }
    json out = {{"reply", reply}, {"images", images}, {"model", model}};
    {
        std::lock_guard lk(m_mu);
        // The lock was released during the reply, so the being is looked up again before history
        // is written for it.
        if (!loadBeing(b.id))
            throw HttpError(404, "no being by that id");
        m_db->run("INSERT INTO history(being_id, u, b, images, ts) VALUES(?,?,?,?,?)", b.id, text, reply,
                  dumpJson(images), now());
        m_db->run("UPDATE beings SET last_talk = ? WHERE id = ?", now(), b.id);
        // cache_hint is added only when cacheHint returns a value.
        if (auto hint = cacheHint(b.id, pub))
            out["cache_hint"] = *hint;
    }
    sendJson(res, out);
}

// All parsing and validation happen before the lock. Layers may be any object, but every stats
// value must be a number.
void DevNode::hCreate(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string id = reqText(body, "being_id");
    checkBeingId(id);
    std::string vault = reqText(body, "vault_key");
    if (!isHex(vault, 64))
        throw HttpError(400, "vault_key must be 64 lower-case hex digits");
    const json &seed = reqObject(body, "seed");
    std::string name = trimmed(reqText(seed, "name"));
    std::string base = trimmed(reqText(seed, "base"));
    if (name.empty() || base.empty())
        throw HttpError(400, "seed name and base must not be empty");
    if (name.size() > 200 || base.size() > 20000)
        throw HttpError(400, "seed name or base too long");
    json layers = seed.contains("layers") ? reqObject(seed, "layers") : json::object();
    json stats = seed.contains("stats") ? reqObject(seed, "stats") : json::object();
    for (const auto &[k, v] : stats.items())
        if (!v.is_number())
            throw HttpError(400, "stats." + k + " must be a number");
    std::string model = optText(seed, "model").value_or("");
    std::lock_guard lk(m_mu);
    // An existing id gives 409 before the transaction starts.
    if (loadBeing(id))
        throw HttpError(409, "a being with that id already exists");
    // The being's row and its first version, with the message "created", commit together or not at
    // all.
    Db::Tx tx(*m_db);
    m_db->run("INSERT INTO beings(id, owner, vault_hash, name, base, model, layers, stats, created) "
              "VALUES(?,?,?,?,?,?,?,?,?)",
              id, pub, vaultHash(vault), name, base, model, dumpJson(layers), dumpJson(stats), now());
    std::int64_t v = newVersion(id, "created");
    tx.commit();
    sendJson(res, {{"ok", true}, {"being_id", id}, {"version", v}});
}

// The owner must prove the source vault key. Anyone else may fork only a public being, and a grant
// does not make a private being forkable. src_vault_key is required of everyone but checked only
// for the owner. The new being belongs to the caller under new_vault_key.
void DevNode::hFork(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string src = reqText(body, "being_id");
    checkBeingId(src);
    std::string dst = reqText(body, "new_being_id");
    checkBeingId(dst, "new_being_id");
    std::string srcVault = reqText(body, "src_vault_key");
    std::string dstVault = reqText(body, "new_vault_key");
    if (!isHex(dstVault, 64))
        throw HttpError(400, "new_vault_key must be 64 lower-case hex digits");
    std::optional<std::int64_t> version = optInt(body, "version");
    std::lock_guard lk(m_mu);
    // A seal that is already due is opened first, so its being counts as public for this fork.
    openDueSeals();
    Being b = needBeing(src);
    if (b.owner == pub) {
        if (vaultHash(srcVault) != b.vaultHash)
            throw HttpError(403, "wrong vault key for the source being");
    } else if (!b.isPublic) {
        throw HttpError(403, "only the owner may fork a private being");
    }
    if (loadBeing(dst))
        throw HttpError(409, "a being with that id already exists");
    json state;
    // An explicit version forks from that stored state, and 404 means there is no such version.
    // Without one, the live state is snapshotted.
    if (version) {
        auto s = m_db->q("SELECT state FROM versions WHERE being_id = ? AND version = ?", src, *version);
        if (!s.step())
            throw HttpError(404, "no such version");
        state = json::parse(s.text(0), nullptr, false);
    } else {
        state = snapshot(src);
    }
    Db::Tx tx(*m_db);
    // The row starts with an empty name and base and records `src` as its parent. restoreSnapshot
    // then fills in the content.
    m_db->run("INSERT INTO beings(id, owner, vault_hash, name, base, parent, created) VALUES(?,?,?,?,?,?,?)", dst, pub,
              vaultHash(dstVault), "", "", src, now());
    restoreSnapshot(dst, state);
    // For example, forking version 3 of "a" gives the message "forked from a #3".
    std::string msg = "forked from " + src + (version ? " #" + std::to_string(*version) : "");
    std::int64_t v = newVersion(dst, msg);
    tx.commit();
    sendJson(res, {{"ok", true}, {"being_id", dst}, {"forked_from", src}, {"version", v}});
}

// Makes a version of the current state with no content change. With lock set, the new version is
// exempt from pruning.
void DevNode::hSave(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string message = reqText(body, "message");
    if (message.size() > 1000)
        throw HttpError(400, "message longer than 1000 bytes");
    bool lock = optBool(body, "lock", false);
    std::lock_guard lk(m_mu);
    Being b = ownerWithKey(pub, body);
    Db::Tx tx(*m_db);
    std::int64_t v = newVersion(b.id, message, lock);
    tx.commit();
    sendJson(res, {{"ok", true}, {"version", v}});
}

// Patch keys are applied to an in-memory copy, and a single UPDATE writes the result. Any bad key
// throws before that write, so a partial patch is never stored. No version is created; edits reach
// history only at the next save or versioned change.
void DevNode::hEdit(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    json patch = reqObject(body, "patch");
    std::lock_guard lk(m_mu);
    Being b = ownerWithKey(pub, body);
    for (const auto &[k, v] : patch.items()) {
        if (k == "name" || k == "base") {
            std::string t = trimmed(reqText(patch, k.c_str()));
            // The limits apply after trimming: name up to 200 bytes, base up to 20000.
            if (t.empty() || t.size() > (k == "name" ? 200u : 20000u))
                throw HttpError(400, "patch " + k + " must be a non-empty text of sane length");
            b.name = k == "name" ? t : b.name;
            b.base = k == "base" ? t : b.base;
        } else if (k == "config") {
            const json &cfg = reqObject(patch, "config");
            for (const auto &[ck, cv] : cfg.items()) {
                if (ck != "model")
                    throw HttpError(400, "unknown config key " + ck);
                // Both "config.model" and "model" set the model; whichever is iterated later
                // overwrites the other.
                b.model = reqText(cfg, "model");
            }
        } else if (k == "model") {
            b.model = reqText(patch, "model");
        } else if (k == "layers" || k == "stats") {
            (k == "layers" ? b.layers : b.stats) = dumpJson(reqObject(patch, k.c_str()));
        } else {
            throw HttpError(400, "unknown patch key " + k);
        }
    }
    m_db->run("UPDATE beings SET name = ?, base = ?, model = ?, layers = ?, stats = ? WHERE id = ?", b.name, b.base,
              b.model, b.layers, b.stats, b.id);
    sendJson(res, {{"ok", true}});
}

// Any level of access may list versions, newest first. Stored states are not included.
void DevNode::hHistory(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string id = reqText(body, "being_id");
    checkBeingId(id);
    std::lock_guard lk(m_mu);
    openDueSeals();
    Being b = needBeing(id);
    if (accessOf(b, pub) == Access::None)
        throw HttpError(403, "this being is private");
    json history = json::array();
    auto s = m_db->q("SELECT version, message, ts, locked FROM versions WHERE being_id = ? ORDER BY version DESC", id);
    while (s.step())
        history.push_back(
            {{"version", s.i64(0)}, {"message", s.text(1)}, {"ts", isoTime(s.i64(2))}, {"locked", s.i64(3) != 0}});
    sendJson(res, {{"history", history}});
}

// Only the owner may do this, and no vault key is needed. Zero changed rows means no such version
// for this being.
void DevNode::hLock(const Req &req, Res &res, bool lock)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::int64_t version = reqInt(body, "version");
    std::lock_guard lk(m_mu);
    Being b = ownerOnly(pub, body);
    m_db->run("UPDATE versions SET locked = ? WHERE being_id = ? AND version = ?", lock, b.id, version);
    if (m_db->changes() == 0)
        throw HttpError(404, "no such version");
    // Unlocking makes the version eligible for rotation again, so pruning runs at once and may
    // delete it right away if it is older than the ring.
    if (!lock)
        pruneVersions(b.id);
    sendJson(res, {{"ok", true}, {"version", version}, {"locked", lock}});
}

// Publishing needs the vault key and clears any pending seal. Unpublishing needs only ownership
// and leaves unseal_epoch as it is, so a pending seal date still makes the being public once it
// passes.
void DevNode::hPublish(const Req &req, Res &res, bool publish)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::lock_guard lk(m_mu);
    Being b = publish ? ownerWithKey(pub, body) : ownerOnly(pub, body);
    if (publish)
        m_db->run("UPDATE beings SET is_public = 1, unseal_at = NULL, unseal_epoch = NULL WHERE id = ?", b.id);
    else
        m_db->run("UPDATE beings SET is_public = 0 WHERE id = ?", b.id);
    sendJson(res, {{"ok", true}, {"being_id", b.id}, {"is_public", publish}});
}

// An empty unseal_at clears the seal. Otherwise the text is stored as given for display, and its
// parsed epoch is stored for comparison. is_public is not changed here.
void DevNode::hSealUntil(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string when = reqText(body, "unseal_at");
    std::optional<std::int64_t> epoch;
    if (!when.empty()) {
        epoch = parseIsoTime(when);
        if (!epoch)
            throw HttpError(400, "unseal_at must be an ISO 8601 UTC time such as 2030-01-31T00:00:00.000Z");
    }
    std::lock_guard lk(m_mu);
    Being b = ownerOnly(pub, body);
    if (when.empty())
        m_db->run("UPDATE beings SET unseal_at = NULL, unseal_epoch = NULL WHERE id = ?", b.id);
    else
        m_db->run("UPDATE beings SET unseal_at = ?, unseal_epoch = ? WHERE id = ?", when, *epoch, b.id);
    openDueSeals(); // a date already past opens the being at once
    // Read again so that the reply shows the state after openDueSeals, which may already have made
    // the being public.
    b = needBeing(b.id);
    sendJson(res,
             {{"ok", true}, {"unseal_at", b.unsealAt ? json(*b.unsealAt) : json(nullptr)}, {"is_public", b.isPublic}});
}

// Checks the token and the id's shape only; nothing is stored or changed.
void DevNode::hLeave(const Req &req, Res &res)
{
    authed(req);
    json body = parseObject(req.body);
    checkBeingId(reqText(body, "being_id"));
    sendJson(res, {{"ok", true}});
}

// Deletes the being's whole chat history and reports how many rows went.
void DevNode::hClearSessions(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::lock_guard lk(m_mu);
    Being b = ownerOnly(pub, body);
    m_db->run("DELETE FROM history WHERE being_id = ?", b.id);
    sendJson(res, {{"ok", true}, {"cleared", m_db->changes()}});
}

// Every field is validated and the signature verified before the lock is taken. The being's lookup
// and the owner checks follow under the lock.
void DevNode::hGrant(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    const json &g = reqObject(body, "grant");
    std::string being = reqText(g, "being");
    std::string capability = reqText(g, "capability");
    std::int64_t expires = reqInt(g, "expires");
    std::string grantor = reqText(g, "grantor");
    std::int64_t issued = reqInt(g, "issued");
    std::string subject = reqText(g, "subject");
    std::string sig = reqText(g, "sig");
    bool autoAccept = optBool(g, "auto_accept", false);
    checkBeingId(being, "grant.being");
    if (capability != "push" && capability != "read")
        throw HttpError(400, "capability must be push or read");
    if (subject.empty() || subject.size() > 128)
        throw HttpError(400, "subject must be 1-128 characters");
    // 128 hex digits are 64 bytes, the size of an Ed25519 signature.
    if (!isHex(sig, 128))
        throw HttpError(400, "sig must be 128 lower-case hex digits");
    if (expires <= issued)
        throw HttpError(400, "expires must be after issued");
    json signedPart = {{"being", being},     {"capability", capability}, {"expires", expires},
                       {"grantor", grantor}, {"issued", issued},         {"subject", subject}};
    if (!vault::ed25519VerifyHex(QString::fromStdString(grantor), QByteArray::fromStdString(canonicalJson(signedPart)),
                                 QString::fromStdString(sig)))
        throw HttpError(403, "grant signature does not verify under grantor");
    std::lock_guard lk(m_mu);
    Being b = needBeing(being);
    // Both the caller and the signed grantor must be the being's owner, so a valid grant signed by
    // some other key is refused.
    if (b.owner != pub || grantor != b.owner)
        throw HttpError(403, "only the being's owner may grant access to it");
    // Expiry is compared with the node's clock only after the lock is held.
    if (expires <= now())
        throw HttpError(400, "grant has already expired");
    // auto_accept is stored beside the signature, not under it; only the owner, checked above, can
    // set it.
    json record = signedPart;
    record["sig"] = sig;
    if (autoAccept)
        record["auto_accept"] = true;
    // Upsert keyed on (being, subject, capability). An existing row is replaced only when the new
    // grant's issued time is the same or later, so replaying an older signed grant does not
    // overwrite a newer one.
    m_db->run("INSERT INTO grants(being_id, subject, capability, issued, expires, auto_accept, record) "
              "VALUES(?,?,?,?,?,?,?) ON CONFLICT(being_id, subject, capability) DO UPDATE SET issued=excluded.issued, "
              "expires=excluded.expires, auto_accept=excluded.auto_accept, record=excluded.record "
              "WHERE excluded.issued >= grants.issued",
              being, subject, capability, issued, expires, autoAccept, dumpJson(record));
    sendJson(res, {{"ok", true},
                   {"being_id", being},
                   {"subject", subject},
                   {"capability", capability},
                   {"expires", expires},
                   {"auto_accept", autoAccept}});
}

// ------------------------------------------------------------------ files --

void DevNode::hFileRead(const Req &req, Res &res)
{
    // The access rules match hBeingInfo: the owner must send the right vault key, grantees and
    // public readers may read, and everyone else gets 403.
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string id = reqText(body, "being_id");
    checkBeingId(id);
    std::string path = reqText(body, "path");
    checkFilePath(path);
    std::string vault = reqText(body, "vault_key");
    std::lock_guard lk(m_mu);
    openDueSeals();
    Being b = needBeing(id);
    Access access = accessOf(b, pub);
    if (access == Access::Owner && vaultHash(vault) != b.vaultHash)
        throw HttpError(403, "wrong vault key for this being");
    if (access == Access::None)
        throw HttpError(403, "this being is private");
    auto s = m_db->q("SELECT content, enc FROM files WHERE being_id = ? AND path = ?", id, path);
    if (!s.step())
        throw HttpError(404, "no such file");
    std::string bytes = s.text(0), enc = s.text(1);
    // "b64" files are re-encoded for JSON. "bytes" is the size of the stored raw content.
    sendJson(res,
             {{"path", path}, {"enc", enc}, {"content", enc == "b64" ? b64(bytes) : bytes}, {"bytes", bytes.size()}});
}

// The content is decoded and size-checked before the lock. The owner writes directly and versions
// the change with the message "wrote <path>". Anyone else needs a verifying push grant, because a
// read grant is not enough, and the write becomes a one-change proposal.
void DevNode::hFileWrite(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string id = reqText(body, "being_id");
    checkBeingId(id);
    std::string path = reqText(body, "path");
    checkFilePath(path);
    std::string content = reqText(body, "content");
    std::string enc = optText(body, "enc").value_or("utf8");
    if (enc != "utf8" && enc != "b64")
        throw HttpError(400, "enc must be utf8 or b64");
    std::string bytes = enc == "b64" ? unb64(content, "content") : content;
    if (bytes.size() > kMaxFileBytes)
        throw HttpError(413, "file larger than 8 MiB");
    // Required on both paths, but only the owner's value is checked.
    std::string vault = reqText(body, "vault_key");
    std::lock_guard lk(m_mu);
    Being b = needBeing(id);
    if (b.owner == pub) {
        b = ownerWithKey(pub, body);
        Db::Tx tx(*m_db);
        writeFile(id, path, bytes, enc, "being", "");
        std::int64_t v = newVersion(id, "wrote " + path);
        tx.commit();
        sendJson(res, {{"ok", true}, {"version", v}, {"path", path}, {"bytes", bytes.size()}});
        return;
    }
    auto grant = validGrant(id, b.owner, pub, now());
    if (!grant || grant->value("capability", "") != "push")
        throw HttpError(403, "only the owner or a push grantee may write here");
    // The proposal keeps the content still encoded as sent; proposeChanges decodes it again for
    // its own size check.
    json change = {{"path", path}, {"content", content}, {"enc", enc}};
    sendJson(res, proposeChanges(b, pub, "write " + path, json::array({change}), grant->value("auto_accept", false)));
}

// As with writes, the owner deletes and versions inside one transaction. A push grantee gets a
// deletion proposal instead. Both paths return 404 first when the file is missing.
void DevNode::hFileDelete(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string id = reqText(body, "being_id");
    checkBeingId(id);
    std::string path = reqText(body, "path");
    checkFilePath(path);
    reqText(body, "vault_key");
    std::lock_guard lk(m_mu);
    Being b = needBeing(id);
    if (b.owner == pub) {
        b = ownerWithKey(pub, body);
        if (fileHash(id, path).empty())
            throw HttpError(404, "no such file");
        Db::Tx tx(*m_db);
        m_db->run("DELETE FROM files WHERE being_id = ? AND path = ?", id, path);
        std::int64_t v = newVersion(id, "deleted " + path);
        tx.commit();
        sendJson(res, {{"ok", true}, {"version", v}});
        return;
    }
    auto grant = validGrant(id, b.owner, pub, now());
    if (!grant || grant->value("capability", "") != "push")
        throw HttpError(403, "only the owner or a push grantee may delete here");
    if (fileHash(id, path).empty())
        throw HttpError(404, "no such file");
    json change = {{"path", path}, {"delete", true}};
    sendJson(res, proposeChanges(b, pub, "delete " + path, json::array({change}), grant->value("auto_accept", false)));
}

// An empty trimmed title is stored as "untitled". Unlike a URL resource, adding pasted text
// creates no new version.
void DevNode::hResource(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string title = trimmed(reqText(body, "title"));
    std::string text = reqText(body, "text");
    if (text.empty())
        throw HttpError(400, "text must not be empty");
    if (text.size() > kMaxResourceBytes || title.size() > 200)
        throw HttpError(413, "resource too large");
    std::lock_guard lk(m_mu);
    Being b = ownerWithKey(pub, body);
    m_db->run("INSERT INTO resources(being_id, title, text, created) VALUES(?,?,?,?)", b.id,
              title.empty() ? "untitled" : title, text, now());
    sendJson(res, {{"ok", true}, {"id", m_db->lastInsertId()}, {"bytes", utf8Length(text)}});
}

// Ownership is checked under a short lock that is released before any network work and checked
// again before the insert, so a slow fetch never holds m_mu.
void DevNode::hResourceUrl(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string target = reqText(body, "url");
    std::string title = trimmed(optText(body, "title").value_or(""));
    {
        std::lock_guard lk(m_mu);
        ownerWithKey(pub, body);
    }
    std::optional<FetchTarget> t = parseFetchUrl(target);
    if (!t)
        throw HttpError(400, "url must be http://host[:port][/path] without user info or fragment");
    // Resolved once here, and the connection goes to an address checked now:
    // a name that answers differently a moment later (DNS rebinding) cannot
    // move the fetch onto this machine or the private network.
    std::vector<std::string> addrs = resolveHost(t->host);
    // One private address among the answers rejects the whole request, not just that address.
    if (addrs.empty())
        throw HttpError(400, "url host does not resolve");
    if (!m_cfg.allowPrivateFetch)
        for (const auto &a : addrs)
            if (isPrivateAddress(a))
                throw HttpError(403, "url names a loopback, link-local or private address");
    std::string fetched;
    bool tooLarge = false, tooSlow = false;
    // A page trickling in would hold a worker; the whole fetch has a bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // At most four resolved addresses are tried.
    if (addrs.size() > 4)
        addrs.resize(4);
    // Starts as a failed result, so that the checks below also fail cleanly if no attempt returns
    // anything better.
    httplib::Result r{nullptr, httplib::Error::Unknown};
    for (const auto &addr : addrs) {
        // A fresh client is made for each address. The hostname map pins the TCP connection to the
        // address checked above while the request keeps the host name. Redirects are not followed,
        // so a redirect cannot lead to a host that was never checked.
        httplib::Client cli(t->host, t->port);
        cli.set_hostname_addr_map({{t->host, addr}});
        cli.set_connection_timeout(5);
        cli.set_read_timeout(10);
        cli.set_follow_location(false);
        // Cleared so that partial data from a failed address does not mix with the next attempt.
        fetched.clear();
        // The receiver returns false to abort. It stops past 2 MiB of raw body, or when a chunk
        // arrives after the deadline. A server that sends nothing at all is ended by the read
        // timeout instead.
        r = cli.Get(t->path.c_str(), [&](const char *data, size_t n) {
            if (fetched.size() + n > 2 * 1024 * 1024) {
                tooLarge = true;
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                tooSlow = true;
                return false;
            }
            fetched.append(data, n);
            return true;
        });
        // Only a refused connection tries the next address.
        if (r || r.error() != httplib::Error::Connection || std::chrono::steady_clock::now() > deadline)
            break;
    }
    // The flags are checked before `r`, because an aborted transfer also leaves `r` as an error,
    // and the specific reason gives the better status.
    if (tooLarge)
        throw HttpError(413, "page larger than 2 MiB");
    if (tooSlow)
        throw HttpError(504, "the page took too long");
    if (!r)
        throw HttpError(502, "could not fetch the url");
    // Only 200 is accepted, so redirects end here too.
    if (r->status != 200)
        throw HttpError(502, "the url answered " + std::to_string(r->status));
    std::string pageTitle;
    // Content is treated as HTML when its Content-Type contains "html"; any other body is kept as
    // it arrived.
    std::string text =
        r->get_header_value("Content-Type").find("html") != std::string::npos ? htmlText(fetched, pageTitle) : fetched;
    // Pages may carry any bytes; keep them as valid UTF-8 (bad bytes become
    // U+FFFD) and within the resource size.
    text = cut(json::parse(dumpJson(json(text))).get<std::string>(), kMaxResourceBytes);
    if (title.empty())
        title = pageTitle.empty() ? target : cut(pageTitle, 200);
    std::lock_guard lk(m_mu);
    // Ownership is checked again now that the lock is held once more, and the resource and its
    // version commit together.
    Being b = ownerWithKey(pub, body);
    Db::Tx tx(*m_db);
    m_db->run("INSERT INTO resources(being_id, title, text, url, created) VALUES(?,?,?,?,?)", b.id, title, text, target,
              now());
    std::int64_t v = newVersion(b.id, "resource from " + target);
    tx.commit();
    sendJson(res, {{"ok", true}, {"title", title}, {"bytes", utf8Length(text)}, {"version", v}});
}

// The data is limited to 4 MiB after decoding, and the format is sniffed from the bytes. The
// stored extension therefore comes from the content, not from the client. Every earlier "avatar.*"
// file is deleted first, so only one avatar remains, and it is stored with enc "b64".
void DevNode::hSetAvatar(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string bytes = unb64(reqText(body, "data_b64"), "data_b64");
    if (bytes.size() > 4 * 1024 * 1024)
        throw HttpError(413, "avatar larger than 4 MiB");
    std::string ext = imageExtension(bytes);
    if (ext.empty())
        throw HttpError(400, "data_b64 is not a PNG, JPEG, GIF or WebP image");
    std::lock_guard lk(m_mu);
    Being b = ownerWithKey(pub, body);
    Db::Tx tx(*m_db);
    m_db->run("DELETE FROM files WHERE being_id = ? AND path LIKE 'avatar.%'", b.id);
    writeFile(b.id, "avatar." + ext, bytes, "b64", "being", "");
    std::int64_t v = newVersion(b.id, "set avatar");
    tx.commit();
    sendJson(res, {{"ok", true}, {"version", v}, {"path", "avatar." + ext}});
}

// -------------------------------------------------------------- proposals --

json DevNode::proposeChanges(const Being &b, const std::string &author, const std::string &message, json changes,
                             bool autoAccept)
{
    // Runs with m_mu held by its callers. It accepts 1 to 100 changes.
    if (!changes.is_array() || changes.empty() || changes.size() > 100)
        throw HttpError(400, "changes must be a list of 1-100 entries");
    json bases = json::object();
    for (auto &c : changes) {
        if (!c.is_object())
            throw HttpError(400, "each change must be an object");
        std::string path = reqText(c, "path");
        checkFilePath(path);
        bool del = optBool(c, "delete", false);
        if (!del) {
            std::string enc = optText(c, "enc").value_or("utf8");
            if (enc != "utf8" && enc != "b64")
                throw HttpError(400, "enc must be utf8 or b64");
            std::string content = reqText(c, "content");
            if ((enc == "b64" ? unb64(content, "content") : content).size() > kMaxFileBytes)
                throw HttpError(413, "file larger than 8 MiB");
            // Each change is rebuilt with only the known keys, so extra fields are dropped. The
            // content stays encoded as sent, but its size is checked after decoding.
            c = {{"path", path}, {"content", content}, {"enc", enc}};
        } else {
            c = {{"path", path}, {"delete", true}};
        }
        // The base is the path's content hash at proposal time, or empty when the file does not
        // exist yet. If a path appears twice, both entries record the same base.
        bases[path] = fileHash(b.id, path);
    }
    // Six random bytes give 12 hex digits after the "pr-" prefix.
    std::string id = "pr-" + vault::hex(vault::randomBytes(6)).toStdString();
    m_db->run("INSERT INTO proposals(id, being_id, author, message, changes, bases, status, created) "
              "VALUES(?,?,?,?,?,?,'open',?)",
              id, b.id, author, message, dumpJson(changes), dumpJson(bases), now());
    json out = {{"ok", true}, {"pr_id", id}, {"status", "open"}};
    // With auto-accept, the proposal is merged at once. If the merge returns anything but 200, the
    // proposal stays open and the reply says so.
    if (autoAccept) {
        int status = 200;
        json merged = mergeProposal(id, status);
        if (status == 200) {
            out["status"] = "merged";
            out["version"] = merged["version"];
        }
    }
    return out;
}

// A conflict is reported through `status` = 409 and a body listing the paths, rather than thrown.
// A missing or closed proposal throws.
json DevNode::mergeProposal(const std::string &prId, int &status)
{
    auto s = m_db->q("SELECT being_id, author, message, changes, bases, status FROM proposals WHERE id = ?", prId);
    if (!s.step())
        throw HttpError(404, "no such proposal");
    std::string beingId = s.text(0), author = s.text(1), message = s.text(2);
    json changes = json::parse(s.text(3), nullptr, false);
    json bases = json::parse(s.text(4), nullptr, false);
    if (s.text(5) != "open")
        throw HttpError(400, "proposal is " + s.text(5));
    json conflicts = json::array();
    // Each path's current hash must equal its base. For example, a proposal that creates
    // "notes.md" has base "", so it conflicts if someone else created that file since. A deletion
    // conflicts if the file changed or is already gone.
    for (const auto &c : changes) {
        std::string path = c.value("path", "");
        if (fileHash(beingId, path) != bases.value(path, ""))
            conflicts.push_back(path);
    }
    if (!conflicts.empty()) {
        status = 409;
        return {{"conflicts", conflicts}, {"error", "the being's files changed since this proposal was made"}};
    }
    // Merged files are attributed to the author's owner name, or to the first 12 characters of the
    // author's key.
    std::string who = ownerName(author);
    if (who.empty())
        who = author.substr(0, 12);
    // File writes, the new version and the status change commit together, so a failed write leaves
    // the proposal open and the files unchanged.
    Db::Tx tx(*m_db);
    for (const auto &c : changes) {
        std::string path = c.value("path", "");
        if (c.value("delete", false)) {
            m_db->run("DELETE FROM files WHERE being_id = ? AND path = ?", beingId, path);
        } else {
            std::string enc = c.value("enc", "utf8");
            std::string content = c.value("content", "");
            writeFile(beingId, path, enc == "b64" ? unb64(content, "content") : content, enc, "merge", who);
        }
    }
    std::int64_t v = newVersion(beingId, "merged " + prId + ": " + message);
    m_db->run("UPDATE proposals SET status = 'merged', merged_version = ? WHERE id = ?", v, prId);
    tx.commit();
    status = 200;
    return {{"ok", true}, {"merged", true}, {"pr_id", prId}, {"version", v}};
}

// The owner may propose too, but the owner's proposals never auto-accept and stay open until
// merged. A grantee needs a verifying push grant and inherits its auto_accept.
void DevNode::hPrCreate(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string id = reqText(body, "being_id");
    checkBeingId(id);
    std::string message = reqText(body, "message");
    if (message.size() > 1000)
        throw HttpError(400, "message longer than 1000 bytes");
    if (!body.contains("changes") || !body["changes"].is_array())
        throw HttpError(400, "changes must be a list");
    std::lock_guard lk(m_mu);
    Being b = needBeing(id);
    bool autoAccept = false;
    if (b.owner != pub) {
        auto grant = validGrant(id, b.owner, pub, now());
        if (!grant || grant->value("capability", "") != "push")
            throw HttpError(403, "only the owner or a push grantee may propose changes");
        autoAccept = grant->value("auto_accept", false);
    }
    sendJson(res, proposeChanges(b, pub, message, body["changes"], autoAccept));
}

void DevNode::hPrList(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string status = optText(body, "status").value_or("open");
    if (status != "open" && status != "merged" && status != "rejected" && status != "all")
        throw HttpError(400, "status must be open, merged, rejected or all");
    std::lock_guard lk(m_mu);
    Being b = ownerOnly(pub, body);
    json prs = json::array();
    auto s = m_db->q("SELECT id, author, message, changes, status, created FROM proposals WHERE being_id = ? AND "
                     "(? = 'all' OR status = ?) ORDER BY created, id",
                     b.id, status, status);
    std::vector<json> rows;
    while (s.step()) {
        json changes = json::parse(s.text(3), nullptr, false);
        std::string summary;
        for (const auto &c : changes) {
            if (!summary.empty())
                summary += "; ";
            // The summary reads like "write a.md; delete b.png".
            summary += (c.value("delete", false) ? "delete " : "write ") + c.value("path", "");
        }
        rows.push_back({{"id", s.text(0)},
                        {"author", s.text(1)},
                        {"message", s.text(2)},
                        {"summary", summary},
                        {"status", s.text(4)},
                        {"created", isoTime(s.i64(5))}});
    }
    // Owner names are looked up only after the proposal statement has been stepped to the end.
    for (auto &r : rows) {
        std::string name = ownerName(r["author"].get<std::string>());
        if (!name.empty())
            r["author_name"] = name;
        prs.push_back(r);
    }
    sendJson(res, {{"prs", prs}});
}

void DevNode::hPrMerge(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string prId = reqText(body, "pr_id");
    std::lock_guard lk(m_mu);
    Being b = ownerOnly(pub, body);
    auto s = m_db->q("SELECT being_id FROM proposals WHERE id = ?", prId);
    // A proposal that belongs to another being gets the same 404 as one that does not exist.
    if (!s.step() || s.text(0) != b.id)
        throw HttpError(404, "no such proposal for this being");
    int status = 200;
    json out = mergeProposal(prId, status);
    // The HTTP status comes from mergeProposal, so a conflict answers 409 with the conflicting
    // paths.
    sendJson(res, out, status);
}

void DevNode::hPrReject(const Req &req, Res &res)
{
    std::string pub = authed(req);
    json body = parseObject(req.body);
    std::string prId = reqText(body, "pr_id");
    std::string reason = optText(body, "reason").value_or("");
    std::lock_guard lk(m_mu);
    Being b = ownerOnly(pub, body);
    // A single conditional UPDATE. Zero changed rows covers an unknown id, a proposal of another
    // being and one that is no longer open. The reason is cut to 1000 bytes without splitting a
    // character.
    m_db->run("UPDATE proposals SET status = 'rejected', reason = ? WHERE id = ? AND being_id = ? AND status = 'open'",
              cut(reason, 1000), prId, b.id);
    if (m_db->changes() == 0)
        throw HttpError(404, "no open proposal by that id for this being");
    sendJson(res, {{"ok", true}});
}

} // namespace orvane::devnode
