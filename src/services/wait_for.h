#pragma once

// Runs a coroutine to completion on a nested event loop. For command-line
// tools, benchmarks and tests only: screens always co_await.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvane {

// Thrown by waitFor when the task has not ended by its deadline. The task
// itself is not cancelled (a coroutine cannot be): it keeps running detached
// and its result is dropped when it ends.
class WaitTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long waitFor waits unless told otherwise: far beyond anything a healthy
// task takes, so reaching it means a hang.
inline constexpr std::chrono::milliseconds kWaitForDefault = std::chrono::seconds(60);
// For a caller whose task has deadlines of its own all the way down (a
// command-line run that the user may interrupt).
inline constexpr std::chrono::milliseconds kWaitForever = std::chrono::milliseconds::max();

namespace detail {

// What the runner and the waiting caller share. The runner owns a reference,
// so a caller that gives up may return while the task is still running: the
// runner then finishes into this state, not into the caller's stack.
template <typename T> struct WaitState {
    QEventLoop loop;
    bool done = false;
    std::optional<T> out;
    std::exception_ptr error;
};

template <> struct WaitState<void> {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
};

// QCoro's own waitFor never returns when the task throws, and needs a
// default-constructible result; this one rethrows and does not.
template <typename T> QCoro::Task<> runToEnd(QCoro::Task<T> inner, std::shared_ptr<WaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(inner);
        } else {
            state->out.emplace(co_await std::move(inner));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

inline std::string stillRunning(std::chrono::milliseconds deadline)
{
    const auto ms = deadline.count();
    if (ms % 1000 == 0)
        return "waitFor: still running after " + std::to_string(ms / 1000) + " s";
    return "waitFor: still running after " + std::to_string(ms) + " ms";
}

template <typename T> std::shared_ptr<WaitState<T>> runUntil(QCoro::Task<T> &&task, std::chrono::milliseconds deadline)
{
    auto state = std::make_shared<WaitState<T>>();
    // Detached on purpose: if the deadline passes, the runner must outlive
    // this call (destroying a suspended QCoro task only lets it run on).
    runToEnd(std::move(task), state);
    if (state->done)
        return state;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &state->loop, &QEventLoop::quit);
    if (deadline != kWaitForever)
        timer.start(deadline);
    state->loop.exec();
    if (!state->done) {
        if (deadline == kWaitForever || timer.isActive())
            throw WaitTimeout("waitFor: the event loop stopped while the task was still running");
        throw WaitTimeout(stillRunning(deadline));
    }
    return state;
}

} // namespace detail

// The task's result; rethrows what the task throws. Throws WaitTimeout when
// the task is still running after `deadline`.
template <typename T> T waitFor(QCoro::Task<T> &&task, std::chrono::milliseconds deadline = kWaitForDefault)
{
    auto state = detail::runUntil(std::move(task), deadline);
    if (state->error)
        std::rethrow_exception(state->error);
    return std::move(*state->out);
}

inline void waitFor(QCoro::Task<> &&task, std::chrono::milliseconds deadline = kWaitForDefault)
{
    auto state = detail::runUntil(std::move(task), deadline);
    if (state->error)
        std::rethrow_exception(state->error);
}

} // namespace orvane
