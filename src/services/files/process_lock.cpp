#include "process_lock.h"

#include <QDir>
#include <QFileInfo>

namespace orvane {

ProcessLock::Outcome ProcessLock::take(const QString &path, std::unique_ptr<QLockFile> &lock)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto taking = std::make_unique<QLockFile>(path);
    // Stale only when its process is gone, never by age.
    taking->setStaleLockTime(0);
    if (!taking->tryLock(0))
        return taking->error() == QLockFile::LockFailedError ? Outcome::HeldElsewhere : Outcome::Unwritable;
    lock = std::move(taking);
    return Outcome::Taken;
}

bool ProcessLock::heldElsewhere(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    QLockFile probe(path);
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

} // namespace orvane
