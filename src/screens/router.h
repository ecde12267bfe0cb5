#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "routes.h"

namespace orvane {

// How a screen controller opens another screen and closes its own. Screens
// are full-page routes: push() shows a view with its controller and
// completes with the result that screen closed with (an invalid QVariant when
// the user just went back). The app implements it over the window's stack;
// tests implement it to watch what a controller opens.
class Router {
public:
    virtual ~Router() = default;

    // Shows the route's view with `controller` as its `controller` property.
    // The router takes the controller and deletes it once the page is gone,
    // so a controller's coroutines check a QPointer to themselves after each
    // wait.
    virtual QCoro::Task<QVariant> push(Route route, QObject *controller) = 0;

    // Closes the page of `controller` with a result (it must be the top page;
    // otherwise nothing happens).
    virtual void close(QObject *controller, QVariant result = {}) = 0;

    // Shows a toast on the window's top layer, normal or error look. Safe to
    // call after the calling screen has gone (the window outlives screens).
    virtual void toast(QString message, bool err = false) = 0;
};

} // namespace orvane
