// The browse screen: its list as the node sends it, the search, order and
// owner groups the user sees, a being's card, and a fork into one's own beings.

#include "platform/memory/memory_platform.h"
#include "screens/avatar_initial.h"
#include "screens/browse/browse_screen.h"
#include "support/await.h"
#include "support/beings.h"
#include "support/fake_router.h"
#include "support/http_test_server.h"
#include "support/signals.h"

#ifdef ORVANE_HAVE_DEVNODE
#include "devnode.h"
#include "support/local_node.h"
#include "support/signed_in.h"
#endif

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using nlohmann::ordered_json;

namespace {

// Waits on loadingChanged until loading() reports false, which is the end of a load whether it
// succeeded or failed.
void waitLoaded(BrowseScreen &screen)
{
    waitUntil(&screen, SIGNAL(loadingChanged()), [&] { return !screen.loading(); });
}

QStringList ids(const QList<PublicBeing> &beings)
{
    QStringList out;
    for (const auto &b : beings)
        out << b.beingId;
    return out;
}

// The list mixes owners that differ only in case, a being with neither name nor owner, and a being
// whose name ("Quill") differs from its id ("bolt").
const QByteArray kList = R"({"beings": [
    {"being_id": "wren", "name": "Wren", "owner_name": "mira"},
    {"being_id": "atlas", "name": "Atlas", "owner_name": "Nova"},
    {"being_id": "zed-7"},
    {"being_id": "lumen", "name": "lumen", "owner_name": "nova"},
    {"being_id": "bolt", "name": "Quill", "owner_name": "kestrel"}
]})";

struct Fixture {
    HttpTestServer server;
    MemoryPlatform platform;
    FakeRouter router;

    // Routes /public before building the screen, because construction starts the load that
    // waitLoaded then waits for.
    std::unique_ptr<BrowseScreen> open(const QByteArray &listBody, int status = 200)
    {
        server.route(QStringLiteral("/public"), HttpReply::json(status, listBody));
        auto screen =
            std::make_unique<BrowseScreen>(OrvaneNode(server.base(), freshIdentity(), platform.platform()), &router);
        waitLoaded(*screen);
        return screen;
    }
};

} // namespace

TEST(BrowseScreen, LoadsSortedAtoZWithTheIdStandingInForAMissingName)
{
    Fixture f;
    auto screen = f.open(kList);
    // Sorted by display name ignoring case: Atlas, lumen, Quill, Wren, zed-7. That is why bolt,
    // named Quill, comes third.
    EXPECT_EQ(ids(screen->beings()), (QStringList{"atlas", "lumen", "bolt", "wren", "zed-7"}));
    EXPECT_EQ(screen->message(), QString());
    const auto cells = screen->cells();
    ASSERT_EQ(cells.size(), 5);
    // With no name, the id becomes the cell's name.
    EXPECT_EQ(cells[4].name, QStringLiteral("zed-7"));
    // The avatar address is built from the node's base and the being id.
    EXPECT_EQ(cells[0].avatarUrl, f.server.base() + "/public/atlas/avatar");
    // The public list is read without the sign-in header.
    ASSERT_EQ(f.server.requestsTo(QStringLiteral("/public")).size(), 1);
    EXPECT_FALSE(f.server.requestsTo(QStringLiteral("/public"))[0].headers.contains("x-orvane-token"));
}

TEST(BrowseScreen, FiltersByNameOwnerOrIdCaseInsensitively)
{
    Fixture f;
    auto screen = f.open(kList);
    const struct {
        const char *query;
        QStringList expected;
    } cases[] = {
        {"", {"atlas", "lumen", "bolt", "wren", "zed-7"}},
        {"   ", {"atlas", "lumen", "bolt", "wren", "zed-7"}},
        {"NOVA", {"atlas", "lumen"}}, // owner only
        {"  kestrel ", {"bolt"}},     // trimmed, owner matches while the name does not
        {"bol", {"bolt"}},            // id
        {"ZED", {"zed-7"}},           // id of a being with no name
        {"nobody", {}},
    };
    // All queries go to one screen, and each replaces the one before.
    for (const auto &c : cases) {
        screen->setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(ids(screen->visibleBeings()), c.expected) << "query '" << c.query << "'";
    }
    screen->setQuery(QStringLiteral("nobody"));
    // A search that matches nothing gets its own empty text, separate from an empty list.
    EXPECT_EQ(screen->emptyText(), QStringLiteral("Nothing matches."));
}

TEST(BrowseScreen, SortsZtoAAndGroupsByOwnerWithUnknownForNone)
{
    Fixture f;
    auto screen = f.open(kList);
    // Toggling flips the name order from A–Z to Z–A.
    screen->toggleSort();
    EXPECT_FALSE(screen->ascending());
    EXPECT_EQ(ids(screen->visibleBeings()), (QStringList{"zed-7", "wren", "bolt", "lumen", "atlas"}));

    const auto groups = screen->visibleGroups();
    QStringList owners;
    for (const auto &g : groups)
        owners << g.first;
    // Owners compare by exact text: "Nova" and "nova" are separate groups, and capital "Nova"
    // sorts before "kestrel". These groups stay in ascending owner order even after the being
    // order was reversed.
    EXPECT_EQ(owners, (QStringList{"Nova", "kestrel", "mira", "nova", "unknown"}));
    EXPECT_EQ(ids(groups[0].second), QStringList{"atlas"});
    EXPECT_EQ(ids(groups[4].second), QStringList{"zed-7"});
    // The group title is the owner, two spaces, then the count in parentheses.
    EXPECT_EQ(screen->groups()[4].title, QStringLiteral("unknown  (1)"));
}

TEST(BrowseScreen, EmptyAndFailedLoadsSayWhy)
{
    Fixture f;
    {
        // An answer without a "beings" member loads as an empty list, and that message serves both
        // as the load message and the empty text.
        auto screen = f.open(R"({})");
        EXPECT_TRUE(screen->beings().isEmpty());
        EXPECT_EQ(screen->message(), QStringLiteral("No public beings yet."));
        EXPECT_EQ(screen->emptyText(), QStringLiteral("No public beings yet."));
    }
    // The status is not looked at: a list in a 500 answer is still a list.
    {
        auto screen = f.open(kList, 500);
        EXPECT_EQ(screen->beings().size(), 5);
    }
    // A failed reload keeps the list it had and shows the error's text.
    auto screen = f.open(kList);
    // The reload gets HTML that cannot be read as the list.
    f.server.route(QStringLiteral("/public"), HttpReply{502, "<html>bad gateway</html>", "text/html"});
    screen->reload();
    // loading is already true when reload returns, before any answer.
    EXPECT_TRUE(screen->loading());
    waitLoaded(*screen);
    EXPECT_EQ(screen->beings().size(), 5);
    EXPECT_TRUE(screen->message().startsWith(QStringLiteral("Exception: "))) << screen->message().toStdString();
}

TEST(BrowseScreen, SuggestsAForkIdFromTheDisplayName)
{
    const struct {
        const char *name;
        const char *expected;
    } cases[] = {
        {"Atlas", "atlas-mine"},
        {"The Tide, Watcher", "the-tide-watcher-mine"},
        {"Wren!!", "wren--mine"},
        {"  Zed 7 ", "-zed-7--mine"},
        {"under_score", "under-score-mine"},
    };
    // Example: "The Tide, Watcher" is lowercased and the run ", " becomes a single '-', giving
    // "the-tide-watcher", and then "-mine" is added. Leading and trailing runs also become '-', as
    // "  Zed 7 " shows.
    for (const auto &c : cases)
        EXPECT_EQ(BrowseScreen::suggestForkId(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
}

TEST(BrowseScreen, ViewOpensTheCardOnlyForAReadableState)
{
    Fixture f;
    auto screen = f.open(kList);
    // Only this answer has a state object. The others are a string state, a non-JSON body, and an
    // id with no route.
    f.server.route(QStringLiteral("/public/atlas"),
                   HttpReply::json(200, R"({"state": {"identity": {"base": "I carry the sky."},
                                           "memory": [{}, {}, {}]}})"));
    f.server.route(QStringLiteral("/public/wren"), HttpReply::json(200, R"({"state": "sealed"})"));
    f.server.route(QStringLiteral("/public/bolt"), HttpReply{200, "not json", "text/plain"});

    // Each of these unreadable or missing states ends the view without opening a sheet. The toast
    // check after the loop shows they raise no toast either.
    for (const char *id : {"wren", "bolt", "missing"}) {
        QSignalSpy done(screen.get(), &BrowseScreen::viewFinished);
        screen->view(QString::fromUtf8(id));
        ASSERT_TRUE(done.wait(30000));
        EXPECT_FALSE(screen->sheetOpen()) << id;
    }
    EXPECT_TRUE(f.router.toasts.isEmpty());

    QSignalSpy done(screen.get(), &BrowseScreen::viewFinished);
    screen->view(QStringLiteral("atlas"));
    ASSERT_TRUE(done.wait(30000));
    ASSERT_TRUE(screen->sheetOpen());
    EXPECT_EQ(screen->sheet().name, QStringLiteral("Atlas"));
    EXPECT_EQ(screen->sheet().base, QStringLiteral("I carry the sky."));
    // The count comes from the memory array, which has three entries here.
    EXPECT_EQ(screen->sheet().resources, QStringLiteral("3 resources kept"));
    // The fork suggestion comes from the display name "Atlas", not the id.
    EXPECT_EQ(screen->forkSuggestion(), QStringLiteral("atlas-mine"));
}

#ifdef ORVANE_HAVE_DEVNODE

using orvane::test::LocalNode;

TEST(BrowseScreen, ForksAPublicBeingIntoTheUsersOwnAndReportsARefusal)
{
    LocalNode local;
    MemoryPlatform platform;
    // The owner creates the being and publishes it, so another account can see it on the public
    // list.
    OrvaneNode owner = signedIn(local, platform.platform());
    const BeingSeed seed = test::atlasSeed();
    await(owner.create(QStringLiteral("atlas"), seed));
    await(owner.publishBeing(QStringLiteral("atlas")));

    // A second signed-in account on the same platform does the browsing and forking.
    OrvaneNode user = signedIn(local, platform.platform());
    FakeRouter router;
    BrowseScreen screen(user, &router);
    waitLoaded(screen);
    ASSERT_EQ(ids(screen.beings()), QStringList{"atlas"});
    QSignalSpy viewed(&screen, &BrowseScreen::viewFinished);
    screen.view(QStringLiteral("atlas"));
    ASSERT_TRUE(viewed.wait(30000));
    ASSERT_TRUE(screen.sheetOpen());
    EXPECT_EQ(screen.sheet().base, QStringLiteral("I carry the sky."));

    // A blank id is no id: nothing is sent.
    screen.fork(QStringLiteral("   "));
    EXPECT_FALSE(screen.forking());

    {
        QSignalSpy forked(&screen, &BrowseScreen::forkFinished);
        // " My Atlas! " becomes "my-atlas-": the outer spaces are dropped, and both the inner
        // space and the "!" become '-'.
        screen.fork(QStringLiteral(" My Atlas! "));
        EXPECT_TRUE(screen.forking());
        ASSERT_TRUE(forked.wait(30000));
        // The first argument of forkFinished says whether the fork succeeded.
        EXPECT_TRUE(forked.at(0).at(0).toBool());
    }
    ASSERT_EQ(router.toasts.size(), 1);
    EXPECT_EQ(router.toasts[0].message, QStringLiteral("Forked → my-atlas- (in your beings)"));
    EXPECT_FALSE(router.toasts[0].err);
    // A successful fork closes the sheet.
    EXPECT_FALSE(screen.sheetOpen());
    QStringList mine;
    for (const BeingSummary &b : await(user.beings()))
        mine << b.beingId;
    EXPECT_TRUE(mine.contains(QStringLiteral("my-atlas-")));

    // The same id again: the node refuses, the card stays open.
    screen.view(QStringLiteral("atlas"));
    // The spy is reused, and wait() waits for the new viewFinished from this second view.
    ASSERT_TRUE(viewed.wait(30000));
    ASSERT_TRUE(screen.sheetOpen());
    {
        QSignalSpy forked(&screen, &BrowseScreen::forkFinished);
        screen.fork(QStringLiteral("my-atlas-"));
        ASSERT_TRUE(forked.wait(30000));
        EXPECT_FALSE(forked.at(0).at(0).toBool());
    }
    ASSERT_EQ(router.toasts.size(), 2);
    // The refusal text carries the node's status code and message after the "Exception: " prefix.
    EXPECT_EQ(router.toasts[1].message,
              QStringLiteral("Exception: fork failed (409): a being with that id already exists"));
    EXPECT_TRUE(router.toasts[1].err);
    // On failure the sheet stays open so another id can be tried.
    EXPECT_TRUE(screen.sheetOpen());
    EXPECT_FALSE(screen.forking());
}

#endif

TEST(BrowseScreen, AvatarInitialsAreTheFirstLetterOrDigitOfTheName)
{
    // The cases expect markup to be stripped, the first letter or digit uppercased, and "?" when
    // there is none. A combining mark stays with its letter, and a character outside the basic
    // plane comes whole.
    struct Case {
        const char *name;
        const char *initial;
    } cases[] = {
        {"<b>BOLD</b> <font color='red'>RED</font>", "B"},
        {"atlas", "A"},
        {"  \"7 seas\"", "7"},
        {"élan", "É"},
        {"<<>> !!", "?"},
        {"", "?"},
        {"😀 Smile", "S"},
        // A decomposed accent stays with its letter; a letter outside the
        // basic plane comes whole.
        {"e\xcc\x81lan", "E\xcc\x81"},
        {"\xf0\x9d\x90\x80lpha", "\xf0\x9d\x90\x80"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(avatarInitial(QString::fromUtf8(c.name)), QString::fromUtf8(c.initial)) << c.name;

    Fixture f;
    // A name with markup in a real list, where the cell's initial must come from the stripped
    // text.
    auto screen = f.open(R"({"beings":[{"being_id":"x1","name":"<b>BOLD</b> <img src='http://127.0.0.1:1/t.png'>"}]})");
    ASSERT_EQ(screen->cells().size(), 1);
    EXPECT_EQ(screen->cells()[0].initial, QStringLiteral("B"));
}
