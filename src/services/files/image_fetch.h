#pragma once

#include "platform/secure_store.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace orvane {

// The image service's domain, fixed at build time (ORVANE_IMAGE_DOMAIN).
QString imageServiceDomain();
// Tests point the domain at a loopback host; an empty text restores the build's value.
void setImageServiceDomainForTests(const QString &domain);
// Whether the URL's host is the domain or one of its subdomains (dot
// boundary, case-insensitive): "evilpollinations.ai" is not in "pollinations.ai".
bool isInImageServiceDomain(const QUrl &url);

// Whether a download of `url` may carry the user's image-service key: only a
// non-empty key, only over https, only to a host in the domain.
bool imageKeyGoesTo(const QUrl &url, const QString &token);

// Downloads a picture's bytes, or nothing: for anything but http(s), a
// failure, a status other than 200, a type other than a raster image, or a
// body of 100 bytes or less. `token` is the user's image-service key or
// empty; a request that carries it follows no redirect.
QCoro::Task<std::optional<QByteArray>> fetchImageBytes(QString url, QString token);

// The file ending that names these picture bytes by what they are: "png",
// "gif", "webp" or "jpg" (also for anything not recognised, the service's
// usual kind).
QString imageFileSuffix(const QByteArray &bytes);

// The image-service key from the brain configuration (provider
// "pollinations", the trimmed token), or empty on anything else, failures included.
QCoro::Task<QString> imageServiceToken(SecureStorePtr store);

} // namespace orvane
