#pragma once

// Helpers for running coroutines to completion inside a test. Each wait has a
// deadline (60 s unless the test says otherwise): a task that hangs fails its
// test with "waitFor: still running after 60 s" (an orvane::WaitTimeout,
// reported by GoogleTest as an exception thrown in the test body) instead of
// holding the test program until CTest kills it.

#include "services/wait_for.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace orvane::test {

template <typename T> T await(QCoro::Task<T> &&task, std::chrono::milliseconds deadline = orvane::kWaitForDefault)
{
    return orvane::waitFor(std::move(task), deadline);
}

inline void await(QCoro::Task<> &&task, std::chrono::milliseconds deadline = orvane::kWaitForDefault)
{
    orvane::waitFor(std::move(task), deadline);
}

// The message of the exception the task ends with, or nothing if it succeeds.
// A task that does not end is not a failure of the task: the WaitTimeout
// goes on to fail the test.
template <typename T>
std::optional<std::string> failureOf(QCoro::Task<T> &&task,
                                     std::chrono::milliseconds deadline = orvane::kWaitForDefault)
{
    try {
        orvane::waitFor(std::move(task), deadline);
    } catch (const orvane::WaitTimeout &) {
        throw;
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// Runs the event loop (deferred deletions included) until `condition`
// holds; false when `deadline` passes first. For GoogleTest tests: Qt Test's
// QTRY_ macros report a failure by returning from the function, which a
// GoogleTest test takes for a pass.
inline bool eventually(const std::function<bool()> &condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    QDeadlineTimer timer(deadline);
    while (!condition()) {
        if (timer.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

} // namespace orvane::test
