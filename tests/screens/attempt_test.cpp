#include "screens/attempt.h"

#include "support/await.h"

#include <QCoro/QCoroTimer>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace orvane;
using orvane::test::await;
using orvane::test::eventually;

namespace {

QCoro::Task<int> answer(int value, bool fail)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    if (fail)
        throw StateError(QStringLiteral("the node is restarting"));
    co_return value;
}

QCoro::Task<> nothing(bool fail)
{
    auto waiting = answer(0, fail);
    co_await waiting;
}

QCoro::Task<int> foreign()
{
    auto waiting = answer(0, false);
    co_await waiting;
    throw 42; // not a std::exception
}

} // namespace

TEST(Attempt, AValueComesThroughAndAThrowBecomesTheShownText)
{
    const Outcome<int> good = await(attempt(answer(7, false)));
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);
    EXPECT_TRUE(good.error().isEmpty());

    const Outcome<int> bad = await(attempt(answer(7, true)));
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), QStringLiteral("Exception: the node is restarting"));

    EXPECT_TRUE(await(attempt(nothing(false))).ok());
    EXPECT_EQ(await(attempt(nothing(true))).error(), QStringLiteral("Exception: the node is restarting"));

    // Whatever is thrown, the caller gets a text and never an exception.
    EXPECT_EQ(await(attempt(foreign())).error(), QStringLiteral("Exception: unknown error"));
}

TEST(Attempt, GuardedHandsTheOutcomeOnlyToAnOwnerThatStillExists)
{
    int seen = 0;
    QString error;
    QObject kept;
    guarded(&kept, answer(5, false), [&](Outcome<int> r) { seen = *r; });
    guarded(&kept, answer(5, true), [&](Outcome<int> r) { error = r.error(); });
    ASSERT_TRUE(eventually([&] { return seen == 5 && !error.isEmpty(); }));
    EXPECT_EQ(error, QStringLiteral("Exception: the node is restarting"));

    bool reached = false;
    auto gone = std::make_unique<QObject>();
    guarded(gone.get(), answer(1, false), [&](Outcome<int>) { reached = true; });
    gone.reset();
    // The call itself still runs to its end; only its answer is dropped.
    bool ended = false;
    guarded(&kept, answer(2, false), [&](Outcome<int>) { ended = true; });
    ASSERT_TRUE(eventually([&] { return ended; }));
    EXPECT_FALSE(reached);
}
