// The create screen: the form's checks before any request, the exact seed
// the node receives, and how a creation ends.

#include "platform/memory/memory_platform.h"
#include "screens/create/create_screen.h"
#include "support/await.h"
#include "support/beings.h"
#include "support/fake_router.h"
#include "support/http_test_server.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using nlohmann::ordered_json;

namespace {

struct CreateFixture {
    HttpTestServer server;
    MemoryPlatform platform;
    FakeRouter router;
    OrvaneIdentity identity = freshIdentity();
    CreateScreen *screen = nullptr;
    QCoro::Task<QVariant> pushed;

    // The screen is created inside the push call and stored in screen, so the router takes
    // ownership of it, and pushed resolves with whatever result the screen closes with.
    CreateFixture()
        : pushed(router.push(Route::Create, screen = new CreateScreen(
                                                OrvaneNode(server.base(), identity, platform.platform()), &router)))
    {
    }

    void fill(const QString &id, const QString &name, const QString &core)
    {
        screen->setBeingId(id);
        screen->setName(name);
        screen->setCoreIdentity(core);
    }

    bool saveAndWait()
    {
        // The spy is attached before save, so an emission made synchronously inside save is still
        // counted and the wait below is skipped.
        QSignalSpy done(screen, &CreateScreen::saveFinished);
        screen->save();
        if (done.isEmpty())
            EXPECT_TRUE(done.wait(30000));
        // Returns the first boolean carried by saveFinished; if the signal never arrived within
        // the 30 second wait, the result is false.
        return !done.isEmpty() && done.at(0).at(0).toBool();
    }
};

} // namespace

TEST(CreateScreen, RefusesAnEmptyIdNameOrCoreIdentityBeforeAnyRequest)
{
    const struct {
        const char *id, *name, *core;
    } cases[] = {
        {"", "Atlas", "I carry the sky."},
        {"   ", "Atlas", "I carry the sky."}, // blanks normalise to nothing
        {"atlas", "  ", "I carry the sky."},
        {"atlas", "Atlas", " \n\t "},
    };
    // Every case gets its own fixture, and no route is registered, so any request that slipped
    // through would show up in server.requests().
    for (const auto &c : cases) {
        CreateFixture f;
        f.fill(QString::fromUtf8(c.id), QString::fromUtf8(c.name), QString::fromUtf8(c.core));
        EXPECT_FALSE(f.saveAndWait());
        ASSERT_EQ(f.router.toasts.size(), 1);
        EXPECT_EQ(f.router.toasts[0].message, QStringLiteral("ID, name and the core identity are all required"));
        EXPECT_TRUE(f.router.toasts[0].err);
        EXPECT_TRUE(f.server.requests().isEmpty());
        EXPECT_FALSE(f.screen->saving());
        // One open entry means the create screen is still on the router's stack and was not
        // closed.
        EXPECT_EQ(f.router.open.size(), 1);
    }
}

TEST(CreateScreen, SendsTheNormalisedIdAndTheSeedInOrderThenClosesWithTrue)
{
    const struct {
        const char *typed, *sent;
        double focus, warmth, openness;
        int sentFocus, sentWarmth, sentOpenness;
    } cases[] = {
        {" Atlas Prime! ", "atlas-prime-", 12, 12, 12, 12, 12, 12}, // untouched sliders send 12
        {"!!!", "-", 0, 20, 7.6, 0, 20, 8},                         // only punctuation is still an id
    };
    for (const auto &c : cases) {
        CreateFixture f;
        // The node accepts the creation with an empty JSON object.
        f.server.route(QStringLiteral("/create"), HttpReply::json(200, "{}"));
        f.fill(QString::fromUtf8(c.typed), QStringLiteral("  Atlas "), QStringLiteral("\nI carry the sky.  "));
        // The first case leaves the sliders untouched, so it checks their default of 12; the
        // second sets 7.6 for openness, which arrives as 8.
        if (c.focus != 12) {
            f.screen->setFocus(c.focus);
            f.screen->setWarmth(c.warmth);
            f.screen->setOpenness(c.openness);
        }
        EXPECT_TRUE(f.saveAndWait());

        const auto creates = f.server.requestsTo(QStringLiteral("/create"));
        ASSERT_EQ(creates.size(), 1);
        // Compared as raw text, so key order, the lack of whitespace, integer stats and the
        // trimmed name and core identity all matter; the vault key is derived from the identity
        // for the normalised id, not the typed one.
        const std::string expected =
            R"({"being_id":")" + std::string(c.sent) + R"(","vault_key":")" +
            f.identity.vaultKeyHex(QString::fromUtf8(c.sent)).toStdString() +
            R"(","seed":{"name":"Atlas","base":"I carry the sky.","layers":{},"stats":{"focus":)" +
            std::to_string(c.sentFocus) + R"(,"warmth":)" + std::to_string(c.sentWarmth) + R"(,"openness":)" +
            std::to_string(c.sentOpenness) + "}}}";
        EXPECT_EQ(creates[0].body.toStdString(), expected);

        ASSERT_EQ(f.router.toasts.size(), 1);
        EXPECT_EQ(f.router.toasts[0].message, QStringLiteral("Created %1 (#1)").arg(QString::fromUtf8(c.sent)));
        EXPECT_FALSE(f.router.toasts[0].err);
        // The push made in the fixture resolves with true once the screen closes itself after
        // success.
        EXPECT_EQ(await(std::move(f.pushed)), QVariant(true));
    }
}

TEST(CreateScreen, ARefusalKeepsTheFormAndShowsTheNodesReason)
{
    CreateFixture f;
    // A 409 with an error field; the toast below carries both the status and that text.
    f.server.route(QStringLiteral("/create"),
                   HttpReply::json(409, R"({"error": "a being with that id already exists"})"));
    f.fill(QStringLiteral("atlas"), QStringLiteral("Atlas"), QStringLiteral("I carry the sky."));
    f.screen->setWarmth(3);
    EXPECT_FALSE(f.saveAndWait());
    ASSERT_EQ(f.router.toasts.size(), 1);
    EXPECT_EQ(f.router.toasts[0].message,
              QStringLiteral("Exception: create failed (409): a being with that id already exists"));
    EXPECT_TRUE(f.router.toasts[0].err);
    EXPECT_FALSE(f.screen->saving());
    // The form keeps the values set before saving, including warmth 3.
    EXPECT_EQ(f.screen->beingId(), QStringLiteral("atlas"));
    EXPECT_EQ(f.screen->coreIdentity(), QStringLiteral("I carry the sky."));
    EXPECT_EQ(f.screen->warmth(), 3);
    EXPECT_EQ(f.router.open.size(), 1); // still shown
}
