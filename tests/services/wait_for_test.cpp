// The waiting helper of tools and tests: it hands back what the task ends
// with, and gives up on a task that does not end, which keeps running safely
// after the caller has gone.

#include "support/await.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QPromise>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// Ends when the test opens the gate (finishes the promise), then counts
// that it ended.
QCoro::Task<int> afterGate(QFuture<void> gate, std::shared_ptr<int> ended)
{
    co_await gate;
    *ended += 1;
    co_return 7;
}

QCoro::Task<> failing()
{
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("refused");
}

} // namespace

TEST(WaitFor, HandsBackTheResultOrTheFailure)
{
    QPromise<void> gate;
    gate.start();
    auto ended = std::make_shared<int>(0);
    auto task = afterGate(gate.future(), ended);
    gate.finish();
    EXPECT_EQ(test::await(std::move(task)), 7);
    EXPECT_EQ(*ended, 1);
    EXPECT_EQ(test::failureOf(failing()), std::optional<std::string>("refused"));
}

TEST(WaitFor, GivesUpOnATaskStillRunningAtItsDeadlineWhichEndsSafelyLater)
{
    QPromise<void> gate;
    gate.start();
    auto ended = std::make_shared<int>(0);
    try {
        test::await(afterGate(gate.future(), ended), 50ms);
        ADD_FAILURE() << "a task that never ends was waited for to its end";
    } catch (const WaitTimeout &e) {
        EXPECT_STREQ(e.what(), "waitFor: still running after 50 ms");
    }
    // A timeout is the test's failure, not the task's: failureOf passes it on.
    EXPECT_THROW(test::failureOf(afterGate(gate.future(), ended), 20ms), WaitTimeout);
    EXPECT_EQ(*ended, 0);

    // Both abandoned tasks now end and write into state the waits left
    // behind (under AddressSanitizer, a write into the gone caller's frame
    // would stop the program here).
    gate.finish();
    QDeadlineTimer bound(60s);
    while (*ended < 2 && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(*ended, 2);
}
