#pragma once

#include "platform/secure_store.h"
#include "profile.h"

#include <chrono>

namespace orvane {

// How the operating system's keyring answered the probe.
enum class KeyringAnswer {
    Answered,  // a read that ended in "found" or "not found": the keyring works
    NoService, // there is no keyring on this machine (no Secret Service on the bus, no backend)
    Refused,   // a keyring exists but said no (the unlock prompt was dismissed, access denied, …)
    NoAnswer,  // a keyring exists but did not answer within the deadline
};

// What to do about it. Only a machine without any keyring gets the file
// store: a keyring that exists but is slow, locked or refuses must not send
// this run to a second store, where sign-up would write a second identity
// next to the one in the keyring.
enum class StoreChoice { Keyring, File, Fail };
StoreChoice chooseSecureStore(KeyringAnswer answer);

// The notice for the user when the file store was chosen.
QString fileStoreNotice();

// Asks the keyring for a probe entry under the given service. The read may
// show the keyring's unlock prompt, so the deadline is for a user at a
// prompt, not for a machine.
QCoro::Task<KeyringAnswer> probeKeyring(QString service, std::chrono::milliseconds deadline);

// The secure store of a profile: the keyring when it answers, the file store
// in the profile directory (which refuses secrets in the clear) when there is
// no keyring at all. Throws StoreError when a keyring exists but refuses or
// does not answer within `deadline`. Probes once; never blocks the event loop.
QCoro::Task<SecureStorePtr> makeDesktopSecureStore(Profile profile,
                                                   std::chrono::milliseconds deadline = std::chrono::minutes(5));

} // namespace orvane
