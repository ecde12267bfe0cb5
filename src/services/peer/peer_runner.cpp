#include "peer_runner.h"

#include "services/files/process_lock.h"
#include "vault/shard.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QElapsedTimer>

namespace orvane {

PeerRunner::PeerRunner(QString idPrefix, Platform platform, std::optional<PeerCore::Unlocker> unlocker, QObject *parent)
    : QObject(parent), m_idPrefix(std::move(idPrefix)), m_platform(std::move(platform)), m_unlocker(std::move(unlocker))
{
    // The runner may itself be part of the platform's peer service.
    m_platform.peerService.reset();
    m_rest.setSingleShot(true);
    // Awaited through a signal of our own: QTimer::timeout carries a private
    // argument that a coroutine cannot safely take.
    connect(&m_rest, &QTimer::timeout, this, &PeerRunner::restOver);
}

PeerRunner::~PeerRunner()
{
    if (m_core)
        m_core->stop();
    m_rest.stop();
}

QString PeerRunner::lockPath(const PathsPtr &paths)
{
    return QDir(paths->documentsDir()).absoluteFilePath(QStringLiteral("orvane-peer/peer.lock"));
}

bool PeerRunner::profileBusy(const PathsPtr &paths)
{
    return paths && ProcessLock::isHeld(lockPath(paths));
}

void PeerRunner::setRest(int registeredMs, int failingMs)
{
    m_registeredRestMs = registeredMs;
    m_failingRestMs = failingMs;
}

bool PeerRunner::lockProfile()
{
    if (m_lock)
        return true;
    m_error.clear();
    if (!m_platform.paths || !m_platform.preferences) {
        m_error = QStringLiteral("This device has no place to keep shards.");
        return false;
    }
    const ProcessLock::Outcome taken = ProcessLock::take(lockPath(m_platform.paths), m_lock);
    if (taken != ProcessLock::Outcome::Taken) {
        m_error = taken == ProcessLock::Outcome::HeldElsewhere
                      ? QStringLiteral("Another ORVANE peer is already running for this profile (orvane-cli peer "
                                       "run?). Stop it first.")
                      : QStringLiteral("Couldn't start the peer: its lock file can't be written.");
        return false;
    }
    return true;
}

bool PeerRunner::start(std::optional<OrvaneIdentity> identity, std::optional<QByteArray> storedDigest)
{
    if (m_running)
        return true;
    if (m_looping) {
        m_error = QStringLiteral("The peer is still stopping; try again in a moment.");
        return false;
    }
    if (!lockProfile())
        return false;
    QPointer self = this;
    m_core = std::make_unique<PeerCore>(
        m_idPrefix,
        [self](const QString &line) {
            if (!self)
                return;
            self->m_status = line;
            Q_EMIT self->statusChanged(line);
        },
        m_platform, m_unlocker);
    if (identity && storedDigest)
        m_core->adoptIdentity(std::move(*identity), std::move(*storedDigest));
    else if (identity)
        m_core->setIdentity(std::move(identity));
    m_running = true;
    m_looping = true;
    Q_EMIT runningChanged();
    _loop();
    return true;
}

int PeerRunner::_restAfter(qint64 tickMs) const
{
    if (tickMs >= 1'000)
        return 0;
    if (m_core->registered())
        return m_registeredRestMs;
    const qint64 failing = qint64(m_failingRestMs) * std::max(1, m_core->failures());
    return int(std::min<qint64>(failing, 60'000));
}

QCoro::Task<> PeerRunner::_loop()
{
    QPointer self = this;
    try {
        auto starting = m_core->init();
        co_await starting;
    } catch (const std::exception &) {
        // A folder that cannot be listed now may be there at the next tick.
    }
    while (self && !m_core->stopped()) {
        QElapsedTimer took;
        took.start();
        try {
            auto ticking = m_core->tick();
            co_await ticking;
        } catch (const std::exception &) {
            // A failure the engine did not expect (a disk that went away) ends
            // this tick only; the rest below keeps it from spinning.
        }
        if (!self || m_core->stopped())
            break;
        const int rest = _restAfter(took.elapsed());
        if (rest > 0) {
            m_rest.start(rest);
            co_await qCoro(this, &PeerRunner::restOver);
        }
    }
    if (!self)
        co_return;
    m_looping = false;
    Q_EMIT stopped();
}

QCoro::Task<> PeerRunner::stop()
{
    QPointer self = this;
    if (!m_core) {
        // Locked but never started: only the lock to let go.
        m_lock.reset();
        co_return;
    }
    m_core->stop();
    // A rest in progress ends now, so the loop sees the stop at once.
    if (m_rest.isActive())
        m_rest.start(0);
    if (m_looping) {
        co_await qCoro(this, &PeerRunner::stopped);
        if (!self)
            co_return;
    }
    m_core.reset();
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
    if (m_running) {
        m_running = false;
        Q_EMIT runningChanged();
    }
}

} // namespace orvane
