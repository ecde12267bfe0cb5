#pragma once

#include "platform/platform.h"
#include "profile.h"

#include <chrono>

namespace orvane {

// The Platform of a desktop for one profile: the keyring (or the file-backed
// fallback, with its notice, when the machine has no keyring; see
// makeDesktopSecureStore), the profile's preference file, the
// system clipboard, browser, paths and network monitor. Creates the profile
// directory when missing. Facilities a desktop does not have (background
// service, speech, image picker) stay null for now.
QCoro::Task<Platform> makeDesktopPlatform(Profile profile,
                                          std::chrono::milliseconds keyringDeadline = std::chrono::minutes(5));

} // namespace orvane
