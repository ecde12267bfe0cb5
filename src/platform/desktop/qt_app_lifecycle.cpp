/*
 * Mirrors Qt's application state as active or not, and emits resumed or paused only when that
 * changes.
 */
#include "qt_app_lifecycle.h"

#include <QGuiApplication>

namespace orvane {

QtAppLifecycle::QtAppLifecycle()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a QGuiApplication nothing gets connected, so the object stays active for good.
    if (!app)
        return;
    m_active = app->applicationState() == Qt::ApplicationActive;
    connect(app, &QGuiApplication::applicationStateChanged, this, &QtAppLifecycle::onStateChanged);
}

void QtAppLifecycle::onStateChanged(Qt::ApplicationState state)
{
    const bool active = state == Qt::ApplicationActive;
    // Inactive followed by Hidden counts as one change, so only the first emits paused.
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        Q_EMIT resumed();
    else
        Q_EMIT paused();
}

} // namespace orvane
