#pragma once

#include "platform/local_auth.h"

namespace orvane {

// Desktops without polkit (those that are not Linux or another freedesktop
// system) offer no prompt the app can drive, so the app lock falls back to
// the password.
class DesktopLocalAuth : public LocalAuth {
public:
    QCoro::Task<bool> isSupported() override { co_return false; }
    QCoro::Task<Outcome> authenticate(QString, Options) override { co_return Outcome::Failed; }
    // What a computer's prompt would ask for, so the settings say why it is missing.
    Kind kind() const override { return Kind::SystemPassword; }
};

} // namespace orvane
