/*
 * Runs the storage peer inside the app by owning at most one PeerRunner at a time. start creates
 * it with the "pc-" prefix and the session identity, and stop destroys it. The runner's
 * statusChanged and runningChanged signals are forwarded as the service's own. m_changing marks a
 * start or stop in progress, and a start made during a stop is refused with an error. isRunning
 * and status report false and an empty string while no runner exists.
 */
#include "in_app_peer_service.h"

#include "services/account/orvane_identity.h"

namespace orvane {

InAppPeerService::InAppPeerService(Platform platform) : m_platform(std::move(platform))
{
    // This service is normally part of the very platform it is given.
    m_platform.peerService.reset();
}

InAppPeerService::~InAppPeerService() = default;

bool InAppPeerService::isRunning() const
{
    return m_runner && m_runner->isRunning();
}

void InAppPeerService::setChanging(bool on)
{
    // Emits only on a real change, so paired true/false calls raise at most two signals.
    if (on == m_changing)
        return;
    m_changing = on;
    Q_EMIT changingChanged();
}

QString InAppPeerService::status() const
{
    return m_runner ? m_runner->status() : QString();
}

QCoro::Task<bool> InAppPeerService::start()
{
    if (isRunning())
        co_return true;
    // Only a stop can still hold m_changing here, since start sets it and clears it again before
    // returning.
    if (m_changing) {
        m_error = QStringLiteral("The peer is still stopping; try again in a moment.");
        co_return false;
    }
    m_error.clear();
    const std::optional<OrvaneIdentity> identity = OrvaneIdentity::sessionIdentity();
    if (!identity) {
        m_error = QStringLiteral("Sign in first: the peer holds shards for the signed-in account.");
        co_return false;
    }
    setChanging(true);
    m_runner = std::make_unique<PeerRunner>(QStringLiteral("pc-"), m_platform);
    connect(m_runner.get(), &PeerRunner::statusChanged, this, &PeerService::statusChanged);
    connect(m_runner.get(), &PeerRunner::runningChanged, this, &PeerService::runningChanged);
    const bool started = m_runner->start(identity);
    if (!started) {
        // The error is copied before the runner is destroyed, so startError keeps it and isRunning
        // reads false.
        m_error = m_runner->error();
        m_runner.reset();
    }
    setChanging(false);
    co_return started;
}

QCoro::Task<bool> InAppPeerService::stop()
{
    // The service may be destroyed while the stop is awaited, and the pointer tells whether
    // members can still be touched afterwards.
    QPointer self = this;
    if (!m_runner)
        co_return true;
    setChanging(true);
    auto stopping = m_runner->stop();
    co_await stopping;
    if (!self)
        co_return true;
    m_runner.reset();
    setChanging(false);
    // The runner whose signals were forwarded is gone, so listeners are told here.
    Q_EMIT statusChanged();
    Q_EMIT runningChanged();
    co_return true;
}

QCoro::Task<PeerService::Permissions> InAppPeerService::permissionStatus()
{
    // A desktop asks no permission to run or to notify.
    co_return Permissions{};
}

} // namespace orvane
