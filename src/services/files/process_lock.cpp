#include "process_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <signal.h>
#endif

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

bool ProcessLock::isHeld(const QString &path)
{
#ifdef Q_OS_UNIX
    // Read only: a probe that took the lock, even for a moment, would make a
    // holder that starts meanwhile find it taken and give up.
    qint64 pid = 0;
    QString host, app;
    if (!QLockFile(path).getLockInfo(&pid, &host, &app) || pid <= 0)
        return false; // no lock (or one whose holder is still writing it)
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true; // another machine's process: cannot be checked, so it counts
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
    if (!QFileInfo::exists(path))
        return false;
    QLockFile probe(path);
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
#endif
}

} // namespace orvane
