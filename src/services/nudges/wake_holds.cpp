#include "wake_holds.h"

#include <QMutex>

#include <map>

namespace orvane {

// Shared by the holds and their WakeHolds, so a hold that outlives the
// WakeHolds it came from still releases correctly.
struct WakeHolds::Hold::State {
    WakeLockPtr lock;
    int count = 0;
};

WakeHolds::Hold::Hold(std::shared_ptr<State> state) : m_state(std::move(state))
{
    if (m_state->count++ == 0 && m_state->lock)
        m_state->lock->setEnabled(true);
}

WakeHolds::Hold::Hold(Hold &&other) noexcept : m_state(std::move(other.m_state)) {}

WakeHolds::Hold &WakeHolds::Hold::operator=(Hold &&other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::move(other.m_state);
    }
    return *this;
}

WakeHolds::Hold::~Hold()
{
    release();
}

void WakeHolds::Hold::release()
{
    if (!m_state)
        return;
    if (--m_state->count == 0 && m_state->lock)
        m_state->lock->setEnabled(false);
    m_state.reset();
}

WakeHolds::WakeHolds(WakeLockPtr lock) : m_state(std::make_shared<Hold::State>())
{
    m_state->lock = std::move(lock);
}

WakeHolds WakeHolds::of(WakeLockPtr lock)
{
    if (!lock)
        return WakeHolds(WakeLockPtr());
    // Weak entries: the count lives as long as someone holds it or its
    // WakeHolds, and a state keeps its lock alive, so an address in the map
    // cannot be reused by another lock while its entry is live.
    static QMutex mutex;
    static std::map<WakeLock *, std::weak_ptr<Hold::State>> shared;
    QMutexLocker locker(&mutex);
    for (auto it = shared.begin(); it != shared.end();)
        it = it->second.expired() ? shared.erase(it) : std::next(it);
    if (auto state = shared[lock.get()].lock())
        return WakeHolds(Joined{}, std::move(state));
    WakeHolds holds(lock);
    shared[lock.get()] = holds.m_state;
    return holds;
}

WakeHolds::Hold WakeHolds::take()
{
    return Hold(m_state);
}

int WakeHolds::count() const
{
    return m_state->count;
}

} // namespace orvane
