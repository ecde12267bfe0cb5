#pragma once

#include "platform/app_lifecycle.h"

namespace orvane {

// The application's state as Qt reports it: active when one of its windows
// has the focus. Without a graphical application (the command-line
// companion) the app counts as always active and never pauses.
class QtAppLifecycle : public AppLifecycle {
    Q_OBJECT
public:
    QtAppLifecycle();
    bool isActive() const override { return m_active; }

private:
    void onStateChanged(Qt::ApplicationState state);

    bool m_active = true;
};

} // namespace orvane
