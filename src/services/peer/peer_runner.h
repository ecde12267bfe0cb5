#pragma once

#include "peer_core.h"

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace orvane {

// Runs one storage-peer engine: init, then ticks back to back (a tick holds a
// long poll, so no timer paces them), resting between ticks that end quickly
// so that a node that is down or refuses the peer is not asked again at once.
// One peer per profile: while it runs it holds a lock file in the profile's
// shard folder, which a second runner (another window, the headless peer)
// cannot take.
class PeerRunner : public QObject {
    Q_OBJECT
public:
    PeerRunner(QString idPrefix, Platform platform, std::optional<PeerCore::Unlocker> unlocker = std::nullopt,
               QObject *parent = nullptr);
    // Stop and wait for stopped() before destroying a running runner.
    ~PeerRunner() override;

    // Takes the profile's peer lock without starting anything, so that a
    // host can change the profile's peer settings only once it knows no
    // other peer runs for it. False, with the reason in error(), when another
    // process holds the lock. start() takes it itself when not yet taken.
    bool lockProfile();
    // Starts the engine with this identity (none: the engine finds one
    // itself). With the digest of the stored account it was unlocked from
    // (PeerCore::storedIdentityDigest), the engine follows that account:
    // once the profile holds another one, or the same under a new password,
    // the identity is dropped and the unlocker asked. False when a peer
    // already runs for this profile, with the reason in error().
    bool start(std::optional<OrvaneIdentity> identity, std::optional<QByteArray> storedDigest = std::nullopt);
    // Stops the engine: the long poll is abandoned, the running tick ends,
    // the identity is wiped from memory and the lock is let go. Finishes
    // once the engine has stopped.
    QCoro::Task<> stop();

    bool isRunning() const { return m_running; }
    QString status() const { return m_status; }
    QString error() const { return m_error; }
    const PeerCore *core() const { return m_core.get(); }

    // How long to rest after a tick that ended within a second: while
    // registered, and (times the failure count, up to a minute) otherwise.
    void setRest(int registeredMs, int failingMs);

    // The lock file that marks a running peer of a profile.
    static QString lockPath(const PathsPtr &paths);
    // Whether some process runs a peer for this profile now.
    static bool profileBusy(const PathsPtr &paths);

Q_SIGNALS:
    void statusChanged(const QString &line);
    void runningChanged();
    // The engine has stopped and the runner may go.
    void stopped();
    // A rest between ticks is over (or was cut short by a stop).
    void restOver();

private:
    QCoro::Task<> _loop();
    int _restAfter(qint64 tickMs) const;

    QString m_idPrefix;
    Platform m_platform;
    std::optional<PeerCore::Unlocker> m_unlocker;
    std::unique_ptr<PeerCore> m_core;
    std::unique_ptr<QLockFile> m_lock;
    QTimer m_rest;
    bool m_running = false;
    bool m_looping = false;
    QString m_status;
    QString m_error;
    int m_registeredRestMs = 1'000;
    int m_failingRestMs = 5'000;
};

} // namespace orvane
