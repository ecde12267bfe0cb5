#include "provider_connection.h"

#include <QUrlQuery>

#ifndef ORVANE_PROVIDER_AUTHORIZE_URL
#error "ORVANE_PROVIDER_AUTHORIZE_URL must be defined by the build"
#endif
#ifndef ORVANE_PROVIDER_APP_KEY
#error "ORVANE_PROVIDER_APP_KEY must be defined by the build"
#endif

namespace orvane {

namespace {

struct Override {
    QString page;
    QString appKey;
    bool set = false;
};

Override & override()
{
    static Override value;
    return value;
}

} // namespace

QString providerAuthorizePage()
{
    return override().set ? override().page : QStringLiteral(ORVANE_PROVIDER_AUTHORIZE_URL);
}

QString providerAppKey()
{
    return override().set ? override().appKey : QStringLiteral(ORVANE_PROVIDER_APP_KEY);
}

bool providerConnectionConfigured()
{
    // Both values or no connection: an app key is what the provider's consent
    // page names the app by, and this build never sends one it made up.
    const QUrl page(providerAuthorizePage(), QUrl::StrictMode);
    return page.isValid() && !page.host().isEmpty() &&
           (page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http")) &&
           !providerAppKey().isEmpty();
}

void setProviderConnectionForTests(const QString &authorizePage, const QString &appKey)
{
    override() = Override{authorizePage, appKey, true};
}

void resetProviderConnectionForTests()
{
    override() = Override{};
}

QUrl providerAuthorizationUrl(quint16 port)
{
    QUrl url(providerAuthorizePage(), QUrl::StrictMode);
    QUrlQuery query(url);
    const QString appKey = providerAppKey();
    if (!appKey.isEmpty())
        query.addQueryItem(QStringLiteral("app_key"), appKey);
    // The loopback server answers on both loopback addresses; "localhost" is
    // the name the provider accepts for a loopback redirect on any port.
    query.addQueryItem(QStringLiteral("redirect_url"), QStringLiteral("http://localhost:%1/").arg(port));
    url.setQuery(query);
    return url;
}

} // namespace orvane
