// The development node's flows over loopback HTTP: sign-in, beings, files,
// grants and proposals, accounts, the directory answers, the storage-peer job
// cycle, injected faults and the table of malformed requests.
#include "devnode_test_support.h"

#include "brain.h"
#include "vault/shard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvane::devnode::test {
namespace {

// Used verbatim as the blob member of account records. The tests compare it only as whole text, so
// any change to it changes both the expected canonical string and the expected signatures below.
const char *kBundle =
    R"({"v":1,"salt":"AAECAwQFBgcICQoLDA0ODw==","nonce":"AAECAwQFBgcICQoL","ct":"MX+uda0ZRj8yfFz6XVP2PAghg/kGEmv74GPgWdiJAqU=","tag":"MzzDI609eFzRKyjbDdvlNQ=="})";

// Hex SHA-256 of raw bytes through the vault helpers. It digests each storage frame for its
// acknowledgement and checks a fetched shard against the hash in a cache hint.
std::string sha256Hex(const std::string &bytes)
{
    return vault::hex(vault::sha256(QByteArray::fromStdString(bytes))).toStdString();
}

// Pins the byte-exact canonical JSON and the signatures made from it. A node and a client that
// canonicalise differently would produce signatures that fail on the other side, and this test
// catches that.
TEST(DevnodeCanonical, SignedFormsMatchTheSharedVectors)
{
    // Run before any User below hashes or signs through the vault library.
    vault::initialize();
    // Account record: the exact signed bytes and the independent signature.
    json rec = {
        {"pub_hex", kVectorPub}, {"handle", "alice"}, {"disc", "d75a"}, {"blob", kBundle}, {"issued", 1700000000}};
    // Keys come out sorted (blob, disc, handle, issued, pub_hex) with no spaces. The blob stays a
    // JSON string with its inner quotes escaped, and issued stays an unquoted integer.
    EXPECT_EQ(
        canonicalJson(rec),
        R"({"blob":"{\"v\":1,\"salt\":\"AAECAwQFBgcICQoLDA0ODw==\",\"nonce\":\"AAECAwQFBgcICQoL\",\"ct\":\"MX+uda0ZRj8yfFz6XVP2PAghg/kGEmv74GPgWdiJAqU=\",\"tag\":\"MzzDI609eFzRKyjbDdvlNQ==\"}","disc":"d75a","handle":"alice","issued":1700000000,"pub_hex":"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"})");
    // The URL is never contacted here. Only the local account, grant and sign methods are called,
    // each with the fixed seed.
    User alice("http://unused", kVectorSeed);
    // Ed25519 signing is deterministic, so the same seed over the same canonical bytes gives this
    // exact hex every run.
    EXPECT_EQ(alice.account("alice", kBundle, 1700000000)["sig"],
              "0f31b9b7c8cc70b78a427c9e16edf78df5ef25c8ce8eedfa52436aca9a7d937328549a56654b8780e8dc11d1aa5a85745b2adebc"
              "c2cabdbf1f2ccba75849900d");
    // Grant: same for the six signed members.
    json g = alice.grant("atlas", "abababababababababababababababababababababababababababababababab", 1700000000, 365);
    // The fourth argument is the issue time and the fifth a lifetime. The grants test relies on
    // this when a grant issued forty days back with a thirty-day lifetime is refused as expired.
    EXPECT_EQ(g["sig"], "5c278dff65d383cc34bc81842264e3be8bc7403ac7b3e8c02bf2529f480344723d557f5c976bab8dc8e02b146708c9"
                        "75bfddb7ed6008c8cdb948bb02849c910d");
    // Provenance payload: keys sorted recursively, 1.0 kept, escapes as JSON.
    json p = json::parse(R"({"n": 12, "b": [{"z": 1, "a": "é\u0001\n\"\\"}], "a": 1.0, "m": null, "t": true})");
    std::string c = canonicalJson(p);
    // The non-ASCII letter passes through raw, while the control character, the newline, the quote
    // and the backslash become JSON escapes. Nested object keys are sorted too (a before z inside
    // the array).
    EXPECT_EQ(c, "{\"a\":1.0,\"b\":[{\"a\":\"é\\u0001\\n\\\"\\\\\",\"z\":1}],\"m\":null,\"n\":12,\"t\":true}");
    // The signature covers the canonical text c rather than the parsed object. A verifier must
    // rebuild c the same way, as the provenance check in HealthDirectoryMapAndProvenance does.
    EXPECT_EQ(alice.sign(c), "1a9c445bc7a46590b7861c798a3c0d187fb42f920533e5fe9a1f99f03f5f8d0bc26bf1b12d1b0594c5861cbfe"
                             "bcd1340961813c5e4b349e2648a574193938f06");
}

// One node serves every test in this suite, so their state accumulates. Each test uses its own
// being ids, and signedIn hands out a fresh key each time, so the per-user lists in these tests
// see only that user's beings.
class DevnodeFlows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Each setting is read back by a test. versionRing 3 fixes how many unlocked versions
        // survive. The maintainer seed signs /provenance, which is checked against kVectorPub.
        // Region and city come back from /health, and the peers come back from /mesh/nodes.
        s_node = new TestNode([](NodeConfig &c) {
            c.versionRing = 3;
            c.maintainerSeedHex = kVectorSeed;
            c.region = "eu-west";
            c.city = "London";
            // The first peer carries a trailing slash on purpose: /mesh/nodes is expected to list
            // it without one.
            c.peers = {"http://127.0.0.1:1/", "http://127.0.0.1:2"};
            // Without this setting the /resource_url fetch of the loopback page server in
            // FilesResourcesAndAvatars would be refused.
            c.allowPrivateFetch = true; // pages are served on loopback here
        });
    }
    static void TearDownTestSuite()
    {
        // Deleting the node ends its server once the whole suite has run.
        delete s_node;
        s_node = nullptr;
    }
    static std::string base() { return s_node->url(); }
    // A User built without a seed gets a new key, so each call yields a distinct account. It uses
    // EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void.
    static User signedIn()
    {
        User u(base());
        EXPECT_EQ(u.login(), 200);
        return u;
    }
    static TestNode *s_node;
};
TestNode *DevnodeFlows::s_node = nullptr;

// Sign-in is a challenge fetched for a public key, then returned signed. Each case here must fail
// with 401 and an error member.
TEST_F(DevnodeFlows, SignInRefusesBadSignaturesAndSpentChallenges)
{
    User u(base());
    // This challenge is issued for u's key and is reused by the first case and by the
    // spent-challenge check below.
    Resp ch = httpPost(base(), "/auth/challenge", json{{"pubkey", u.pub()}}.dump());
    ASSERT_EQ(ch.status, 200);
    std::string challenge = ch.body["challenge"];
    User other(base());
    struct Case {
        const char *what;
        json body;
    } cases[] = {
        {"signed by another key", {{"pubkey", u.pub()}, {"challenge", challenge}, {"sig", other.sign(challenge)}}},
        {"unknown challenge", {{"pubkey", u.pub()}, {"challenge", "orvane-login:made-up"}, {"sig", u.sign("x")}}},
    };
    for (const auto &c : cases) {
        Resp r = httpPost(base(), "/auth/login", c.body.dump());
        EXPECT_EQ(r.status, 401) << c.what;
        EXPECT_TRUE(r.body.contains("error")) << c.what;
    }
    // The wrong signature spent the challenge: even the right one is refused now.
    Resp spent = httpPost(base(), "/auth/login",
                          json{{"pubkey", u.pub()}, {"challenge", challenge}, {"sig", u.sign(challenge)}}.dump());
    // A failed attempt consumes the challenge, so a retry must first fetch a new one.
    EXPECT_EQ(spent.status, 401);

    // login fetches its own fresh challenge, which is why it succeeds after the refusals above.
    ASSERT_EQ(u.login(), 200);
    EXPECT_EQ(u.post("/beings", json::object()).status, 200);
    // A token the node never issued is refused on an endpoint that needs a signed-in user.
    EXPECT_EQ(httpPost(base(), "/beings", "{}", "not-a-token").status, 401);
}

// Runs its own node so its clock can be moved: admin turns on /admin/clock, and the token lives 60
// seconds.
TEST(DevnodeTokens, ExpireAfterTheirLifetimeAndSignInAgainWorks)
{
    TestNode node([](NodeConfig &c) {
        c.tokenTtl = 60;
        c.admin = true;
    });
    User u(node.url());
    ASSERT_EQ(u.login(), 200);
    EXPECT_EQ(u.post("/beings", json::object()).status, 200);
    // Moving the node clock 61 seconds puts it one second past the token's 60-second lifetime,
    // with no real waiting.
    ASSERT_EQ(httpPost(node.url(), "/admin/clock", R"({"advance":61})").status, 200);
    Resp expired = u.post("/beings", json::object());
    EXPECT_EQ(expired.status, 401);
    // The error text tells an expired token apart from a bad one, so a client knows a fresh
    // sign-in will fix it.
    EXPECT_EQ(expired.body.value("error", ""), "token expired");
    ASSERT_EQ(u.login(), 200);
    EXPECT_EQ(u.post("/beings", json::object()).status, 200);
}

// Walks one being through create, talk, wake, edit, save, the version ring, locks, forks,
// publishing, sealing and the refusals. Later steps depend on the versions and visibility left by
// earlier ones.
TEST_F(DevnodeFlows, BeingLifeFromCreateToForkAndVisibility)
{
    User u = signedIn();
    const std::string id = "atlas-life";
    // Computed once and passed to every call that opens this being's vault. The same user and id
    // give the key the node accepts.
    const std::string vk = u.vaultKey(id);
    ASSERT_EQ(u.create(id), 200);
    // A second create on the same id is a conflict, not an overwrite.
    EXPECT_EQ(u.create(id), 409);

    Resp list = u.post("/beings", json::object());
    ASSERT_EQ(list.status, 200);
    // Exactly one row, because signedIn gave this user a fresh key with no other beings.
    ASSERT_EQ(list.body["beings"].size(), 1u);
    json row = list.body["beings"][0];
    EXPECT_EQ(row["being_id"], id);
    EXPECT_EQ(row["name"], "Atlas");
    EXPECT_EQ(row["role"], "owner");
    // Only the types are checked here. The storage test checks the values once a being is really
    // sharded.
    for (const char *k : {"has_avatar", "sharded"})
        EXPECT_TRUE(row[k].is_boolean()) << k;
    for (const char *k : {"shards", "holders", "k", "n"})
        EXPECT_TRUE(row[k].is_number()) << k;

    Resp info = u.post("/being_info", {{"being_id", id}, {"vault_key", vk}});
    ASSERT_EQ(info.status, 200);
    // create with only an id uses this default name and base.
    EXPECT_EQ(info.body["base"], "I am Atlas. I carry the sky.");
    EXPECT_EQ(info.body["is_owner"], true);
    EXPECT_EQ(info.body["is_public"], false);
    // The value stays null until /seal_until sets a date.
    EXPECT_TRUE(info.body["unseal_at"].is_null());

    // Talk: a deterministic reply from the name, the base and the text; a
    // request for a picture brings a real PNG served by the node.
    Resp talk = u.post("/talk", {{"being_id", id}, {"text", "hello there"}, {"vault_key", vk}});
    ASSERT_EQ(talk.status, 200);
    std::string reply = talk.body["reply"];
    EXPECT_NE(reply.find("Atlas"), std::string::npos);
    EXPECT_NE(reply.find("hello there"), std::string::npos);
    EXPECT_EQ(talk.body["images"], json::array());
    // The same name, base and text give the same reply, so the second call must match the first
    // word for word.
    EXPECT_EQ(u.post("/talk", {{"being_id", id}, {"text", "hello there"}, {"vault_key", vk}}).body["reply"], reply);
    Resp pic = u.post("/talk", {{"being_id", id}, {"text", "draw me a picture of the sea"}, {"vault_key", vk}});
    ASSERT_EQ(pic.body["images"].size(), 1u);
    std::string imageUrl = pic.body["images"][0];
    // The image URL must start with this node's base, so the rest of it is the path to fetch from
    // the node.
    ASSERT_EQ(imageUrl.rfind(base(), 0), 0u);
    Resp png = httpGet(base(), imageUrl.substr(base().size()));
    EXPECT_EQ(png.status, 200);
    EXPECT_EQ(png.contentType, "image/png");
    // The fixed eight-byte PNG signature opens the served image.
    EXPECT_EQ(png.raw.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    Resp wake = u.post("/wake", {{"being_id", id}, {"vault_key", vk}});
    ASSERT_EQ(wake.status, 200);
    // Three exchanges were made above (two greetings and the picture request). History is oldest
    // first, so entry zero is the first greeting with its reply.
    ASSERT_EQ(wake.body["history"].size(), 3u);
    EXPECT_EQ(wake.body["history"][0]["u"], "hello there");
    EXPECT_EQ(wake.body["history"][0]["b"], reply);

    // Edit, then save; versions come back newest first.
    ASSERT_EQ(
        u.post("/edit", {{"being_id", id}, {"patch", {{"config", {{"model", "m-2"}}}}}, {"vault_key", vk}}).status,
        200);
    // A patch may change the name and base in one edit. The config edit before it only changes the
    // model.
    ASSERT_EQ(
        u.post("/edit", {{"being_id", id}, {"patch", {{"name", "Atlas Two"}, {"base", "I hold."}}}, {"vault_key", vk}})
            .status,
        200);
    Resp saved =
        u.post("/save", {{"being_id", id}, {"message", "edited identity"}, {"lock", false}, {"vault_key", vk}});
    ASSERT_EQ(saved.status, 200);
    // create made version 1, and both edits are folded into this one save, making version 2.
    EXPECT_EQ(saved.body["version"], 2);
    info = u.post("/being_info", {{"being_id", id}, {"vault_key", vk}});
    EXPECT_EQ(info.body["name"], "Atlas Two");
    EXPECT_EQ(info.body["model"], "m-2");

    // The unlocked ring keeps three versions; a locked one never rotates out.
    ASSERT_EQ(u.post("/lock", {{"being_id", id}, {"version", 1}}).status, 200);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(u.post("/save",
                         {{"being_id", id}, {"message", "s" + std::to_string(i)}, {"lock", false}, {"vault_key", vk}})
                      .status,
                  200);
    Resp hist = u.post("/history", {{"being_id", id}});
    ASSERT_EQ(hist.status, 200);
    std::vector<int> versions;
    for (const auto &h : hist.body["history"]) {
        versions.push_back(h["version"]);
        // An ISO-8601 timestamp has its 'T' at index ten, right after the YYYY-MM-DD date.
        EXPECT_EQ(h["ts"].get<std::string>().find('T'), 10u);
        EXPECT_EQ(h["locked"], h["version"] == 1);
    }
    // Newest first, with the locked version 1 listed last.
    EXPECT_EQ(versions, (std::vector<int>{6, 5, 4, 1}));
    EXPECT_EQ(u.post("/unlock", {{"being_id", id}, {"version", 1}}).status, 200);
    // Version 2 has already rotated out, so it cannot be locked.
    EXPECT_EQ(u.post("/lock", {{"being_id", id}, {"version", 2}}).status, 404);

    // Forks: from the current state and from the first version.
    ASSERT_EQ(u.post("/fork", {{"being_id", id},
                               {"new_being_id", "atlas-now"},
                               {"src_vault_key", vk},
                               {"new_vault_key", u.vaultKey("atlas-now")}})
                  .status,
              200);
    // After the unlock above, version 1 no longer survives, so a fork from it is not found.
    Resp forkV1 = u.post("/fork", {{"being_id", id},
                                   {"new_being_id", "atlas-v1"},
                                   {"src_vault_key", vk},
                                   {"new_vault_key", u.vaultKey("atlas-v1")},
                                   {"version", 1}});
    EXPECT_EQ(forkV1.status, 404) << "version 1 rotated out after unlock";
    forkV1 = u.post("/fork", {{"being_id", id},
                              {"new_being_id", "atlas-v4"},
                              {"src_vault_key", vk},
                              {"new_vault_key", u.vaultKey("atlas-v4")},
                              {"version", 4}});
    ASSERT_EQ(forkV1.status, 200);
    // Version 4 was saved after the rename in version 2, so its fork carries the new name.
    EXPECT_EQ(u.post("/being_info", {{"being_id", "atlas-v4"}, {"vault_key", u.vaultKey("atlas-v4")}}).body["name"],
              "Atlas Two");
    EXPECT_EQ(u.post("/being_info", {{"being_id", "atlas-now"}, {"vault_key", u.vaultKey("atlas-now")}}).status, 200);

    // Visibility: publish, unpublish, and a time capsule whose date passed.
    User stranger = signedIn();
    // While the being is private, a signed-in stranger may not read it.
    EXPECT_EQ(stranger.post("/being_info", {{"being_id", id}, {"vault_key", stranger.vaultKey(id)}}).status, 403);
    ASSERT_EQ(u.post("/publish", {{"being_id", id}, {"vault_key", vk}}).status, 200);
    Resp pub = httpGet(base(), "/public");
    ASSERT_EQ(pub.status, 200);
    bool listed = false;
    // The shared node may list public beings from other tests, so the list is scanned instead of
    // indexed.
    for (const auto &b : pub.body["beings"])
        listed = listed || b["being_id"] == id;
    EXPECT_TRUE(listed);
    Resp one = httpGet(base(), "/public/" + id);
    ASSERT_EQ(one.status, 200);
    // The public view shows the current base set by the second edit.
    EXPECT_EQ(one.body["state"]["identity"]["base"], "I hold.");
    EXPECT_TRUE(one.body["state"]["memory"].is_array());
    Resp strangerWake = stranger.post("/wake", {{"being_id", id}, {"vault_key", stranger.vaultKey(id)}});
    EXPECT_EQ(strangerWake.status, 200);
    // A stranger may wake a public being but gets none of the owner's past exchanges.
    EXPECT_EQ(strangerWake.body["history"], json::array()) << "the conversation stays the owner's";
    Resp strangerFork = stranger.post("/fork", {{"being_id", id},
                                                {"new_being_id", "atlas-mine"},
                                                {"src_vault_key", stranger.vaultKey(id)},
                                                {"new_vault_key", stranger.vaultKey("atlas-mine")}});
    EXPECT_EQ(strangerFork.status, 200);
    // The fork belongs to the stranger, and it is their only being, so it is row zero.
    EXPECT_EQ(stranger.post("/beings", json::object()).body["beings"][0]["role"], "owner");
    ASSERT_EQ(u.post("/unpublish", {{"being_id", id}}).status, 200);
    EXPECT_EQ(httpGet(base(), "/public/" + id).status, 404);
    // Once unpublished, the being may no longer be forked by a stranger either.
    EXPECT_EQ(stranger
                  .post("/fork", {{"being_id", id},
                                  {"new_being_id", "atlas-mine2"},
                                  {"src_vault_key", stranger.vaultKey(id)},
                                  {"new_vault_key", stranger.vaultKey("atlas-mine2")}})
                  .status,
              403);

    // A far-future date seals the being. The same text comes back from /seal_until and from
    // /being_info.
    Resp seal = u.post("/seal_until", {{"being_id", id}, {"unseal_at", "2999-01-31T00:00:00.000Z"}});
    ASSERT_EQ(seal.status, 200);
    EXPECT_EQ(seal.body["unseal_at"], "2999-01-31T00:00:00.000Z");
    EXPECT_EQ(u.post("/being_info", {{"being_id", id}, {"vault_key", vk}}).body["unseal_at"],
              "2999-01-31T00:00:00.000Z");
    // An empty date clears the seal back to null.
    seal = u.post("/seal_until", {{"being_id", id}, {"unseal_at", ""}});
    EXPECT_TRUE(seal.body["unseal_at"].is_null());
    // A date already past opens the being: it turns public even though it was unpublished above,
    // and its public page answers again.
    seal = u.post("/seal_until", {{"being_id", id}, {"unseal_at", "2001-01-01T00:00:00.000Z"}});
    EXPECT_EQ(seal.body["is_public"], true);
    EXPECT_EQ(httpGet(base(), "/public/" + id).status, 200);

    // Conversations clear; leaving never fails.
    EXPECT_EQ(u.post("/clear_sessions", {{"being_id", id}}).status, 200);
    EXPECT_EQ(u.post("/wake", {{"being_id", id}, {"vault_key", vk}}).body["history"].size(), 0u);
    EXPECT_EQ(u.post("/leave", {{"being_id", id}}).status, 200);

    // Refusals: the owner's operations need the owner, and the right vault key.
    struct Case {
        const char *what;
        const User *who;
        const char *path;
        json body;
        int status;
    } cases[] = {
        {"talk, wrong vault key",
         &u,
         "/talk",
         {{"being_id", id}, {"text", "x"}, {"vault_key", std::string(64, '0')}},
         403},
        {"talk, not the owner",
         &stranger,
         "/talk",
         {{"being_id", id}, {"text", "x"}, {"vault_key", stranger.vaultKey(id)}},
         403},
        {"save, not the owner",
         &stranger,
         "/save",
         {{"being_id", id}, {"message", "m"}, {"lock", false}, {"vault_key", stranger.vaultKey(id)}},
         403},
        {"lock, not the owner", &stranger, "/lock", {{"being_id", id}, {"version", 4}}, 403},
        {"clear, not the owner", &stranger, "/clear_sessions", {{"being_id", id}}, 403},
        {"wake a private being, not the owner",
         &stranger,
         "/wake",
         {{"being_id", "atlas-now"}, {"vault_key", stranger.vaultKey("atlas-now")}},
         403},
        {"talk, no such being", &u, "/talk", {{"being_id", "nobody"}, {"text", "x"}, {"vault_key", vk}}, 404},
        {"fork onto an existing id",
         &u,
         "/fork",
         {{"being_id", id}, {"new_being_id", "atlas-now"}, {"src_vault_key", vk}, {"new_vault_key", vk}},
         409},
        {"seal with a bad date", &u, "/seal_until", {{"being_id", id}, {"unseal_at", "next tuesday"}}, 400},
        {"edit an unknown key", &u, "/edit", {{"being_id", id}, {"patch", {{"owner", "me"}}}, {"vault_key", vk}}, 400},
    };
    for (const auto &c : cases) {
        Resp r = c.who->post(c.path, c.body);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_TRUE(r.body.is_object() && r.body["error"].is_string()) << c.what;
    }
}

// Covers file writes and reads in both encodings, listing, deletion, text and URL resources, and
// the public avatar. All of it is done on one being.
TEST_F(DevnodeFlows, FilesResourcesAndAvatars)
{
    User u = signedIn();
    const std::string id = "keeper";
    const std::string vk = u.vaultKey(id);
    ASSERT_EQ(u.create(id, "Keeper", "I keep things."), 200);

    Resp w =
        u.post("/file_write", {{"being_id", id}, {"path", "notes/today.md"}, {"content", "héllo"}, {"vault_key", vk}});
    ASSERT_EQ(w.status, 200);
    // create made version 1, so the first file write yields version 2.
    EXPECT_EQ(w.body["version"], 2);
    // These raw bytes include a NUL and 0xff, hence the explicit length. They can only travel as
    // Base64 with enc b64.
    std::string bytes("\x00\x01\xffpng", 6);
    std::string b64 = vault::base64(QByteArray::fromStdString(bytes)).toStdString();
    ASSERT_EQ(u.post("/file_write",
                     {{"being_id", id}, {"path", "images/a.png"}, {"content", b64}, {"enc", "b64"}, {"vault_key", vk}})
                  .status,
              200);

    Resp r = u.post("/file_read", {{"being_id", id}, {"path", "notes/today.md"}, {"vault_key", vk}});
    EXPECT_EQ(r.body["content"], "héllo");
    // Text written without enc reads back tagged utf8. Bytes written as b64 read back as the same
    // Base64 text.
    EXPECT_EQ(r.body["enc"], "utf8");
    r = u.post("/file_read", {{"being_id", id}, {"path", "images/a.png"}, {"vault_key", vk}});
    EXPECT_EQ(r.body["enc"], "b64");
    EXPECT_EQ(r.body["content"], b64);

    Resp info = u.post("/being_info", {{"being_id", id}, {"vault_key", vk}});
    // The size reported is the six raw bytes, not the Base64 length. A write made by the owner
    // directly is attributed to src being.
    ASSERT_EQ(info.body["files"].size(), 2u);
    EXPECT_EQ(info.body["files"][0]["path"], "images/a.png");
    EXPECT_EQ(info.body["files"][0]["bytes"], 6);
    EXPECT_EQ(info.body["files"][0]["image"], true);
    EXPECT_EQ(info.body["files"][1]["image"], false);
    EXPECT_EQ(info.body["files"][1]["by"]["src"], "being");

    ASSERT_EQ(u.post("/file_delete", {{"being_id", id}, {"path", "images/a.png"}, {"vault_key", vk}}).status, 200);
    // After deletion the path reads as not found.
    EXPECT_EQ(u.post("/file_read", {{"being_id", id}, {"path", "images/a.png"}, {"vault_key", vk}}).status, 404);

    ASSERT_EQ(
        u.post("/resource", {{"being_id", id}, {"title", "t"}, {"text", "the sky is blue"}, {"vault_key", vk}}).status,
        200);

    // A page served on loopback becomes a resource (this node allows private
    // addresses); URLs that are not plain http:// are refused.
    httplib::Server page;
    page.Get("/page", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(
            "<html><head><title>Tides</title><script>x()</script></head><body><p>High  water</p></body></html>",
            "text/html");
    });
    int port = page.bind_to_any_port("127.0.0.1");
    std::thread t([&] { page.listen_after_bind(); });
    while (!page.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Resp fetched =
        u.post("/resource_url",
               {{"being_id", id}, {"url", "http://127.0.0.1:" + std::to_string(port) + "/page"}, {"vault_key", vk}});
    // Stopped and joined before any ASSERT. A failed ASSERT returns from the test, and leaving a
    // joinable std::thread behind would call std::terminate.
    page.stop();
    t.join();
    ASSERT_EQ(fetched.status, 200) << fetched.raw;
    // The title comes from the title element.
    EXPECT_EQ(fetched.body["title"], "Tides");
    // The script is dropped, tags are stripped and the double space collapses. That leaves "High
    // water", ten bytes.
    EXPECT_EQ(fetched.body["bytes"], 10); // "High water"
    EXPECT_TRUE(fetched.body["version"].is_number_integer());
    for (const std::string &bad :
         {"https://127.0.0.1:" + std::to_string(port) + "/page",
          "http://user@127.0.0.1:" + std::to_string(port) + "/page", std::string("file:///etc/passwd")})
        EXPECT_EQ(u.post("/resource_url", {{"being_id", id}, {"url", bad}, {"vault_key", vk}}).status, 400) << bad;
    info = u.post("/being_info", {{"being_id", id}, {"vault_key", vk}});
    // Resources list in the order added: the text one first, then the fetched page with its
    // extracted text as the summary.
    ASSERT_EQ(info.body["resources"].size(), 2u);
    EXPECT_EQ(info.body["resources"][0]["summary"], "the sky is blue");
    EXPECT_EQ(info.body["resources"][1]["summary"], "High water");

    // The avatar is served publicly with the bytes that were set.
    std::string avatar = renderPng("0123456789abcdef", 8);
    Resp set = u.post("/set_avatar", {{"being_id", id},
                                      {"data_b64", vault::base64(QByteArray::fromStdString(avatar)).toStdString()},
                                      {"vault_key", vk}});
    ASSERT_EQ(set.status, 200);
    Resp got = httpGet(base(), "/public/" + id + "/avatar");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.contentType, "image/png");
    // The public avatar endpoint must return exactly the bytes that were set.
    EXPECT_EQ(got.raw, avatar);
    EXPECT_EQ(u.post("/beings", json::object()).body["beings"][0]["has_avatar"], true);
    // This is valid Base64, but its bytes are refused as an avatar.
    EXPECT_EQ(u.post("/set_avatar", {{"being_id", id}, {"data_b64", "aGVsbG8="}, {"vault_key", vk}}).status, 400);
}

// Grants are owner-signed records that let another key push. Pushes from a push grant become
// proposals the owner merges or rejects. The grant flag carol gets makes her pushes merge at once.
TEST_F(DevnodeFlows, GrantsLetGranteesProposeAndOwnersMerge)
{
    User owner = signedIn(), bob = signedIn(), carol = signedIn(), mallory = signedIn();
    const std::string id = "shared";
    const std::string vk = owner.vaultKey(id);
    ASSERT_EQ(owner.create(id, "Shared", "We share."), 200);
    ASSERT_EQ(owner.post("/file_write", {{"being_id", id}, {"path", "notes.md"}, {"content", "v1"}, {"vault_key", vk}})
                  .status,
              200);
    // Grants are dated from the wall clock, because this shared node has no admin clock to move.
    std::int64_t now = std::time(nullptr);

    // Refused grants: signed by someone else, delivered by a non-owner, expired.
    json forged = owner.grant(id, bob.pub(), now, 30);
    forged["sig"] = bob.sign("whatever");
    User *from[] = {&owner, &bob, &owner};
    json grants[] = {forged, owner.grant(id, bob.pub(), now, 30), owner.grant(id, bob.pub(), now - 40 * 86400, 30)};
    int expect[] = {403, 403, 400};
    for (int i = 0; i < 3; ++i) {
        Resp r = from[i]->post("/grant", {{"grant", grants[i]}});
        EXPECT_EQ(r.status, expect[i]) << "case " << i << ": " << r.raw;
    }
    // Before any grant, bob cannot write to the owner's being.
    EXPECT_EQ(bob.post("/file_write",
                       {{"being_id", id}, {"path", "notes.md"}, {"content", "bob"}, {"vault_key", bob.vaultKey(id)}})
                  .status,
              403);

    ASSERT_EQ(owner.post("/grant", {{"grant", owner.grant(id, bob.pub(), now, 30)}}).status, 200);
    // The trailing true makes carol's grant the auto-accepting kind tested at the end.
    ASSERT_EQ(owner.post("/grant", {{"grant", owner.grant(id, carol.pub(), now, 30, true)}}).status, 200);
    Resp info = owner.post("/being_info", {{"being_id", id}, {"vault_key", vk}});
    ASSERT_EQ(info.body["grants"].size(), 2u);
    // A grantee sees the shared being with role push. It is bob's only row.
    EXPECT_EQ(bob.post("/beings", json::object()).body["beings"][0]["role"], "push");

    // Bob's write becomes a proposal; the owner sees and merges it.
    Resp pushed =
        bob.post("/file_write",
                 {{"being_id", id}, {"path", "ideas.md"}, {"content", "from bob"}, {"vault_key", bob.vaultKey(id)}});
    ASSERT_EQ(pushed.status, 200);
    // A grantee's write does not change the being. It opens a proposal whose pr_id the owner's
    // list shows.
    EXPECT_EQ(pushed.body["status"], "open");
    Resp prs = owner.post("/pr/list", {{"being_id", id}, {"status", "open"}});
    ASSERT_EQ(prs.body["prs"].size(), 1u);
    json pr = prs.body["prs"][0];
    EXPECT_EQ(pr["id"], pushed.body["pr_id"]);
    EXPECT_EQ(pr["summary"], "write ideas.md");
    // Only the owner may merge, so the grantee cannot merge his own proposal.
    EXPECT_EQ(bob.post("/pr/merge", {{"being_id", id}, {"pr_id", pr["id"]}}).status, 403);
    Resp merged = owner.post("/pr/merge", {{"being_id", id}, {"pr_id", pr["id"]}});
    ASSERT_EQ(merged.status, 200);
    EXPECT_TRUE(merged.body["version"].is_number_integer());
    Resp file = owner.post("/file_read", {{"being_id", id}, {"path", "ideas.md"}, {"vault_key", vk}});
    EXPECT_EQ(file.body["content"], "from bob");
    info = owner.post("/being_info", {{"being_id", id}, {"vault_key", vk}});
    // Merged files are attributed to src merge instead of the writer.
    for (const auto &f : info.body["files"])
        if (f["path"] == "ideas.md")
            EXPECT_EQ(f["by"]["src"], "merge");

    // A proposal against a file the owner changed since conflicts.
    Resp stale =
        bob.post("/file_write",
                 {{"being_id", id}, {"path", "notes.md"}, {"content", "bob's notes"}, {"vault_key", bob.vaultKey(id)}});
    ASSERT_EQ(owner
                  .post("/file_write",
                        {{"being_id", id}, {"path", "notes.md"}, {"content", "owner's notes"}, {"vault_key", vk}})
                  .status,
              200);
    Resp conflict = owner.post("/pr/merge", {{"being_id", id}, {"pr_id", stale.body["pr_id"]}});
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(conflict.body["conflicts"], json::array({"notes.md"}));
    // Rejecting accepts an empty reason. With ideas.md merged and this one rejected, no open
    // proposals remain.
    EXPECT_EQ(owner.post("/pr/reject", {{"being_id", id}, {"pr_id", stale.body["pr_id"]}, {"reason", ""}}).status, 200);
    EXPECT_EQ(owner.post("/pr/list", {{"being_id", id}, {"status", "open"}}).body["prs"].size(), 0u);

    // Auto-accept grants merge at once; a stranger may not push at all.
    Resp auto_ = carol.post(
        "/file_write", {{"being_id", id}, {"path", "carol.md"}, {"content", "hi"}, {"vault_key", carol.vaultKey(id)}});
    EXPECT_EQ(auto_.body["status"], "merged");
    EXPECT_EQ(owner.post("/file_read", {{"being_id", id}, {"path", "carol.md"}, {"vault_key", vk}}).body["content"],
              "hi");
    // Without any grant, even an explicit /pr/create is forbidden.
    EXPECT_EQ(
        mallory
            .post("/pr/create",
                  {{"being_id", id}, {"message", "m"}, {"changes", json::array({{{"path", "x"}, {"content", "y"}}})}})
            .status,
        403);
}

// Account records are signed by their own key. Pull finds them by handle plus disc or by key, a
// newer issued time replaces an older one, and search lists every key that uses a handle.
TEST_F(DevnodeFlows, AccountsPublishPullAndSearch)
{
    // The fixed seed makes alice's public key kVectorPub, so the record matches the canonical
    // vector test.
    User alice(base(), kVectorSeed);
    json rec = alice.account("alice", kBundle, 1700000000);
    // Forged records are refused: a changed member, or a signature by another key.
    json changed = rec;
    changed["handle"] = "mallory";
    json otherKey = rec;
    otherKey["sig"] = User(base()).sign("anything");
    // A signature of the wrong length is malformed (400), while a well-formed but wrong signature
    // is forbidden (403).
    json shortSig = rec;
    shortSig["sig"] = "abcd";
    struct Case {
        const char *what;
        json record;
        int status;
    } refused[] = {
        {"changed handle", changed, 403}, {"foreign signature", otherKey, 403}, {"short sig", shortSig, 400}};
    for (const auto &c : refused)
        EXPECT_EQ(httpPost(base(), "/account_publish", c.record.dump()).status, c.status) << c.what;

    // A JSON content type with a charset parameter is still accepted.
    ASSERT_EQ(httpPost(base(), "/account_publish", rec.dump(), "", "application/json; charset=utf-8").status, 200);
    // The disc matches without regard to case: D75A finds the record published as d75a.
    Resp byTag = httpGet(base(), "/account_pull?handle=alice&disc=D75A");
    ASSERT_EQ(byTag.status, 200);
    EXPECT_EQ(byTag.body["blob"], kBundle);
    // The handle may also carry the disc after an encoded '#', with the disc parameter left empty.
    EXPECT_EQ(httpGet(base(), "/account_pull?handle=alice%23d75a&disc=").status, 200);
    Resp byKey = httpGet(base(), std::string("/account_pull?pub_hex=") + kVectorPub);
    EXPECT_EQ(byKey.body["handle"], "alice");
    EXPECT_EQ(httpGet(base(), "/account_pull?handle=alice&disc=0000").status, 404);

    // The newest issued wins; an older record is not accepted.
    json newer = alice.account("alice", kBundle, 1700000100);
    ASSERT_EQ(httpPost(base(), "/account_publish", newer.dump()).status, 200);
    // Once a record issued later is stored, republishing the earlier one is a conflict.
    EXPECT_EQ(httpPost(base(), "/account_publish", rec.dump()).status, 409);
    User twin(base());
    // Another key may publish the same handle; it does not clash with alice's record.
    ASSERT_EQ(httpPost(base(), "/account_publish", twin.account("alice", "{}", 1700000050).dump()).status, 200);
    Resp found = httpGet(base(), "/account_search?handle=alice");
    ASSERT_EQ(found.status, 200);
    ASSERT_EQ(found.body["accounts"].size(), 2u);
    // Both keys come back for the handle. Alice's record, with the later issued time, is listed
    // first.
    EXPECT_EQ(found.body["accounts"][0]["pub_hex"], kVectorPub);
    EXPECT_EQ(found.body["accounts"][0]["issued"], 1700000100);
    EXPECT_EQ(httpGet(base(), "/account_search?handle=nobody").body["accounts"].size(), 0u);
}

// Covers the read-only answers: health, the node list, the map and the signed provenance. The
// values come from the fixture's configuration.
TEST_F(DevnodeFlows, HealthDirectoryMapAndProvenance)
{
    Resp h = httpGet(base(), "/health?json=1");
    ASSERT_EQ(h.status, 200);
    EXPECT_EQ(h.body["ok"], true);
    // Only the types are fixed here, because these load figures vary from run to run.
    for (const char *k : {"load_score", "cpu_pct", "mem_pct", "beings_active"})
        EXPECT_TRUE(h.body[k].is_number()) << k;
    EXPECT_EQ(h.body["region"], "eu-west");
    EXPECT_EQ(h.body["city"], "London");

    Resp nodes = httpGet(base(), "/mesh/nodes");
    // This node's own URL comes first, then the configured peers with the trailing slash removed.
    EXPECT_EQ(nodes.body["nodes"], json::array({base(), "http://127.0.0.1:1", "http://127.0.0.1:2"}));

    Resp map = httpGet(base(), "/mesh/map");
    ASSERT_GE(map.body["points"].size(), 1u);
    EXPECT_EQ(map.body["points"][0]["kind"], "node");
    // The map expects this node's point at this latitude for the configured city.
    EXPECT_EQ(map.body["points"][0]["lat"], 51.507);

    Resp p = httpGet(base(), "/provenance");
    ASSERT_EQ(p.status, 200);
    ASSERT_TRUE(p.body["payload"].is_object());
    // Verify as a client would: reorder nothing, canonicalise the payload.
    EXPECT_TRUE(vault::ed25519VerifyHex(kVectorPub, QByteArray::fromStdString(canonicalJson(p.body["payload"])),
                                        QString::fromStdString(p.body["sig"].get<std::string>())));
    EXPECT_EQ(p.body["payload"]["node"], base());

    // A node with no maintainer seed configured has no provenance to serve.
    TestNode plain;
    EXPECT_EQ(httpGet(plain.url(), "/provenance").status, 404);
}

// With requireByok, talking needs a brain carrying the caller's own token. The node then forwards
// to the configured llmUrl in the chat-completions shape and returns the model's text as the
// reply.
TEST_F(DevnodeFlows, RequireOwnKeyAndOpenAiCompatibleBrain)
{
    // A stand-in model server on loopback.
    httplib::Server model;
    std::string seenAuth;
    // Records the Authorization header it receives and answers with the last message's content
    // behind a fixed prefix. That lets the test see both what was forwarded and what came back.
    model.Post("/v1/chat/completions", [&](const httplib::Request &req, httplib::Response &res) {
        seenAuth = req.get_header_value("Authorization");
        json in = json::parse(req.body);
        res.set_content(
            json{{"choices",
                  {{{"message", {{"content", "model says: " + in["messages"].back()["content"].get<std::string>()}}}}}}}
                .dump(),
            "application/json");
    });
    int port = model.bind_to_any_port("127.0.0.1");
    std::thread t([&] { model.listen_after_bind(); });
    while (!model.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        // The node lives only in this block, so it is destroyed before the model server is stopped
        // and its thread joined.
        TestNode node([&](NodeConfig &c) {
            c.requireByok = true;
            c.llmUrl = "http://127.0.0.1:" + std::to_string(port) + "/v1";
        });
        User u(node.url());
        ASSERT_EQ(u.login(), 200);
        ASSERT_EQ(u.create("byo"), 200);
        json talk = {{"being_id", "byo"}, {"text", "hi"}, {"vault_key", u.vaultKey("byo")}};
        // No brain, and a brain without a token, are both refused with 402.
        EXPECT_EQ(u.post("/talk", talk).status, 402);
        talk["brain"] = {{"provider", "openai"}};
        EXPECT_EQ(u.post("/talk", talk).status, 402);
        talk["brain"] = {{"provider", "openai"}, {"token", "sk-test"}, {"model", "m"}};
        Resp r = u.post("/talk", talk);
        ASSERT_EQ(r.status, 200) << r.raw;
        EXPECT_EQ(r.body["reply"], "model says: hi");
        // The caller's token reaches the model as a Bearer credential.
        EXPECT_EQ(seenAuth, "Bearer sk-test");
    }
    model.stop();
    t.join();
}

// Follows storage jobs from queueing through payload fetch, acknowledgement, resend, refusal and
// serve-back checks. It then covers map pins and cache hints. Each stage relies on the jobs and
// holders left by the one before.
TEST_F(DevnodeFlows, StoragePeerJobCycleAndCacheHints)
{
    TestNode node([](NodeConfig &c) {
        // A one-second poll wait makes an empty poll answer 204 quickly. admin enables the clock,
        // job and serve endpoints used below.
        c.pollWaitSeconds = 1;
        c.admin = true;
    });
    User owner(node.url()), peerUser(node.url());
    ASSERT_EQ(owner.login(), 200);
    ASSERT_EQ(peerUser.login(), 200);
    // The peer id is built from the registering user's key. When the owner tries to register the
    // same id, the node refuses with 403.
    const std::string peer = "phone-" + peerUser.pub().substr(0, 12);
    const std::string poll = "/mesh/poll/" + peer;
    auto jobPath = [&](const json &job, const char *what) {
        return "/mesh/job/" + peer + "/" + job["job_id"].get<std::string>() + "/" + what;
    };

    Resp reg = peerUser.post(
        "/mesh/register",
        {{"peer_id", peer}, {"mode", "hidden"}, {"map_optin", true}, {"map_label", " Pixel "}, {"map_kind", "peer"}});
    ASSERT_EQ(reg.status, 200);
    EXPECT_EQ(owner.post("/mesh/register", {{"peer_id", peer}, {"mode", "hidden"}}).status, 403);
    // An empty queue answers 204. The owner, who did not register this peer, gets 404 for its
    // poll.
    EXPECT_EQ(peerUser.get(poll).status, 204);
    EXPECT_EQ(owner.get(poll).status, 404);

    ASSERT_EQ(owner.create("vaulted"), 200); // version 1 is cut into k + 1 shards
    std::vector<json> jobs;
    // Drains the queue until it is empty. Each job is a store job, and four arrive for one
    // version.
    for (;;) {
        Resp r = peerUser.get(poll);
        if (r.status == 204)
            break;
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.body["type"], "store");
        jobs.push_back(r.body);
    }
    ASSERT_EQ(jobs.size(), 4u);
    // A job sent but never acknowledged goes out again after a minute.
    ASSERT_EQ(httpPost(node.url(), "/admin/clock", R"({"advance":61})").status, 200);
    Resp again = peerUser.get(poll);
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["job_id"], jobs[0]["job_id"]);

    // Store: fetch each frame, acknowledge with its digest (one with a wrong one).
    std::vector<std::string> frames;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        Resp payload = peerUser.get(jobPath(jobs[i], "payload"));
        ASSERT_EQ(payload.status, 200);
        ASSERT_GE(payload.raw.size(), 24u);
        // A frame starts with the "CVS2" magic and is at least 24 bytes long.
        EXPECT_EQ(payload.raw.substr(0, 4), "CVS2");
        // The client's own frame reader accepts it, and its header says which
        // chunk and shard the job's index names.
        QByteArray copy = QByteArray::fromStdString(payload.raw);
        vault::Shard parsed = vault::Shard::fromBytes(copy);
        std::int64_t idx = jobs[i]["idx"];
        // The chunk and shard in the frame header must map back to the index the job carries. The
        // blob id must already be in the form cleanBlobId leaves unchanged.
        EXPECT_EQ(vault::shardIndex(parsed.field2, parsed.field3), idx);
        EXPECT_EQ(vault::cleanBlobId(QString::fromStdString(jobs[i]["blob_id"])).toStdString(), jobs[i]["blob_id"]);
        frames.push_back(payload.raw);
        // Only the last job is acknowledged with a hash that is not its frame's digest. The node
        // does not record that one, so three of the four shards end up with a holder.
        std::string hash = i == 3 ? std::string(64, '0') : sha256Hex(payload.raw);
        Resp ack = httpPost(node.url(), jobPath(jobs[i], "ack"),
                            json{{"ok", true}, {"size", payload.raw.size()}, {"hash", hash}}.dump(), peerUser.token());
        ASSERT_EQ(ack.status, 200);
        EXPECT_EQ(ack.body["recorded"], i != 3);
    }
    // A peer that is full says so; nothing is recorded for it.
    ASSERT_EQ(owner.create("second"), 200);
    Resp full = peerUser.get(poll);
    ASSERT_EQ(full.status, 200);
    Resp refusedAck =
        httpPost(node.url(), jobPath(full.body, "ack"),
                 json{{"ok", false}, {"size", 0}, {"hash", ""}, {"reason", "full"}}.dump(), peerUser.token());
    EXPECT_EQ(refusedAck.body["recorded"], false);
    EXPECT_EQ(httpGet(node.url(), "/admin/jobs/" + full.body["job_id"].get<std::string>()).body["state"], "refused");
    // Drains the rest of the second being's jobs, leaving them unacknowledged.
    while (peerUser.get(poll).status == 200) {
    }
    // The first row shows four shards on one holder, split as k 3 of n 4.
    json row = owner.post("/beings", json::object()).body["beings"][0];
    EXPECT_EQ(row["sharded"], true);
    EXPECT_EQ(row["shards"], 4);
    EXPECT_EQ(row["holders"], 1);
    EXPECT_EQ(row["k"], 3);
    EXPECT_EQ(row["n"], 4);

    // Serve: the node asks for the held shards back and checks the bytes.
    Resp serve = httpPost(node.url(), "/admin/serve", R"({"being_id":"vaulted"})");
    ASSERT_EQ(serve.status, 200);
    ASSERT_EQ(serve.body["jobs"].size(), 3u);
    for (int i = 0; i < 3; ++i) {
        Resp r = peerUser.get(poll);
        ASSERT_EQ(r.status, 200);
        ASSERT_EQ(r.body["type"], "serve");
        std::int64_t idx = r.body["idx"];
        // Index 0 is answered with different bytes and must come back as no match with state
        // corrupt. The other indexes send back the saved frame chosen by the low byte of idx and
        // must verify.
        std::string bytes =
            idx == 0 ? std::string("CVS2 tampered bytes......") : frames[static_cast<std::size_t>(idx & 0xFF)];
        Resp result =
            httpPost(node.url(), jobPath(r.body, "result"), bytes, peerUser.token(), "application/octet-stream");
        ASSERT_EQ(result.status, 200);
        EXPECT_EQ(result.body["match"], idx != 0);
        Resp state = httpGet(node.url(), "/admin/jobs/" + r.body["job_id"].get<std::string>());
        EXPECT_EQ(state.body["state"], idx != 0 ? "verified" : "corrupt");
    }
    // A failed serve check leaves the holder count at one.
    EXPECT_EQ(owner.post("/beings", json::object()).body["beings"][0]["holders"], 1);

    // The map shows the pinned peer under its trimmed label, and storage
    // nodes whether pinned or not.
    User storageOwner(node.url());
    ASSERT_EQ(storageOwner.login(), 200);
    ASSERT_EQ(storageOwner
                  .post("/mesh/register", {{"peer_id", "store-1"}, {"mode", "storage"}, {"lat", 10.5}, {"lon", -20.25}})
                  .status,
              200);
    bool pinned = false, storage = false;
    Resp map = httpGet(node.url(), "/mesh/map");
    SCOPED_TRACE(map.raw);
    for (const auto &p : map.body["points"]) {
        pinned = pinned || (p["label"] == "Pixel" && p["kind"] == "peer");
        storage = storage || (p["kind"] == "storage" && p["lat"] == 10.5 && p["lon"] == -20.25);
    }
    EXPECT_TRUE(pinned);
    EXPECT_TRUE(storage);

    // Cache hints: the talker's device is offered what it does not hold; a
    // shard it then reports holding is not offered again.
    json talk = {{"being_id", "vaulted"}, {"text", "hi"}, {"vault_key", owner.vaultKey("vaulted")}};
    // When the owner talks, the reply offers the shards this device does not hold yet: all four at
    // first.
    Resp t1 = owner.post("/talk", talk);
    ASSERT_TRUE(t1.body.contains("cache_hint"));
    json hint = t1.body["cache_hint"];
    ASSERT_EQ(hint["shards"].size(), 4u);
    json first = hint["shards"][0];
    std::string blob = hint["blob_id"];
    Resp shard = owner.get("/shard/" + blob + "/" + std::to_string(first["chunk"].get<int>()) + "/" +
                           std::to_string(first["shard"].get<int>()));
    ASSERT_EQ(shard.status, 200);
    // Shard bytes fetched with the owner's token match the hash in the hint. Without a token the
    // fetch is refused.
    EXPECT_EQ(sha256Hex(shard.raw), first["hash"]);
    EXPECT_EQ(httpGet(node.url(), "/shard/" + blob + "/0/0").status, 401);
    // A device id built from the owner's own key may report holding a shard. One built from
    // another user's key is refused with 403.
    Resp holding = owner.post("/mesh/holding", {{"peer_id", "pc-" + owner.pub().substr(0, 12)},
                                                {"blob_id", blob},
                                                {"chunk", first["chunk"]},
                                                {"shard", first["shard"]},
                                                {"hash", first["hash"]},
                                                {"size", shard.raw.size()}});
    EXPECT_EQ(holding.status, 200);
    EXPECT_EQ(owner
                  .post("/mesh/holding", {{"peer_id", "pc-" + peerUser.pub().substr(0, 12)},
                                          {"blob_id", blob},
                                          {"chunk", 0},
                                          {"shard", 0},
                                          {"hash", first["hash"]},
                                          {"size", shard.raw.size()}})
                  .status,
              403);
    Resp t2 = owner.post("/talk", talk);
    // The shard just reported as held is left out, so three remain on offer.
    EXPECT_EQ(t2.body["cache_hint"]["shards"].size(), 3u);
}

// The admin fault rules shape replies per path. A status rule can be limited by a count, a body
// can be made unparseable, a connection can be dropped, or a delay added. An empty list clears
// every rule.
TEST_F(DevnodeFlows, InjectedFaults)
{
    TestNode node([](NodeConfig &c) { c.admin = true; });
    auto setFaults = [&](const json &rules) {
        ASSERT_EQ(httpPost(node.url(), "/admin/faults", json{{"rules", rules}}.dump()).status, 200);
    };
    setFaults(json::array({{{"path", "/health"}, {"status", 503}, {"times", 1}}}));
    EXPECT_EQ(httpGet(node.url(), "/health?json=1").status, 503);
    // With times 1 the rule fires on the first request only.
    EXPECT_EQ(httpGet(node.url(), "/health?json=1").status, 200) << "the rule applied once";

    setFaults(json::array({{{"path", "/mesh/nodes"}, {"malformed", true}}}));
    Resp bad = httpGet(node.url(), "/mesh/nodes");
    EXPECT_EQ(bad.status, 200);
    // The status is still 200, but the body does not parse as JSON.
    EXPECT_TRUE(bad.body.is_discarded());

    setFaults(json::array({{{"path", "/mesh/map"}, {"drop", true}}}));
    // Status 0 means no HTTP answer arrived at all.
    EXPECT_EQ(httpGet(node.url(), "/mesh/map").status, 0);

    setFaults(json::array({{{"path", "/"}, {"latency_ms", 20}}}));
    // With only a delay set on "/", /mesh/map still answers normally.
    EXPECT_EQ(httpGet(node.url(), "/mesh/map").status, 200);
    setFaults(json::array());
    EXPECT_EQ(httpGet(node.url(), "/mesh/nodes").status, 200);
}

// Each malformed request must be refused with the listed status and an error string. The loop
// sends the user's token every time, so these refusals come from input checks and not from
// sign-in. Afterwards the stored file and the node must be unchanged.
TEST_F(DevnodeFlows, MalformedRequestsAreRefusedAndChangeNothing)
{
    User u = signedIn();
    const std::string id = "steady";
    const std::string vk = u.vaultKey(id);
    ASSERT_EQ(u.create(id), 200);
    ASSERT_EQ(
        u.post("/file_write", {{"being_id", id}, {"path", "a.txt"}, {"content", "kept"}, {"vault_key", vk}}).status,
        200);
    // Starts from a valid being_id and vault_key and lets extra replace or add members. Each case
    // then differs from a good request in just the member under test.
    auto with = [&](json extra) {
        json b = {{"being_id", id}, {"vault_key", vk}};
        b.update(extra);
        return b.dump();
    };
    struct Case {
        const char *what;
        const char *method;
        std::string path;
        std::string body;
        int status;
    } cases[] = {
        {"not JSON", "POST", "/talk", "{\"being_id\":", 400},
        {"a list, not an object", "POST", "/talk", "[1,2]", 400},
        {"missing being_id", "POST", "/talk", R"({"text":"x"})", 400},
        {"being_id a number", "POST", "/being_info", R"({"being_id":5,"vault_key":"x"})", 400},
        {"being_id with capitals", "POST", "/being_info", with({{"being_id", "Steady"}}), 400},
        {"being_id with a slash", "POST", "/wake", with({{"being_id", "../steady"}}), 400},
        {"vault_key too short", "POST", "/wake", with({{"vault_key", "abcd"}}), 400},
        {"text a number", "POST", "/talk", with({{"text", 7}}), 400},
        {"brain not an object", "POST", "/talk", with({{"text", "x"}, {"brain", "openai"}}), 400},
        {"version a text", "POST", "/lock", R"({"being_id":"steady","version":"1"})", 400},
        {"seed missing", "POST", "/create", with({{"being_id", "other"}}), 400},
        {"seed name empty", "POST", "/create", with({{"being_id", "other"}, {"seed", {{"name", " "}, {"base", "b"}}}}),
         400},
        {"path with ..", "POST", "/file_write", with({{"path", "../a.txt"}, {"content", "x"}}), 400},
        {"absolute path", "POST", "/file_write", with({{"path", "/etc/passwd"}, {"content", "x"}}), 400},
        {"empty path step", "POST", "/file_write", with({{"path", "a//b"}, {"content", "x"}}), 400},
        {"backslash path", "POST", "/file_write", with({{"path", "a\\b"}, {"content", "x"}}), 400},
        {"dot step", "POST", "/file_read", with({{"path", "./a.txt"}}), 400},
        {"control character", "POST", "/file_write", with({{"path", "a\nb"}, {"content", "x"}}), 400},
        {"unknown enc", "POST", "/file_write", with({{"path", "a.txt"}, {"content", "x"}, {"enc", "rot13"}}), 400},
        {"bad Base64", "POST", "/file_write", with({{"path", "a.txt"}, {"content", "!!!"}, {"enc", "b64"}}), 400},
        {"grant not an object", "POST", "/grant", R"({"grant":"yes"})", 400},
        {"pr status unknown", "POST", "/pr/list", R"({"being_id":"steady","status":"weird"})", 400},
        {"peer id with a dot", "POST", "/mesh/register", R"({"peer_id":"a.b"})", 400},
        {"shard blob with a dot", "GET", "/shard/a.b/0/0", "", 400},
        {"shard blob with encoded slashes", "GET", "/shard/..%2F..%2Fetc/0/0", "", 404},
        {"shard chunk not a number", "GET", "/shard/blob/x/0", "", 400},
        {"holding blob with a slash", "POST", "/mesh/holding",
         R"({"peer_id":"pc-x","blob_id":"a/b","chunk":0,"shard":0,"hash":"h","size":1})", 400},
        {"account issued a text", "POST", "/account_publish",
         R"({"pub_hex":"00","handle":"a","disc":"00","blob":"","issued":"1","sig":""})", 400},
        {"account search empty", "GET", "/account_search?handle=", "", 400},
        {"oversized body", "POST", "/talk", std::string(17 * 1024 * 1024, ' '), 413},
        {"absurd nesting", "POST", "/edit",
         R"({"being_id":"steady","patch":{"layers":{"a":)" + std::string(100000, '[') + std::string(100000, ']') +
             "}}}",
         400},
        {"integer beyond 64 bits", "POST", "/lock", R"({"being_id":"steady","version":18446744073709551615})", 400},
        {"unknown endpoint", "POST", "/nope", "{}", 404},
    };
    // GET cases carry no body. Every other case is posted as raw text, so invalid JSON reaches the
    // node unchanged.
    for (const auto &c : cases) {
        Resp r = std::string(c.method) == "GET" ? httpGet(base(), c.path, u.token())
                                                : httpPost(base(), c.path, c.body, u.token());
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw;
        EXPECT_TRUE(r.body.is_object() && r.body["error"].is_string()) << c.what << ": " << r.raw;
    }
    // Nothing stored was touched and the node still answers.
    EXPECT_EQ(u.post("/file_read", {{"being_id", id}, {"path", "a.txt"}, {"vault_key", vk}}).body["content"], "kept");
    // Still exactly one file, so none of the refused writes created a path.
    EXPECT_EQ(u.post("/being_info", {{"being_id", id}, {"vault_key", vk}}).body["files"].size(), 1u);
    EXPECT_EQ(httpGet(base(), "/health?json=1").status, 200);
}

} // namespace
} // namespace orvane::devnode::test

namespace orvane::devnode::test {
namespace {

// Destroying a node must end a long poll already waiting, answering 204. Otherwise the client
// would be held for the full ten-minute wait.
TEST(DevnodeLifecycle, StoppingEndsAPollThatIsWaiting)
{
    // Held in a unique_ptr so the node can be destroyed with reset while the poller thread is
    // still waiting.
    auto node = std::make_unique<TestNode>([](NodeConfig &c) { c.pollWaitSeconds = 600; });
    User peerUser(node->url());
    ASSERT_EQ(peerUser.login(), 200);
    const std::string peer = "phone-" + peerUser.pub().substr(0, 12);
    ASSERT_EQ(peerUser.post("/mesh/register", {{"peer_id", peer}, {"mode", "hidden"}}).status, 200);
    int status = -1;
    // Without a prompt end the poll would be held for ten minutes and the
    // client would give up with no answer at all (status 0).
    std::thread poller([&] { status = peerUser.get("/mesh/poll/" + peer).status; });
    // Gives the poll time to reach the node before the node stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    node.reset();
    poller.join();
    EXPECT_EQ(status, 204);
}

// Eighty talks from eight threads on one being must all return 200. Wake then returns the last
// fifty exchanges, the limit that applies with this suite's default configuration.
TEST_F(DevnodeFlows, ParallelTalksAllLand)
{
    User owner = signedIn();
    ASSERT_EQ(owner.create("busy"), 200);
    json talk = {{"being_id", "busy"}, {"text", "hi"}, {"vault_key", owner.vaultKey("busy")}};
    std::vector<std::thread> talkers;
    std::atomic<int> ok{0};
    // Each thread counts its 200 answers into an atomic counter, so adding from several threads at
    // once loses no counts.
    for (int t = 0; t < 8; ++t)
        talkers.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                ok += owner.post("/talk", talk).status == 200;
        });
    for (auto &t : talkers)
        t.join();
    EXPECT_EQ(ok.load(), 80);
    EXPECT_EQ(owner.post("/wake", talk).body["history"].size(), 50u) << "wake gives the last 50 exchanges";
}

// /admin/history seeds a being with numbered exchanges. wakeTurns limits how many wake returns: 50
// gives the newest 50, and 0 gives all 120.
TEST(DevnodeHistory, ASeededConversationWakesWithTheNewestTurnsOrAllOfThem)
{
    struct Case {
        int wakeTurns;
        std::size_t expected;
    } cases[] = {{50, 50}, {0, 120}};
    for (const auto &c : cases) {
        TestNode node([&](NodeConfig &cfg) {
            cfg.admin = true;
            cfg.wakeTurns = c.wakeTurns;
        });
        User u(node.url());
        ASSERT_EQ(u.login(), 200);
        ASSERT_EQ(u.create("atlas"), 200);
        // Zero turns is refused, and an unknown being is not found.
        EXPECT_EQ(httpPost(node.url(), "/admin/history", R"({"being_id":"atlas","turns":0})").status, 400);
        EXPECT_EQ(httpPost(node.url(), "/admin/history", R"({"being_id":"nobody","turns":5})").status, 404);
        ASSERT_EQ(httpPost(node.url(), "/admin/history", R"({"being_id":"atlas","turns":120})").status, 200);
        Resp woke = u.post("/wake", json{{"being_id", "atlas"}, {"vault_key", u.vaultKey("atlas")}});
        ASSERT_EQ(woke.status, 200);
        const json &history = woke.body["history"];
        ASSERT_EQ(history.size(), c.expected);
        // Oldest first, ending with the newest.
        EXPECT_NE(history.back()["u"].get<std::string>().find("(120)"), std::string::npos);
        EXPECT_FALSE(history.back()["b"].get<std::string>().empty());
    }
    // Without the switch the endpoint is not there.
    TestNode plain;
    EXPECT_EQ(httpPost(plain.url(), "/admin/history", R"({"being_id":"atlas","turns":5})").status, 404);
}

} // namespace
} // namespace orvane::devnode::test
