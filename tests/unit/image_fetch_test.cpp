/*
 * Tests the image service helpers. They cover which URLs count as inside the service's domain,
 * when a key may be attached, which replies count as a picture and which URL schemes are ever
 * requested. They also cover how redirects are handled without a key and where the token is read
 * from. Network cases run against a local HttpTestServer that records every request, so a check
 * can look at both the result and what was sent. ImageDomainFor temporarily moves the domain to
 * the loopback host, so the key rules can be exercised against the plain-http test server.
 */
#include "platform/memory/memory_secure_store.h"
#include "services/brain_config.h"
#include "services/image_fetch.h"
#include "support/await.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

// Points the image service at a test host for one test.
struct ImageDomainFor {
    // The constructor sets the test domain. The destructor calls the setter again with an empty
    // string when the scope ends, including after a failed ASSERT returns early, so the override
    // stays inside one block.
    explicit ImageDomainFor(const QString &domain) { setImageServiceDomainForTests(domain); }
    ~ImageDomainFor() { setImageServiceDomainForTests({}); }
};

QByteArray pictureBytes(int size)
{
    // These are filler bytes, not a real image. The cases accept or refuse a reply by status, type
    // and size, never by decoding its content.
    return QByteArray(size, 'p');
}

// Only the body and content type are set. The status stays at HttpReply's default, and the cases
// that need another status change it afterwards.
HttpReply picture(int size, const QByteArray &type = "image/png")
{
    HttpReply reply;
    reply.body = pictureBytes(size);
    reply.contentType = type;
    return reply;
}

} // namespace

TEST(ImageFetch, TheDomainMatchesOnADotBoundaryOnly)
{
    // The default domain is checked first because the cases below test against it.
    EXPECT_EQ(imageServiceDomain(), QStringLiteral("pollinations.ai"));
    const struct {
        const char *url;
        bool in;
    } cases[] = {
        {"https://pollinations.ai/x", true},
        {"https://image.pollinations.ai/prompt/fox", true},
        {"https://IMAGE.Pollinations.AI/prompt/fox", true},
        {"http://a.b.pollinations.ai:8080/x", true},
        {"https://evilpollinations.ai/x", false},
        {"https://pollinations.ai.evil.com/x", false},
        {"https://evil.com/pollinations.ai", false},
        {"https://evil.com/?u=https://image.pollinations.ai", false},
        {"https://pollinations.ai@evil.com/x", false},
        {"/relative/path", false},
    };
    // A host matches if it is the domain itself or ends in a dot plus the domain, compared
    // case-insensitively and whatever the port. A name that merely starts with the domain does not
    // count, and neither does the domain appearing in the path, the query or the user info before
    // '@'. A URL with no host does not count either.
    for (const auto &c : cases)
        EXPECT_EQ(isInImageServiceDomain(QUrl(QString::fromLatin1(c.url))), c.in) << c.url;
}

TEST(ImageFetch, TheKeyGoesOnlyToHttpsHostsInTheDomain)
{
    const QString key = QStringLiteral("sk-live");
    const struct {
        const char *url;
        const char *token;
        bool sent;
    } cases[] = {
        {"https://image.pollinations.ai/prompt/fox", "sk-live", true},
        {"http://image.pollinations.ai/prompt/fox", "sk-live", false},
        {"https://image.pollinations.ai.evil.com/p", "sk-live", false},
        {"https://cdn.example.com/p.png", "sk-live", false},
        {"https://image.pollinations.ai/prompt/fox", "", false},
        {"https://image.pollinations.ai/prompt/fox", "   ", false},
    };
    // The key is sent only when all three hold: the scheme is https, the host is in the domain,
    // and the token is not blank after trimming. A whitespace-only token is treated as no token.
    for (const auto &c : cases)
        EXPECT_EQ(imageKeyGoesTo(QUrl(QString::fromLatin1(c.url)), QString::fromLatin1(c.token)), c.sent)
            << c.url << " [" << c.token << "]";
}

// Only a whole raster picture is a result.
TEST(ImageFetch, OnlyAWholeRasterPictureIsAResult)
{
    const struct {
        const char *name;
        HttpReply reply;
        bool result;
    } cases[] = {
        {"png of 101 bytes", picture(101), true},
        {"jpeg with parameters", picture(500, "Image/JPEG; q=1"), true},
        {"webp", picture(500, "image/webp"), true},
        {"exactly 100 bytes", picture(100), false},
        {"svg", picture(500, "image/svg+xml"), false},
        {"html", picture(500, "text/html"), false},
        {"no type", picture(500, ""), false},
        {"status 201",
         [] {
             auto r = picture(500);
             r.status = 201;
             return r;
         }(),
         false},
        {"status 404",
         [] {
             auto r = picture(500);
             r.status = 404;
             return r;
         }(),
         false},
        {"dropped",
         [] {
             auto r = picture(500);
             r.dropConnection = true;
             return r;
         }(),
         false},
    };
    // Each case gets a fresh server so neither routes nor recorded requests carry over. The status
    // must be exactly 200, so 201 is refused. The body must exceed 100 bytes: 100 is refused and
    // 101 accepted. The type must be a raster one, compared case-insensitively with parameters
    // ignored, so svg, html and a missing type are refused. A dropped connection gives an empty
    // result rather than an exception.
    for (const auto &c : cases) {
        HttpTestServer server;
        server.route(QStringLiteral("/img"), c.reply);
        const auto bytes = await(fetchImageBytes(server.base() + QStringLiteral("/img"), {}));
        EXPECT_EQ(bytes.has_value(), c.result) << c.name;
        // Both conditions are tested so that a wrong has_value does not also dereference an empty
        // optional.
        if (bytes && c.result)
            EXPECT_EQ(*bytes, c.reply.body) << c.name;
    }
}

TEST(ImageFetch, OnlyHttpAndHttpsAreAsked)
{
    HttpTestServer server;
    server.route(QStringLiteral("/img"), picture(500));
    // The refused schemes reuse this server's host and port, so any request that slipped through
    // would be recorded here.
    const QString hostPort = QStringLiteral("127.0.0.1:%1/img").arg(server.port());
    for (const QString &url : {QStringLiteral("ftp://") + hostPort, QStringLiteral("file:///etc/passwd"),
                               QStringLiteral("data:image/png;base64,AAAA"), QStringLiteral("qrc:/x.png"),
                               QStringLiteral("//") + hostPort, QStringLiteral("not a url"), QString()}) {
        EXPECT_FALSE(await(fetchImageBytes(url, QStringLiteral("sk-live"))).has_value()) << url.toStdString();
    }
    // The server saw no request at all, so refusal happens before any connection is made, even
    // with a key offered.
    EXPECT_TRUE(server.requests().isEmpty());
    // The scheme check ignores case, so upper-case HTTP is still fetched.
    EXPECT_TRUE(await(fetchImageBytes(QStringLiteral("HTTP://") + hostPort, {})).has_value());
}

// The test server speaks plain http: even in the domain, the key must not
// travel in the clear; and outside the domain it never goes.
TEST(ImageFetch, NoKeyOverPlainHttpOrOutsideTheDomain)
{
    HttpTestServer server;
    server.route(QStringLiteral("/img"), picture(500));
    {
        // Loopback joins the domain only for this block, which makes the plain-http server count
        // as inside it.
        ImageDomainFor domain(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(isInImageServiceDomain(QUrl(server.base())));
        EXPECT_TRUE(await(fetchImageBytes(server.base() + QStringLiteral("/img"), QStringLiteral("sk-live"))));
    }
    // Outside the block the server is outside the domain again, and the fetch still succeeds, just
    // without a key.
    EXPECT_TRUE(await(fetchImageBytes(server.base() + QStringLiteral("/img"), QStringLiteral("sk-live"))));
    ASSERT_EQ(server.requests().size(), 2);
    for (const auto &request : server.requests())
        EXPECT_FALSE(request.headers.contains("authorization"));
}

TEST(ImageFetch, WithoutTheKeySameOriginRedirectsAreFollowed)
{
    HttpTestServer server;
    server.route(QStringLiteral("/img"), picture(500));
    HttpReply moved;
    moved.status = 302;
    moved.headers = {{"Location", "/img"}};
    server.route(QStringLiteral("/old"), moved);
    // A relative Location on the same server is followed to /img and yields the picture.
    EXPECT_TRUE(await(fetchImageBytes(server.base() + QStringLiteral("/old"), {})).has_value());

    HttpReply away = moved;
    away.headers = {{"Location", closedLoopbackUrl().toUtf8() + "/img"}};
    server.route(QStringLiteral("/away"), away);
    // The redirect points at a closed loopback port, so no picture can come back from it.
    EXPECT_FALSE(await(fetchImageBytes(server.base() + QStringLiteral("/away"), {})).has_value());
}

TEST(ImageFetch, TheTokenComesFromAPollinationsBrainOnly)
{
    auto store = std::make_shared<MemorySecureStore>();
    // With no saved configuration there is no token.
    EXPECT_EQ(await(imageServiceToken(store)), QString());
    await(BrainConfig::save(store, QStringLiteral("pollinations"), QStringLiteral("  sk-1  "), {}));
    // The saved key is trimmed before it is returned.
    EXPECT_EQ(await(imageServiceToken(store)), QStringLiteral("sk-1"));
    await(BrainConfig::save(store, QStringLiteral("openai"), QStringLiteral("sk-2"), {}));
    // Saving another provider replaces the earlier configuration, and only the image service's own
    // provider yields a token.
    EXPECT_EQ(await(imageServiceToken(store)), QString());
    await(BrainConfig::save(store, QStringLiteral("pollinations"), QString(), {}));
    EXPECT_EQ(await(imageServiceToken(store)), QString());
    await(BrainConfig::save(store, QStringLiteral("pollinations"), QStringLiteral("sk-3"), {}));
    store->failReads = true;
    // A failing store read and a null store both yield an empty token instead of an error.
    EXPECT_EQ(await(imageServiceToken(store)), QString());
    EXPECT_EQ(await(imageServiceToken(nullptr)), QString());
}
