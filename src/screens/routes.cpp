/*
 * Maps each Route to the path of its QML view and derives the route's display name from that path,
 * so one table serves both.
 */
#include "routes.h"

namespace orvane {

QString viewOf(Route route)
{
    // The switch names every enumerator, so the empty result is reached only by a value outside
    // them.
    switch (route) {
    case Route::Login:
        return QStringLiteral("login/LoginScreen.qml");
    case Route::Hub:
        return QStringLiteral("hub/HubScreen.qml");
    case Route::ServerList:
        return QStringLiteral("server_list/ServerListScreen.qml");
    case Route::Browse:
        return QStringLiteral("browse/BrowseScreen.qml");
    case Route::Create:
        return QStringLiteral("create/CreateScreen.qml");
    case Route::Session:
        return QStringLiteral("session/SessionScreen.qml");
    case Route::Share:
        return QStringLiteral("share/ShareScreen.qml");
    case Route::Assets:
        return QStringLiteral("assets/AssetsScreen.qml");
    case Route::Settings:
        return QStringLiteral("settings/SettingsScreen.qml");
    case Route::BrainSettings:
        return QStringLiteral("brain/BrainSettingsScreen.qml");
    case Route::Connect:
        return QStringLiteral("brain/ConnectScreen.qml");
    case Route::NetworkMap:
        return QStringLiteral("map/NetworkMapScreen.qml");
    case Route::MeshBackup:
        return QStringLiteral("peer/MeshBackupScreen.qml");
    case Route::Placeholder:
        return QStringLiteral("placeholder/PlaceholderScreen.qml");
    }
    return {};
}

QString routeName(Route route)
{
    const QString view = viewOf(route);
    // Keeps the file name without its folder or extension. For "login/LoginScreen.qml" the last
    // slash is at 5, so mid(6) gives "LoginScreen.qml", and chopping sizeof(".qml") - 1 = 4
    // characters leaves "LoginScreen".
    return view.mid(view.lastIndexOf(u'/') + 1).chopped(int(sizeof(".qml") - 1));
}

} // namespace orvane
