#include "image_view_provider.h"

#include "services/files/image_fetch.h"
#include "services/files/raster_image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QRunnable>
#include <QThreadPool>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace orvane {

std::optional<QByteArray> ImageBytesCache::get(const QString &url)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_index.find(url);
    if (it == m_index.end())
        return std::nullopt;
    m_order.splice(m_order.begin(), m_order, it.value());
    return m_order.front().second;
}

void ImageBytesCache::put(const QString &url, const QByteArray &bytes)
{
    QMutexLocker locker(&m_mutex);
    if (const auto it = m_index.find(url); it != m_index.end()) {
        m_total -= it.value()->second.size();
        m_order.erase(it.value());
        m_index.erase(it);
    }
    // One picture larger than the whole cache would only empty it.
    if (bytes.size() > m_cap)
        return;
    m_order.emplace_front(url, bytes);
    m_index.insert(url, m_order.begin());
    m_total += bytes.size();
    while (m_total > m_cap && !m_order.empty()) {
        m_total -= m_order.back().second.size();
        m_index.remove(m_order.back().first);
        m_order.pop_back();
    }
}

void ImageBytesCache::remove(const QString &url)
{
    QMutexLocker locker(&m_mutex);
    if (const auto it = m_index.find(url); it != m_index.end()) {
        m_total -= it.value()->second.size();
        m_order.erase(it.value());
        m_index.erase(it);
    }
}

qint64 ImageBytesCache::totalBytes() const
{
    QMutexLocker locker(&m_mutex);
    return m_total;
}

QQuickTextureFactory *ImageViewResponse::textureFactory() const
{
    QMutexLocker locker(&m_mutex);
    return QQuickTextureFactory::textureFactoryForImage(m_image);
}

QImage ImageViewResponse::image() const
{
    QMutexLocker locker(&m_mutex);
    return m_image;
}

QString ImageViewResponse::errorString() const
{
    QMutexLocker locker(&m_mutex);
    return m_error;
}

void ImageViewResponse::finishWith(QImage image, QString error)
{
    if (m_done.exchange(true))
        return;
    {
        QMutexLocker locker(&m_mutex);
        m_image = std::move(image);
        m_error = std::move(error);
    }
    // The engine connects queued and deletes the response only after this,
    // so emitting from a worker is allowed; nothing touches `this` after it.
    Q_EMIT finished();
}

namespace {

const QString kDownloadFailed = QStringLiteral("Could not download the image");
const QString kLocalPrefix = QStringLiteral("mem:");
// "round/" before the address asks for the picture cut to a circle.
const QString kRoundPrefix = QStringLiteral("round/");

ImageBytesCache &localPictures()
{
    static ImageBytesCache cache(ImageViewProvider::kLocalCacheBytes);
    return cache;
}

// The picture cut to a circle: the centre square, corners transparent. For
// faces, drawn without a shader so the software renderer shows them too.
QImage roundCut(const QImage &image)
{
    const int side = qMin(image.width(), image.height());
    if (side <= 0)
        return image;
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    painter.drawImage(QPoint(0, 0), image, QRect((image.width() - side) / 2, (image.height() - side) / 2, side, side));
    return out;
}

void decodeOnWorker(ImageViewResponse *response, QByteArray bytes, QSize requested, bool round = false)
{
    QThreadPool::globalInstance()->start([response, bytes = std::move(bytes), requested, round] {
        if (response->cancelled()) {
            response->finishWith({}, QStringLiteral("Cancelled"));
            return;
        }
        QString error;
        QImage image = ImageViewProvider::decode(bytes, requested, &error);
        if (round && !image.isNull())
            image = roundCut(image);
        response->finishWith(std::move(image), std::move(error));
    });
}

// On the application's thread: the key, then the bytes.
QCoro::Task<> downloadForView(ImageViewResponse *response, QString url, QSize requested, SecureStorePtr store,
                              std::shared_ptr<ImageBytesCache> cache, bool round)
{
    if (response->cancelled()) {
        response->finishWith({}, QStringLiteral("Cancelled"));
        co_return;
    }
    auto tokenTask = imageServiceToken(store);
    const QString token = co_await tokenTask;
    auto fetching = fetchImageBytes(url, token);
    const std::optional<QByteArray> bytes = co_await fetching;
    if (!bytes) {
        response->finishWith({}, kDownloadFailed);
        co_return;
    }
    cache->put(url, *bytes);
    decodeOnWorker(response, *bytes, requested, round);
}

} // namespace

ImageViewProvider::ImageViewProvider(SecureStorePtr store, QObject *home)
    : m_store(std::move(store)), m_home(home ? home : QCoreApplication::instance()),
      m_cache(std::make_shared<ImageBytesCache>(kCacheBytes))
{
    // A picture that claims to be gigapixels must not take the app with it.
    QImageReader::setAllocationLimit(kAllocationLimitMb);
}

QQuickImageResponse *ImageViewProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new ImageViewResponse;
    const bool round = id.startsWith(kRoundPrefix);
    const QString url = QUrl::fromPercentEncoding(id.mid(round ? kRoundPrefix.size() : 0).toUtf8());
    if (url.startsWith(kLocalPrefix)) {
        if (auto bytes = localPictures().get(url))
            decodeOnWorker(response, std::move(*bytes), requestedSize, round);
        else
            response->finishWith({}, QStringLiteral("The picture is no longer in memory"));
        return response;
    }
    if (auto bytes = m_cache->get(url)) {
        decodeOnWorker(response, std::move(*bytes), requestedSize, round);
        return response;
    }
    if (!m_home) {
        response->finishWith({}, kDownloadFailed);
        return response;
    }
    // This may run on one of the engine's loader threads; the network
    // manager and the secure store belong to the application's thread.
    QMetaObject::invokeMethod(
        m_home,
        [response, url, requestedSize, store = m_store, cache = m_cache, round] {
            downloadForView(response, url, requestedSize, store, cache, round);
        },
        Qt::QueuedConnection);
    return response;
}

void ImageViewProvider::install(QQmlEngine *engine, const Platform &platform)
{
    if (!engine)
        return;
    // The engine owns the provider from here on.
    engine->addImageProvider(QString::fromLatin1(kName), new ImageViewProvider(platform.secureStore));
}

QString ImageViewProvider::sourceFor(const QString &url)
{
    return QStringLiteral("image://%1/").arg(QString::fromLatin1(kName)) +
           QString::fromLatin1(QUrl::toPercentEncoding(url));
}

QString ImageViewProvider::roundSourceFor(const QString &url)
{
    return QStringLiteral("image://%1/round/").arg(QString::fromLatin1(kName)) +
           QString::fromLatin1(QUrl::toPercentEncoding(url));
}

QString ImageViewProvider::publishLocal(const QByteArray &bytes)
{
    static std::atomic<quint64> next{1};
    const QString name = kLocalPrefix + QString::number(next.fetch_add(1));
    localPictures().put(name, bytes);
    return sourceFor(name);
}

void ImageViewProvider::releaseLocal(const QString &source)
{
    const QString prefix = QStringLiteral("image://%1/").arg(QString::fromLatin1(kName));
    if (source.startsWith(prefix))
        localPictures().remove(QUrl::fromPercentEncoding(source.mid(prefix.size()).toUtf8()));
}

QImage ImageViewProvider::decode(const QByteArray &bytes, const QSize &requested, QString *error)
{
    // Bytes reach the caches only after their type was checked against
    // them: what they are is what they say.
    return decode(bytes, rasterFormatOfBytes(bytes), requested, error);
}

QImage ImageViewProvider::decode(const QByteArray &bytes, RasterFormat declared, const QSize &requested, QString *error)
{
    const RasterFormat format = agreedRasterFormat(bytes, declared);
    if (format == RasterFormat::Unknown) {
        if (error)
            *error = QStringLiteral("This is not a picture this app can show (PNG, JPEG, GIF, WebP or BMP, whole "
                                    "and as its type says).");
        return {};
    }
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Told the format, and told not to look further: no other plug-in (the
    // SVG one above all) gets to guess at these bytes.
    QImageReader reader(&buffer, rasterReaderFormat(format));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (original.isValid() && original.width() > 0 && original.height() > 0) {
        QSize target = original;
        if (requested.width() > 0 && requested.height() > 0)
            target = original.scaled(requested, Qt::KeepAspectRatio);
        else if (requested.width() > 0)
            target = QSize(requested.width(),
                           qMax(1, int(qint64(original.height()) * requested.width() / original.width())));
        else if (requested.height() > 0)
            target = QSize(qMax(1, int(qint64(original.width()) * requested.height() / original.height())),
                           requested.height());
        // Down only: a small picture in a large frame stays as it is.
        if (target.width() < original.width() && target.height() <= original.height() && !target.isEmpty())
            reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = QStringLiteral("Could not decode the image: %1").arg(reader.errorString());
    return image;
}

} // namespace orvane
