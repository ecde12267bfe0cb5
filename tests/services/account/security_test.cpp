#include "platform/memory/memory_platform.h"
#include "services/account/orvane_identity.h"
#include "services/account/security.h"
#include "support/await.h"
#include "support/vectors.h"

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::await;
namespace v = orvane::test::vectors;
using Outcome = LocalAuth::Outcome;

namespace {

class AppLock : public ::testing::Test {
protected:
    void SetUp() override { OrvaneIdentity::resetSession(); }
    void TearDown() override { OrvaneIdentity::resetSession(); }

    MemoryPlatform p;
    Security security{p.secureStore, p.preferences, p.localAuth};
};

} // namespace

TEST_F(AppLock, ProveAnswersByOutcome)
{
    struct Case {
        const char *name;
        bool supported, throws;
        Outcome outcome;
        bool expected;
        int prompts;
    };
    const Case cases[] = {
        {"no local authentication", false, false, Outcome::Failed, true, 0},
        {"passed", true, false, Outcome::Passed, true, 1},
        {"cancelled", true, false, Outcome::Cancelled, false, 1},
        {"failed", true, false, Outcome::Failed, false, 1},
        {"platform error", true, true, Outcome::Passed, false, 1},
    };
    for (const Case &c : cases) {
        p.localAuth->reasons.clear();
        p.localAuth->supported = c.supported;
        p.localAuth->throwOnPrompt = c.throws;
        p.localAuth->nextOutcome = c.outcome;
        EXPECT_EQ(await(security.prove(QStringLiteral("Scan your fingerprint to turn the lock on"))), c.expected)
            << c.name;
        EXPECT_EQ(p.localAuth->reasons.size(), c.prompts) << c.name;
    }
    // Device credentials are accepted, not biometrics only.
    EXPECT_FALSE(p.localAuth->lastOptions.biometricOnly);
    EXPECT_TRUE(p.localAuth->lastOptions.stickyAuth);
}

TEST_F(AppLock, StashIsReleasedOnlyAfterAPassedPrompt)
{
    struct Case {
        const char *name;
        bool supported, throws;
        Outcome outcome;
        std::optional<QString> stash;
        std::optional<QString> expected;
    };
    const QString pw = QStringLiteral("stashed pw");
    const Case cases[] = {
        {"no local authentication", false, false, Outcome::Passed, pw, std::nullopt},
        {"cancelled", true, false, Outcome::Cancelled, pw, std::nullopt},
        {"platform error", true, true, Outcome::Passed, pw, std::nullopt},
        {"passed", true, false, Outcome::Passed, pw, pw},
        {"passed, nothing stashed", true, false, Outcome::Passed, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        p.secureStore->values.clear();
        if (c.stash)
            p.secureStore->values.insert(keys::bioPassword, *c.stash);
        p.localAuth->supported = c.supported;
        p.localAuth->throwOnPrompt = c.throws;
        p.localAuth->nextOutcome = c.outcome;
        p.localAuth->reasons.clear();
        EXPECT_EQ(await(security.readPwAfterBio()), c.expected) << c.name;
        if (c.supported)
            EXPECT_EQ(p.localAuth->reasons, QStringList{QStringLiteral("Unlock ORVANE")}) << c.name;
        EXPECT_EQ(p.secureStore->values.value(keys::bioPassword, QStringLiteral("<absent>")),
                  c.stash.value_or(QStringLiteral("<absent>")))
            << c.name << ": the stash stays in place";
    }
}

TEST_F(AppLock, FlagAndStashLiveInTheirStores)
{
    EXPECT_FALSE(await(security.bioLock()));
    await(security.setBioLock(true));
    EXPECT_TRUE(await(security.bioLock()));
    EXPECT_EQ(p.preferences->getBool(keys::bioLock), true);

    EXPECT_FALSE(await(security.hasBioStash()));
    await(security.savePwBioGated(QString())); // even the empty text is a stash
    EXPECT_TRUE(await(security.hasBioStash()));
    await(security.clearPwBioGated());
    EXPECT_FALSE(await(security.hasBioStash()));
    EXPECT_TRUE(p.localAuth->reasons.isEmpty()) << "saving and clearing prompt nothing themselves";

    p.secureStore->failWrites = true;
    EXPECT_THROW(await(security.savePwBioGated(QStringLiteral("pw"))), StoreError);
}

TEST_F(AppLock, BackgroundUnlockUsesOnlyAMatchingStash)
{
    p.secureStore->values.insert(keys::secretSeed, v::bundle);
    auto background = [&] { return await(OrvaneIdentity::tryUnlockFromBioStash(p.secureStore)); };

    EXPECT_FALSE(background()) << "lock off: no stash";
    p.secureStore->values.insert(keys::bioPassword, QString());
    EXPECT_FALSE(background()) << "an empty stash is ignored";
    p.secureStore->values.insert(keys::bioPassword, QStringLiteral("stale"));
    EXPECT_FALSE(background()) << "a stash that no longer opens the bundle";

    p.secureStore->values.insert(keys::bioPassword, v::password);
    const auto id = background();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->pubHex(), v::pubHex);
    EXPECT_FALSE(OrvaneIdentity::sessionIdentity()) << "the session is not touched";

    p.secureStore->values.insert(keys::secretSeed, v::seedHex);
    EXPECT_FALSE(background()) << "a legacy seed is not opened in the background";
    p.secureStore->failReads = true;
    EXPECT_FALSE(background()) << "store errors become nothing";
}

TEST_F(AppLock, BothUnlockPathsFollowAPasswordChange)
{
    p.secureStore->values.insert(keys::secretSeed, v::bundle);
    const OrvaneIdentity fg = await(OrvaneIdentity::unlock(p.secureStore, v::password));
    await(security.setBioLock(true));
    await(security.savePwBioGated(*OrvaneIdentity::sessionPassword()));

    await(OrvaneIdentity::changePassword(p.secureStore, v::password, QStringLiteral("brand new")));
    await(security.savePwBioGated(*OrvaneIdentity::sessionPassword())); // what the settings screen does

    const auto stash = await(security.readPwAfterBio());
    ASSERT_TRUE(stash);
    EXPECT_EQ(await(OrvaneIdentity::unlock(p.secureStore, *stash)).pubHex(), fg.pubHex());
    const auto bg = await(OrvaneIdentity::tryUnlockFromBioStash(p.secureStore));
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->pubHex(), fg.pubHex());
}
