/*
 * Starts a development node in a throwaway directory and talks to it over real HTTP as a user who
 * holds a key. freshDir gives each node a directory unique to this process and call. TestNode
 * fills a NodeConfig with test defaults, lets the caller adjust it and starts the node; on
 * destruction it stops the node before deleting the directory. httpGet and httpPost build a
 * short-lived client for each request and fold the reply into a Resp. User keeps an Ed25519 key
 * pair and a session token: login must succeed before post or get carry a token, and grant and
 * account sign the canonical JSON of their records with that key.
 */
#include "devnode_test_support.h"

#include <atomic>
#include <chrono>
#include <unistd.h>

namespace orvane::devnode::test {

std::filesystem::path freshDir(const std::string &tag)
{
    // The static atomic counter keeps directories apart across calls in one process, even from
    // several threads, and the pid keeps parallel test processes apart. For example, tag "node" in
    // process 4242 gives orvane-devnode-node-4242-0, then orvane-devnode-node-4242-1.
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("orvane-devnode-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Whatever an earlier run with the same pid and counter left behind is removed first, so the
    // node starts on an empty directory.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TestNode::TestNode(const std::function<void(NodeConfig &)> &tweak) : m_dir(freshDir("node"))
{
    NodeConfig cfg;
    // Port 0 asks for a free port, so tests read the address through url() rather than assuming
    // one.
    cfg.port = 0;
    cfg.dataDir = m_dir.string();
    cfg.quiet = true;
    cfg.pollWaitSeconds = 1;
    cfg.threads = 16;
    // Runs after the defaults are set, so a tweak can override any of them, the data directory
    // included.
    if (tweak)
        tweak(cfg);
    // The node is built and started inside the constructor, so a TestNode serves requests as soon
    // as it exists.
    m_node = std::make_unique<DevNode>(cfg);
    m_node->start();
}

TestNode::~TestNode()
{
    // The node is stopped before its directory is deleted. The error_code overload of remove_all
    // keeps a failed removal from throwing out of the destructor.
    m_node->stop();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

namespace {
Resp toResp(const httplib::Result &r)
{
    Resp out;
    // A request with no answer, such as a failed connection or a timeout, leaves status at 0 and
    // every other field empty.
    if (!r)
        return out;
    out.status = r->status;
    out.raw = r->body;
    out.contentType = r->get_header_value("Content-Type");
    // Parsing with exceptions switched off turns a non-JSON body into a discarded value instead of
    // throwing, so error pages still give a Resp with raw set.
    out.body = json::parse(r->body, nullptr, false);
    return out;
}

httplib::Client client(const std::string &base)
{
    httplib::Client cli(base);
    // A node that is absent fails fast on the 5-second connect, while a slow answer still gets 30
    // seconds to arrive.
    cli.set_connection_timeout(5);
    cli.set_read_timeout(30);
    return cli;
}
} // namespace

Resp httpGet(const std::string &base, const std::string &path, const std::string &token)
{
    auto cli = client(base);
    httplib::Headers h;
    // An empty token sends no header at all, which is how calls made before login go out.
    if (!token.empty())
        h.emplace("X-Orvane-Token", token);
    return toResp(cli.Get(path.c_str(), h));
}

Resp httpPost(const std::string &base, const std::string &path, const std::string &body, const std::string &token,
              const std::string &type)
{
    auto cli = client(base);
    httplib::Headers h;
    if (!token.empty())
        h.emplace("X-Orvane-Token", token);
    return toResp(cli.Post(path.c_str(), h, body, type.c_str()));
}

User::User(std::string base, const std::string &seedHex) : m_base(std::move(base))
{
    vault::initialize();
    // Without a seed, each User gets a freshly generated key. A hex seed always gives the same key
    // pair, as the shared vector seed does.
    if (seedHex.empty()) {
        m_keys = vault::ed25519Generate();
    } else {
        vault::SecretBytes seed(vault::unhex(QString::fromStdString(seedHex)));
        m_keys = vault::ed25519FromSeed(seed);
    }
    m_pub = vault::hex(m_keys.publicKey).toStdString();
}

std::string User::sign(const std::string &text) const
{
    return vault::hex(vault::ed25519Sign(m_keys, QByteArray::fromStdString(text))).toStdString();
}

int User::login()
{
    // Two round trips. The node hands out a challenge for this public key, and the challenge
    // signed with the private key is sent back. A non-200 status from either step is returned as
    // it is and leaves m_token untouched. at() throws if a 200 reply lacks the field.
    Resp ch = httpPost(m_base, "/auth/challenge", json{{"pubkey", m_pub}}.dump());
    if (ch.status != 200)
        return ch.status;
    std::string challenge = ch.body.at("challenge");
    Resp lg = httpPost(m_base, "/auth/login",
                       json{{"pubkey", m_pub}, {"challenge", challenge}, {"sig", sign(challenge)}}.dump());
    if (lg.status == 200)
        m_token = lg.body.at("token");
    return lg.status;
}

Resp User::post(const std::string &path, const json &body) const
{
    return httpPost(m_base, path, body.dump(), m_token);
}

std::string User::vaultKey(const std::string &beingId) const
{
    // Derived from the private seed and the being id, so each being gets its own key and the same
    // seed always recomputes it. The buffer holding the seed copy is wiped once the hash is taken.
    QByteArray data = m_keys.seed().toByteArray() + QByteArray::fromStdString(beingId);
    std::string out = vault::hex(vault::sha256(data)).toStdString();
    vault::wipe(data);
    return out;
}

json User::grant(const std::string &being, const std::string &subject, std::int64_t issued, std::int64_t days,
                 bool autoAccept) const
{
    // expires is issued plus days counted in seconds: issued 1000 with days 2 gives 1000 + 2 ×
    // 86400 = 173800.
    json g = {{"being", being},   {"capability", "push"}, {"expires", issued + days * 86400},
              {"grantor", m_pub}, {"issued", issued},     {"subject", subject}};
    // The signature covers only the canonical form of the six fields above. auto_accept is added
    // after signing, so it is outside the signed content.
    g["sig"] = sign(canonicalJson(g));
    if (autoAccept)
        g["auto_accept"] = true;
    return g;
}

json User::account(const std::string &handle, const std::string &blob, std::int64_t issued) const
{
    json rec = {
        {"blob", blob}, {"disc", m_pub.substr(0, 4)}, {"handle", handle}, {"issued", issued}, {"pub_hex", m_pub}};
    rec["sig"] = sign(canonicalJson(rec));
    return rec;
}

int User::create(const std::string &id, const std::string &name, const std::string &base) const
{
    json seed = {{"name", name},
                 {"base", base},
                 {"layers", json::object()},
                 {"stats", {{"focus", 12}, {"warmth", 12}, {"openness", 12}}}};
    // The vault key is computed from this user's seed and the id. Only the reply's status is kept.
    return post("/create", {{"being_id", id}, {"vault_key", vaultKey(id)}, {"seed", seed}}).status;
}

} // namespace orvane::devnode::test
