#pragma once

#include <memory>

namespace orvane {

// Keeps the screen on while a conversation waits for the user.
class WakeLock {
public:
    virtual ~WakeLock() = default;
    virtual void setEnabled(bool on) = 0;
    virtual bool isEnabled() const = 0;
};

using WakeLockPtr = std::shared_ptr<WakeLock>;

} // namespace orvane
