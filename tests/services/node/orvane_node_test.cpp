/*
 * Drives OrvaneNode against a loopback HttpTestServer whose handler signs in anyone and hands
 * every other path to a swappable `rest` function, then checks what each operation sends, how
 * answers are read and how failures are worded. The fixture's node is built from a fixed seed, so
 * its public key, signatures and vault keys match the shared vectors and request bodies can be
 * compared as exact text. Tasks run to their end through await or waitFor, and `failure` turns an
 * expected exception into a value the test can inspect. The tests outside the fixture build their
 * own servers to check the sign-in deadline and a body-size limit from net_limits.
 */
#include "platform/memory/memory_platform.h"
#include "services/brain/brain_config.h"
#include "services/errors.h"
#include "services/node/net_limits.h"
#include "services/node/orvane_node.h"
#include "support/await.h"
#include "support/http_test_server.h"
#include "support/vectors.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPromise>
#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using namespace orvane::test;
using nlohmann::ordered_json;
namespace v = orvane::test::vectors;

namespace {

// The challenge every sign-in of the fixture's node receives; the login test recomputes the
// signature over exactly this text.
const QString kChallenge = QStringLiteral("orvane-login:c0ffee");

OrvaneIdentity vectorIdentity()
{
    // A fixed seed makes the identity reproducible: its public key is v::pubHex, and every vault
    // key and signature below can be written straight into expected bodies.
    return OrvaneIdentity::fromSeed(vault::SecretBytes(vault::unhex(v::seedHex)));
}

QString vk(const QString &beingId)
{
    // The vault key the identity derives for one being; expected request bodies embed it just as
    // it is returned here.
    return vectorIdentity().vaultKeyHex(beingId);
}

// Runs any operation to its end and forgets its result.
template <typename T> QCoro::Task<> discard(QCoro::Task<T> task)
{
    // Awaiting rethrows the task's failure to whoever awaits this one and drops the value, so
    // operations of any result type fit a single Task<> signature.
    co_await task;
}

// The exception an operation ends with, caught as E (nothing when it
// succeeds; a failure of another type fails the test).
template <typename E, typename T> std::optional<E> failure(QCoro::Task<T> &&task)
{
    try {
        // waitFor runs the task to its end before returning, so any exception it ends with is
        // caught right here.
        orvane::waitFor(std::move(task));
    } catch (const E &e) {
        // Returned by value: an exception of a class derived from E is copied as an E, which keeps
        // its message, kind and status readable by the caller.
        return e;
    } catch (const std::exception &e) {
        // Any other std::exception is a test failure and also yields nullopt, so a caller's
        // ASSERT_TRUE on the result stops the test as well.
        ADD_FAILURE() << "unexpected failure: " << e.what();
    }
    return std::nullopt;
}

// A loopback node that signs anyone in: the challenge is kChallenge and the
// token is whatever `token` holds when the login arrives. Everything else
// is answered by `rest`, or 200 {} when there is none.
class OrvaneNodeTest : public ::testing::Test {
protected:
    // The handler reads `token` and `rest` through `this` when each request arrives, so a test may
    // change either between calls without rebuilding the server.
    OrvaneNodeTest()
    {
        server.setHandler([this](const HttpRequest &r) {
            if (r.path == QStringLiteral("/auth/challenge"))
                return HttpReply::json(200, R"({"challenge":")" + kChallenge.toUtf8() + R"("})");
            if (r.path == QStringLiteral("/auth/login"))
                return HttpReply::json(200, R"({"token":")" + token + R"("})");
            // Any path besides the two sign-in steps goes to `rest`; with none set, every
            // operation sees status 200 with an empty JSON object.
            return rest ? rest(r) : HttpReply::json(200, "{}");
        });
    }

    // Each call gives a separate handle on the same server, identity and in-memory platform, and
    // such a handle starts with no token.
    OrvaneNode makeNode() const { return OrvaneNode(server.base(), vectorIdentity(), platform.platform()); }
    void signIn()
    {
        // An ASSERT inside this helper returns from the helper only; the calling test goes on, and
        // its later checks fail on their own if no sign-in happened.
        ASSERT_TRUE(await(node.login()));
        // Clearing the log leaves only the operation's own requests for the checks that follow.
        server.clearRequests();
    }
    QByteArray onlyBodyTo(const QString &path) const
    {
        // Exactly one request to the path is expected; when there is none, an empty body is
        // returned so the comparison fails instead of reading from an empty list.
        const auto sent = server.requestsTo(path);
        EXPECT_EQ(sent.size(), 1) << path.toStdString();
        return sent.isEmpty() ? QByteArray() : sent.first().body;
    }

    HttpTestServer server;
    MemoryPlatform platform;
    // The token the next login hands out; tests change it to tell one sign-in from the next.
    QByteArray token = "tok-1";
    // Answers every request that is not a sign-in step while it is set; tests replace it as they
    // go.
    std::function<HttpReply(const HttpRequest &)> rest;
    // Declared after server and platform because members are built in declaration order and
    // makeNode reads both of them.
    OrvaneNode node = makeNode();
};

// ---- sign-in ---------------------------------------------------------------------

TEST_F(OrvaneNodeTest, LoginSignsTheChallengeAsTextAndKeepsTheToken)
{
    // A new handle holds no token until a login succeeds.
    EXPECT_FALSE(node.token().has_value());
    ASSERT_TRUE(await(node.login()));
    EXPECT_EQ(node.token(), QStringLiteral("tok-1"));
    // The challenge request carries the public key and nothing else.
    EXPECT_EQ(onlyBodyTo(QStringLiteral("/auth/challenge")), (R"({"pubkey":")" + v::pubHex + R"("})").toUtf8());
    // The signature covers the challenge as text, exactly as the node sent it.
    const QString sig = vectorIdentity().sign(kChallenge);
    // The login body is compared as exact text, so the key order pubkey, challenge, sig is part of
    // what is checked.
    EXPECT_EQ(
        onlyBodyTo(QStringLiteral("/auth/login")),
        (R"({"pubkey":")" + v::pubHex + R"(","challenge":")" + kChallenge + R"(","sig":")" + sig + R"("})").toUtf8());

    // Signing in again while a token is held still sends none of it.
    token = "tok-2";
    ASSERT_TRUE(await(node.login()));
    EXPECT_EQ(node.token(), QStringLiteral("tok-2"));
    // Nothing has cleared the log since the fixture was built, so this checks every request of
    // both sign-ins, including those sent while "tok-1" was held.
    for (const auto &r : server.requests()) {
        EXPECT_FALSE(r.headers.contains("x-orvane-token")) << r.path.toStdString();
        EXPECT_EQ(r.headers.value("content-type"), QByteArray("application/json"));
    }
}

TEST_F(OrvaneNodeTest, LoginOutcomes)
{
    // Fixes what a second sign-in leaves behind: a refused challenge or a refused login keeps the
    // old token, a successful login without a usable token clears it, and a refused challenge
    // never reaches the login step.
    const struct {
        const char *name;
        HttpReply challenge;
        HttpReply login;
        bool result;
        std::optional<QString> tokenAfter; // the node held "tok-1" before
        int loginRequests;
    } cases[] = {
        {"challenge refused", HttpReply::json(500, "{}"), HttpReply::json(200, R"({"token":"new"})"), false,
         QStringLiteral("tok-1"), 0},
        {"login refused", HttpReply::json(200, R"({"challenge":"c"})"), HttpReply::json(403, R"({"error":"bad sig"})"),
         false, QStringLiteral("tok-1"), 1},
        {"login gives no token", HttpReply::json(200, R"({"challenge":"c"})"), HttpReply::json(200, "{}"), false,
         std::nullopt, 1},
        {"login gives a null token", HttpReply::json(200, R"({"challenge":"c"})"),
         HttpReply::json(200, R"({"token":null})"), false, std::nullopt, 1},
        {"login gives a token", HttpReply::json(200, R"({"challenge":"c","expires_in":120})"),
         HttpReply::json(200, R"({"token":"new"})"), true, QStringLiteral("new"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A node of its own per case: the first sign-in succeeds with
        // "tok-1", the second gets the case's answers.
        bool scripted = false;
        // `scripted` switches the answers after the first sign-in, so one server plays both the
        // good node and the case; every path other than the challenge gets a login answer.
        HttpTestServer own([&](const HttpRequest &r) {
            if (r.path == QStringLiteral("/auth/challenge"))
                return scripted ? c.challenge : HttpReply::json(200, R"({"challenge":"c0"})");
            return scripted ? c.login : HttpReply::json(200, R"({"token":"tok-1"})");
        });
        // Const, yet login changes its token: the sign-in state sits behind the handle, not in the
        // handle's own members.
        const OrvaneNode fresh(own.base(), vectorIdentity(), platform.platform());
        ASSERT_TRUE(await(fresh.login()));
        // From here on the case's answers are served, and the cleared log counts only this
        // sign-in's login requests.
        scripted = true;
        own.clearRequests();
        EXPECT_EQ(await(fresh.login()), c.result);
        // E.g. "login gives no token": the challenge passes, one login request goes out, login()
        // returns false and the held "tok-1" is gone.
        EXPECT_EQ(fresh.token(), c.tokenAfter);
        EXPECT_EQ(own.requestsTo(QStringLiteral("/auth/login")).size(), c.loginRequests);
    }
}

TEST_F(OrvaneNodeTest, MalformedSignInAnswersAreErrors)
{
    // A route set on the fixture's server answers that path in place of its handler; a challenge
    // answer that is not JSON fails as FormatError.
    server.route(QStringLiteral("/auth/challenge"), HttpReply::json(200, "not json"));
    EXPECT_TRUE(failure<FormatError>(node.login()));
    server.route(QStringLiteral("/auth/challenge"), HttpReply::json(200, R"({"challenge":42})"));
    // JSON whose challenge is a number is read but refused as an OrvaneError of kind Type.
    const auto wrongType = failure<OrvaneError>(node.login());
    ASSERT_TRUE(wrongType);
    EXPECT_EQ(wrongType->kind(), OrvaneError::Kind::Type);
    server.route(QStringLiteral("/auth/challenge"), HttpReply::json(200, R"({"challenge":"c"})"));
    // A login answer whose token is a number throws as well, rather than counting as a sign-in
    // that returned false.
    server.route(QStringLiteral("/auth/login"), HttpReply::json(200, R"({"token":7})"));
    EXPECT_TRUE(failure<OrvaneError>(node.login()));
}

TEST_F(OrvaneNodeTest, AChallengeShapedLikeASignedRecordIsNeverSigned)
{
    // The text a grant's signature covers: signing it as a "challenge" would
    // hand the node a valid grant to the user's being.
    const QByteArray grantForm =
        R"({"being":"atlas","capability":"push","expires":1731536000,"grantor":")" + v::pubHex.toUtf8() +
        R"(","issued":1700000000,"subject":"abababababababababababababababababababababababababababababababab"})";
    // Built with ordered_json so the record's text becomes a properly escaped JSON string inside
    // the challenge answer.
    ordered_json offer;
    offer["challenge"] = grantForm.toStdString();
    server.route(QStringLiteral("/auth/challenge"), HttpReply::json(200, QByteArray::fromStdString(offer.dump())));
    // The refusal comes before the login step: nothing is signed or sent and no token is taken.
    EXPECT_TRUE(failure<FormatError>(node.login()));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/auth/login")).isEmpty());
    EXPECT_FALSE(node.token().has_value());
}

// ---- the refused-token rule -----------------------------------------------------

TEST_F(OrvaneNodeTest, A401SignsInAndRepeatsOnceWithTheNewToken)
{
    signIn();
    token = "tok-fresh";
    // Only a request carrying "tok-fresh" is served; "tok-1", which signIn left held, gets 401.
    // Trace: /beings with tok-1 is refused, a sign-in fetches tok-fresh, and the repeat succeeds
    // with an empty list.
    rest = [](const HttpRequest &r) {
        return r.headers.value("x-orvane-token") == "tok-fresh" ? HttpReply::json(200, R"({"beings":[]})")
                                                                : HttpReply::json(401, R"({"error":"expired"})");
    };
    EXPECT_TRUE(await(node.beings()).isEmpty());
    const auto sent = server.requestsTo(QStringLiteral("/beings"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].headers.value("x-orvane-token"), QByteArray("tok-1"));
    EXPECT_EQ(sent[1].headers.value("x-orvane-token"), QByteArray("tok-fresh"));
    // The repeat sends the same body as the first try.
    EXPECT_EQ(sent[0].body, QByteArray("{}"));
    EXPECT_EQ(sent[1].body, sent[0].body);
    // The new token stays held for later calls.
    EXPECT_EQ(node.token(), QStringLiteral("tok-fresh"));
}

TEST_F(OrvaneNodeTest, ASecond401IsReportedWithTheRepeatsDetail)
{
    int calls = 0;
    // Each refusal is numbered so the message shows which answer it came from.
    rest = [&calls](const HttpRequest &) {
        return HttpReply::json(401, R"({"error":"refused #)" + QByteArray::number(++calls) + R"("})");
    };
    const auto e = failure<NodeError>(node.beings());
    ASSERT_TRUE(e);
    // The error is built from the repeat's answer, number 2, and the node signed in only once
    // between the two tries.
    EXPECT_EQ(e->message(), QStringLiteral("list beings failed (401): refused #2"));
    EXPECT_EQ(e->status(), 401);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/auth/login")).size(), 1);
}

TEST_F(OrvaneNodeTest, AFailedSignInReportsTheFirst401)
{
    // Sign-in cannot succeed here, so the node gives up after the first 401.
    server.route(QStringLiteral("/auth/challenge"), HttpReply::json(500, "down"));
    rest = [](const HttpRequest &) { return HttpReply::json(401, "first"); };
    const auto e = failure<NodeError>(node.beings());
    ASSERT_TRUE(e);
    // errorText puts "Exception: " before the message, and the plain-text body of the 401 is its
    // detail.
    EXPECT_EQ(errorText(*e), QStringLiteral("Exception: list beings failed (401): first"));
    // No repeat follows a failed sign-in, and a refused challenge never leads to a login request.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/beings")).size(), 1);
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/auth/login")).isEmpty());
}

TEST_F(OrvaneNodeTest, NoSignInWithoutAuthOrRetry)
{
    signIn();
    rest = [](const HttpRequest &) { return HttpReply::json(401, "no"); };
    const struct {
        bool auth, retry;
        QByteArray tokenHeader;
    } cases[] = {{false, true, QByteArray()}, {true, false, "tok-1"}};
    for (const auto &c : cases) {
        server.clearRequests();
        // _post hands the 401 back as a response instead of throwing, so its status and text can
        // be read.
        const HttpResponse r = await(node._post(QStringLiteral("/x"), ordered_json::object(), c.auth, c.retry));
        EXPECT_EQ(r.status, 401);
        EXPECT_EQ(r.text(), QStringLiteral("no"));
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().first().headers.value("x-orvane-token"), c.tokenHeader);
    }
}

TEST_F(OrvaneNodeTest, SignInErrorsDuringTheRepeatReachTheCaller)
{
    rest = [](const HttpRequest &) { return HttpReply::json(401, "{}"); };
    // The 401 leads to a sign-in whose challenge answer is HTML, and the FormatError from that
    // sign-in is what save throws.
    server.route(QStringLiteral("/auth/challenge"), HttpReply::json(200, "<html>"));
    EXPECT_TRUE(failure<FormatError>(node.save(QStringLiteral("atlas"), QStringLiteral("m"))));
}

TEST_F(OrvaneNodeTest, TransportFailuresSurfaceUnchanged)
{
    // The same reply form that ends as a Transport failure in the client's own tests.
    rest = [](const HttpRequest &) { return HttpReply{200, {}, {}, 0, true}; };
    EXPECT_TRUE(failure<NetworkError>(node.beings()));
    // Leave ignores whatever the node answers, but not a failed connection.
    EXPECT_TRUE(failure<NetworkError>(node.leave(QStringLiteral("atlas"))));
    // A node at port 1 on loopback, where the sign-in fails with a NetworkError.
    const OrvaneNode closed(QStringLiteral("http://127.0.0.1:1"), vectorIdentity(), platform.platform());
    EXPECT_TRUE(failure<NetworkError>(closed.login()));
}

// ---- the message rule -------------------------------------------------------------

// A failure reads as one short line for people: the node's own words when it
// sent some, else the status and its reason; never a page of markup. The whole
// body stays with the error for the debug log.
TEST_F(OrvaneNodeTest, FailedAnswersCarryLabelStatusAndOneLineOfDetail)
{
    // A proxy's HTML error page with CRLF line ends.
    const QByteArray proxyPage =
        "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad "
        "Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
    // 405 bytes: "word ", its space included, then 400 x. The detail keeps the first 159
    // characters and adds an ellipsis, 160 in all.
    const QByteArray longWords = "word " + QByteArray("x").repeated(400);
    // A text "error" or "detail" in a JSON object is the detail, with runs of white space joined
    // into one space; a non-text error, null, other keys or a non-object give the status with its
    // reason phrase; plain text is used as it is; HTML, bytes that are not UTF-8 and empty bodies
    // never are. 599 has no reason phrase, and 201 is not the success save needs.
    const struct {
        int status;
        QByteArray body;
        QByteArray contentType;
        QString message;
    } cases[] = {
        {500, R"({"error":"disk full"})", "application/json", QStringLiteral("save failed (500): disk full")},
        {503, R"({"detail":"restarting"})", "application/json", QStringLiteral("save failed (503): restarting")},
        {500, R"({"error":"a\n\n  b"})", "application/json", QStringLiteral("save failed (500): a b")},
        {400, R"({"error":12})", "application/json", QStringLiteral("save failed (400 Bad Request)")},
        {500, R"({"error":null})", "application/json", QStringLiteral("save failed (500 Internal Server Error)")},
        {500, R"({"error":{"code":1}})", "application/json", QStringLiteral("save failed (500 Internal Server Error)")},
        {502, R"({"message":"x"})", "application/json", QStringLiteral("save failed (502 Bad Gateway)")},
        {503, "plain text", "text/plain", QStringLiteral("save failed (503): plain text")},
        {404, R"(["error"])", "application/json", QStringLiteral("save failed (404 Not Found)")},
        {500, "", "application/json", QStringLiteral("save failed (500 Internal Server Error)")},
        {502, proxyPage, "text/html", QStringLiteral("save failed (502 Bad Gateway)")},
        {502, proxyPage, "application/octet-stream", QStringLiteral("save failed (502 Bad Gateway)")},
        {500, "\xff\xfe not text", "text/plain", QStringLiteral("save failed (500 Internal Server Error)")},
        {599, "", "text/plain", QStringLiteral("save failed (599)")},
        {201, R"({"version":3})", "application/json", QStringLiteral("save failed (201)")},
        {500, longWords, "text/plain",
         QStringLiteral("save failed (500): ") + QString::fromUtf8(longWords.left(159)) + QChar(0x2026)},
    };
    for (const auto &c : cases) {
        // Captured by reference: the loop's `c` lives until failure() has run the save to its end.
        rest = [&c](const HttpRequest &) {
            HttpReply reply = HttpReply::json(c.status, c.body);
            reply.contentType = c.contentType;
            return reply;
        };
        const auto e = failure<NodeError>(node.save(QStringLiteral("atlas"), QStringLiteral("m")));
        ASSERT_TRUE(e) << c.body.constData();
        EXPECT_EQ(e->message(), c.message);
        EXPECT_EQ(e->status(), c.status);
        // The whole body stays with the error, markup and all.
        EXPECT_EQ(e->body(), c.body);
    }
}

TEST_F(OrvaneNodeTest, ASuccessThatIsNotAJsonObjectIsADecodeOrTypeError)
{
    // A list is valid JSON but not an object: a Type error, worded without the "label failed
    // (status)" form of a node refusal.
    rest = [](const HttpRequest &) { return HttpReply::json(200, "[1,2]"); };
    const auto notObject = failure<OrvaneError>(node.beings());
    ASSERT_TRUE(notObject);
    EXPECT_EQ(notObject->kind(), OrvaneError::Kind::Type);
    EXPECT_FALSE(notObject->message().contains(QStringLiteral(" failed (")));

    rest = [](const HttpRequest &) { return HttpReply::json(200, "ok"); };
    // Text that is not JSON at all fails as FormatError instead.
    EXPECT_TRUE(failure<FormatError>(node.create(QStringLiteral("atlas"), BeingSeed{})));
}

// Every operation, fed a 500 with an error text, must report under its own label: the expected
// message is the label followed by " failed (500): boom", and the text and base64 writes share
// "write file".
TEST_F(OrvaneNodeTest, EachOperationFailsUnderItsOwnLabel)
{
    using Op = std::function<QCoro::Task<>(const OrvaneNode &)>;
    const QString id = QStringLiteral("atlas");
    const struct {
        QString label;
        Op op;
    } cases[] = {
        {QStringLiteral("list beings"), [](const OrvaneNode &n) { return discard(n.beings()); }},
        {QStringLiteral("being info"), [id](const OrvaneNode &n) { return discard(n.beingInfo(id)); }},
        {QStringLiteral("create"), [id](const OrvaneNode &n) { return n.create(id, BeingSeed{}); }},
        {QStringLiteral("fork"), [id](const OrvaneNode &n) { return n.fork(id, QStringLiteral("b")); }},
        {QStringLiteral("save"), [id](const OrvaneNode &n) { return discard(n.save(id, QStringLiteral("m"))); }},
        {QStringLiteral("edit"), [id](const OrvaneNode &n) { return n.edit(id, BeingPatch{}); }},
        {QStringLiteral("history"), [id](const OrvaneNode &n) { return discard(n.history(id)); }},
        {QStringLiteral("lock"), [id](const OrvaneNode &n) { return n.lockVersion(id, 1); }},
        {QStringLiteral("unlock"), [id](const OrvaneNode &n) { return n.unlockVersion(id, 1); }},
        {QStringLiteral("publish"), [id](const OrvaneNode &n) { return discard(n.publishBeing(id)); }},
        {QStringLiteral("unpublish"), [id](const OrvaneNode &n) { return discard(n.unpublishBeing(id)); }},
        {QStringLiteral("set unseal date"), [id](const OrvaneNode &n) { return discard(n.sealUntil(id, {})); }},
        {QStringLiteral("clear"), [id](const OrvaneNode &n) { return n.clearSessions(id); }},
        {QStringLiteral("share"), [](const OrvaneNode &n) { return n.shareGrant(ordered_json::object()); }},
        {QStringLiteral("read file"),
         [id](const OrvaneNode &n) { return discard(n.fileRead(id, QStringLiteral("a"))); }},
        {QStringLiteral("write file"),
         [id](const OrvaneNode &n) { return discard(n.fileWrite(id, QStringLiteral("a"), QStringLiteral("t"))); }},
        {QStringLiteral("write file"),
         [id](const OrvaneNode &n) {
             return discard(n.fileWriteBytes(id, QStringLiteral("a"), QStringLiteral("AA==")));
         }},
        {QStringLiteral("delete file"), [id](const OrvaneNode &n) { return n.fileDelete(id, QStringLiteral("a")); }},
        {QStringLiteral("add resource"),
         [id](const OrvaneNode &n) { return n.addResource(id, QStringLiteral("t"), QStringLiteral("x")); }},
        {QStringLiteral("fetch resource from url"),
         [id](const OrvaneNode &n) { return discard(n.resourceFromUrl(id, QStringLiteral("https://e.x"), {})); }},
        {QStringLiteral("set avatar"),
         [id](const OrvaneNode &n) { return discard(n.setAvatar(id, QStringLiteral("AA=="))); }},
        {QStringLiteral("list PRs"), [id](const OrvaneNode &n) { return discard(n.prList(id)); }},
        {QStringLiteral("reject PR"), [id](const OrvaneNode &n) { return n.prReject(id, QStringLiteral("p1")); }},
        {QStringLiteral("merge PR"),
         [id](const OrvaneNode &n) { return discard(n.prMerge(id, QStringLiteral("p1"))); }},
    };
    // Signed in first so each case's request goes out with a token held.
    signIn();
    rest = [](const HttpRequest &) { return HttpReply::json(500, R"({"error":"boom"})"); };
    for (const auto &c : cases) {
        const auto e = failure<NodeError>(c.op(node));
        ASSERT_TRUE(e) << c.label.toStdString();
        EXPECT_EQ(e->message(), c.label + QStringLiteral(" failed (500): boom"));
    }
}

// ---- what each operation sends ------------------------------------------------------

TEST_F(OrvaneNodeTest, EachOperationSendsItsKeysInOrder)
{
    using Op = std::function<QCoro::Task<>(const OrvaneNode &)>;
    const QString a = QStringLiteral("atlas");
    const QString va = vk(a);
    const QString vb = vk(QStringLiteral("atlas-mine"));
    // Name, base and three numbers, which the body sends as focus, warmth and openness.
    const BeingSeed seed{QStringLiteral("Atlas"), QStringLiteral("I carry the sky."), 12, 7, 3};
    const BeingPatch modelPatch{.model = QStringLiteral("m-1")};
    const BeingPatch identityPatch{.name = QStringLiteral("Atlas"), .base = QStringLiteral("New core")};
    // The grant is passed on as built; the expected body wraps its dump under "grant".
    const ordered_json grant = vectorIdentity().createGrant(QStringLiteral("ab").repeated(32), a, true,
                                                            QStringLiteral("push"), 365, 1700000000);

    // Bodies are compared as exact text, so key order and which keys appear are both checked; most
    // calls carry vault_key, while history, lock, unlock, unpublish, seal_until, leave,
    // clear_sessions and the PR calls do not.
    const struct {
        QString path;
        Op op;
        QString body;
    } cases[] = {
        {QStringLiteral("/beings"), [](const OrvaneNode &n) { return discard(n.beings()); }, QStringLiteral("{}")},
        {QStringLiteral("/being_info"), [a](const OrvaneNode &n) { return discard(n.beingInfo(a)); },
         QStringLiteral(R"({"being_id":"atlas","vault_key":"%1"})").arg(va)},
        {QStringLiteral("/wake"), [a](const OrvaneNode &n) { return discard(n.wake(a)); },
         QStringLiteral(R"({"being_id":"atlas","vault_key":"%1"})").arg(va)},
        {QStringLiteral("/talk"),
         [a](const OrvaneNode &n) { return discard(n.talk(a, QStringLiteral("Hi \"you\" — ☀\n"))); },
         QStringLiteral(R"({"being_id":"atlas","text":"Hi \"you\" — ☀\n","vault_key":"%1"})").arg(va)},
        {QStringLiteral("/create"), [a, seed](const OrvaneNode &n) { return n.create(a, seed); },
         QStringLiteral(R"({"being_id":"atlas","vault_key":"%1","seed":{"name":"Atlas","base":"I carry the sky.",)"
                        R"("layers":{},"stats":{"focus":12,"warmth":7,"openness":3}}})")
             .arg(va)},
        {QStringLiteral("/fork"), [a](const OrvaneNode &n) { return n.fork(a, QStringLiteral("atlas-mine")); },
         QStringLiteral(R"({"being_id":"atlas","new_being_id":"atlas-mine","src_vault_key":"%1","new_vault_key":"%2"})")
             .arg(va, vb)},
        {QStringLiteral("/fork"), [a](const OrvaneNode &n) { return n.fork(a, QStringLiteral("atlas-mine"), 3); },
         QStringLiteral(
             R"({"being_id":"atlas","new_being_id":"atlas-mine","src_vault_key":"%1","new_vault_key":"%2","version":3})")
             .arg(va, vb)},
        {QStringLiteral("/save"),
         [a](const OrvaneNode &n) { return discard(n.save(a, QStringLiteral("edited identity"))); },
         QStringLiteral(R"({"being_id":"atlas","message":"edited identity","lock":false,"vault_key":"%1"})").arg(va)},
        {QStringLiteral("/edit"), [a, modelPatch](const OrvaneNode &n) { return n.edit(a, modelPatch); },
         QStringLiteral(R"({"being_id":"atlas","patch":{"config":{"model":"m-1"}},"vault_key":"%1"})").arg(va)},
        {QStringLiteral("/edit"), [a, identityPatch](const OrvaneNode &n) { return n.edit(a, identityPatch); },
         QStringLiteral(R"({"being_id":"atlas","patch":{"name":"Atlas","base":"New core"},"vault_key":"%1"})").arg(va)},
        {QStringLiteral("/history"), [a](const OrvaneNode &n) { return discard(n.history(a)); },
         QStringLiteral(R"({"being_id":"atlas"})")},
        {QStringLiteral("/lock"), [a](const OrvaneNode &n) { return n.lockVersion(a, 4); },
         QStringLiteral(R"({"being_id":"atlas","version":4})")},
        {QStringLiteral("/unlock"), [a](const OrvaneNode &n) { return n.unlockVersion(a, 4); },
         QStringLiteral(R"({"being_id":"atlas","version":4})")},
        {QStringLiteral("/publish"), [a](const OrvaneNode &n) { return discard(n.publishBeing(a)); },
         QStringLiteral(R"({"being_id":"atlas","vault_key":"%1"})").arg(va)},
        {QStringLiteral("/unpublish"), [a](const OrvaneNode &n) { return discard(n.unpublishBeing(a)); },
         QStringLiteral(R"({"being_id":"atlas"})")},
        {QStringLiteral("/seal_until"),
         [a](const OrvaneNode &n) { return discard(n.sealUntil(a, QStringLiteral("2030-01-31T00:00:00.000Z"))); },
         QStringLiteral(R"({"being_id":"atlas","unseal_at":"2030-01-31T00:00:00.000Z"})")},
        {QStringLiteral("/seal_until"), [a](const OrvaneNode &n) { return discard(n.sealUntil(a, QString())); },
         QStringLiteral(R"({"being_id":"atlas","unseal_at":""})")},
        {QStringLiteral("/leave"), [a](const OrvaneNode &n) { return n.leave(a); },
         QStringLiteral(R"({"being_id":"atlas"})")},
        {QStringLiteral("/clear_sessions"), [a](const OrvaneNode &n) { return n.clearSessions(a); },
         QStringLiteral(R"({"being_id":"atlas"})")},
        {QStringLiteral("/grant"), [grant](const OrvaneNode &n) { return n.shareGrant(grant); },
         QStringLiteral(R"({"grant":%1})").arg(QString::fromStdString(grant.dump()))},
        {QStringLiteral("/file_read"),
         [a](const OrvaneNode &n) { return discard(n.fileRead(a, QStringLiteral("notes/a.md"))); },
         QStringLiteral(R"({"being_id":"atlas","path":"notes/a.md","vault_key":"%1"})").arg(va)},
        {QStringLiteral("/file_write"),
         [a](const OrvaneNode &n) {
             return discard(n.fileWrite(a, QStringLiteral("notes/a.md"), QStringLiteral("# hi")));
         },
         QStringLiteral(R"({"being_id":"atlas","path":"notes/a.md","content":"# hi","vault_key":"%1"})").arg(va)},
        {QStringLiteral("/file_write"),
         [a](const OrvaneNode &n) {
             return discard(n.fileWriteBytes(a, QStringLiteral("img/x.png"), QStringLiteral("iVBO")));
         },
         QStringLiteral(R"({"being_id":"atlas","path":"img/x.png","content":"iVBO","enc":"b64","vault_key":"%1"})")
             .arg(va)},
        {QStringLiteral("/file_delete"),
         [a](const OrvaneNode &n) { return n.fileDelete(a, QStringLiteral("notes/a.md")); },
         QStringLiteral(R"({"being_id":"atlas","path":"notes/a.md","vault_key":"%1"})").arg(va)},
        {QStringLiteral("/resource"),
         [a](const OrvaneNode &n) { return n.addResource(a, QStringLiteral("Sky"), QStringLiteral("Blue, mostly.")); },
         QStringLiteral(R"({"being_id":"atlas","title":"Sky","text":"Blue, mostly.","vault_key":"%1"})").arg(va)},
        {QStringLiteral("/resource_url"),
         [a](const OrvaneNode &n) {
             return discard(n.resourceFromUrl(a, QStringLiteral("https://e.x/p"), QStringLiteral("Page")));
         },
         QStringLiteral(R"({"being_id":"atlas","url":"https://e.x/p","title":"Page","vault_key":"%1"})").arg(va)},
        {QStringLiteral("/resource_url"),
         [a](const OrvaneNode &n) { return discard(n.resourceFromUrl(a, QStringLiteral("https://e.x/p"), QString())); },
         QStringLiteral(R"({"being_id":"atlas","url":"https://e.x/p","vault_key":"%1"})").arg(va)},
        {QStringLiteral("/set_avatar"),
         [a](const OrvaneNode &n) { return discard(n.setAvatar(a, QStringLiteral("/9j/"))); },
         QStringLiteral(R"({"being_id":"atlas","data_b64":"/9j/","vault_key":"%1"})").arg(va)},
        {QStringLiteral("/pr/list"), [a](const OrvaneNode &n) { return discard(n.prList(a)); },
         QStringLiteral(R"({"being_id":"atlas","status":"open"})")},
        {QStringLiteral("/pr/merge"), [a](const OrvaneNode &n) { return discard(n.prMerge(a, QStringLiteral("p-7"))); },
         QStringLiteral(R"({"being_id":"atlas","pr_id":"p-7"})")},
        {QStringLiteral("/pr/reject"), [a](const OrvaneNode &n) { return n.prReject(a, QStringLiteral("p-7")); },
         QStringLiteral(R"({"being_id":"atlas","pr_id":"p-7","reason":""})")},
    };
    signIn();
    // Optional values differ: fork adds "version" only when one is given, resource_url drops an
    // empty title, seal_until still sends an empty date as "" and PR reject always sends a reason.
    for (const auto &c : cases) {
        server.clearRequests();
        // Each operation is awaited to its end; then exactly one POST with the held token and a
        // JSON content type must have been sent.
        await(c.op(node));
        ASSERT_EQ(server.requests().size(), 1) << c.path.toStdString();
        const HttpRequest &sent = server.requests().first();
        EXPECT_EQ(sent.method, QByteArray("POST"));
        EXPECT_EQ(sent.path, c.path);
        // Talk's quotes and newline arrive escaped, while its dash and sun sign stay as plain
        // UTF-8 characters.
        EXPECT_EQ(QString::fromUtf8(sent.body), c.body) << c.path.toStdString();
        EXPECT_EQ(sent.headers.value("x-orvane-token"), QByteArray("tok-1")) << c.path.toStdString();
        EXPECT_EQ(sent.headers.value("content-type"), QByteArray("application/json"));
    }
}

TEST_F(OrvaneNodeTest, ARequestThatIsNotUtf8IsRefusedBeforeItLeaves)
{
    ordered_json grant;
    // Two bytes that do not form UTF-8 inside an otherwise plain text.
    grant["subject"] = std::string("Atl\xff\xfes");
    EXPECT_TRUE(failure<FormatError>(node.shareGrant(grant)));
    // The check comes before sending: the server sees nothing.
    EXPECT_TRUE(server.requests().isEmpty());
}

// ---- how answers are read -----------------------------------------------------------

TEST_F(OrvaneNodeTest, VersionAnswers)
{
    // A missing or null version reads as 0; a text, a fraction, or 2^64−1, which lies beyond
    // qint64's maximum of 9223372036854775807, is a Type error.
    const struct {
        QByteArray body;
        std::optional<qint64> version; // nothing: a type error
    } cases[] = {
        {"{}", 0},
        {R"({"version":null})", 0},
        {R"({"version":7})", 7},
        {R"({"version":"7"})", std::nullopt},
        {R"({"version":7.5})", std::nullopt},
        {R"({"version":18446744073709551615})", std::nullopt},
    };
    for (const auto &c : cases) {
        rest = [&c](const HttpRequest &) { return HttpReply::json(200, c.body); };
        using Call = std::function<QCoro::Task<qint64>()>;
        // The four calls that answer with a version share one reader, so each case is checked
        // against all four.
        for (const Call &call :
             {Call([this] { return node.save(QStringLiteral("a"), QStringLiteral("m")); }),
              Call([this] { return node.fileWrite(QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("t")); }),
              Call([this] {
                  return node.fileWriteBytes(QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("AA"));
              }),
              Call([this] { return node.setAvatar(QStringLiteral("a"), QStringLiteral("AA")); })}) {
            if (c.version) {
                EXPECT_EQ(await(call()), *c.version) << c.body.constData();
            } else {
                const auto e = failure<OrvaneError>(call());
                ASSERT_TRUE(e) << c.body.constData();
                EXPECT_EQ(e->kind(), OrvaneError::Kind::Type);
            }
        }
    }
}

TEST_F(OrvaneNodeTest, ListAnswers)
{
    // Missing or null lists read as empty, entries missing fields still count, and a list that is
    // a text or holds a non-object fails the whole call.
    const struct {
        QByteArray body;
        std::optional<int> count; // nothing: a type error
    } cases[] = {
        {"{}", 0},
        {R"({"history":null,"prs":null})", 0},
        {R"({"history":[{"version":1,"message":"m","ts":"2030-01-01T10:00:00Z","locked":false},{"version":2}],)"
         R"("prs":[{"id":"p1","message":"m","summary":"s"},{"id":"p2"}]})",
         2},
        {R"({"history":"x","prs":"x"})", std::nullopt},
        {R"({"history":[1],"prs":[1]})", std::nullopt},
    };
    for (const auto &c : cases) {
        rest = [&c](const HttpRequest &) { return HttpReply::json(200, c.body); };
        if (c.count) {
            const auto versions = await(node.history(QStringLiteral("a")));
            const auto proposals = await(node.prList(QStringLiteral("a")));
            EXPECT_EQ(versions.size(), *c.count) << c.body.constData();
            EXPECT_EQ(proposals.size(), *c.count) << c.body.constData();
        } else {
            EXPECT_TRUE(failure<OrvaneError>(node.history(QStringLiteral("a"))));
            EXPECT_TRUE(failure<OrvaneError>(node.prList(QStringLiteral("a"))));
        }
    }
    // Missing fields take defaults: the message is empty while the given version and lock are
    // kept.
    rest = [](const HttpRequest &) { return HttpReply::json(200, R"({"history":[{"version":3,"locked":true}]})"); };
    const auto versions = await(node.history(QStringLiteral("a")));
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(versions.first().version, 3);
    EXPECT_TRUE(versions.first().locked);
    EXPECT_TRUE(versions.first().message.isEmpty());
}

TEST_F(OrvaneNodeTest, SealAndFileAnswers)
{
    // A missing or null unseal_at reads as no date, and other keys beside it are ignored.
    const struct {
        QByteArray body;
        std::optional<QString> unsealAt;
    } seals[] = {
        {"{}", std::nullopt},
        {R"({"unseal_at":null})", std::nullopt},
        {R"({"ok":true,"unseal_at":"2030-01-31T00:00:00.000Z"})", QStringLiteral("2030-01-31T00:00:00.000Z")},
    };
    for (const auto &c : seals) {
        rest = [&c](const HttpRequest &) { return HttpReply::json(200, c.body); };
        EXPECT_EQ(await(node.sealUntil(QStringLiteral("a"), QString())), c.unsealAt) << c.body.constData();
    }
    rest = [](const HttpRequest &) { return HttpReply::json(200, R"({"unseal_at":1})"); };
    // A number where the date's text should be is an error.
    EXPECT_TRUE(failure<OrvaneError>(node.sealUntil(QStringLiteral("a"), QString())));

    rest = [](const HttpRequest &) { return HttpReply::json(200, R"({"content":"hello"})"); };
    const FileContent plain = await(node.fileRead(QStringLiteral("a"), QStringLiteral("n.md")));
    // Without "enc" the content is taken as utf8.
    EXPECT_EQ(plain.encoding, QStringLiteral("utf8"));
    EXPECT_EQ(plain.content, QStringLiteral("hello"));
    rest = [](const HttpRequest &) { return HttpReply::json(200, R"({"content":"aGk=","enc":"b64"})"); };
    const FileContent bytes = await(node.fileRead(QStringLiteral("a"), QStringLiteral("n.bin")));
    EXPECT_EQ(bytes.encoding, QStringLiteral("b64"));
    EXPECT_EQ(bytes.content, QStringLiteral("aGk="));
    rest = [](const HttpRequest &) { return HttpReply::json(200, R"({"content":"aGk=","enc":1})"); };
    // An encoding that is not text fails the read.
    EXPECT_TRUE(failure<OrvaneError>(node.fileRead(QStringLiteral("a"), QStringLiteral("n.bin"))));
}

TEST_F(OrvaneNodeTest, WakeAndTalkFailuresSayWhatTheNodeSaid)
{
    // "detail" carries the node's words, ellipsis included, into both messages.
    rest = [](const HttpRequest &) { return HttpReply::json(503, R"({"detail":"the node is restarting…"})"); };
    const auto wake = failure<NodeError>(node.wake(QStringLiteral("a")));
    ASSERT_TRUE(wake);
    EXPECT_EQ(wake->message(), QStringLiteral("wake failed (503): the node is restarting…"));
    const auto talk = failure<NodeError>(node.talk(QStringLiteral("a"), QStringLiteral("hi")));
    ASSERT_TRUE(talk);
    EXPECT_EQ(talk->message(), QStringLiteral("talk failed (503): the node is restarting…"));

    rest = [](const HttpRequest &) {
        // A history entry that is not an object is skipped, a number under "u" turns into its
        // text, a missing "b" is empty and unknown top-level keys are ignored.
        return HttpReply::json(200, R"({"history":[{"u":"hi","b":"hello"},7,{"u":3}],"more":1})");
    };
    const WakeAnswer woke = await(node.wake(QStringLiteral("a")));
    ASSERT_EQ(woke.history.size(), 2);
    EXPECT_EQ(woke.history[0].you, QStringLiteral("hi"));
    EXPECT_EQ(woke.history[0].being, QStringLiteral("hello"));
    EXPECT_EQ(woke.history[1].you, QStringLiteral("3"));
    EXPECT_EQ(woke.history[1].being, QString());
    rest = [](const HttpRequest &) { return HttpReply::json(200, "[]"); };
    // An answer that is not an object fails wake outright.
    EXPECT_TRUE(failure<OrvaneError>(node.wake(QStringLiteral("a"))));
}

TEST_F(OrvaneNodeTest, TalkAnswersAreReadLeniently)
{
    // Images keep only their text items; images that are not a list, or a null or empty reply,
    // read as empty.
    const struct {
        QByteArray body;
        QString reply;
        QStringList images;
    } cases[] = {
        {R"({"reply":"hi","images":["https://i/1",2,"https://i/3",null]})",
         QStringLiteral("hi"),
         {QStringLiteral("https://i/1"), QStringLiteral("https://i/3")}},
        {"{}", QString(), {}},
        {R"({"reply":null,"images":"https://i/1"})", QString(), {}},
        {R"({"reply":"","images":{"0":"x"}})", QString(), {}},
    };
    for (const auto &c : cases) {
        rest = [&c](const HttpRequest &) { return HttpReply::json(200, c.body); };
        const TalkResult r = await(node.talk(QStringLiteral("a"), QStringLiteral("hi")));
        EXPECT_EQ(r.reply, c.reply) << c.body.constData();
        EXPECT_EQ(r.images, c.images) << c.body.constData();
    }
    // A reply that is a number is a Type error, even though images of any shape are tolerated.
    rest = [](const HttpRequest &) { return HttpReply::json(200, R"({"reply":5})"); };
    const auto e = failure<OrvaneError>(node.talk(QStringLiteral("a"), QStringLiteral("hi")));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), OrvaneError::Kind::Type);
}

TEST_F(OrvaneNodeTest, Talk402AsksForTheUsersOwnKey)
{
    // Whatever body a 402 carries, the same fixed message asks for the user's own key, and the
    // status stays 402.
    for (const QByteArray &body : {QByteArray(R"({"error":"quota"})"), QByteArray("payment"), QByteArray()}) {
        rest = [&body](const HttpRequest &) { return HttpReply::json(402, body); };
        const auto e = failure<NodeError>(node.talk(QStringLiteral("a"), QStringLiteral("hi")));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->status(), 402);
        EXPECT_EQ(errorText(*e), QStringLiteral("Exception: Bring your own key — open Brain settings and connect a "
                                                "provider (Pollinations, OpenAI, Anthropic, Gemini or Grok)."));
    }
}

TEST_F(OrvaneNodeTest, TalkSendsTheStoredBrainReadAfreshEachTime)
{
    const QString va = vk(QStringLiteral("atlas"));
    const QString plain = QStringLiteral(R"({"being_id":"atlas","text":"hi","vault_key":"%1"})").arg(va);
    // A missing, non-object or unparsable stored record adds nothing; an object goes along under
    // "brain" after vault_key, its keys in their stored order.
    const struct {
        std::optional<QString> stored;
        QString body;
    } cases[] = {
        {std::nullopt, plain},
        {QStringLiteral("[1]"), plain},
        {QStringLiteral("{broken"), plain},
        {QStringLiteral(R"({"provider":"openai","token":"sk-1","model":"gpt-x"})"),
         QStringLiteral(R"({"being_id":"atlas","text":"hi","vault_key":"%1","brain":{"provider":"openai",)"
                        R"("token":"sk-1","model":"gpt-x"}})")
             .arg(va)},
        {QStringLiteral(R"({"provider":"node"})"),
         QStringLiteral(R"({"being_id":"atlas","text":"hi","vault_key":"%1","brain":{"provider":"node"}})").arg(va)},
    };
    for (const auto &c : cases) {
        // Removed before each case so a record from the previous case does not carry over.
        platform.secureStore->values.remove(keys::brainConfig);
        if (c.stored)
            platform.secureStore->values.insert(keys::brainConfig, *c.stored);
        server.clearRequests();
        // `rest` is unset, so the talk gets 200 {} and succeeds; only the body it sent matters
        // here.
        await(node.talk(QStringLiteral("atlas"), QStringLiteral("hi")));
        EXPECT_EQ(QString::fromUtf8(onlyBodyTo(QStringLiteral("/talk"))), c.body);
    }

    // A store that cannot be read stops the message before it leaves.
    platform.secureStore->failReads = true;
    server.clearRequests();
    // A failing read of the store is a StoreError, and the talk is never sent.
    EXPECT_TRUE(failure<StoreError>(node.talk(QStringLiteral("atlas"), QStringLiteral("hi"))));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(BrainKeyTravel, OnlyOverHttpsOrToThisMachine)
{
    // https goes to any host, its scheme in any case; plain http only to this machine, meaning an
    // address starting 127., ::1 or localhost in any case. Names that merely begin like local
    // ones, an IPv4-mapped address, other schemes and an empty address are refused.
    const struct {
        const char *base;
        bool allowed;
    } cases[] = {
        {"https://node.example.org", true},
        {"HTTPS://node.example.org:8443", true},
        {"http://127.0.0.1:7701", true},
        {"http://127.8.9.10", true},
        {"http://[::1]:7701", true},
        {"http://localhost:7701", true},
        {"http://LOCALHOST", true},
        {"http://node.example.org", false},
        {"http://192.168.1.20:7701", false},
        {"http://10.0.0.1", false},
        // Names that only look local.
        {"http://localhost.example.org", false},
        {"http://127.0.0.1.example.org", false},
        {"http://[::ffff:192.0.2.1]", false},
        {"ftp://127.0.0.1", false},
        {"", false},
    };
    // brainKeyMayGoTo is static and judges the address alone, with no node built.
    for (const auto &c : cases)
        EXPECT_EQ(OrvaneNode::brainKeyMayGoTo(QUrl(QString::fromLatin1(c.base))), c.allowed) << c.base;
}

TEST_F(OrvaneNodeTest, TalkKeepsTheUsersKeyOffPlainHttpToOtherMachines)
{
    // Nothing listens there and nothing is sent: the refusal comes first.
    platform.secureStore->values.insert(keys::brainConfig,
                                        QStringLiteral(R"({"provider":"openai","token":"sk-secret"})"));
    const OrvaneNode remote(QStringLiteral("http://192.0.2.7:7701"), vectorIdentity(), platform.platform());
    // The refusal is a StateError raised before any connection is tried.
    const auto e = failure<StateError>(remote.talk(QStringLiteral("atlas"), QStringLiteral("hi")));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message(), QStringLiteral("Your own API key is only sent over a secure connection; this node is "
                                           "reached over plain http."));

    // On loopback the same record goes along.
    await(node.talk(QStringLiteral("atlas"), QStringLiteral("hi")));
    // Loopback http is allowed, so the stored token appears in the talk body.
    EXPECT_TRUE(
        QString::fromUtf8(onlyBodyTo(QStringLiteral("/talk"))).contains(QStringLiteral("\"token\":\"sk-secret\"")));
}

// ---- the cache hint --------------------------------------------------------------------

struct HintWatch {
    // Counts sink calls started and finished; started but not finished shows the talk returned
    // before the absorption ended.
    int started = 0;
    int finished = 0;
    QString base, pubHex, token;
    nlohmann::json hint;
    QPromise<void> gate; // the absorption waits for this before it ends
    // Quit by the sink when it finishes, for a test that has to wait for it.
    QEventLoop done;
};

OrvaneNode::CacheHintSink watchingSink(HintWatch *watch)
{
    // A coroutine lambda: it records its arguments in the watch, then waits on the gate's future
    // before counting itself finished.
    return [watch](Platform, nlohmann::json hint, QString base, QString pubHex, QString token) -> QCoro::Task<> {
        // Copied out before the first wait: the lambda object is not ours to keep.
        HintWatch *w = watch;
        ++w->started;
        w->hint = std::move(hint);
        w->base = std::move(base);
        w->pubHex = std::move(pubHex);
        w->token = std::move(token);
        // The future is taken from the promise on each call, so the sink stays suspended until the
        // test calls gate.finish().
        QFuture<void> opened = w->gate.future();
        co_await opened;
        ++w->finished;
        // Ends the test's wait loop if one is running.
        w->done.quit();
    };
}

TEST_F(OrvaneNodeTest, TalkHandsTheCacheHintOverWithoutWaiting)
{
    HintWatch watch;
    // Started but not finished, so the sink's wait on the gate cannot end yet.
    watch.gate.start();
    node.setCacheHintSink(watchingSink(&watch));
    signIn();
    rest = [](const HttpRequest &) {
        return HttpReply::json(200, R"({"reply":"ok","cache_hint":{"shards":[{"id":"s1","from":"n2"}],"k":3}})");
    };
    const TalkResult r = await(node.talk(QStringLiteral("atlas"), QStringLiteral("hi")));
    EXPECT_EQ(r.reply, QStringLiteral("ok"));
    // The reply came back while the absorption was still under way...
    EXPECT_EQ(watch.started, 1);
    EXPECT_EQ(watch.finished, 0);
    // nlohmann::json keeps keys sorted, so the dump lists k before shards whatever order the node
    // sent.
    EXPECT_EQ(watch.hint.dump(), R"({"k":3,"shards":[{"from":"n2","id":"s1"}]})");
    EXPECT_EQ(watch.base, server.base());
    EXPECT_EQ(watch.pubHex, v::pubHex);
    // The sink gets the node's address, the identity's public key and the token held at the time.
    EXPECT_EQ(watch.token, QStringLiteral("tok-1"));

    // ...and it still runs to its end once the caller has moved on, even
    // with the node handle gone.
    node = makeNode();
    // Finishing the gate lets the suspended sink resume on the event loop after the handle it came
    // from has been replaced.
    watch.gate.finish();
    // Waits only when the sink has not finished yet; otherwise nothing would quit the loop.
    if (watch.finished == 0)
        watch.done.exec();
    EXPECT_EQ(watch.finished, 1);
}

TEST_F(OrvaneNodeTest, ACacheHintIsIgnoredWithoutATokenOrWhenNotAnObject)
{
    // One watch serves every case, and started must stay 0 throughout, so a case that reaches the
    // sink also fails each case after it.
    HintWatch watch;
    const struct {
        const char *name;
        std::optional<QByteArray> token; // nothing: never signed in
        QByteArray answer;
    } cases[] = {
        {"never signed in", std::nullopt, R"({"reply":"ok","cache_hint":{"shards":[]}})"},
        {"empty token", QByteArray(""), R"({"reply":"ok","cache_hint":{"shards":[]}})"},
        {"hint is a list", QByteArray("tok-1"), R"({"reply":"ok","cache_hint":[{"shards":[]}]})"},
        {"hint is null", QByteArray("tok-1"), R"({"reply":"ok","cache_hint":null})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh handle per case holds no token from an earlier case; the sink is set again on
        // it.
        node = makeNode();
        node.setCacheHintSink(watchingSink(&watch));
        if (c.token) {
            // "empty token" signs in successfully with "" as its token, which still counts as no
            // token for the hint.
            token = *c.token;
            ASSERT_TRUE(await(node.login()));
        }
        // `c` is the loop's reference, alive until the talk below has finished.
        rest = [&c](const HttpRequest &) { return HttpReply::json(200, c.answer); };
        EXPECT_EQ(await(node.talk(QStringLiteral("a"), QStringLiteral("hi"))).reply, QStringLiteral("ok"));
        EXPECT_EQ(watch.started, 0);
    }
}

TEST_F(OrvaneNodeTest, AFailingAbsorptionNeverReachesTheConversation)
{
    int calls = 0;
    // Throws on every call; the co_return makes the lambda a coroutine, so the throw is caught
    // into its task instead of escaping the call that starts it.
    node.setCacheHintSink([&calls](Platform, nlohmann::json, QString, QString, QString) -> QCoro::Task<> {
        ++calls;
        throw std::runtime_error("shard fetch failed");
        co_return;
    });
    signIn();
    // An empty object is still an object, so the sink is called.
    rest = [](const HttpRequest &) { return HttpReply::json(200, R"({"reply":"ok","cache_hint":{}})"); };
    EXPECT_EQ(await(node.talk(QStringLiteral("a"), QStringLiteral("hi"))).reply, QStringLiteral("ok"));
    // The sink ran once, and its failure changed nothing in the reply.
    EXPECT_EQ(calls, 1);
}

// ---- change proposals and leaving -----------------------------------------------------

TEST_F(OrvaneNodeTest, PrMergeOutcomes)
{
    // 200 and 409 both return a MergeOutcome, merged with no conflicts or not merged with the two
    // listed paths; any other status is a NodeError worded by the message rule.
    const struct {
        int status;
        QByteArray body;
        std::optional<QString> message; // nothing: the answer comes back
    } cases[] = {
        {200, R"({"version":5})", std::nullopt},
        {409, R"({"conflicts":["notes/a.md","b.txt"],"error":"conflict"})", std::nullopt},
        {500, R"({"error":"boom"})", QStringLiteral("merge PR failed (500): boom")},
        {500, R"({"error":{"code":9}})", QStringLiteral("merge PR failed (500 Internal Server Error)")},
        {403, R"({"error":7})", QStringLiteral("merge PR failed (403 Forbidden)")},
        {500, R"({"error":null,"x":1})", QStringLiteral("merge PR failed (500 Internal Server Error)")},
        {404, R"({"x":1})", QStringLiteral("merge PR failed (404 Not Found)")},
    };
    for (const auto &c : cases) {
        rest = [&c](const HttpRequest &) { return HttpReply::json(c.status, c.body); };
        if (!c.message) {
            const MergeOutcome outcome = await(node.prMerge(QStringLiteral("a"), QStringLiteral("p")));
            EXPECT_EQ(outcome.merged(), c.status == 200);
            EXPECT_EQ(outcome.conflicts.size(), c.status == 200 ? 0 : 2);
            continue;
        }
        const auto e = failure<NodeError>(node.prMerge(QStringLiteral("a"), QStringLiteral("p")));
        ASSERT_TRUE(e) << c.body.constData();
        EXPECT_EQ(e->message(), *c.message);
    }
    // A failure that is not JSON is still the node's failure, not a decode error.
    rest = [](const HttpRequest &) { return HttpReply::json(500, "Internal error"); };
    // A plain-text body becomes the detail, as in the message rule.
    const auto plain = failure<NodeError>(node.prMerge(QStringLiteral("a"), QStringLiteral("p")));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->message(), QStringLiteral("merge PR failed (500): Internal error"));
    // A 409 is read only as an object with conflicts; a list there fails as an OrvaneError.
    rest = [](const HttpRequest &) { return HttpReply::json(409, R"(["a"])"); };
    EXPECT_TRUE(failure<OrvaneError>(node.prMerge(QStringLiteral("a"), QStringLiteral("p"))));
}

TEST_F(OrvaneNodeTest, LeaveIgnoresWhateverTheNodeSays)
{
    // A 500, a 404, a 200 that is not JSON and a 401 all count as success for leave.
    for (const auto &reply : {HttpReply::json(500, "x"), HttpReply::json(404, "{}"), HttpReply::json(200, "not json"),
                              HttpReply::json(401, "{}")}) {
        rest = [&reply](const HttpRequest &) { return reply; };
        // No answer of the node makes leave fail.
        EXPECT_FALSE(failureOf(node.leave(QStringLiteral("a")))) << reply.status;
    }
}

TEST_F(OrvaneNodeTest, ACallOutlivesTheHandleThatStartedIt)
{
    // The reply is held back 30 ms, so the save is still waiting when its handle is gone.
    rest = [](const HttpRequest &) { return HttpReply{200, R"({"version":9})", "application/json", 30}; };
    // The temporary handle from makeNode() is destroyed at the end of this statement while the
    // task is pending, and the call still returns 9.
    auto pending = makeNode().save(QStringLiteral("a"), QStringLiteral("m"));
    EXPECT_EQ(await(std::move(pending)), 9);
}

TEST_F(OrvaneNodeTest, CopiesShareTheSignIn)
{
    // The copy is taken before sign-in, yet afterwards it sees the token and sends it.
    const OrvaneNode copy = node;
    signIn();
    EXPECT_EQ(copy.token(), QStringLiteral("tok-1"));
    await(copy.beings());
    // The copy's request carries the token the original obtained.
    EXPECT_EQ(server.requests().first().headers.value("x-orvane-token"), QByteArray("tok-1"));
}

} // namespace

// A sign-in has one deadline for both of its steps: a node that never
// answers the challenge, or drips its login answer, ends it as a time-out
// rather than keeping the caller waiting.
TEST(OrvaneNodeDeadlines, ASignInThatDoesNotFinishEndsAtItsDeadline)
{
    // Both steps share one deadline, limits::signIn.deadlineMs, and each case's server stalls one
    // of them.
    struct Case {
        const char *name;
        HttpReply challenge;
        HttpReply login;
    };
    // A valid challenge, so the second case reaches its dripping login.
    const HttpReply challenge = HttpReply::json(200, R"({"challenge":"orvane-login:c0ffee"})");
    const Case cases[] = {
        {"silent challenge", HttpReply{200, {}, "application/json", 0, false, true}, HttpReply::json(200, "{}")},
        {"dripping login", challenge,
         HttpReply{200, QByteArray(R"({"token":")") + QByteArray(400, 'a') + R"("})", "application/json", 0, false,
                   false, 100}},
    };
    // One in-memory platform serves every case, while each case has its own server and node.
    MemoryPlatform platform;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer server;
        server.route(QStringLiteral("/auth/challenge"), c.challenge);
        server.route(QStringLiteral("/auth/login"), c.login);
        const OrvaneNode node(server.base(), vectorIdentity(), platform.platform());
        QElapsedTimer clock;
        clock.start();
        // A time-out is one kind of NetworkError, told apart by timedOut().
        const auto error = failure<NetworkError>(node.login());
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->timedOut()) << error->what();
        // Three seconds of slack over the deadline, as in the client's own tests.
        EXPECT_LT(clock.elapsed(), limits::signIn.deadlineMs + 3000);
        // A timed-out sign-in leaves no token.
        EXPECT_FALSE(node.token().has_value());
    }
}

TEST(OrvaneNodeDeadlines, AnAnswerLargerThanItsCallAllowsIsRefused)
{
    HttpTestServer server;
    server.route(QStringLiteral("/auth/challenge"), HttpReply::json(200, R"({"challenge":"orvane-login:c0ffee"})"));
    server.route(QStringLiteral("/auth/login"), HttpReply::json(200, R"({"token":"t"})"));
    // Larger than any being list may be.
    server.route(
        QStringLiteral("/beings"),
        HttpReply::json(200, R"({"beings":[],"pad":")" + QByteArray(limits::beingList.maxBodyBytes, 'x') + R"("})"));
    MemoryPlatform platform;
    const OrvaneNode node(server.base(), vectorIdentity(), platform.platform());
    // Signed in first so the being list is the call that meets the size limit.
    ASSERT_TRUE(await(node.login()));
    const auto error = failure<NetworkError>(node.beings());
    ASSERT_TRUE(error.has_value());
    // The pad alone is maxBodyBytes long, so the whole answer is larger than a being list may be
    // and is refused as too large.
    EXPECT_TRUE(error->tooLarge()) << error->what();
}
