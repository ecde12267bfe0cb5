#pragma once

#include "platform/wake_lock.h"

#include <memory>

namespace orvane {

// Counted holds on the platform's one wake lock. The lock itself is a single
// switch: a voice panel that turns it off when it closes would also end the
// hold of a conversation that still waits for the user. Here every user takes
// a hold of its own; the lock is on while at least one hold lives, and a hold
// can only release itself.
class WakeHolds {
public:
    // A hold: move-only, released when it goes (or by release()).
    class Hold {
    public:
        Hold() = default;
        Hold(Hold &&other) noexcept;
        Hold &operator=(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold();

        bool held() const { return static_cast<bool>(m_state); }
        void release();

    private:
        friend class WakeHolds;
        struct State;
        explicit Hold(std::shared_ptr<State> state);
        std::shared_ptr<State> m_state;
    };

    explicit WakeHolds(WakeLockPtr lock);
    // The holds of `lock` that every owner asking with the same lock shares,
    // so separate users (a conversation's idle timer, a voice panel) that
    // each got the lock handed down still count together.
    static WakeHolds of(WakeLockPtr lock);

    // Turns the lock on if it was not, for as long as the returned hold lives.
    // Without a lock (a build that has none) the hold does nothing.
    [[nodiscard]] Hold take();
    // How many holds live now.
    int count() const;

private:
    struct Joined {};
    WakeHolds(Joined, std::shared_ptr<Hold::State> state) : m_state(std::move(state)) {}
    std::shared_ptr<Hold::State> m_state;
};

} // namespace orvane
