#include "platform/memory/memory_platform.h"
#include "services/nudges/wake_holds.h"

#include <gtest/gtest.h>

#include <optional>

using namespace orvane;

// Two users of the one wake lock: the first to let go must not end the
// other's hold, and the lock goes off only with the last hold.
TEST(WakeHolds, TheLockStaysOnUntilTheLastHoldGoes)
{
    auto lock = std::make_shared<MemoryWakeLock>();
    WakeHolds holds(lock);
    std::optional<WakeHolds::Hold> conversation(holds.take());
    EXPECT_TRUE(lock->isEnabled());
    {
        WakeHolds::Hold panel = holds.take();
        EXPECT_EQ(holds.count(), 2);
        panel.release();
        panel.release(); // a second release of the same hold changes nothing
        EXPECT_EQ(holds.count(), 1);
        EXPECT_TRUE(lock->isEnabled());
    }
    EXPECT_TRUE(lock->isEnabled());

    // A moved hold is one hold, released once.
    WakeHolds::Hold moved = std::move(*conversation);
    conversation.reset();
    EXPECT_TRUE(lock->isEnabled());
    moved = WakeHolds::Hold();
    EXPECT_FALSE(lock->isEnabled());
    EXPECT_EQ(holds.count(), 0);
}

TEST(WakeHolds, AHoldOutlivingItsOwnerStillReleasesAndNoLockIsFine)
{
    auto lock = std::make_shared<MemoryWakeLock>();
    std::optional<WakeHolds::Hold> hold;
    {
        WakeHolds holds(lock);
        hold.emplace(holds.take());
    }
    EXPECT_TRUE(lock->isEnabled());
    hold.reset();
    EXPECT_FALSE(lock->isEnabled());

    WakeHolds none(nullptr);
    WakeHolds::Hold nothing = none.take();
    EXPECT_TRUE(nothing.held());
}

// The fake announces only real changes, as the platform does.
TEST(AppLifecycle, ResumeAndPauseAreAnnouncedOncePerChange)
{
    MemoryPlatform platform;
    AppLifecycle &lifecycle = *platform.platform().lifecycle;
    int resumed = 0, paused = 0;
    QObject::connect(&lifecycle, &AppLifecycle::resumed, [&resumed] { ++resumed; });
    QObject::connect(&lifecycle, &AppLifecycle::paused, [&paused] { ++paused; });
    EXPECT_TRUE(lifecycle.isActive());
    platform.lifecycle->resume();
    platform.lifecycle->pause();
    platform.lifecycle->pause();
    EXPECT_FALSE(lifecycle.isActive());
    platform.lifecycle->resume();
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(paused, 1);
}
