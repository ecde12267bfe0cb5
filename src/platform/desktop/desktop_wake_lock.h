#pragma once

#include "platform/wake_lock.h"

namespace orvane {

// Desktops do not dim the screen under the app's control the way phones do,
// so the lock only remembers what was asked of it.
class DesktopWakeLock : public WakeLock {
public:
    void setEnabled(bool on) override { m_on = on; }
    bool isEnabled() const override { return m_on; }

private:
    bool m_on = false;
};

} // namespace orvane
