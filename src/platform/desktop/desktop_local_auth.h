#pragma once

#include "platform/local_auth.h"

namespace orvane {

// Desktops here offer no authenticator the app can drive (no fingerprint or
// device-credential prompt), so the app lock falls back to the password.
class DesktopLocalAuth : public LocalAuth {
public:
    QCoro::Task<bool> isSupported() override { co_return false; }
    QCoro::Task<Outcome> authenticate(QString, Options) override { co_return Outcome::Failed; }
};

} // namespace orvane
