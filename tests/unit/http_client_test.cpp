/*
 * Tests HttpClient against a local HttpTestServer. Any HTTP status, error statuses included, comes
 * back as an answer carrying its body and headers. Transport failures are thrown as NetworkError,
 * and timedOut() separates a timeout from a dropped or refused connection.
 */
#include "services/http_client.h"
#include "support/await.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

TEST(HttpClient, EveryStatusIsAnAnswerWithItsBody)
{
    HttpTestServer server([](const HttpRequest &r) {
        // The echo route joins the body, the token header and the method with '|', so one reply
        // shows that all three arrived: here "{}|t1|POST". The token is sent as X-Orvane-Token but
        // read back in lowercase, so the test server stores header names that way.
        if (r.path == QStringLiteral("/echo"))
            return HttpReply::json(200, r.body + "|" + r.headers.value("x-orvane-token") + "|" + r.method);
        // Every other path answers 503, which must still be returned rather than thrown.
        return HttpReply::json(503, R"({"error":"busy"})");
    });
    const auto ok = await(HttpClient::post(QUrl(server.base() + QStringLiteral("/echo")), "{}",
                                           {{"Content-Type", "application/json"}, {"X-Orvane-Token", "t1"}}));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, QByteArray("{}|t1|POST"));
    const auto busy = await(HttpClient::get(QUrl(server.base() + QStringLiteral("/other"))));
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, QByteArray(R"({"error":"busy"})"));
    EXPECT_EQ(busy.header("content-type"), QByteArray("application/json"));
}

TEST(HttpClient, TransportFailuresThrowAndTellATimeOutApart)
{
    HttpTestServer server;
    server.route(QStringLiteral("/slow"), HttpReply{200, "{}", "application/json", 2000});
    server.route(QStringLiteral("/drop"), HttpReply{200, {}, {}, 0, true});
    try {
        // The client's timeout of 100 is far shorter than the delay this route is given, so the
        // request is cut off.
        await(HttpClient::get(QUrl(server.base() + QStringLiteral("/slow")), {}, 100));
        ADD_FAILURE() << "slow answer was not cut off";
    } catch (const NetworkError &e) {
        EXPECT_TRUE(e.timedOut());
    }
    try {
        // The drop route closes the connection without replying, which is a failure but not a
        // timeout.
        await(HttpClient::get(QUrl(server.base() + QStringLiteral("/drop")), {}, 1000));
        ADD_FAILURE() << "dropped connection gave an answer";
    } catch (const NetworkError &e) {
        EXPECT_FALSE(e.timedOut());
    }
    try {
        // Nothing is expected to listen on port 1 of the loopback address, so the connection is
        // refused rather than timed out.
        await(HttpClient::get(QUrl(QStringLiteral("http://127.0.0.1:1/")), {}, 1000));
        ADD_FAILURE() << "a closed port gave an answer";
    } catch (const NetworkError &e) {
        EXPECT_FALSE(e.timedOut());
    }
}
