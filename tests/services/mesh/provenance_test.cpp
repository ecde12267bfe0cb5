/*
 * Tests ProvenanceCheck, which decides whether a node serves a statement signed with the
 * maintainer key. The statement's payload is reduced to a canonical JSON text: keys are sorted,
 * white space is dropped, and numbers are written as Python writes them. That text is checked
 * against a hex signature, and the payload must name the node that was asked. Results are cached
 * per node URL, failures included, so a node that has been asked is not fetched again. The fixture
 * installs the vector public key before each test and clears it afterwards. Known-answer constants
 * tie the canonical form and the signature to the vector seed.
 */
#include "services/account/orvane_identity.h"
#include "services/mesh/provenance.h"
#include "support/await.h"
#include "support/http_test_server.h"
#include "support/vectors.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
namespace v = orvane::test::vectors;

namespace {

// The known-answer payload, as a node might send it, with its canonical form
// and the signature of that form under the vector key.
const char *kPayload = R"({"n": 12, "b": [{"z": 1, "a": "é\u0001\n\"\\"}], "a": 1.0, "m": null, "t": true})";
const std::string kCanonical =
    "{\"a\":1.0,\"b\":[{\"a\":\"é\\u0001\\n\\\"\\\\\",\"z\":1}],\"m\":null,\"n\":12,\"t\":true}";
// The signature of kCanonical under the vector seed's key, as the final test checks. It is 128 hex
// digits split across two literals.
const char *kSig = "1a9c445bc7a46590b7861c798a3c0d187fb42f920533e5fe9a1f99f03f5f8d0b"
                   "c26bf1b12d1b0594c5861cbfebcd1340961813c5e4b349e2648a574193938f06";

class Provenance : public ::testing::Test {
protected:
    void SetUp() override { ProvenanceCheck::_reset(v::pubHex); }
    void TearDown() override { ProvenanceCheck::_reset(); }
};

// The payload is spliced in as raw JSON and the signature as an unescaped string. Callers can
// therefore pass non-object payloads or non-hex signatures.
HttpReply statement(const std::string &payload, const std::string &sig)
{
    return HttpReply::json(200, QByteArray::fromStdString(R"({"payload":)" + payload + R"(,"sig":")" + sig + "\"}"));
}

// A statement for the node at `node`, signed by the vector key over its
// canonical form; `sigBreak` is put into the signature's hex (white space the
// reader must skip).
HttpReply statementFor(const QString &node, const std::string &sigBreak = {})
{
    // The keys as the known-answer payload has them, out of canonical order.
    std::string payload = kPayload;
    // The new member goes in just before kPayload's closing brace, so "node" follows "t" and the
    // keys stay out of canonical order. dump() quotes and escapes the URL.
    payload.insert(payload.size() - 1, ", \"node\": " + nlohmann::json(node.toStdString()).dump());
    const auto signer = OrvaneIdentity::fromSeed(vault::SecretBytes(vault::unhex(v::seedHex)));
    // The signature is taken over the canonical text, not over the payload as sent. This is why
    // key order and layout on the wire do not matter.
    const auto canonical = ProvenanceCheck::_canonicalJson(nlohmann::json::parse(payload));
    std::string sig = signer.sign(QString::fromStdString(canonical)).toStdString();
    // Position 64 is the middle of the 128-digit signature.
    sig.insert(64, sigBreak);
    return statement(payload, sig);
}

} // namespace

TEST(CanonicalJson, MatchesTheKnownAnswer)
{
    EXPECT_EQ(ProvenanceCheck::_canonicalJson(nlohmann::json::parse(kPayload)), kCanonical);
}

// Python-style numbers follow these rules. -0 as an integer becomes 0, while -0.0 stays. 1e2
// becomes 100.0, and 1e16 becomes 1e+16. 0.00001 becomes 1e-05. A float integer beyond the
// double's precision is rounded. An unsigned integer above the signed 64-bit range is kept
// exactly. Key order puts "" before "B", then "_", then "a", then "aa".
TEST(CanonicalJson, SortsKeysRecursivelyAndWritesValuesPlainly)
{
    struct Case {
        const char *input;
        const char *canonical;
    } cases[] = {
        {R"({"b":1,"a":{"d":[{"y":1,"x":2},[{"k":1,"j":0}]],"c":true}})",
         R"({"a":{"c":true,"d":[{"x":2,"y":1},[{"j":0,"k":1}]]},"b":1})"},
        {R"({"B":1,"a":2,"_":3,"aa":4,"":5})", R"({"":5,"B":1,"_":3,"a":2,"aa":4})"},
        // Strings: short escapes, \u00xx for the rest below 0x20, "/" and DEL and non-ASCII as themselves.
        {R"(["\b\t\n\f\r","\u0000\u001f","a/b","\u007f","日本","😀"])",
         "[\"\\b\\t\\n\\f\\r\",\"\\u0000\\u001f\",\"a/b\",\"\x7f\",\"日本\",\"😀\"]"},
        // Numbers as Python writes them.
        {"[12,-7,0,-0,1.0,0.1,2.5,100.0,1e2,1e15,1e16,1e22,0.0001,0.00001,-0.0,0.30000000000000004,5e-324,"
         "1.7976931348623157e308,123456789012345678.0,18446744073709551615]",
         "[12,-7,0,0,1.0,0.1,2.5,100.0,100.0,1000000000000000.0,1e+16,1e+22,0.0001,1e-05,-0.0,"
         "0.30000000000000004,5e-324,1.7976931348623157e+308,1.2345678901234568e+17,18446744073709551615]"},
        {"[null,true,false,[],{}]", "[null,true,false,[],{}]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProvenanceCheck::_canonicalJson(nlohmann::json::parse(c.input)), c.canonical) << c.input;
}

TEST(CanonicalJson, KeysSortByUtf16CodeUnits)
{
    // U+FF01 is one code unit 0xFF01; U+1F600 is the pair 0xD83D 0xDE00, which sorts first.
    const auto value = nlohmann::json::parse("{\"\xEF\xBC\x81\":1,\"\xF0\x9F\x98\x80\":2}");
    // A comparison of UTF-8 bytes would put U+FF01 (leading byte 0xEF) before U+1F600 (0xF0). This
    // case therefore tells the two orders apart.
    EXPECT_EQ(ProvenanceCheck::_canonicalJson(value), "{\"\xF0\x9F\x98\x80\":2,\"\xEF\xBC\x81\":1}");
}

TEST(CanonicalJson, HexDecodingSkipsWhiteSpaceAndRefusesBadDigits)
{
    EXPECT_EQ(ProvenanceCheck::_hexDecode(QStringLiteral(" 0a\nFF\t10 ")), QByteArray("\x0a\xff\x10", 3));
    // Three digits cannot form whole bytes, so an odd count throws just as non-hex digits do.
    EXPECT_ANY_THROW(ProvenanceCheck::_hexDecode(QStringLiteral("abc")));
    EXPECT_ANY_THROW(ProvenanceCheck::_hexDecode(QStringLiteral("zz")));
}

TEST_F(Provenance, ASignedStatementVerifiesWhateverTheKeyOrderOrLayout)
{
    // Keys in another order than the signer's, white space and line breaks in
    // the signature, and the node named with a trailing slash.
    HttpTestServer node;
    // "\\n" is a JSON escape inside the sig string, so the parsed signature holds a real line
    // break followed by two spaces.
    node.route(QStringLiteral("/provenance"), statementFor(node.base() + QStringLiteral("/"), "\\n  "));
    // Nothing is cached until a node has been asked.
    EXPECT_FALSE(ProvenanceCheck::cached(node.base()).has_value());
    EXPECT_TRUE(await(ProvenanceCheck::isMaintainerNode(node.base() + QStringLiteral("/"))));
    // The cache lookup strips trailing slashes just as the check does.
    EXPECT_EQ(ProvenanceCheck::cached(node.base() + QStringLiteral("//")), true);
    EXPECT_EQ(ProvenanceCheck::cached(node.base()), true);
    // The statement is fetched without the x-orvane-token header.
    EXPECT_TRUE(node.requests()[0].headers.value("x-orvane-token").isEmpty());
}

// "signed, but naming no node" carries a genuine signature of kPayload. It fails only because the
// payload has no "node" member.
TEST_F(Provenance, FailuresAreCachedAsFalse)
{
    const std::string otherPayload = R"({"a":1.0,"b":[],"m":null,"n":12,"t":true})";
    struct Case {
        const char *name;
        HttpReply reply;
    } cases[] = {
        {"404", HttpReply::json(404, R"({"error":"none"})")},
        {"signature of another payload", statement(otherPayload, kSig)},
        {"null payload", statement("null", kSig)},
        {"payload not an object", statement("[1]", kSig)},
        {"sig missing", HttpReply::json(200, R"({"payload":{}})")},
        {"signed, but naming no node", statement(kPayload, kSig)},
        {"sig not hex", statement(kPayload, "xyz")},
        {"not json", HttpReply{200, "<html>", "text/html"}},
        {"dropped", HttpReply{200, {}, {}, 0, true}},
    };
    for (auto &c : cases) {
        HttpTestServer node;
        node.route(QStringLiteral("/provenance"), c.reply);
        EXPECT_FALSE(await(ProvenanceCheck::isMaintainerNode(node.base()))) << c.name;
        EXPECT_EQ(ProvenanceCheck::cached(node.base()), false) << c.name;
        // The count is read after the first call rather than assumed to be one, because a dropped
        // connection can produce a repeated request.
        const auto asked = node.requests().size();
        EXPECT_FALSE(await(ProvenanceCheck::isMaintainerNode(node.base()))) << c.name;
        EXPECT_EQ(node.requests().size(), asked) << c.name << ": asked again";
    }
}

TEST_F(Provenance, AnotherMaintainerKeyDoesNotVerify)
{
    ProvenanceCheck::_reset(QString(64, QLatin1Char('0')));
    HttpTestServer node;
    node.route(QStringLiteral("/provenance"), statement(kPayload, kSig));
    EXPECT_FALSE(await(ProvenanceCheck::isMaintainerNode(node.base())));
}

// Both answers are delayed 150 ms, so the awaited task has to wait for both checks.
TEST_F(Provenance, PrimeAllChecksEveryNode)
{
    HttpTestServer signedNode, plainNode;
    signedNode.route(QStringLiteral("/provenance"),
                     HttpReply{200, statementFor(signedNode.base()).body, "application/json", 150});
    plainNode.route(QStringLiteral("/provenance"), HttpReply{404, "{}", "application/json", 150});
    await(ProvenanceCheck::primeAll({signedNode.base(), plainNode.base()}));
    EXPECT_EQ(ProvenanceCheck::cached(signedNode.base()), true);
    EXPECT_EQ(ProvenanceCheck::cached(plainNode.base()), false);
}

TEST_F(Provenance, AStatementCountsOnlyForTheNodeItNames)
{
    // The replaying node serves the genuine node's statement byte for byte.
    HttpTestServer genuine, replaying;
    genuine.route(QStringLiteral("/provenance"), statementFor(genuine.base()));
    // The handler rebuilds the genuine node's statement on every request.
    replaying.setHandler([&genuine](const HttpRequest &) { return statementFor(genuine.base()); });
    EXPECT_FALSE(await(ProvenanceCheck::isMaintainerNode(replaying.base())));
    EXPECT_TRUE(await(ProvenanceCheck::isMaintainerNode(genuine.base() + QStringLiteral("/"))));
    EXPECT_EQ(ProvenanceCheck::cached(replaying.base()), false);

    // Near misses of the name do not count either.
    const QString base = replaying.base();
    struct Case {
        const char *name;
        QString named;
    } cases[] = {
        {"another port", QStringLiteral("http://127.0.0.1:%1").arg(replaying.port() + 1)},
        {"a path below it", base + QStringLiteral("/x")},
        {"another scheme", QStringLiteral("https") + base.mid(4)},
        {"a prefix of it", base.left(base.size() - 1)},
    };
    // The replaying base has already been cached as false. Without a reset, each case would be
    // answered from the cache without any fetch.
    for (const auto &c : cases) {
        ProvenanceCheck::_reset(v::pubHex);
        replaying.setHandler([named = c.named](const HttpRequest &) { return statementFor(named); });
        EXPECT_FALSE(await(ProvenanceCheck::isMaintainerNode(base))) << c.name;
    }
}

TEST(CanonicalJson, TheVectorSignatureIsOverTheCanonicalBytes)
{
    const auto identity = OrvaneIdentity::fromSeed(vault::SecretBytes(vault::unhex(v::seedHex)));
    // This ties kSig to kCanonical, so the known-answer constants cannot drift apart unnoticed.
    EXPECT_EQ(identity.sign(QString::fromStdString(kCanonical)), QString::fromLatin1(kSig));
}
