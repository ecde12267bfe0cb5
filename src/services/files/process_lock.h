#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace orvane {

// A lock file that one live process holds at a time (a running app on its
// profile, a storage peer on its shards). A lock left behind by a process
// that is gone is taken over, however old it is; a live holder's lock never
// is, however old it is (an app or a peer runs for days).
class ProcessLock {
public:
    enum class Outcome { Taken, HeldElsewhere, Unwritable };

    // Tries once, without waiting; creates the lock's directory if missing.
    // On Taken, `lock` holds it until it is destroyed.
    static Outcome take(const QString &path, std::unique_ptr<QLockFile> &lock);
    // Whether a live process (this one included) holds the lock at `path`
    // now. Only reads: never takes the lock, not even for a moment.
    static bool isHeld(const QString &path);
};

} // namespace orvane
