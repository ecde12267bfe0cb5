#pragma once

#include <QString>

#include <iterator>

namespace orvane {

// Every full-page screen. A controller opens another by naming it here; the
// view file behind each name is written down once (viewOf), so a view that
// moves changes one line and a name that has no view does not compile.
enum class Route {
    Login,
    Hub,
    ServerList,
    Browse,
    Create,
    Session,
    Share,
    Assets,
    Settings,
    BrainSettings,
    Connect,
    NetworkMap,
    MeshBackup,
    Placeholder,
};

// Every route, in the order above (tests walk them all).
inline constexpr Route kAllRoutes[] = {
    Route::Login,   Route::Hub,        Route::ServerList, Route::Browse,      Route::Create,
    Route::Session, Route::Share,      Route::Assets,     Route::Settings,    Route::BrainSettings,
    Route::Connect, Route::NetworkMap, Route::MeshBackup, Route::Placeholder,
};

static_assert(std::size(kAllRoutes) == std::size_t(Route::Placeholder) + 1, "kAllRoutes names every route");

// The route's view: a file of the Orvane.Screens module, relative to its root.
QString viewOf(Route route);

// The route's name, for messages.
QString routeName(Route route);

} // namespace orvane
