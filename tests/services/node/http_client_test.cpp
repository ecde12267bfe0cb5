#include "services/node/http_client.h"
#include "support/await.h"
#include "support/http_test_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

HttpLimits limitsOf(int deadlineMs, qint64 maxBodyBytes = 1 << 20)
{
    HttpLimits limits;
    limits.deadlineMs = deadlineMs;
    limits.maxBodyBytes = maxBodyBytes;
    return limits;
}

// How a request ended: its status, or the kind of failure.
struct Outcome {
    int status = 0;
    std::optional<NetworkError::Kind> failure;
    qint64 elapsedMs = 0;
};

Outcome fetch(const QString &url, HttpLimits limits, HttpHeaders headers = {})
{
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    try {
        outcome.status = await(HttpClient::get(QUrl(url), std::move(headers), limits)).status;
    } catch (const NetworkError &e) {
        outcome.failure = e.kind();
    }
    outcome.elapsedMs = clock.elapsed();
    return outcome;
}

} // namespace

TEST(HttpClient, EveryStatusIsAnAnswerWithItsBody)
{
    HttpTestServer server([](const HttpRequest &r) {
        if (r.path == QStringLiteral("/echo"))
            return HttpReply::json(200, r.body + "|" + r.headers.value("x-orvane-token") + "|" + r.method);
        return HttpReply::json(503, R"({"error":"busy"})");
    });
    const auto ok = await(HttpClient::post(QUrl(server.base() + QStringLiteral("/echo")), "{}",
                                           {{"Content-Type", "application/json"}, {"X-Orvane-Token", "t1"}}, {}));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, QByteArray("{}|t1|POST"));
    const auto busy = await(HttpClient::get(QUrl(server.base() + QStringLiteral("/other")), {}, {}));
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, QByteArray(R"({"error":"busy"})"));
    EXPECT_EQ(busy.header("content-type"), QByteArray("application/json"));
}

// Each misbehaviour ends the request within its bounds with the kind of
// failure the callers tell apart; the deadline is a total, so a server that
// keeps the connection busy with a byte now and then is cut off all the same.
TEST(HttpClient, MisbehavingServersEndWithinTheirBounds)
{
    HttpTestServer server;
    server.route(QStringLiteral("/slow"), HttpReply{200, "{}", "application/json", 2000});
    server.route(QStringLiteral("/silent"), HttpReply{200, "{}", "application/json", 0, false, true});
    server.route(QStringLiteral("/drip"),
                 HttpReply{200, QByteArray(400, 'x'), "application/json", 0, false, false, 50});
    server.route(QStringLiteral("/drop"), HttpReply{200, {}, {}, 0, true});
    server.route(QStringLiteral("/huge"), HttpReply{200, QByteArray(3 << 20, 'x')});
    server.route(QStringLiteral("/stream"),
                 HttpReply{200, QByteArray(3 << 20, 'x'), "application/json", 0, false, false, 0, true});
    server.route(QStringLiteral("/fits"), HttpReply{200, QByteArray(1000, 'x')});

    struct Case {
        const char *path;
        int deadlineMs;
        qint64 cap;
        std::optional<NetworkError::Kind> failure;
    };
    const Case cases[] = {
        {"/slow", 150, 1 << 20, NetworkError::Kind::TimedOut},
        {"/silent", 300, 1 << 20, NetworkError::Kind::TimedOut},
        {"/drip", 600, 1 << 20, NetworkError::Kind::TimedOut},
        {"/drop", 5000, 1 << 20, NetworkError::Kind::Transport},
        {"/huge", 5000, 64 * 1024, NetworkError::Kind::TooLarge},
        {"/stream", 5000, 64 * 1024, NetworkError::Kind::TooLarge},
        {"/fits", 5000, 1000, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome outcome = fetch(server.base() + QString::fromUtf8(c.path), limitsOf(c.deadlineMs, c.cap));
        EXPECT_EQ(outcome.failure, c.failure);
        if (!c.failure)
            EXPECT_EQ(outcome.status, 200);
        // Ends near its deadline, never long after it (the drip alone would
        // take 20 s).
        EXPECT_LT(outcome.elapsedMs, c.deadlineMs + 3000);
    }

    const Outcome closed = fetch(closedLoopbackUrl(), limitsOf(5000));
    EXPECT_EQ(closed.failure, NetworkError::Kind::Transport);
}

TEST(HttpClient, TheTimeOutMessageNamesTheAddressWithoutTheQuery)
{
    HttpTestServer server;
    server.route(QStringLiteral("/silent"), HttpReply{200, "{}", "application/json", 0, false, true});
    try {
        await(HttpClient::get(QUrl(server.base() + QStringLiteral("/silent?secret=1")), {}, limitsOf(100)));
        ADD_FAILURE() << "a silent server gave an answer";
    } catch (const NetworkError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Request to %1/silent timed out after 100 ms").arg(server.base()));
    }
}

// A request that carries a token is never handed to another origin by a
// redirect; one to the same origin is followed.
TEST(HttpClient, RedirectsStayOnTheirOrigin)
{
    HttpTestServer other([](const HttpRequest &) { return HttpReply::json(200, R"({"where":"other"})"); });
    HttpTestServer server([&other](const HttpRequest &r) {
        if (r.path == QStringLiteral("/away"))
            return HttpReply{302, {},    "text/plain",
                             0,   false, false,
                             0,   false, {{"Location", (other.base() + QStringLiteral("/steal")).toUtf8()}}};
        if (r.path == QStringLiteral("/near"))
            return HttpReply{302, {}, "text/plain", 0, false, false, 0, false, {{"Location", "/here"}}};
        return HttpReply::json(200, R"({"where":"here"})");
    });
    const HttpHeaders token{{"X-Orvane-Token", "secret-token"}};

    const Outcome away = fetch(server.base() + QStringLiteral("/away"), limitsOf(5000), token);
    EXPECT_TRUE(away.failure.has_value());
    EXPECT_TRUE(other.requests().isEmpty()) << "the token reached another origin";

    const auto near = await(HttpClient::get(QUrl(server.base() + QStringLiteral("/near")), token, limitsOf(5000)));
    EXPECT_EQ(near.status, 200);
    EXPECT_EQ(near.body, QByteArray(R"({"where":"here"})"));
    ASSERT_EQ(server.requestsTo(QStringLiteral("/here")).size(), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/here")).first().headers.value("x-orvane-token"), "secret-token");
}

// The answer after a redirect is the last one alone, each address asked once:
// nothing of the redirect's own headers, and a POST turns into a GET where
// browsers do so. Asked a few times over, since the fault this guards against
// (the redirect's headers merged into the answer, the first address asked
// twice) came from a race on a kept-alive connection.
TEST(HttpClient, ARedirectedAnswerIsTheLastAnswerAlone)
{
    HttpTestServer server([](const HttpRequest &r) {
        if (r.path.startsWith(QStringLiteral("/moved/")))
            return HttpReply{r.path.mid(7).toInt(),
                             "see elsewhere",
                             "text/html",
                             0,
                             false,
                             false,
                             0,
                             false,
                             {{"Location", "/here"}, {"X-Step", "redirect"}}};
        return HttpReply::json(200, r.method + " " + r.body);
    });
    const struct {
        int status;
        const char *method;
        const char *methodThere;
    } cases[] = {
        {302, "GET", "GET"},  {301, "POST", "GET"},  {302, "POST", "GET"},
        {303, "POST", "GET"}, {307, "POST", "POST"}, {308, "POST", "POST"},
    };
    for (int round = 0; round < 5; ++round) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
            server.clearRequests();
            const QUrl url(server.base() + QStringLiteral("/moved/%1").arg(c.status));
            const QByteArray method(c.method);
            const HttpResponse answer =
                await(method == "POST" ? HttpClient::post(url, "{}", {{"Content-Type", "application/json"}}, {})
                                       : HttpClient::get(url, {}, {}));
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.header("content-type"), "application/json");
            EXPECT_EQ(answer.header("x-step"), "");
            EXPECT_EQ(answer.header("location"), "");
            const QByteArray there(c.methodThere);
            EXPECT_EQ(answer.body, there + (there == "POST" ? " {}" : " "));
            ASSERT_EQ(server.requests().size(), 2);
            EXPECT_EQ(server.requests()[0].path, url.path());
            EXPECT_EQ(server.requests()[1].path, QStringLiteral("/here"));
        }
    }
}

// The deadline is for the whole chain of redirects, not for each step: every
// step here answers well within it, the chain never ends.
TEST(HttpClient, TheDeadlineCoversEveryRedirect)
{
    HttpTestServer server([](const HttpRequest &r) {
        const int step = r.path.mid(1).toInt();
        HttpReply reply{
            302, {}, "text/plain", 150, false, false, 0, false, {{"Location", "/" + QByteArray::number(step + 1)}}};
        return reply;
    });
    try {
        await(HttpClient::get(QUrl(server.base() + QStringLiteral("/0")), {}, limitsOf(400)));
        ADD_FAILURE() << "an endless chain of slow redirects gave an answer";
    } catch (const NetworkError &e) {
        EXPECT_TRUE(e.timedOut()) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("timed out after 400 ms"))) << e.message().toStdString();
    }
}

// Loaders that make their own requests (the views' images) get the same
// bounds through the access manager they are given.
TEST(HttpClient, TheBoundedManagerCutsOffEveryRequestItMakes)
{
    HttpTestServer server;
    server.route(QStringLiteral("/drip.png"), HttpReply{200, QByteArray(400, 'x'), "image/png", 0, false, false, 50});
    server.route(QStringLiteral("/huge.png"), HttpReply{200, QByteArray(3 << 20, 'x'), "image/png"});
    server.route(QStringLiteral("/small.png"), HttpReply{200, QByteArray(100, 'x'), "image/png"});
    BoundedNetworkAccessManager manager(limitsOf(500, 64 * 1024));
    struct Case {
        const char *path;
        QNetworkReply::NetworkError error;
    };
    const Case cases[] = {
        {"/drip.png", QNetworkReply::OperationCanceledError},
        {"/huge.png", QNetworkReply::OperationCanceledError},
        {"/small.png", QNetworkReply::NoError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        QElapsedTimer clock;
        clock.start();
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(server.base() + QString::fromUtf8(c.path))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        EXPECT_EQ(reply->error(), c.error);
        EXPECT_LT(clock.elapsed(), 4000);
        delete reply;
    }
}
