#include "platform/memory/fakes.h"
#include "platform/memory/memory_preference_store.h"
#include "services/nudges/nudge_service.h"
#include "services/wait_for.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orvane;

namespace {

// Runs the event loop until `done` or a generous bound; false on the bound.
bool spinUntil(const std::function<bool()> &done, int boundMs = 10'000)
{
    QDeadlineTimer bound(boundMs);
    while (!done()) {
        if (bound.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void spinFor(int ms)
{
    QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

NudgeConfig enabledConfig(qint64 interval, qint64 cap)
{
    NudgeConfig config;
    config.enabled = true;
    config.intervalMinutes = interval;
    config.maxConsecutive = cap;
    config.text = QStringLiteral("poke");
    return config;
}

// A conversation screen's side of the service: the turns it was asked to
// run, a way to hold a turn open, and the signals it saw.
struct NudgeHarness {
    std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
    std::shared_ptr<MemoryWakeLock> lock = std::make_shared<MemoryWakeLock>();
    std::unique_ptr<NudgeService> service;
    QStringList turns;
    int ticks = 0;
    int pauses = 0;
    QStringList saveFailures;
    int turnMs = 0;         // how long each turn takes
    bool failTurns = false; // each turn throws at its end
    std::shared_ptr<int> turnsEnded = std::make_shared<int>(0);

    explicit NudgeHarness(std::optional<NudgeConfig> stored = std::nullopt, int minuteMs = 600)
    {
        if (stored)
            NudgeStore::save(prefs, QStringLiteral("ada"), *stored);
        make(minuteMs);
    }

    void make(int minuteMs)
    {
        // The turn keeps its own copies: it may outlive the harness's service.
        auto ended = turnsEnded;
        service = std::make_unique<NudgeService>(QStringLiteral("ada"), prefs, lock,
                                                 [this, ended](QString text) -> QCoro::Task<> {
                                                     turns.append(text);
                                                     const int ms = turnMs;
                                                     const bool fail = failTurns;
                                                     if (ms > 0) {
                                                         QTimer timer;
                                                         timer.setSingleShot(true);
                                                         timer.start(ms);
                                                         co_await timer;
                                                     }
                                                     ++*ended;
                                                     if (fail)
                                                         throw std::runtime_error("node down");
                                                 });
        service->setMinuteMs(minuteMs);
        QObject::connect(service.get(), &NudgeService::ticked, [this] { ++ticks; });
        QObject::connect(service.get(), &NudgeService::pausedByCap, [this] { ++pauses; });
        QObject::connect(service.get(), &NudgeService::saveFailed,
                         [this](const QString &message) { saveFailures.append(message); });
    }
};

} // namespace

TEST(NudgeConfig, ReadsTheStoredFormLeniently)
{
    struct Case {
        const char *name;
        const char *json;
        NudgeConfig expected;
    };
    const NudgeConfig defaults;
    auto with = [](std::function<void(NudgeConfig &)> change) {
        NudgeConfig config;
        change(config);
        return config;
    };
    const Case cases[] = {
        {"empty object", "{}", defaults},
        {"all set", R"({"enabled":true,"intervalMinutes":90,"maxConsecutive":0,"text":" hi "})", with([](auto &c) {
             c.enabled = true;
             c.intervalMinutes = 90;
             c.maxConsecutive = 0;
             c.text = QStringLiteral(" hi ");
         })},
        {"enabled only for the boolean true", R"({"enabled":"true"})", defaults},
        {"enabled 1 is no boolean", R"({"enabled":1})", defaults},
        {"interval as text", R"({"intervalMinutes":"30"})", defaults},
        {"interval as fraction", R"({"intervalMinutes":2.5})", defaults},
        {"interval past 64 bits", R"({"intervalMinutes":18446744073709551615})", defaults},
        {"negative values kept as stored", R"({"intervalMinutes":-4,"maxConsecutive":-1})", with([](auto &c) {
             c.intervalMinutes = -4;
             c.maxConsecutive = -1;
         })},
        {"text of spaces", R"({"text":"   "})", defaults},
        {"text not a string", R"({"text":7})", defaults},
        {"not an object", "[1,2]", defaults},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NudgeConfig::fromMap(nlohmann::json::parse(c.json)), c.expected) << c.name;
    }
}

TEST(NudgeConfig, WritesItsKeysInOrderAndTheStoreReadsThemBack)
{
    auto config = enabledConfig(30, 5).withEnabled(false);
    config.text = QStringLiteral("ping — “now”");
    EXPECT_EQ(config.toMap().dump(),
              R"({"enabled":false,"intervalMinutes":30,"maxConsecutive":5,"text":"ping — “now”"})");

    auto prefs = std::make_shared<MemoryPreferenceStore>();
    NudgeStore::save(prefs, QStringLiteral("ada"), config);
    EXPECT_EQ(NudgeStore::load(prefs, QStringLiteral("ada")), config);
    EXPECT_EQ(NudgeStore::load(prefs, QStringLiteral("bob")), NudgeConfig());
    EXPECT_EQ(NudgeConfig().text, QStringLiteral("[NUDGE] (idle check — anything on your mind, or stay silent)"));

    // Anything unreadable under the key gives the defaults, never a failure.
    for (const QString &stored :
         {QStringLiteral("not json"), QStringLiteral("[]"), QStringLiteral("\"x\""), QStringLiteral("")}) {
        prefs->setString(QStringLiteral("nudge.ada"), stored);
        EXPECT_EQ(NudgeStore::load(prefs, QStringLiteral("ada")), NudgeConfig()) << stored.toStdString();
    }
    prefs->setInt(QStringLiteral("nudge.ada"), 3);
    EXPECT_EQ(NudgeStore::load(prefs, QStringLiteral("ada")), NudgeConfig());
    EXPECT_EQ(NudgeStore::load(nullptr, QStringLiteral("ada")), NudgeConfig());
}

TEST(NudgeService, WithTheDefaultsNothingIsArmedAndTheScreenMayDim)
{
    NudgeHarness h;
    h.service->start();
    EXPECT_FALSE(h.service->isArmed());
    EXPECT_EQ(h.service->progress(), 0.0);
    EXPECT_EQ(h.service->remainingMs(), -1);
    EXPECT_EQ(h.ticks, 1); // one redraw after arming, none after
    spinFor(50);
    EXPECT_EQ(h.ticks, 1);
    EXPECT_FALSE(h.lock->isEnabled());
    EXPECT_TRUE(h.turns.isEmpty());
}

// Each nudge's interval counts from the end of the previous turn; at the cap
// the service pauses, lets the screen dim and tells its owner once.
TEST(NudgeService, SendsUpToTheCapThenPauses)
{
    NudgeHarness h(enabledConfig(1, 3), 300);
    h.turnMs = 40;
    h.service->start();
    EXPECT_TRUE(h.service->isArmed());
    EXPECT_TRUE(h.lock->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return h.pauses > 0; }));
    EXPECT_EQ(h.turns, QStringList(3, QStringLiteral("poke")));
    EXPECT_EQ(h.service->sentInARow(), 3);
    EXPECT_TRUE(h.service->isPaused());
    EXPECT_FALSE(h.service->isArmed());
    EXPECT_FALSE(h.lock->isEnabled());
    EXPECT_EQ(h.service->progress(), 0.0);
    const int ticks = h.ticks;
    spinFor(400);
    EXPECT_EQ(h.pauses, 1);
    EXPECT_EQ(h.turns.size(), 3);
    EXPECT_EQ(h.ticks, ticks); // no ticks while paused

    // Changing the settings while paused stays paused; resume re-arms from zero.
    h.service->updateConfig(enabledConfig(1, 2));
    EXPECT_TRUE(h.service->isPaused());
    EXPECT_FALSE(h.service->isArmed());
    const int before = h.ticks;
    h.service->resume();
    EXPECT_EQ(h.ticks, before + 2); // the arm's redraw and resume's own
    EXPECT_FALSE(h.service->isPaused());
    EXPECT_EQ(h.service->sentInARow(), 0);
    EXPECT_TRUE(h.service->isArmed());
    EXPECT_TRUE(h.lock->isEnabled());
}

TEST(NudgeService, ACapOfZeroNeverPausesAndFailedTurnsStillCount)
{
    NudgeHarness h(enabledConfig(1, 0), 60);
    h.failTurns = true;
    h.service->start();
    ASSERT_TRUE(spinUntil([&] { return h.turns.size() >= 5; }));
    EXPECT_EQ(h.pauses, 0);
    EXPECT_GE(h.service->sentInARow(), 5);
    EXPECT_TRUE(h.lock->isEnabled());
}

TEST(NudgeService, TheIntervalIsClampedForTheTimerButNotForProgress)
{
    {
        // Stored 0: a one-minute timer, and no progress to show.
        NudgeHarness h(enabledConfig(0, 3), 60'000);
        h.service->start();
        EXPECT_TRUE(h.service->isArmed());
        EXPECT_GT(h.service->remainingMs(), 59'000);
        EXPECT_LE(h.service->remainingMs(), 60'000);
        EXPECT_EQ(h.service->progress(), 0.0);
    }
    {
        // Stored 5000: a day's timer, progress measured against 5000 minutes.
        NudgeHarness h(enabledConfig(5000, 3), 60'000);
        h.service->start();
        EXPECT_GT(h.service->remainingMs(), 1439 * 60'000);
        EXPECT_LE(h.service->remainingMs(), 1440 * 60'000);
        const double expected = (5000.0 * 60 - 1440 * 60) / (5000.0 * 60);
        EXPECT_GE(h.service->progress(), expected);
        EXPECT_LT(h.service->progress(), expected + 0.001);
    }
    {
        NudgeHarness h(enabledConfig(15, 3), 60'000);
        h.service->start();
        EXPECT_GE(h.service->progress(), 0.0);
        EXPECT_LT(h.service->progress(), 0.01);
    }
}

TEST(NudgeService, TicksEverySecondWhileArmedAndShowsFullProgressDuringTheTurn)
{
    NudgeHarness h(enabledConfig(1, 3), 600); // a "second" of 10 ms
    h.turnMs = 60'000;                        // a turn that does not end during the test
    h.service->start();
    ASSERT_TRUE(spinUntil([&] { return h.ticks >= 10; }));
    ASSERT_TRUE(spinUntil([&] { return h.turns.size() == 1; }));
    EXPECT_EQ(h.service->progress(), 1.0);
    EXPECT_EQ(h.service->sentInARow(), 1);
    h.service->stop();
    const int ticks = h.ticks;
    spinFor(100);
    EXPECT_EQ(h.ticks, ticks);
}

// A typed message while a nudge turn is awaited re-arms the timer; its fire
// must not start a second turn on top of the first.
TEST(NudgeService, OneNudgeTurnAtATime)
{
    NudgeHarness h(enabledConfig(1, 0), 60);
    h.turnMs = 500;
    h.service->start();
    ASSERT_TRUE(spinUntil([&] { return h.turns.size() == 1; }));
    h.service->noteUserMessage();
    EXPECT_EQ(h.service->sentInARow(), 0);
    EXPECT_TRUE(h.service->isArmed());
    spinFor(200); // the re-armed timer fires twice over while the turn runs
    EXPECT_EQ(h.turns.size(), 1);
    ASSERT_TRUE(spinUntil([&] { return h.turns.size() == 2; }));
}

TEST(NudgeService, TypingResetsTheCountAndRestartsTheFullInterval)
{
    NudgeHarness h(enabledConfig(1, 3), 300);
    h.service->start();
    ASSERT_TRUE(spinUntil([&] { return h.turns.size() == 2; }));
    spinFor(30);
    h.service->noteUserMessage();
    EXPECT_EQ(h.service->sentInARow(), 0);
    EXPECT_GT(h.service->remainingMs(), 280);
    ASSERT_TRUE(spinUntil([&] { return h.pauses == 1; }));
    EXPECT_EQ(h.turns.size(), 5); // two before the message, three after it
}

TEST(NudgeService, ResumeWhileOffOnlyClearsTheCountAndThePause)
{
    NudgeHarness h(enabledConfig(1, 1), 60);
    h.service->start();
    ASSERT_TRUE(spinUntil([&] { return h.pauses == 1; }));
    h.service->updateConfig(h.service->config().withEnabled(false));
    EXPECT_TRUE(h.service->isPaused()); // turning off while paused stays paused
    h.service->resume();
    EXPECT_FALSE(h.service->isPaused());
    EXPECT_EQ(h.service->sentInARow(), 0);
    EXPECT_FALSE(h.service->isArmed());
    EXPECT_FALSE(h.lock->isEnabled());
}

// A store that refuses to write must not leave the user's change unapplied.
TEST(NudgeService, AFailedSaveStillAppliesTheSettingsAndSaysSoOnce)
{
    NudgeHarness h;
    h.service->start();
    h.prefs->failWrites = true;
    EXPECT_FALSE(h.service->updateConfig(enabledConfig(10, 3)));
    ASSERT_EQ(h.saveFailures.size(), 1);
    EXPECT_TRUE(h.saveFailures.front().contains(QStringLiteral("nudge.ada")));
    EXPECT_EQ(h.service->config(), enabledConfig(10, 3));
    EXPECT_TRUE(h.service->isArmed());
    EXPECT_TRUE(h.lock->isEnabled());
    EXPECT_FALSE(h.service->updateConfig(enabledConfig(10, 3).withEnabled(false)));
    EXPECT_EQ(h.saveFailures.size(), 2);
    EXPECT_FALSE(h.lock->isEnabled());

    h.prefs->failWrites = false;
    EXPECT_TRUE(h.service->updateConfig(enabledConfig(20, 1)));
    EXPECT_EQ(h.saveFailures.size(), 2);
    EXPECT_EQ(NudgeStore::load(h.prefs, QStringLiteral("ada")), enabledConfig(20, 1));
}

// The settings are read when the service is made: a change the user makes
// before start() is not undone by start().
TEST(NudgeService, StartKeepsSettingsChangedBeforeIt)
{
    NudgeHarness h(enabledConfig(5, 3));
    EXPECT_EQ(h.service->config(), enabledConfig(5, 3));
    h.service->updateConfig(enabledConfig(30, 3));
    h.service->start();
    EXPECT_EQ(h.service->config(), enabledConfig(30, 3));
}

// The screen closes while a nudge turn is still out: when the turn ends,
// nothing of the service may come back to life.
TEST(NudgeService, AfterStopNothingRearmsOrRuns)
{
    NudgeHarness h(enabledConfig(1, 1), 60);
    h.turnMs = 100;
    h.service->start();
    ASSERT_TRUE(spinUntil([&] { return h.turns.size() == 1; }));
    h.service->stop();
    EXPECT_FALSE(h.lock->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return *h.turnsEnded == 1; }));
    spinFor(150);
    EXPECT_EQ(h.pauses, 0);
    EXPECT_FALSE(h.service->isArmed());
    EXPECT_FALSE(h.lock->isEnabled());
    // Every way back in is closed.
    h.service->start();
    h.service->noteUserMessage();
    h.service->resume();
    h.service->updateConfig(enabledConfig(1, 0));
    spinFor(150);
    EXPECT_FALSE(h.service->isArmed());
    EXPECT_EQ(h.turns.size(), 1);
    EXPECT_FALSE(h.lock->isEnabled());
}

TEST(NudgeService, ATurnOutlivingItsServiceEndsQuietly)
{
    NudgeHarness h(enabledConfig(1, 0), 60);
    h.turnMs = 100;
    h.service->start();
    ASSERT_TRUE(spinUntil([&] { return h.turns.size() == 1; }));
    h.service.reset();
    EXPECT_FALSE(h.lock->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return *h.turnsEnded == 1; }));
    spinFor(50);
    EXPECT_FALSE(h.lock->isEnabled());
}

// The voice panel holds the same lock: the nudge letting go must not turn
// the screen off under it.
TEST(NudgeService, SharesTheWakeLockWithOtherHolders)
{
    NudgeHarness h(enabledConfig(15, 3));
    WakeHolds::Hold panel = WakeHolds::of(h.lock).take();
    h.service->start();
    EXPECT_EQ(WakeHolds::of(h.lock).count(), 2);
    h.service->stop();
    EXPECT_TRUE(h.lock->isEnabled());
    panel.release();
    EXPECT_FALSE(h.lock->isEnabled());
}
