#pragma once

#include "platform/platform.h"
#include "services/files/raster_image.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QQuickImageResponse>
#include <QSize>
#include <QString>

#include <atomic>
#include <list>
#include <memory>
#include <optional>

class QQmlEngine;

namespace orvane {

// Downloaded picture bytes by address, the least recently used dropped first
// once the total passes the cap. Shared by every view, so a picture that
// scrolls out of the transcript and back is not downloaded again. Any thread.
class ImageBytesCache {
public:
    explicit ImageBytesCache(qint64 capBytes) : m_cap(capBytes) {}

    std::optional<QByteArray> get(const QString &url);
    void put(const QString &url, const QByteArray &bytes);
    void remove(const QString &url);
    qint64 totalBytes() const;

private:
    using Entry = std::pair<QString, QByteArray>;
    mutable QMutex m_mutex;
    std::list<Entry> m_order; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_total = 0;
    qint64 m_cap;
};

// One picture on its way to a view.
class ImageViewResponse : public QQuickImageResponse {
    Q_OBJECT
public:
    QQuickTextureFactory *textureFactory() const override;
    QString errorString() const override;
    void cancel() override { m_cancelled = true; }

    bool cancelled() const { return m_cancelled; }
    // Whether the answer is in (finished() has been emitted or is being).
    bool done() const { return m_done; }
    // The decoded picture (textureFactory() wraps it for the scene graph).
    QImage image() const;
    // Sets the outcome and announces it; once.
    void finishWith(QImage image, QString error);

private:
    mutable QMutex m_mutex;
    QImage m_image;
    QString m_error;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_done{false};
};

// The views' source of generated pictures: image://orvimg/<address as one
// percent-encoded component>. Downloads on the application's thread (where
// the network and the secure store live) with the user's image-service key
// where that is safe, and decodes on a worker, scaled down to the size the
// view asks for.
class ImageViewProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char *kName = "orvimg";
    static constexpr int kAllocationLimitMb = 64;
    static constexpr qint64 kCacheBytes = 24 * 1024 * 1024;

    // `home` is an object of the thread that owns the network and the store
    // (the application object unless told otherwise).
    explicit ImageViewProvider(SecureStorePtr store, QObject *home = nullptr);

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // Registers a provider under "orvimg" with the platform's secure store.
    static void install(QQmlEngine *engine, const Platform &platform);
    // The source a view sets for a picture's address.
    static QString sourceFor(const QString &url);
    // The same picture cut to a circle (the centre square; corners
    // transparent), for faces.
    static QString roundSourceFor(const QString &url);
    // Decodes `bytes` scaled to fit `requested` (keeping the aspect, never
    // larger than the picture), only as the raster format their signature
    // and `declared` (from their type or file ending) agree on, and only
    // when whole. A null image and `error` set on failure. Without
    // `declared`, the signature alone (bytes whose type was checked on arrival).
    static QImage decode(const QByteArray &bytes, RasterFormat declared, const QSize &requested, QString *error);
    static QImage decode(const QByteArray &bytes, const QSize &requested, QString *error);

    const std::shared_ptr<ImageBytesCache> &cache() const { return m_cache; }

    // Pictures that are already in memory (a being's image file, say): the
    // bytes are kept under a fresh "mem:" name in a process-wide cache and the
    // source a view sets is returned. They are decoded like downloads, on a
    // worker with the allocation limit; a name evicted since is an error.
    static QString publishLocal(const QByteArray &bytes);
    static void releaseLocal(const QString &source);
    static constexpr qint64 kLocalCacheBytes = 48 * 1024 * 1024;

private:
    SecureStorePtr m_store;
    QPointer<QObject> m_home;
    std::shared_ptr<ImageBytesCache> m_cache;
};

} // namespace orvane
