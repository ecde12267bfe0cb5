#pragma once

#include <QString>
#include <QUrl>

namespace orvane {

// Where the "fetch my key" connection sends the user's browser: the provider's
// authorization page and the application key the provider issued to this app.
// Both are fixed at build time (ORVANE_PROVIDER_AUTHORIZE_URL,
// ORVANE_PROVIDER_APP_KEY). A build without an authorization page offers no
// connection at all; the application key is optional (the provider then shows
// the redirect's host name on its consent page instead of the app's name).
QString providerAuthorizePage();
QString providerAppKey();
bool providerConnectionConfigured();

// Points the connection at another page and key (tests run a local fake
// authorization page; an empty page is a build without a connection). The
// reset brings back the built-in values.
void setProviderConnectionForTests(const QString &authorizePage, const QString &appKey);
void resetProviderConnectionForTests();

// The page to open in the browser: the authorization page with `app_key`
// (when the build has one) and `redirect_url` = http://localhost:{port}/.
QUrl providerAuthorizationUrl(quint16 port);

} // namespace orvane
