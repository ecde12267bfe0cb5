#pragma once

#include "desktop_secure_store.h"
#include "platform/platform.h"
#include "profile.h"

#include <chrono>

namespace orvane {

// The Platform of a desktop for one profile, with a display: everything of
// makeDesktopBasePlatform plus the system clipboard, the browser, the share
// sheet (the clipboard), media players and the application's lifecycle.
// Facilities a desktop does not have (background service, speech, image
// picker) stay null for now.
QCoro::Task<Platform> makeDesktopPlatform(Profile profile,
                                          std::chrono::milliseconds keyringDeadline = std::chrono::minutes(5),
                                          KeyringCheck check = KeyringCheck::Probe);

} // namespace orvane
