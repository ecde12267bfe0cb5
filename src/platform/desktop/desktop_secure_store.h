#pragma once

#include "platform/secure_store.h"
#include "profile.h"

#include <chrono>

namespace orvane {

// Whether the operating system's keyring answers for the given service: a
// read of a probe entry that ends in "found" or "not found" means yes; no
// backend, a refusal, any other error or no answer within the time-out
// means no.
QCoro::Task<bool> keyringAnswers(QString service, std::chrono::milliseconds timeout = std::chrono::seconds(3));

// The secure store of a profile: the keyring when it answers, else the file
// store in the profile directory (which refuses secrets in the clear).
// Probes once; never blocks the event loop.
QCoro::Task<SecureStorePtr> makeDesktopSecureStore(Profile profile,
                                                   std::chrono::milliseconds timeout = std::chrono::seconds(3));

} // namespace orvane
