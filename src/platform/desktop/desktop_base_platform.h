#pragma once

#include "desktop_secure_store.h"
#include "platform/platform.h"
#include "profile.h"

#include <chrono>

namespace orvane {

// The part of a desktop Platform that needs no display, for headless
// programs: the keyring (or the file-backed fallback, with its notice, when
// the machine has no keyring; see makeDesktopSecureStore), the profile's
// preference file, paths, the network monitor, the wake lock, local
// authentication and desktop notifications (where the system has a session
// bus). Clipboard, URL opener, share sheet, media players and lifecycle stay
// null; makeDesktopPlatform adds them. Creates the profile directory when
// missing.
QCoro::Task<Platform> makeDesktopBasePlatform(Profile profile,
                                              std::chrono::milliseconds keyringDeadline = std::chrono::minutes(5),
                                              KeyringCheck check = KeyringCheck::Probe);

} // namespace orvane
