// The browser connection that fetches the Pollinations key: the loopback
// capture server over real HTTP (what it serves, every post it refuses, the
// one key it takes), the capture page's fragment reading run in a JavaScript
// engine, and the connection screen's whole flow with a test playing the
// browser against a fake authorization page.

#include "platform/memory/memory_platform.h"
#include "screens/brain/connect_screen.h"
#include "services/brain/capture_server.h"
#include "services/brain/provider_connection.h"
#include "support/await.h"
#include "support/fake_router.h"
#include "support/http_test_server.h"

#include <QJSEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// A signal seen (the in-memory store answers at once, so it may have come
// before the wait began).
bool seen(QSignalSpy &spy, int times = 1)
{
    // The count is read on each poll instead of calling spy.wait(), because wait() only notices
    // emissions that arrive after it starts. The 30-second limit goes to eventually, and its
    // answer comes back unchanged.
    return eventually([&] { return spy.count() >= times; }, std::chrono::seconds(30));
}

// Holds one parsed response. The status comes from the second word of the status line, header
// names are lowercased, and the body is everything after the first blank line. A repeated header
// keeps only its last value, because QHash::insert replaces.
struct RawAnswer {
    // It also stays 0 when the bytes that came back never reached the blank line that ends the
    // headers.
    int status = 0; // 0: no answer at all
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

// One request written byte for byte, as a browser (or anything else on the
// machine) could send it; the answer read until the server closes.
RawAnswer exchange(quint16 port, const QByteArray &request, const QHostAddress &address = QHostAddress::LocalHost)
{
    QTcpSocket socket;
    // connectToHost returns at once. The wait below lets the attempt settle into either end state,
    // so nothing is written to a socket that never connected.
    socket.connectToHost(address, port);
    eventually(
        [&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        },
        5s);
    // A refused or timed-out connection gives the default RawAnswer, with status 0 and no headers
    // or body.
    if (socket.state() != QAbstractSocket::ConnectedState)
        return {};
    socket.write(request);
    QByteArray data;
    // Until the server closes, or (a server that keeps connections open) the
    // whole body it announced is in.
    const auto complete = [&data] {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        // The leading \r\n anchors the match to a header line, so the status line is never
        // matched. (?i) accepts any capitalisation of the name. The static object is compiled
        // once.
        static const QRegularExpression lengthLine(QStringLiteral("(?i)\r\ncontent-length:\\s*(\\d+)"));
        const auto match = lengthLine.match(QString::fromLatin1(data.left(end)));
        // With no Content-Length header this stays false, and the read ends only when the server
        // closes or the 15-second limit runs out.
        return match.hasMatch() && data.size() - end - 4 >= match.captured(1).toLongLong();
    };
    eventually(
        [&] {
            // Reading inside the predicate makes the data grow on every poll, so the completeness
            // check always sees everything received so far.
            data += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState || complete();
        },
        15s);
    // Picks up any bytes that arrived between the last poll and the close.
    data += socket.readAll();
    RawAnswer answer;
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    // Splitting on '\n' leaves a '\r' at the end of each line, and trimmed() removes it from names
    // and values. Example: "HTTP/1.1 421 Misdirected Request" splits on spaces to "421", which
    // becomes 421.
    const QList<QByteArray> lines = data.left(end).split('\n');
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        answer.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    answer.body = data.mid(end + 4);
    return answer;
}

// Returns true only when a connection attempt to the loopback port ends unconnected. The tests use
// it to check that a closed capture server no longer listens.
bool refusesConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    eventually(
        [&] {
            // Both lookup and connecting count as still pending. Any other state means the attempt
            // has finished either way.
            return socket.state() != QAbstractSocket::ConnectingState &&
                   socket.state() != QAbstractSocket::HostLookupState;
        },
        5s);
    return socket.state() == QAbstractSocket::UnconnectedState;
}

// A request to the capture server; every member that is set becomes its line.
struct Req {
    QByteArray method = "POST";
    QByteArray target = "/capture";
    std::optional<QByteArray> host;
    std::optional<QByteArray> origin;
    std::optional<QByteArray> contentType = QByteArray("application/json");
    std::optional<QByteArray> nonce;
    QByteArray body = R"({"api_key":"sk_live_0123456789"})";
    QList<QByteArray> extra = {};

    // Header lines are written in a fixed order: Host, Origin, Content-Type, the nonce header,
    // then the extra lines. This puts an extra second Host or Transfer-Encoding line after the
    // regular ones.
    QByteArray bytes() const
    {
        QByteArray out = method + ' ' + target + " HTTP/1.1\r\n";
        if (host)
            out += "Host: " + *host + "\r\n";
        if (origin)
            out += "Origin: " + *origin + "\r\n";
        if (contentType)
            out += "Content-Type: " + *contentType + "\r\n";
        if (nonce)
            out += "X-Orvane-Capture: " + *nonce + "\r\n";
        for (const auto &line : extra)
            out += line + "\r\n";
        // Every POST gets a Content-Length, even with an empty body, where it is 0. A GET built
        // with an empty body gets none.
        if (!body.isEmpty() || method == "POST")
            out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return out + "\r\n" + body;
    }
};

QByteArray nonceIn(const QByteArray &page)
{
    // Takes the hex value assigned to CAPTURE_NONCE in the page's script. A page without it, such
    // as an empty body, yields an empty array.
    static const QRegularExpression re(QStringLiteral(R"re(CAPTURE_NONCE = "([0-9a-f]+)")re"));
    return re.match(QString::fromUtf8(page)).captured(1).toLatin1();
}

// The capture page's own fragment reader, run in a JavaScript engine.
struct PageScript {
    QJSEngine engine;
    QJSValue read;

    explicit PageScript(const QByteArray &page)
    {
        const QString text = QString::fromUtf8(page);
        const qsizetype begin = text.indexOf(QStringLiteral("// begin keyFromFragment"));
        const qsizetype end = text.indexOf(QStringLiteral("// end keyFromFragment"));
        if (begin >= 0 && end > begin && !engine.evaluate(text.mid(begin, end - begin)).isError())
            read = engine.globalObject().property(QStringLiteral("keyFromFragment"));
    }
    // Passes the fragment as the only argument and turns the script's return value into a QString.
    QString keyFrom(const QString &fragment) { return read.call({QJSValue(fragment)}).toString(); }
};

// A listening server and the request its own page would send.
struct Capture {
    // Held by shared_ptr because CaptureServer::waitForKey is handed this same pointer.
    std::shared_ptr<CaptureServer> server = std::make_shared<CaptureServer>();
    QByteArray nonce;

    // The server listens first, then its own root page is fetched to learn the nonce, so each
    // Capture gets its own flow nonce. The braces empty origin, content type and nonce, and the
    // body, so this GET carries no Content-Type or Content-Length.
    Capture()
    {
        server->listen();
        const RawAnswer page = exchange(server->port(), Req{"GET", "/", localHost(), {}, {}, {}, {}}.bytes());
        nonce = nonceIn(page.body);
    }
    QByteArray localHost() const { return "localhost:" + QByteArray::number(server->port()); }
    // Exactly what the page's script sends.
    Req valid(const QByteArray &body = R"({"api_key":"sk_live_0123456789"})") const
    {
        return Req{"POST", "/capture", localHost(), "http://" + localHost(), QByteArray("application/json"),
                   nonce,  body};
    }
    RawAnswer send(const Req &request) const { return exchange(server->port(), request.bytes()); }
};

// Every answer, refusals included, must forbid caching and referrers and carry no access-control
// header. Under CORS, that means scripts from other origins cannot read it.
void expectPrivateAnswer(const RawAnswer &answer, const char *what)
{
    EXPECT_EQ(answer.headers.value("cache-control"), "no-store") << what;
    EXPECT_EQ(answer.headers.value("referrer-policy"), "no-referrer") << what;
    for (auto it = answer.headers.cbegin(); it != answer.headers.cend(); ++it)
        EXPECT_FALSE(it.key().startsWith("access-control-")) << what << ": " << it.key().constData();
}

} // namespace

// ---- the capture server -------------------------------------------------------------

TEST(CaptureServer, ServesItsPageOnlyOnGetOfTheRootToItsOwnHost)
{
    Capture capture;
    const quint16 port = capture.server->port();
    EXPECT_EQ(capture.server->redirectUrl(), QUrl(QStringLiteral("http://localhost:%1/").arg(port)));
    // A fresh 128-bit nonce per flow.
    EXPECT_EQ(capture.nonce.size(), 32);
    // A second server started alongside must mint a different nonce.
    EXPECT_NE(Capture().nonce, capture.nonce);

    const QByteArray p = QByteArray::number(port);
    const struct {
        QByteArray method, target;
        std::optional<QByteArray> host;
        int status;
    } cases[] = {
        {"GET", "/", "localhost:" + p, 200},
        {"GET", "/", "LOCALHOST:" + p, 200},
        {"GET", "/", "127.0.0.1:" + p, 200},
        {"GET", "/", "[::1]:" + p, 200},
        {"GET", "/?state=abc", "localhost:" + p, 200},
        {"HEAD", "/", "localhost:" + p, 405},
        {"POST", "/", "localhost:" + p, 405},
        {"GET", "/capture", "localhost:" + p, 405},
        {"OPTIONS", "/capture", "localhost:" + p, 405},
        {"PUT", "/capture", "localhost:" + p, 405},
        {"GET", "/favicon.ico", "localhost:" + p, 404},
        {"GET", "/index.html", "localhost:" + p, 404},
        {"GET", "http://localhost:" + p + "/", "localhost:" + p, 400},
        // DNS rebinding: a name that now points at 127.0.0.1 gets nothing.
        {"GET", "/", "attacker.example:" + p, 421},
        {"GET", "/", "localhost", 421},
        {"GET", "/", "localhost:1", 421},
        {"GET", "/", std::nullopt, 421},
    };
    // Each case uses a new connection and a request with no body, Origin or Content-Type, so only
    // method, target and Host vary.
    for (const auto &c : cases) {
        const RawAnswer answer = exchange(port, Req{c.method, c.target, c.host, {}, {}, {}, {}}.bytes());
        const std::string what = (c.method + " " + c.target + " @" + c.host.value_or("-")).toStdString();
        EXPECT_EQ(answer.status, c.status) << what;
        expectPrivateAnswer(answer, what.c_str());
        // The nonce must appear only in a 200 answer. Any refusal, including 421, must carry none
        // of it.
        EXPECT_EQ(answer.body.contains(capture.nonce), c.status == 200) << what;
        if (c.status == 200) {
            EXPECT_EQ(answer.headers.value("content-type"), "text/html; charset=utf-8");
            EXPECT_TRUE(answer.headers.value("content-security-policy").contains("connect-src 'self'"));
        }
    }
    // Fetching the page, however often, never sets a key.
    EXPECT_FALSE(capture.server->key());
}

TEST(CaptureServer, RefusesEveryPostThatDoesNotComeFromItsOwnPage)
{
    Capture capture;
    const QByteArray p = QByteArray::number(capture.server->port());
    QByteArray wrongNonce = capture.nonce;
    // Changes only the last hex digit, so the length and prefix stay equal while the value
    // differs. Example: a trailing '0' becomes '1', and anything else becomes '0'.
    wrongNonce[31] = wrongNonce[31] == '0' ? '1' : '0';
    // One byte over the server's body limit, which must give 413 rather than a partial read.
    const QByteArray big(CaptureServer::kMaxBodyBytes + 1, 'x');

    const struct {
        const char *what;
        std::function<void(Req &)> change;
        int status;
    } cases[] = {
        {"no nonce", [](Req &r) { r.nonce.reset(); }, 403},
        {"wrong nonce", [&](Req &r) { r.nonce = wrongNonce; }, 403},
        {"nonce prefix", [&](Req &r) { r.nonce = capture.nonce.left(16); }, 403},
        {"foreign origin", [](Req &r) { r.origin = QByteArray("https://attacker.example"); }, 403},
        {"origin of another loopback port", [](Req &r) { r.origin = QByteArray("http://localhost:1"); }, 403},
        {"opaque origin", [](Req &r) { r.origin = QByteArray("null"); }, 403},
        {"no origin", [](Req &r) { r.origin.reset(); }, 403},
        {"foreign host", [&](Req &r) { r.host = "attacker.example:" + p; }, 421},
        {"no host", [](Req &r) { r.host.reset(); }, 421},
        {"plain text", [](Req &r) { r.contentType = QByteArray("text/plain"); }, 415},
        {"form", [](Req &r) { r.contentType = QByteArray("application/x-www-form-urlencoded"); }, 415},
        {"no content type", [](Req &r) { r.contentType.reset(); }, 415},
        {"not json", [](Req &r) { r.body = "api_key=sk_live_0123456789"; }, 400},
        {"a list", [](Req &r) { r.body = R"(["sk_live_0123456789"])"; }, 400},
        {"no api_key", [](Req &r) { r.body = R"({"token":"sk_live_0123456789"})"; }, 400},
        {"api_key a number", [](Req &r) { r.body = R"({"api_key":123456789012})"; }, 400},
        {"api_key empty", [](Req &r) { r.body = R"({"api_key":""})"; }, 400},
        {"api_key too short", [](Req &r) { r.body = R"({"api_key":"sk_1"})"; }, 400},
        {"api_key with a space", [](Req &r) { r.body = R"({"api_key":"sk_live 0123456789"})"; }, 400},
        {"api_key of markup", [](Req &r) { r.body = R"({"api_key":"<script>alert(1)</script>\u00e9"})"; }, 400},
        {"not utf-8", [](Req &r) { r.body = "{\"api_key\":\"sk_live_\xff\xfe\"}"; }, 400},
        {"too large", [&](Req &r) { r.body = big; }, 413},
        {"chunked", [](Req &r) { r.extra = {"Transfer-Encoding: chunked"}; }, 400},
        {"two hosts", [&](Req &r) { r.extra = {"Host: attacker.example:" + p}; }, 400},
    };
    for (const auto &c : cases) {
        // Each case starts from the page's exact request and changes one thing, so the listed
        // status belongs to that one change.
        Req request = capture.valid();
        c.change(request);
        const RawAnswer answer = capture.send(request);
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_NE(answer.body, "ok") << c.what;
        expectPrivateAnswer(answer, c.what);
        // After every refusal the server still holds no key, so none of these requests can use up
        // its single slot.
        EXPECT_FALSE(capture.server->key()) << c.what;
    }

    // The page's own request still works afterwards, from either loopback name.
    Req fromIp = capture.valid();
    // The IP form of the loopback host, paired with the matching origin, is accepted just like
    // localhost.
    fromIp.host = "127.0.0.1:" + p;
    fromIp.origin = "http://127.0.0.1:" + p;
    const RawAnswer taken = capture.send(fromIp);
    EXPECT_EQ(taken.status, 200);
    EXPECT_EQ(taken.body, "ok");
    EXPECT_EQ(taken.headers.value("content-type"), "text/plain; charset=utf-8");
    expectPrivateAnswer(taken, "taken");
    EXPECT_EQ(capture.server->key(), QStringLiteral("sk_live_0123456789"));
}

TEST(CaptureServer, TakesOnlyTheFirstKey)
{
    Capture capture;
    // An ASSERT, because the 409 check below means something only after the first key was taken.
    ASSERT_EQ(capture.send(capture.valid(R"({"api_key":"sk_first_key_1"})")).body, "ok");
    const RawAnswer second = capture.send(capture.valid(R"({"api_key":"sk_second_key_2"})"));
    EXPECT_EQ(second.status, 409);
    EXPECT_NE(second.body, "ok");
    // The refused second post leaves the first key in place.
    EXPECT_EQ(capture.server->key(), QStringLiteral("sk_first_key_1"));
}

TEST(CaptureServer, AnswersOnBothLoopbackAddressesOfOnePort)
{
    Capture capture;
    const quint16 port = capture.server->port();
    // Checked after the Capture constructor, which only used the IPv4 loopback.
    if (!capture.server->listensOnIpv6())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    const QByteArray host = "[::1]:" + QByteArray::number(port);
    // Both the connection and the Host use the bracketed IPv6 literal, on the same port as the
    // IPv4 listener.
    const RawAnswer page = exchange(port, Req{"GET", "/", host, {}, {}, {}, {}}.bytes(), QHostAddress::LocalHostIPv6);
    EXPECT_EQ(page.status, 200);
    Req post = capture.valid();
    post.host = host;
    post.origin = "http://" + host;
    EXPECT_EQ(exchange(port, post.bytes(), QHostAddress::LocalHostIPv6).body, "ok");
    EXPECT_TRUE(capture.server->key());
}

TEST(CaptureServer, ASlowOrSilentClientIsCutOffAndConnectionsAreCapped)
{
    Capture capture;
    // Shortened so the cut-off can be seen within the test's time limits.
    capture.server->setRequestDeadline(300ms);
    const quint16 port = capture.server->port();

    // Half a request, then nothing (or a byte now and then): the connection
    // ends at the deadline, unanswered.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(eventually([&] { return silent.state() == QAbstractSocket::ConnectedState; }));
    silent.write("POST /capture HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port) + "\r\n");
    ASSERT_TRUE(eventually(
        [&] {
            if (silent.state() == QAbstractSocket::ConnectedState)
                silent.write("X");
            QThread::msleep(20);
            return silent.state() == QAbstractSocket::UnconnectedState;
        },
        20s));
    // The server closes without sending any response bytes, not even a status line.
    EXPECT_TRUE(silent.readAll().isEmpty());

    // More open connections than the cap: the extra ones are closed at once.
    capture.server->setRequestDeadline(60s);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < CaptureServer::kMaxConnections + 3; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    // Waits until each socket has either connected or been dropped before counting.
    ASSERT_TRUE(eventually(
        [&] {
            return std::all_of(held.begin(), held.end(), [](const auto &s) {
                return s->state() == QAbstractSocket::ConnectedState || s->state() == QAbstractSocket::UnconnectedState;
            });
        },
        10s));
    // A predicate that is never true turns this into a 200 ms pause, so closes that happen just
    // after connecting are seen.
    eventually([] { return false; }, 200ms);
    const auto closed = std::count_if(held.begin(), held.end(),
                                      [](const auto &s) { return s->state() == QAbstractSocket::UnconnectedState; });
    // Exactly the three beyond kMaxConnections are closed.
    EXPECT_EQ(closed, 3);
    // The page's own request still gets through once the crowd leaves.
    held.clear();
    EXPECT_TRUE(eventually([&] { return capture.send(capture.valid()).body == "ok"; }, 10s));
}

TEST(CaptureServer, AWaitEndsWithTheKeyWhenTimeRunsOutOrWhenClosed)
{
    {
        Capture capture;
        // A short limit stands for the five minutes.
        EXPECT_FALSE(await(CaptureServer::waitForKey(capture.server, 200ms)));
        // The timeout only ends the wait. The server keeps listening.
        EXPECT_TRUE(capture.server->isListening());
    }
    {
        Capture capture;
        // Closing the server 50 ms in ends a 60-second wait at once, with no key.
        QTimer::singleShot(50, capture.server.get(), [server = capture.server.get()] { server->close(); });
        EXPECT_FALSE(await(CaptureServer::waitForKey(capture.server, 60s)));
        EXPECT_TRUE(refusesConnections(capture.server->port()));
    }
    {
        Capture capture;
        // The wait starts before the post and still ends with the key the post delivered.
        auto waiting = CaptureServer::waitForKey(capture.server, 60s);
        EXPECT_EQ(capture.send(capture.valid()).body, "ok");
        EXPECT_EQ(await(std::move(waiting)), QStringLiteral("sk_live_0123456789"));
    }
}

TEST(CaptureServer, ThePageReadsTheKeyFromTheFragmentAndHidesItBeforePosting)
{
    // A fixed nonce, because only the page's script and text are tested here, with no server.
    const QByteArray html = CaptureServer::pageWithNonce("00112233445566778899aabbccddeeff");
    const QString page = QString::fromUtf8(html);
    PageScript script(html);
    ASSERT_TRUE(script.read.isCallable());
    // The end marker's position is used below to check that the address is hidden after the
    // reader's definition.
    const qsizetype end = page.indexOf(QStringLiteral("// end keyFromFragment"));

    const struct {
        const char *fragment;
        const char *key;
    } cases[] = {
        {"api_key=sk_abc123", "sk_abc123"},
        {"token=tk_abc123", "tk_abc123"},
        {"token=tk_1&api_key=sk_2", "sk_2"},
        {"api_key=sk_2&token=tk_1", "sk_2"},
        {"api_key=&token=tk_1", "tk_1"},
        {"&&api_key=sk%2Fx%3D%3D&&", "sk/x=="},
        {"api_key=a=b", "a=b"},
        {"state=xyz&api_key=sk_3", "sk_3"},
        {"error=access_denied&state=xyz", ""},
        {"api_key=%E0%A4%A", ""},
        {"__proto__=x&api_key=sk_4", "sk_4"},
        {"api_key", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(script.keyFrom(QString::fromLatin1(c.fragment)), QString::fromLatin1(c.key)) << c.fragment;
    }

    // The key leaves the address bar before it is posted, the post carries
    // the nonce, and CONNECTED needs the app's "ok".
    const qsizetype hide = page.indexOf(QStringLiteral("history.replaceState"));
    const qsizetype post = page.indexOf(QStringLiteral("fetch(\"/capture\""));
    // Order is checked by position in the page source: the reader is defined first, then the
    // address is replaced, then the post is sent.
    EXPECT_GT(hide, end);
    EXPECT_GT(post, hide);
    EXPECT_TRUE(page.contains(QStringLiteral("\"X-Orvane-Capture\": CAPTURE_NONCE")));
    EXPECT_TRUE(page.contains(QStringLiteral("response.status === 200 && text === \"ok\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("No key in callback URL. You can close this tab and try again.")));
    EXPECT_TRUE(page.contains(QStringLiteral("Could not return the key to ORVANE. Is the app still running?")));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>ORVANE · connecting</title>")));
}

// ---- the connection screen ----------------------------------------------------------

namespace {

// A fake authorization page that sends the browser back with `fragment`.
struct ConnectFixture : ::testing::Test {
    // Stands in for the authorization page and answers on its own port.
    HttpTestServer provider;
    MemoryPlatform platform;
    FakeRouter router;
    // The state parameter is present but empty, so the reader has to skip it.
    QByteArray fragment = "api_key=sk_user_0123456789&state=";
    QPointer<ConnectScreen> screen;
    std::optional<QVariant> result;

    ConnectFixture()
    {
        // Only /authorize answers, with a 302 to the redirect_url query value plus "#" and the
        // fragment. Every other path gets a 404 with "{}".
        provider.setHandler([this](const HttpRequest &r) {
            if (r.path != QStringLiteral("/authorize"))
                return HttpReply::json(404, "{}");
            HttpReply reply{302, {}, "text/plain"};
            reply.headers = {{"Location", r.queryValue(QStringLiteral("redirect_url")).toUtf8() + "#" + fragment}};
            return reply;
        });
        // Points the app's connection at this fake provider. The destructor puts the defaults back
        // so later tests are unaffected.
        setProviderConnectionForTests(provider.base() + QStringLiteral("/authorize"),
                                      QStringLiteral("pk_0123456789abcdef"));
        // A QPointer because the router may destroy the screen; one test waits for it to become
        // null.
        screen = new ConnectScreen(platform.platform(), &router);
        auto shown = router.push(Route::Connect, screen);
        // result is filled in when the pushed route finishes. The invalid QVariant a test expects
        // when the screen is left arrives through this same path.
        QCoro::connect(std::move(shown), &router, [this](QVariant r) { result = r; });
    }
    ~ConnectFixture() override { resetProviderConnectionForTests(); }

    // What the user's browser does: opens the authorization URL, follows the
    // redirect (the fragment stays in the browser), loads the page and runs
    // its script's post.
    RawAnswer playBrowser()
    {
        // Each flow must have opened exactly one URL. Tests that start a second flow clear the
        // list first.
        EXPECT_EQ(platform.urlOpener->opened.size(), 1);
        const QUrl authorize = platform.urlOpener->opened.value(0);
        // Rebuilds the request target from the encoded path and query, so the redirect_url value
        // reaches the fake provider unchanged.
        const QByteArray target =
            authorize.path(QUrl::FullyEncoded).toUtf8() + "?" + authorize.query(QUrl::FullyEncoded).toUtf8();
        const RawAnswer redirect = exchange(authorize.port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                                  QByteArray::number(authorize.port()) + "\r\n\r\n");
        EXPECT_EQ(redirect.status, 302);
        // The Location keeps the fragment. Only "/" is requested from the capture server below,
        // just as a browser never sends a fragment.
        const QUrl landing(QString::fromUtf8(redirect.headers.value("location")));
        EXPECT_EQ(landing.host(), QStringLiteral("localhost"));
        const QByteArray host = "localhost:" + QByteArray::number(landing.port());
        const RawAnswer page = exchange(landing.port(), "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        EXPECT_EQ(page.status, 200);
        // The page's script: the key from the fragment, posted with the nonce.
        PageScript script(page.body);
        // The key comes from running the page's own reader on the fragment, not from parsing the
        // fragment here.
        const QString key = script.keyFrom(landing.fragment(QUrl::FullyEncoded));
        const QByteArray body = R"({"api_key":")" + key.toUtf8() + R"("})";
        // The post mirrors the page's fetch: same-origin Host and Origin, a JSON body, and the
        // nonce scraped from the page just served.
        return exchange(landing.port(), Req{"POST", "/capture", host, "http://" + host, QByteArray("application/json"),
                                            nonceIn(page.body), body}
                                            .bytes());
    }
};

} // namespace

TEST_F(ConnectFixture, TheBrowserFlowClosesTheScreenWithTheKey)
{
    // True because the fixture supplied both the authorization URL and the application key.
    ASSERT_TRUE(screen->available());
    screen->start();
    // The screen reports busy as soon as start returns, before the browser has been opened.
    EXPECT_TRUE(screen->busy());
    ASSERT_TRUE(eventually([&] { return !platform.urlOpener->opened.isEmpty(); }));
    EXPECT_EQ(screen->status(), QStringLiteral("Waiting for you to authorize ORVANE in your browser…"));

    // The authorization URL names this app and the loopback redirect.
    const QUrl opened = platform.urlOpener->opened.first();
    const QUrlQuery query(opened);
    EXPECT_EQ(opened.path(), QStringLiteral("/authorize"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("app_key")), QStringLiteral("pk_0123456789abcdef"));
    // Read while the flow is still waiting, because the server is released once the flow ends.
    const quint16 port = screen->_server()->port();
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_url"), QUrl::FullyDecoded),
              QStringLiteral("http://localhost:%1/").arg(port));

    const RawAnswer answer = playBrowser();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "ok");
    // The route finishing with the key is what closes the screen.
    ASSERT_TRUE(eventually([&] { return result.has_value(); }));
    EXPECT_EQ(result->toString(), QStringLiteral("sk_user_0123456789"));
    // Nothing listens for a key any more.
    EXPECT_TRUE(refusesConnections(port));
    EXPECT_TRUE(router.toasts.isEmpty());
}

TEST_F(ConnectFixture, ATokenInsteadOfAnApiKeyIsTakenToo)
{
    fragment = "token=tk_user_0123456789";
    screen->start();
    ASSERT_TRUE(eventually([&] { return !platform.urlOpener->opened.isEmpty(); }));
    EXPECT_EQ(playBrowser().body, "ok");
    ASSERT_TRUE(eventually([&] { return result.has_value(); }));
    EXPECT_EQ(result->toString(), QStringLiteral("tk_user_0123456789"));
}

TEST_F(ConnectFixture, NoKeyInTimeClosesTheServerAndSaysSo)
{
    // A short limit so the timeout path can be seen in well under a second.
    screen->_setWaitLimit(300ms);
    QSignalSpy failed(screen.data(), &ConnectScreen::flowFailed);
    screen->start();
    // The server is created asynchronously after start, so its port is read only once it exists.
    ASSERT_TRUE(eventually([&] { return screen->_server() != nullptr; }));
    const quint16 port = screen->_server()->port();
    ASSERT_TRUE(seen(failed));
    EXPECT_FALSE(screen->busy());
    // On timeout the waiting text is cleared and the error message takes its place.
    EXPECT_EQ(screen->status(), QString());
    EXPECT_EQ(screen->error(), QStringLiteral("No key returned — try again."));
    EXPECT_EQ(screen->_server(), nullptr);
    EXPECT_TRUE(refusesConnections(port));
    EXPECT_FALSE(result.has_value());

    // The user may try again: a new flow with a new server.
    screen->_setWaitLimit(60s);
    // Cleared so the exactly-one-URL check in playBrowser holds for the second flow.
    platform.urlOpener->opened.clear();
    screen->start();
    ASSERT_TRUE(eventually([&] { return !platform.urlOpener->opened.isEmpty(); }));
    // Starting again clears the previous error.
    EXPECT_EQ(screen->error(), QString());
    EXPECT_EQ(playBrowser().body, "ok");
    ASSERT_TRUE(eventually([&] { return result.has_value(); }));
}

TEST_F(ConnectFixture, ABrowserThatDoesNotOpenEndsTheFlow)
{
    // The fake opener refuses, which makes the screen's open fail as an exception.
    platform.urlOpener->accept = false;
    QSignalSpy failed(screen.data(), &ConnectScreen::flowFailed);
    screen->start();
    ASSERT_TRUE(seen(failed));
    EXPECT_EQ(screen->error(), QStringLiteral("Exception: Could not open your browser."));
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(screen->_server(), nullptr);
    // The server is already gone, so its port is read from the redirect_url of the URL the screen
    // tried to open.
    const quint16 port = QUrl(QUrlQuery(platform.urlOpener->opened.value(0))
                                  .queryItemValue(QStringLiteral("redirect_url"), QUrl::FullyDecoded))
                             .port();
    EXPECT_TRUE(refusesConnections(port));
}

TEST_F(ConnectFixture, LeavingTheScreenClosesTheServer)
{
    screen->start();
    ASSERT_TRUE(eventually([&] { return !platform.urlOpener->opened.isEmpty(); }));
    const quint16 port = screen->_server()->port();
    // Closing the route destroys the screen, and with it the running flow.
    router.closeTop();
    ASSERT_TRUE(eventually([&] { return screen.isNull(); }));
    EXPECT_TRUE(refusesConnections(port));
    ASSERT_TRUE(result.has_value());
    // The route still finishes, but with an invalid QVariant instead of a key.
    EXPECT_FALSE(result->isValid());
}

TEST_F(ConnectFixture, ABuildWithoutBothValuesOffersNoConnection)
{
    // With both values empty, start does nothing: it does not go busy and opens no URL.
    setProviderConnectionForTests(QString(), QString());
    EXPECT_FALSE(screen->available());
    screen->start();
    EXPECT_FALSE(screen->busy());
    EXPECT_TRUE(platform.urlOpener->opened.isEmpty());

    // Without an application key there is no connection either.
    setProviderConnectionForTests(provider.base() + QStringLiteral("/authorize"), QString());
    EXPECT_FALSE(screen->available());
    screen->start();
    EXPECT_TRUE(platform.urlOpener->opened.isEmpty());

    // With both, the page gets the key and the loopback redirect.
    setProviderConnectionForTests(provider.base() + QStringLiteral("/authorize"),
                                  QStringLiteral("pk_0123456789abcdef"));
    // The URL is built for a given port without starting any server, which shows that both values
    // are needed and used.
    const QUrlQuery query(providerAuthorizationUrl(4321));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("app_key")), QStringLiteral("pk_0123456789abcdef"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_url"), QUrl::FullyDecoded),
              QStringLiteral("http://localhost:4321/"));
}
