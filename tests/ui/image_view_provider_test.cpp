#include "platform/memory/memory_secure_store.h"
#include "support/http_test_server.h"
#include "ui/image_view_provider.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QImageReader>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace orvane;
using namespace orvane::test;

namespace {

QByteArray encoded(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray pngOf(int width, int height)
{
    return encoded(width, height, "PNG");
}

struct Loaded {
    QImage image;
    QString error;
};

// Asks the provider the way a view does and waits for the answer.
Loaded loadSource(ImageViewProvider &provider, const QString &source, QSize requested);

Loaded load(ImageViewProvider &provider, const QString &url, QSize requested)
{
    return loadSource(provider, ImageViewProvider::sourceFor(url), requested);
}

Loaded loadSource(ImageViewProvider &provider, const QString &source, QSize requested)
{
    const QString prefix = QStringLiteral("image://orvimg/");
    EXPECT_TRUE(source.startsWith(prefix));
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(source.mid(prefix.size()), requested));
    auto *ours = static_cast<ImageViewResponse *>(response.get());
    QDeadlineTimer bound(30'000);
    while (!ours->done() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(ours->done());
    // A worker marks the response done just before it announces it; the
    // engine deletes a response only after that announcement, so wait for
    // the worker to be out of it before this one is deleted.
    QThreadPool::globalInstance()->waitForDone(30'000);
    Loaded loaded;
    loaded.error = response->errorString();
    // What textureFactory() hands the scene graph, which a test program has not.
    loaded.image = ours->image();
    return loaded;
}

} // namespace

TEST(ImageViewProvider, DownloadsOnceScalesDownAndReportsFailures)
{
    HttpTestServer server;
    HttpReply png;
    png.body = pngOf(400, 200);
    png.contentType = "image/png";
    server.route(QStringLiteral("/prompt/a%20fox"), png); // the path as sent, escapes and all
    HttpReply garbage;
    // A PNG's signature and end with nothing decodable between.
    garbage.body = pngOf(400, 200);
    garbage.body.replace(16, garbage.body.size() - 40, QByteArray(garbage.body.size() - 40, 'x'));
    garbage.contentType = "image/png";
    server.route(QStringLiteral("/garbage"), garbage);

    ImageViewProvider provider(std::make_shared<MemorySecureStore>());
    // An address with its own escapes and a query survives the trip through the source.
    const QString url = server.base() + QStringLiteral("/prompt/a%20fox?seed=1&w=400");

    const Loaded fitted = load(provider, url, QSize(100, 100));
    EXPECT_TRUE(fitted.error.isEmpty()) << fitted.error.toStdString();
    EXPECT_EQ(fitted.image.size(), QSize(100, 50)); // aspect kept
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().query, QStringLiteral("seed=1&w=400"));

    // From the cache: no second download; a larger frame never enlarges it.
    const Loaded whole = load(provider, url, QSize(1000, 1000));
    EXPECT_EQ(whole.image.size(), QSize(400, 200));
    const Loaded natural = load(provider, url, QSize());
    EXPECT_EQ(natural.image.size(), QSize(400, 200));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(provider.cache()->totalBytes(), png.body.size());

    const Loaded missing = load(provider, server.base() + QStringLiteral("/nothing"), QSize(100, 100));
    EXPECT_TRUE(missing.image.isNull());
    EXPECT_FALSE(missing.error.isEmpty());

    const Loaded broken = load(provider, server.base() + QStringLiteral("/garbage"), QSize(100, 100));
    EXPECT_TRUE(broken.image.isNull());
    EXPECT_TRUE(broken.error.contains(QStringLiteral("decode"))) << broken.error.toStdString();
}

TEST(ImageViewProvider, TheByteCacheDropsTheLeastRecentlyUsed)
{
    ImageBytesCache cache(300);
    cache.put(QStringLiteral("a"), QByteArray(100, 'a'));
    cache.put(QStringLiteral("b"), QByteArray(100, 'b'));
    cache.put(QStringLiteral("c"), QByteArray(100, 'c'));
    ASSERT_TRUE(cache.get(QStringLiteral("a"))); // a is now the most recent
    cache.put(QStringLiteral("d"), QByteArray(100, 'd'));
    EXPECT_FALSE(cache.get(QStringLiteral("b")));
    EXPECT_TRUE(cache.get(QStringLiteral("a")));
    EXPECT_EQ(cache.totalBytes(), 300);
    cache.put(QStringLiteral("huge"), QByteArray(301, 'h')); // larger than the whole cache: not kept
    EXPECT_FALSE(cache.get(QStringLiteral("huge")));
    EXPECT_EQ(cache.totalBytes(), 300);
}

TEST(ImageViewProvider, PicturesInMemoryDecodeUntilReleasedAndFacesComeOutRound)
{
    ImageViewProvider provider(std::make_shared<MemorySecureStore>());
    const QString source = ImageViewProvider::publishLocal(pngOf(40, 20));
    const Loaded shown = loadSource(provider, source, QSize());
    EXPECT_EQ(shown.image.size(), QSize(40, 20)) << shown.error.toStdString();

    // Bytes that are no picture say so.
    const Loaded junk = loadSource(provider, ImageViewProvider::publishLocal("not a picture"), QSize());
    EXPECT_TRUE(junk.image.isNull());
    EXPECT_FALSE(junk.error.isEmpty());

    ImageViewProvider::releaseLocal(source);
    const Loaded gone = loadSource(provider, source, QSize());
    EXPECT_TRUE(gone.image.isNull());
    EXPECT_FALSE(gone.error.isEmpty());

    // Round: the centre square, its corners see-through, its middle not.
    provider.cache()->put(QStringLiteral("https://example.org/face.png"), pngOf(60, 30));
    const Loaded face = loadSource(
        provider, ImageViewProvider::roundSourceFor(QStringLiteral("https://example.org/face.png")), QSize());
    ASSERT_EQ(face.image.size(), QSize(30, 30)) << face.error.toStdString();
    EXPECT_EQ(qAlpha(face.image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(face.image.pixel(29, 29)), 0);
    EXPECT_EQ(qAlpha(face.image.pixel(15, 15)), 255);
}

TEST(ImageViewProvider, DecodesOnlyTheRasterFormatItsBytesAndTypeAgreeOn)
{
    const QByteArray png = pngOf(4, 3);
    const QByteArray jpeg = encoded(4, 3, "JPEG");
    // Qt writes no GIF or WebP: the smallest whole ones, 1 × 1.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    const QByteArray webp = QByteArray::fromBase64("UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==");
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='3'><rect width='4' "
                           "height='3'/></svg>";
    const struct {
        const char *name;
        QByteArray bytes;
        QByteArray type;
        QSize size; // empty: refused
    } cases[] = {
        {"png", png, "image/png", {4, 3}},
        {"jpeg", jpeg, "image/jpeg; q=0.9", {4, 3}},
        {"gif", gif, "image/gif", {1, 1}},
        {"webp", webp, "image/webp", {1, 1}},
        {"svg sent as png", svg, "image/png", {}},
        {"svg as itself", svg, "image/svg+xml", {}},
        {"jpeg sent as png", jpeg, "image/png", {}},
        {"png sent as gif", png, "image/gif", {}},
        {"no type", png, "", {}},
        {"png cut in half", png.left(png.size() / 2), "image/png", {}},
        {"png without its last bytes", png.chopped(2), "image/png", {}},
        {"jpeg without its end marker", jpeg.chopped(2), "image/jpeg", {}},
        {"gif without its trailer", gif.chopped(1), "image/gif", {}},
        {"webp shorter than it says", webp.chopped(4), "image/webp", {}},
        {"nothing", QByteArray(), "image/png", {}},
    };
    const bool webpDecoder = QImageReader::supportedImageFormats().contains("webp");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RasterFormat declared = rasterFormatOfType(c.type);
        EXPECT_EQ(agreedRasterFormat(c.bytes, declared) != RasterFormat::Unknown, !c.size.isEmpty());
        if (declared == RasterFormat::Webp && !webpDecoder)
            continue; // the format is agreed on; this machine has no plug-in to draw it
        QString error;
        const QImage image = ImageViewProvider::decode(c.bytes, declared, QSize(), &error);
        if (c.size.isEmpty())
            EXPECT_TRUE(image.isNull());
        else
            EXPECT_EQ(image.size(), c.size) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), !c.size.isEmpty());
    }
}
