// Shared pieces of the development node's tests: a node on a free loopback
// port with its own data directory, and a user with a key who talks to it
// over real HTTP.
#pragma once

#include "devnode.h"
#include "vault/crypto.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace orvane::devnode::test {

using json = nlohmann::json;

// RFC 8032 test key 1, the key of the shared test vectors.
inline const char *kVectorSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
inline const char *kVectorPub = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

std::filesystem::path freshDir(const std::string &tag);

class TestNode {
public:
    explicit TestNode(const std::function<void(NodeConfig &)> &tweak = {});
    ~TestNode();
    std::string url() const { return m_node->url(); }
    DevNode &node() { return *m_node; }
    const std::filesystem::path &dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
    std::unique_ptr<DevNode> m_node;
};

struct Resp {
    int status = 0; // 0: no answer (connection failed or dropped)
    std::string raw;
    json body; // discarded when not JSON
    std::string contentType;
};

Resp httpGet(const std::string &base, const std::string &path, const std::string &token = "");
Resp httpPost(const std::string &base, const std::string &path, const std::string &body, const std::string &token = "",
              const std::string &type = "application/json");

class User {
public:
    explicit User(std::string base, const std::string &seedHex = "");
    const std::string &pub() const { return m_pub; }
    const std::string &token() const { return m_token; }
    void setBase(std::string base) { m_base = std::move(base); }
    // Challenge sign-in; returns the /auth/login status.
    int login();
    Resp post(const std::string &path, const json &body) const;
    Resp get(const std::string &path) const { return httpGet(m_base, path, m_token); }
    std::string vaultKey(const std::string &beingId) const;
    std::string sign(const std::string &text) const;
    // A signed grant record for a being of this user.
    json grant(const std::string &being, const std::string &subject, std::int64_t issued, std::int64_t days,
               bool autoAccept = false) const;
    // A signed account record for this user.
    json account(const std::string &handle, const std::string &blob, std::int64_t issued) const;
    // Creates a being with a plain seed; returns the /create status.
    int create(const std::string &id, const std::string &name = "Atlas",
               const std::string &base = "I am Atlas. I carry the sky.") const;

private:
    std::string m_base;
    vault::Ed25519KeyPair m_keys;
    std::string m_pub;
    std::string m_token;
};

} // namespace orvane::devnode::test
