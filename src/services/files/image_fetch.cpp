/*
 * Decides where the user's image-service key may be sent and downloads picture bytes with it.
 * fetchImageBytes checks the address and adds the bearer key only when imageKeyGoesTo allows it,
 * turning redirects off in that case. It accepts only a 200 response whose bytes agree with a
 * raster content type. imageServiceToken reads the key from the stored brain configuration,
 * imageFileSuffix names downloaded bytes by their leading signature, and the service domain comes
 * from the build unless a test override is set.
 */
#include "image_fetch.h"

#include "services/brain/brain_config.h"
#include "services/files/raster_image.h"
#include "services/node/http_client.h"
#include "services/node/net_limits.h"

#ifndef ORVANE_IMAGE_DOMAIN
#error "ORVANE_IMAGE_DOMAIN must be defined by the build"
#endif

namespace orvane {

namespace {

QString &imageDomainOverride()
{
    // Function-local static: one override for the whole process, where empty means the build's
    // domain.
    static QString value;
    return value;
}

} // namespace

QString imageServiceDomain()
{
    const QString &override = imageDomainOverride();
    return override.isEmpty() ? QStringLiteral(ORVANE_IMAGE_DOMAIN) : override;
}

void setImageServiceDomainForTests(const QString &domain)
{
    imageDomainOverride() = domain;
}

bool isInImageServiceDomain(const QUrl &url)
{
    const QString domain = imageServiceDomain().trimmed().toLower();
    const QString host = url.host().toLower();
    if (domain.isEmpty() || host.isEmpty())
        return false;
    // Example with domain example.com: img.example.com matches, while badexample.com does not,
    // because the dot before the domain is required.
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

bool imageKeyGoesTo(const QUrl &url, const QString &token)
{
    return !token.trimmed().isEmpty() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           isInImageServiceDomain(url);
}

QCoro::Task<std::optional<QByteArray>> fetchImageBytes(QString url, QString token)
{
    // StrictMode refuses malformed input instead of repairing it, so an address Qt would have to
    // guess at is rejected.
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::nullopt;

    HttpHeaders headers;
    // A copy of the shared image-download limits, so turning redirects off here does not change
    // them for other requests.
    HttpLimits limits = limits::imageDownload;
    if (imageKeyGoesTo(address, token)) {
        headers.append({"Authorization", "Bearer " + token.trimmed().toUtf8()});
        // Not even a same-origin redirect: the key is for this address only.
        limits.followRedirects = false;
    }
    try {
        auto request = HttpClient::get(address, headers, limits);
        const HttpResponse response = co_await request;
        // Raster formats only, and the bytes must be what the type says: an
        // SVG sent as image/png is a document, not a picture to decode.
        if (response.status != 200 || response.body.size() <= 100 ||
            agreedRasterFormat(response.body, rasterFormatOfType(response.header("content-type"))) ==
                RasterFormat::Unknown)
            co_return std::nullopt;
        co_return response.body;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<QString> imageServiceToken(SecureStorePtr store)
{
    if (!store)
        co_return QString();
    try {
        auto loading = BrainConfig::load(store);
        const auto record = co_await loading;
        // A missing or non-object record, or one for another provider, yields no key instead of an
        // error.
        if (!record || !record->is_object())
            co_return QString();
        const auto provider = record->find("provider");
        const auto token = record->find("token");
        if (provider == record->end() || !provider->is_string() || provider->get<std::string>() != "pollinations" ||
            token == record->end() || !token->is_string())
            co_return QString();
        co_return QString::fromStdString(token->get<std::string>()).trimmed();
    } catch (...) {
        co_return QString();
    }
}

QString imageFileSuffix(const QByteArray &bytes)
{
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")))
        return QStringLiteral("png");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("gif");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    // Any other start, including data too short for a signature, falls back to jpg.
    return QStringLiteral("jpg");
}

} // namespace orvane
