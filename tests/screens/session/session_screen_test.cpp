// The session screen: the wake, typed, nudge and spoken turns, the image
// turns and the proposal count, against scripted loopback nodes and a real
// development node, including the screen closing while a call is out.
#include "support/await.h"
#include "support/beings.h"
#include "support/fake_router.h"
#include "support/http_test_server.h"

#include "platform/memory/memory_platform.h"
#include "screens/assets/assets_screen.h"
#include "screens/placeholder/placeholder_screen.h"
#include "screens/session/session_screen.h"
#include "services/files/image_catalog.h"
#include "services/nudges/nudge_service.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

#include <gtest/gtest.h>

#ifdef ORVANE_HAVE_DEVNODE
#include "support/local_node.h"
#include "support/signed_in.h"
#endif

using namespace orvane;
using namespace orvane::test;
using nlohmann::ordered_json;

namespace {

// A node that answers every call of the session screen from a table the
// test fills; no sign-in is needed, since it never refuses a token.
struct ScriptedNode {
    // Tests the session screen and its parts (transcript, nudges, pictures and admin) against an
    // HttpTestServer whose replies come from a path-keyed table the test edits. When a development
    // node is built in, it also runs against a real local node with signed-in clients. The fixture
    // gives each screen a fresh client over the server's base URL and collects every snack the
    // screen emits; awake also runs the wake before a test acts. Tests drive the
    // underscore-prefixed coroutines and await them, but use the public slots where they check
    // what happens while a call is still out. Reply delays let a test close a screen or overlap
    // calls mid-request.
    ScriptedNode()
    {
        // Replies are chosen by request path alone; a path missing from the table gets a 404 with
        // a detail body.
        server.setHandler([this](const HttpRequest &request) -> HttpReply {
            const auto it = replies.find(request.path);
            if (it != replies.end())
                return *it;
            return HttpReply::json(404, R"({"detail":"no such endpoint"})");
        });
        // These defaults give a wake with empty history, an owning being named Atlas and two
        // pending proposals. Several tests rely on them without setting anything.
        replies[QStringLiteral("/wake")] = HttpReply::json(200, R"({"history":[]})");
        replies[QStringLiteral("/being_info")] = HttpReply::json(200, R"({"name":"Atlas","is_owner":true})");
        replies[QStringLiteral("/pr/list")] = HttpReply::json(200, R"({"prs":[{"id":"p1"},{"id":"p2"}]})");
        replies[QStringLiteral("/talk")] = HttpReply::json(200, R"({"reply":"hello back","images":[]})");
        replies[QStringLiteral("/leave")] = HttpReply::json(200, R"({"ok":true})");
        replies[QStringLiteral("/file_write")] = HttpReply::json(200, R"({"version":4})");
        replies[QStringLiteral("/edit")] = HttpReply::json(200, R"({"ok":true})");
        // Version 7 here is what the toasts report, for example "Saved as version #7" and "(v#7)".
        replies[QStringLiteral("/save")] = HttpReply::json(200, R"({"version":7})");
        replies[QStringLiteral("/clear_sessions")] = HttpReply::json(200, R"({"ok":true})");
        replies[QStringLiteral("/history")] = HttpReply::json(200, R"({"history":[]})");
        replies[QStringLiteral("/lock")] = HttpReply::json(200, R"({"ok":true})");
        replies[QStringLiteral("/unlock")] = HttpReply::json(200, R"({"ok":true})");
        replies[QStringLiteral("/fork")] = HttpReply::json(200, R"({"ok":true})");
        replies[QStringLiteral("/publish")] = HttpReply::json(200, R"({"ok":true})");
        replies[QStringLiteral("/unpublish")] = HttpReply::json(200, R"({"ok":true})");
        replies[QStringLiteral("/seal_until")] = HttpReply::json(200, R"({"ok":true})");
    }
    // Replaces the whole reply for a path. Tests that only change a delay edit the table entry
    // directly instead.
    void set(const char *path, HttpReply reply) { replies[QString::fromLatin1(path)] = std::move(reply); }
    // Counts the requests the server received on a path, whatever it answered.
    int asked(const char *path) const { return int(server.requestsTo(QString::fromLatin1(path)).size()); }
    // Parses the newest request body sent to the path. A path never asked yields a null json.
    ordered_json lastBody(const char *path) const
    {
        const auto requests = server.requestsTo(QString::fromLatin1(path));
        return requests.isEmpty() ? ordered_json() : ordered_json::parse(requests.last().body.toStdString());
    }

    HttpTestServer server;
    QHash<QString, HttpReply> replies;
};

class SessionScreenTest : public ::testing::Test {
protected:
    SessionScreen *open(const QString &beingId = QStringLiteral("atlas"), bool owner = true)
    {
        // Each screen gets its own client over the scripted node with the fixture's fresh
        // identity.
        OrvaneNode client(node.server.base(), identity, platform.platform());
        client.setCacheHintSink({});
        auto *screen = new SessionScreen(platform.platform(), client, beingId, owner, &router);
        screen->setParent(&router);
        // The screen is the connection's context, so snack collection stops once that screen is
        // deleted.
        QObject::connect(screen, &SessionScreen::snack, screen, [this](const QString &text, int, bool error) {
            snacks.append({text, error});
        });
        return screen;
    }
    // Opens and wakes a screen.
    SessionScreen *awake(const QString &beingId = QStringLiteral("atlas"), bool owner = true)
    {
        SessionScreen *screen = open(beingId, owner);
        await(screen->_wake());
        // If the wake left the screen waking, the failure message carries the wake error.
        EXPECT_FALSE(screen->waking()) << screen->wakeError().toStdString();
        return screen;
    }
    // Each row becomes "you: text", "being: text" or "image: url". This lets whole transcripts be
    // compared as string lists. A being row with empty text shows as "being: ".
    static QStringList texts(SessionScreen *screen)
    {
        QStringList out;
        TranscriptModel *t = screen->transcript();
        for (int row = 0; row < t->count(); ++row) {
            const ChatLine line = t->lineAt(row);
            const QString who = line.from == ChatLine::From::You ? QStringLiteral("you") : QStringLiteral("being");
            out << (line.image.isEmpty() ? who + QStringLiteral(": ") + line.text
                                         : QStringLiteral("image: ") + line.image);
        }
        return out;
    }
    // What the device kept for a being, read from the same preferences the screen writes to.
    QList<ImageEntry> catalog(const QString &beingId = QStringLiteral("atlas"))
    {
        return ImageCatalog::all(platform.platform().preferences, beingId);
    }

    struct Snack {
        QString text;
        bool error;
    };
    MemoryPlatform platform;
    // A new identity per test. The scripted node never refuses a token, so no sign-in is needed.
    OrvaneIdentity identity = freshIdentity();
    FakeRouter router;
    ScriptedNode node;
    QList<Snack> snacks;
};

} // namespace

// ---- the wake ----

TEST_F(SessionScreenTest, WakeBuildsTheTranscriptFromHistoryThenTheCatalog)
{
    // Traced: a turn without "b" still gets an empty being line. 42 becomes the text "42" and a
    // null reply becomes empty. The bare string is no object and is dropped, so five entries give
    // eight lines.
    node.set("/wake", HttpReply::json(200, R"({"history":[
        {"u":"hi","b":"hello"},
        {"u":"no answer"},
        {"u":42,"b":null},
        "not a row",
        {"u":"last","b":"word"}]})"));
    auto prefs = platform.platform().preferences;
    // Two catalog entries for the being, the second starred. They show after the history, in the
    // order they were added.
    ImageCatalog::add(prefs, QStringLiteral("atlas"), {QStringLiteral("https://img.test/a.png")}, QStringLiteral("a"));
    const auto second = ImageCatalog::add(prefs, QStringLiteral("atlas"), {QStringLiteral("https://img.test/b.png")},
                                          QStringLiteral("b"));
    ImageCatalog::setStar(prefs, QStringLiteral("atlas"), second.first().id, true);

    SessionScreen *screen = open();
    // The screen counts as waking before any call is made. The loading text names the id, since no
    // title has been read yet.
    EXPECT_TRUE(screen->waking());
    EXPECT_EQ(screen->loadingText(), QStringLiteral("Waking atlas…"));
    await(screen->_wake());

    EXPECT_FALSE(screen->waking());
    EXPECT_EQ(texts(screen),
              (QStringList{"you: hi", "being: hello", "you: no answer", "being: ", "you: 42", "being: ", "you: last",
                           "being: word", "image: https://img.test/a.png", "image: https://img.test/b.png"}));
    const TranscriptModel *t = screen->transcript();
    // Rows 8 and 9 are the catalog pictures that follow the eight history lines. Each carries its
    // entry's star, id and prompt.
    EXPECT_FALSE(t->lineAt(8).starred);
    EXPECT_TRUE(t->lineAt(9).starred);
    EXPECT_EQ(t->lineAt(9).imageId, second.first().id);
    EXPECT_EQ(t->lineAt(9).prompt, QStringLiteral("b"));
    EXPECT_EQ(screen->latestImage(), QStringLiteral("https://img.test/b.png"));
    EXPECT_EQ(screen->title(), QStringLiteral("Atlas"));
    // The count is the number of entries in the default proposal listing, read during the wake.
    EXPECT_EQ(screen->pendingCount(), 2);
}

// A node hands back at most its newest page of turns and says nothing of
// older ones: a history of exactly one page is marked as possibly cut, and
// a wiped conversation no longer is.
TEST_F(SessionScreenTest, AHistoryOfExactlyOnePageSaysOlderTurnsWereLeftOut)
{
    // Builds a history of n turns, q0 up to q(n-1), each answered "a".
    auto historyOf = [](int rows) {
        QByteArray body = R"({"history":[)";
        for (int i = 0; i < rows; ++i)
            body += (i ? "," : "") + QByteArray(R"({"u":"q)") + QByteArray::number(i) + R"(","b":"a"})";
        return body + "]}";
    };
    const int page = SessionScreen::kWakePageTurns;
    const struct {
        int rows;
        bool leftOut;
    } cases[] = {{0, false}, {1, false}, {page - 1, false}, {page, true}, {page + 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rows);
        node.set("/wake", HttpReply::json(200, historyOf(c.rows)));
        SessionScreen *screen = open();
        QSignalSpy changed(screen, &SessionScreen::olderTurnsLeftOutChanged);
        await(screen->_wake());
        EXPECT_EQ(screen->transcript()->count(), 2 * c.rows);
        EXPECT_EQ(screen->olderTurnsLeftOut(), c.leftOut);
        // The change signal fires once, only when the flag turns on.
        EXPECT_EQ(changed.count(), c.leftOut ? 1 : 0);
        if (c.leftOut) {
            // Clearing the conversation empties the transcript and drops the flag again.
            await(screen->admin()->_clearConvo());
            EXPECT_EQ(screen->transcript()->count(), 0);
            EXPECT_FALSE(screen->olderTurnsLeftOut());
        }
        // Deleting each case's screen also sends its leave before the next case opens another.
        delete screen;
    }
}

TEST_F(SessionScreenTest, TitleInitialAndAvatarComeFromTheInfoOrTheId)
{
    // A trimmed non-blank string name becomes the title. A blank or non-string name falls back to
    // the id. The initial is the title's first character in upper case.
    struct Case {
        const char *info;
        const char *id;
        const char *title;
        const char *initial;
    } cases[] = {
        {R"({"name":"  Wren  "})", "wren", "Wren", "W"},
        {R"({"name":"   "})", "lumen", "lumen", "L"},
        {R"({"name":7})", "x-1", "x-1", "X"},
        {R"({})", "9lives", "9lives", "9"},
    };
    for (const auto &c : cases) {
        node.set("/being_info", HttpReply::json(200, c.info));
        SessionScreen *screen = awake(QString::fromLatin1(c.id), false);
        EXPECT_EQ(screen->title(), QString::fromUtf8(c.title)) << c.info;
        EXPECT_EQ(screen->initial(), QString::fromUtf8(c.initial)) << c.info;
    }
    // The id is one path segment of the avatar's address, whatever it holds.
    SessionScreen *odd = open(QStringLiteral("a/b?c"), false);
    // Traced: "/" is encoded as %2F and "?" as %3F, so the id stays one segment of the avatar
    // path.
    EXPECT_EQ(odd->avatarUrl(), node.server.base() + QStringLiteral("/public/a%2Fb%3Fc/avatar"));
}

TEST_F(SessionScreenTest, AFailedWakeSaysWhyInOneLineAndOffersRetry)
{
    // A long HTML page stands where JSON was expected. The error line must not include it.
    const QByteArray proxyPage = "<html><body>" + QByteArray(4000, 'x') + "</body></html>";
    node.set("/wake", HttpReply{502, proxyPage, "text/html"});
    SessionScreen *screen = open();
    await(screen->_wake());

    EXPECT_TRUE(screen->waking());
    // Only the status and its reason phrase are shown, not the page.
    EXPECT_EQ(screen->wakeError(), QStringLiteral("Exception: wake failed (502 Bad Gateway)"));
    // While waking stays true, the loading area shows the error in place of the waking text.
    EXPECT_EQ(screen->loadingText(), screen->wakeError());
    // Nothing is sent to a being that is not awake, typed or nudged.
    EXPECT_FALSE(screen->send(QStringLiteral("hello?")));
    await(screen->_onNudgeFire(NudgeConfig::defaultText()));
    EXPECT_EQ(node.asked("/talk"), 0);
    EXPECT_EQ(screen->transcript()->count(), 0);

    // Retry wakes again; the error goes while it runs, and the being is
    // awake once the node answers.
    node.set("/wake", HttpReply::json(200, R"({"history":[{"u":"hi","b":"hello"}]})"));
    // retryWake is not awaited. The error is cleared and the waking text restored before it
    // returns.
    screen->retryWake();
    EXPECT_TRUE(screen->wakeError().isEmpty());
    EXPECT_EQ(screen->loadingText(), QStringLiteral("Waking atlas…"));
    // eventually polls until the retried wake has finished.
    ASSERT_TRUE(eventually([&] { return !screen->waking(); }));
    EXPECT_EQ(node.asked("/wake"), 2);
    EXPECT_EQ(texts(screen), (QStringList{QStringLiteral("you: hi"), QStringLiteral("being: hello")}));
    // A retry with nothing to retry does nothing.
    screen->retryWake();
    EXPECT_EQ(node.asked("/wake"), 2);
}

TEST_F(SessionScreenTest, ProposalsAreCountedForOwnersOnlyAndAFailedListingKeepsTheCount)
{
    // Neither marked owner by the hub nor by the node: never listed.
    node.set("/being_info", HttpReply::json(200, R"({"name":"Atlas","is_owner":"yes"})"));
    SessionScreen *reader = awake(QStringLiteral("atlas"), false);
    EXPECT_FALSE(reader->isOwner());
    // For a non-owner, neither a direct refresh nor a return from the background lists proposals.
    await(reader->_refreshPending());
    platform.lifecycle->pause();
    platform.lifecycle->resume();
    // The wait gives any refresh started by the resume time to reach the node before the count is
    // checked.
    QTest::qWait(50);
    EXPECT_EQ(node.asked("/pr/list"), 0);
    EXPECT_EQ(reader->pendingCount(), 0);

    // The node says the user owns it: counted at the wake.
    node.set("/being_info", HttpReply::json(200, R"({"name":"Atlas","is_owner":true})"));
    // The screen is opened with the owner flag false; the node's is_owner alone makes it an owner.
    SessionScreen *owner = awake(QStringLiteral("atlas"), false);
    EXPECT_TRUE(owner->isOwner());
    EXPECT_EQ(owner->pendingCount(), 2);

    // Back from the background: counted again.
    node.set("/pr/list", HttpReply::json(200, R"({"prs":[{"id":"p1"},{"id":"p2"},{"id":"p3"}]})"));
    QSignalSpy counted(owner, &SessionScreen::pendingCountChanged);
    // A pause followed by a resume starts a new count, which the spy waits for.
    platform.lifecycle->pause();
    platform.lifecycle->resume();
    ASSERT_TRUE(counted.wait(10000));
    EXPECT_EQ(owner->pendingCount(), 3);

    // A listing that fails keeps what was counted.
    node.set("/pr/list", HttpReply::json(500, R"({"detail":"down"})"));
    await(owner->_refreshPending());
    EXPECT_EQ(owner->pendingCount(), 3);

    // A failed listing during the wake counts 0 and the wake goes on.
    SessionScreen *third = awake();
    EXPECT_EQ(third->pendingCount(), 0);
}

// ---- typed turns ----

TEST_F(SessionScreenTest, BlankInputSendsNothingAndASecondEnterFindsTheTurnBusy)
{
    SessionScreen *screen = awake();
    // Whitespace and newlines alone make no turn. send returns false and nothing reaches the node.
    EXPECT_FALSE(screen->send(QStringLiteral("  \n\t \n")));
    await(screen->_send(QStringLiteral("   ")));
    EXPECT_EQ(node.asked("/talk"), 0);

    // The fourth field delays the reply by 300 ms, keeping the turn busy for the next two lines.
    node.set("/talk", HttpReply{200, R"({"reply":"slowly","images":[]})", "application/json", 300});
    EXPECT_TRUE(screen->send(QStringLiteral("  first  ")));
    EXPECT_TRUE(screen->busy());
    // The second send is refused, not queued: the node sees one talk request in total.
    EXPECT_FALSE(screen->send(QStringLiteral("second")));
    QSignalSpy done(screen, &SessionScreen::busyChanged);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(node.asked("/talk"), 1);
    // Surrounding spaces are trimmed before sending, so "  first  " arrives as "first".
    EXPECT_EQ(node.lastBody("/talk").value("text", ""), "first");
    EXPECT_EQ(texts(screen), (QStringList{"you: first", "being: slowly"}));
}

TEST_F(SessionScreenTest, AnEmptyReplyWithTwoImagesGivesOneEmptyBubbleThenTheImagesInOrder)
{
    SessionScreen *screen = awake();
    node.set("/talk",
             HttpReply::json(200, R"({"reply":"","images":["https://img.test/1.png",7,"https://img.test/2.png"]})"));
    QSignalSpy latest(screen, &SessionScreen::latestImageChanged);
    await(screen->_send(QStringLiteral("Draw me a fox")));

    EXPECT_EQ(texts(screen), (QStringList{"you: Draw me a fox", "being: ", "image: https://img.test/1.png",
                                          "image: https://img.test/2.png"}));
    EXPECT_EQ(screen->latestImage(), QStringLiteral("https://img.test/2.png"));
    // The latest image signal fires once per reply, not once per picture.
    EXPECT_EQ(latest.count(), 1);
    const auto entries = catalog();
    ASSERT_EQ(entries.size(), 2);
    // Each picture's catalog entry keeps the user's words as its prompt, and each transcript row
    // links to its own entry.
    EXPECT_EQ(entries[0].prompt, QStringLiteral("Draw me a fox"));
    const TranscriptModel *t = screen->transcript();
    EXPECT_EQ(t->lineAt(2).imageId, entries[0].id);
    EXPECT_EQ(t->lineAt(3).imageId, entries[1].id);
    EXPECT_NE(entries[0].id, entries[1].id);
}

TEST_F(SessionScreenTest, FailedTurnsSayWhyWithTheSpecifiedPrefixes)
{
    struct Case {
        HttpReply reply;
        const char *expectedStart;
    } cases[] = {
        {HttpReply::json(500, R"({"detail":"model down"})"),
         "(could not reach the being: Exception: talk failed (500): model down)"},
        {HttpReply::json(402, R"({"detail":"pay"})"), "(could not reach the being: Exception: Bring your own key"},
        {HttpReply{502, "<html>" + QByteArray(5000, 'y') + "</html>", "text/html"},
         "(could not reach the being: Exception: talk failed (502 Bad Gateway))"},
    };
    SessionScreen *screen = awake();
    for (const auto &c : cases) {
        node.set("/talk", c.reply);
        await(screen->_send(QStringLiteral("hello")));
        const ChatLine last = screen->transcript()->lineAt(screen->transcript()->count() - 1);
        EXPECT_TRUE(last.text.startsWith(QString::fromUtf8(c.expectedStart))) << last.text.toStdString();
        EXPECT_TRUE(last.text.endsWith(QLatin1Char(')')));
        EXPECT_LE(last.text.size(), SessionScreen::kErrorChars + 40);
        EXPECT_FALSE(screen->busy());
    }
    // The user's own turn stays each time.
    EXPECT_EQ(screen->transcript()->count(), 6);
}

TEST_F(SessionScreenTest, ACatalogThatCannotBeWrittenStillShowsTheReplyAndTheImages)
{
    SessionScreen *screen = awake();
    node.set("/talk", HttpReply::json(200, R"({"reply":"here it is","images":["https://img.test/1.png"]})"));
    // From here every preferences write fails, so the catalog cannot store the new picture.
    platform.preferences->failWrites = true;
    await(screen->_send(QStringLiteral("draw")));

    EXPECT_EQ(texts(screen), (QStringList{"you: draw", "being: here it is", "image: https://img.test/1.png"}));
    // Not in the catalog, so no star to offer.
    EXPECT_TRUE(screen->transcript()->lineAt(2).imageId.isEmpty());
    EXPECT_EQ(screen->latestImage(), QStringLiteral("https://img.test/1.png"));
    // One error snack reports the failed store, while the reply and picture still show.
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks[0].error);
    EXPECT_TRUE(snacks[0].text.startsWith(QStringLiteral("Couldn't keep the images on this device: ")));
}

TEST_F(SessionScreenTest, ClosingWhileAReplyIsPendingLeavesOnceAndTouchesNothing)
{
    SessionScreen *screen = awake();
    // The reply is delayed 400 ms and carries a picture, so it lands after the screen is gone.
    node.set("/talk",
             HttpReply{200, R"({"reply":"too late","images":["https://img.test/late.png"]})", "application/json", 400});
    // Pushing the screen on the router gives back() a page to close.
    router.push(Route::Session, screen);
    QPointer<SessionScreen> watch = screen;
    EXPECT_TRUE(screen->send(QStringLiteral("are you there?")));
    screen->back();
    // The screen is deleted while its talk request is still out.
    ASSERT_TRUE(eventually([&] { return !watch; }, std::chrono::milliseconds(5000)));
    ASSERT_TRUE(eventually([&] { return node.asked("/leave") == 1; }, std::chrono::milliseconds(5000)));
    // The reply lands on nobody; its image is still recorded for the next wake.
    ASSERT_TRUE(eventually([&] { return node.asked("/talk") == 1; }, std::chrono::milliseconds(5000)));
    // Longer than the reply's delay, so a second leave or a late write would have happened by now.
    QTest::qWait(700);
    EXPECT_EQ(node.asked("/leave"), 1);
    // The late picture was still recorded in the catalog for the next wake.
    EXPECT_EQ(catalog().size(), 1);
}

TEST_F(SessionScreenTest, ClosingAtEveryStepOfTheWakeTouchesNothing)
{
    // Nudging on: each screen takes the wake lock when it opens.
    NudgeStore::save(platform.platform().preferences, QStringLiteral("atlas"),
                     NudgeConfig{true, 15, 3, NudgeConfig::defaultText()});
    // The screen goes while each call of the wake is still out.
    for (const char *path : {"/wake", "/being_info", "/pr/list"}) {
        // The delay is set on the table entry in place, keeping the rest of that path's reply.
        node.replies[QString::fromLatin1(path)].delayMs = 300;
        const int before = node.asked(path);
        SessionScreen *screen = open();
        QPointer<SessionScreen> watch = screen;
        // start() begins the wake without awaiting it.
        screen->start();
        ASSERT_TRUE(eventually([&] { return node.asked(path) == before + 1; }, std::chrono::milliseconds(5000)));
        // The screen is deleted while this step's call is still delayed.
        delete screen;
        EXPECT_FALSE(watch);
        QTest::qWait(400); // the answer lands on nobody
        node.replies[QString::fromLatin1(path)].delayMs = 0;
    }
    // Each of the three screens sent its leave exactly once.
    EXPECT_EQ(node.asked("/leave"), 3);
    // Nothing was kept awake by a screen that is gone.
    EXPECT_FALSE(platform.wakeLock->isEnabled());
}

TEST_F(SessionScreenTest, AScreenThatGoesAwayAnyOtherWayStillLeavesOnce)
{
    {
        // The screen is deleted right after its wake, without going through back().
        SessionScreen *screen = awake();
        delete screen;
    }
    ASSERT_TRUE(eventually([&] { return node.asked("/leave") == 1; }, std::chrono::milliseconds(5000)));
    // The leave carries the being id in its body.
    EXPECT_EQ(node.lastBody("/leave").value("being_id", ""), "atlas");
    // The node's failure to hear it changes nothing.
    // (The network stack may repeat a request whose connection was dropped.)
    node.set("/leave", HttpReply{200, {}, "application/json", 0, true});
    delete awake();
    // At least two because a dropped connection may be retried; the test only needs the leave to
    // have been sent.
    ASSERT_TRUE(eventually([&] { return node.asked("/leave") >= 2; }, std::chrono::milliseconds(5000)));
}

// ---- nudges and spoken turns ----

TEST_F(SessionScreenTest, NudgeTurnsAreMarkedAndRefusedWhileAnotherTurnRuns)
{
    SessionScreen *screen = awake();
    const QString nudge = NudgeConfig::defaultText();
    // A nudge fire sends the nudge text as an ordinary talk turn.
    await(screen->_onNudgeFire(nudge));
    EXPECT_EQ(texts(screen), (QStringList{"you: " + nudge, "being: hello back"}));
    // The user line of a nudge turn is marked as a nudge.
    EXPECT_TRUE(screen->transcript()->lineAt(0).nudge);
    EXPECT_EQ(node.lastBody("/talk").value("text", ""), nudge.toStdString());

    // While a typed turn waits, a nudge adds nothing.
    node.set("/talk", HttpReply{200, R"({"reply":"typed answer"})", "application/json", 300});
    ASSERT_TRUE(screen->send(QStringLiteral("typed")));
    // A nudge fired while a typed turn is busy is dropped, not queued.
    await(screen->_onNudgeFire(nudge));
    QSignalSpy done(screen, &SessionScreen::busyChanged);
    ASSERT_TRUE(done.wait(10000));
    // mid(2) skips the first nudge turn, leaving only the typed turn.
    EXPECT_EQ(texts(screen).mid(2), (QStringList{"you: typed", "being: typed answer"}));

    node.set("/talk", HttpReply::json(503, R"({"detail":"busy"})"));
    await(screen->_onNudgeFire(nudge));
    // A failed nudge uses its own prefix, different from the one for typed turns.
    EXPECT_TRUE(texts(screen).last().startsWith(QStringLiteral("being: (nudge failed: Exception: talk failed (503)")))
        << texts(screen).last().toStdString();
    EXPECT_FALSE(screen->busy());
}

TEST_F(SessionScreenTest, ASpokenTurnIsAppendedWithItsImagesWithoutTouchingBusy)
{
    SessionScreen *screen = awake();
    // A spoken turn arrives with its reply and pictures already known. It is added to the
    // transcript and catalog without marking the screen busy.
    await(screen->_voiceExchange(QStringLiteral("show me the sea"), QStringLiteral("there"),
                                 {QStringLiteral("https://img.test/sea.png")}));
    EXPECT_EQ(texts(screen), (QStringList{"you: show me the sea", "being: there", "image: https://img.test/sea.png"}));
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(screen->latestImage(), QStringLiteral("https://img.test/sea.png"));
    ASSERT_EQ(catalog().size(), 1);
    EXPECT_EQ(catalog()[0].prompt, QStringLiteral("show me the sea"));
}

TEST_F(SessionScreenTest, TheNudgeIconFollowsTheServiceAndALongPressTogglesIt)
{
    NudgeStore::save(platform.platform().preferences, QStringLiteral("atlas"),
                     NudgeConfig{true, 15, 3, NudgeConfig::defaultText()});
    SessionScreen *screen = open();
    screen->start();
    QSignalSpy woke(screen, &SessionScreen::wakingChanged);
    ASSERT_TRUE(woke.wait(10000));
    // The badge shows nudges sent so far over the cap: 0 of 3.
    EXPECT_EQ(screen->nudges()->state(), QStringLiteral("armed"));
    EXPECT_EQ(screen->nudges()->badge(), QStringLiteral("0/3"));
    EXPECT_TRUE(platform.wakeLock->isEnabled());
    EXPECT_EQ(screen->nudges()->tooltip(), QStringLiteral("Nudge: armed · tap = settings · long-press = turn off"));

    // Long press turns it off; the lock goes with it.
    screen->nudges()->longPressed();
    EXPECT_EQ(screen->nudges()->state(), QStringLiteral("off"));
    EXPECT_EQ(screen->nudges()->badge(), QString());
    EXPECT_FALSE(platform.wakeLock->isEnabled());
    EXPECT_EQ(screen->nudges()->tooltip(), QStringLiteral("Nudge: off · tap = settings · long-press = turn on"));
    // A second long press turns nudging on again and stores it as enabled.
    screen->nudges()->longPressed();
    EXPECT_TRUE(NudgeStore::load(platform.platform().preferences, QStringLiteral("atlas")).enabled);

    // Tapping while not paused opens the settings sheet.
    QSignalSpy dialogs(screen, &SessionScreen::dialogRequested);
    screen->nudges()->tapped();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.at(0).at(0).toString(), QStringLiteral("nudge"));
    // Deleting the screen releases the wake lock it held.
    delete screen;
    EXPECT_FALSE(platform.wakeLock->isEnabled());
}

TEST_F(SessionScreenTest, ThePauseNoticeNamesTheCap)
{
    // The cap passed in appears in the notice.
    EXPECT_EQ(SessionNudges::pausedText(3),
              QStringLiteral("Nudges paused after 3 in a row — send a message OR tap the schedule icon to resume"));
}

// ---- image turns ----

TEST_F(SessionScreenTest, StarAndRemoveActOnTheMessageByItsKey)
{
    SessionScreen *screen = awake();
    node.set("/talk",
             HttpReply::json(200, R"({"reply":"two","images":["https://img.test/1.png","https://img.test/2.png"]})"));
    await(screen->_send(QStringLiteral("draw two")));
    TranscriptModel *t = screen->transcript();
    // Keys are stable per message. Rows 2 and 3 are the two pictures after the user and reply
    // lines.
    const auto first = t->keyAt(2), second = t->keyAt(3);

    // Starring updates both the transcript line and that picture's catalog entry.
    screen->pictures()->toggleStar(second);
    EXPECT_TRUE(t->line(second)->starred);
    EXPECT_TRUE(catalog()[1].starred);
    EXPECT_FALSE(catalog()[0].starred);

    // A removal shifts the rows; the key still finds the right message.
    screen->pictures()->removeImage(first);
    // rowOf gives -1 for a key whose message is gone.
    EXPECT_EQ(t->rowOf(first), -1);
    ASSERT_EQ(catalog().size(), 1);
    EXPECT_EQ(catalog()[0].url, QStringLiteral("https://img.test/2.png"));
    screen->pictures()->toggleStar(second);
    EXPECT_FALSE(t->line(second)->starred);
    EXPECT_FALSE(catalog()[0].starred);
    // A message that is gone is touched no more.
    screen->pictures()->toggleStar(first);
    screen->pictures()->removeImage(first);
    EXPECT_EQ(catalog().size(), 1);

    // An image with no catalog id leaves only the transcript.
    platform.preferences->failWrites = true;
    await(screen->_send(QStringLiteral("draw one more")));
    platform.preferences->failWrites = false;
    // The last row is the picture that failed to reach the catalog.
    const auto orphan = t->keyAt(t->count() - 1);
    ASSERT_TRUE(t->line(orphan)->imageId.isEmpty());
    // With no catalog id, starring changes nothing, but removing still takes the row out of the
    // transcript.
    screen->pictures()->toggleStar(orphan);
    EXPECT_FALSE(t->line(orphan)->starred);
    screen->pictures()->removeImage(orphan);
    EXPECT_EQ(t->rowOf(orphan), -1);
    EXPECT_EQ(catalog().size(), 1);
}

TEST_F(SessionScreenTest, AddToFilesStoresTheFetchedImageUnderANameFromItsPromptAndItsKind)
{
    // A PNG's signature and its end (IEND), filler between: a download must be whole.
    const QByteArray png =
        QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'p') + QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    // Both images are served by the scripted node; the tiny one is 100 bytes of filler with no
    // image structure.
    node.set("/pic.png", HttpReply{200, png, "image/png"});
    node.set("/tiny.png", HttpReply{200, QByteArray(100, 'p'), "image/png"});
    SessionScreen *screen = awake();
    const QString picture = node.server.base() + QStringLiteral("/pic.png");
    // The talk reply points at the node's own picture URL.
    node.set("/talk", HttpReply::json(200, QByteArray(R"({"reply":"","images":[")") + picture.toUtf8() + R"("]})"));
    await(screen->_send(QStringLiteral("A Red Fox, at dawn!")));
    const auto key = screen->transcript()->keyAt(2);

    // The picture is fetched and then written to the being's files. The bytes travel
    // base64-encoded in /file_write's content.
    await(screen->pictures()->_addImageToFiles(key));
    ASSERT_EQ(node.asked("/file_write"), 1);
    const ordered_json body = node.lastBody("/file_write");
    const QString path = QString::fromStdString(body.value("path", ""));
    // The name is images/, a 13-digit number, an underscore, the stem made from the prompt, and
    // .png.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^images/[0-9]{13}_a-red-fox-at-dawn\\.png$")).match(path).hasMatch())
        << path.toStdString();
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(body.value("content", ""))), png);
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last().text, QStringLiteral("Added to files: ") + path);

    // An image body of exactly 100 bytes is no image.
    const QString tiny = node.server.base() + QStringLiteral("/tiny.png");
    // A spoken turn adds a row for the tiny picture without a talk request.
    await(screen->_voiceExchange(QStringLiteral("tiny"), QString(), {tiny}));
    await(screen->pictures()->_addImageToFiles(screen->transcript()->keyAt(screen->transcript()->count() - 1)));
    // A fetch that yields no image sends no write; the count stays at one.
    EXPECT_EQ(node.asked("/file_write"), 1);
    EXPECT_EQ(snacks.last().text, QStringLiteral("Could not fetch the image — try again"));

    // The node refusing the write says so.
    node.set("/file_write", HttpReply::json(413, R"({"detail":"too big"})"));
    // The first picture's key is reused, so the fetch succeeds and only the write is refused.
    await(screen->pictures()->_addImageToFiles(key));
    EXPECT_TRUE(snacks.last().text.startsWith(QStringLiteral("Failed to add: Exception: write file failed (413)")))
        << snacks.last().text.toStdString();
    EXPECT_TRUE(snacks.last().error);
}

TEST_F(SessionScreenTest, CopyPutsAMessageOnTheClipboardAsAnOrdinaryCopy)
{
    const QByteArray png =
        QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'p') + QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    node.set("/pic.png", HttpReply{200, png, "image/png"});
    SessionScreen *screen = awake();
    const QString picture = node.server.base() + QStringLiteral("/pic.png");
    node.set("/talk",
             HttpReply::json(200, QByteArray(R"({"reply":"a fox","images":[")") + picture.toUtf8() + R"("]})"));
    await(screen->_send(QStringLiteral("draw a fox")));
    TranscriptModel *t = screen->transcript();
    ASSERT_EQ(t->count(), 3);

    // The user's words and the being's alike; a copy is never marked secret,
    // so nothing clears it later.
    for (int row : {0, 1}) {
        screen->copyText(t->keyAt(row));
        // The text copied is the line's own text, for either speaker.
        EXPECT_EQ(platform.clipboard->text(), t->lineAt(row).text);
        EXPECT_FALSE(platform.clipboard->secret());
    }
    // A picture goes as the image's own bytes.
    await(screen->pictures()->_copyImage(t->keyAt(2)));
    EXPECT_EQ(platform.clipboard->image(), png);
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last().text, QStringLiteral("Picture copied"));
    // A message gone since the menu opened copies nothing.
    const auto gone = t->keyAt(2);
    screen->pictures()->removeImage(gone);
    screen->copyText(gone);
    // Copying a removed message leaves the clipboard as it was: the picture and no text.
    EXPECT_TRUE(platform.clipboard->text().isEmpty());
    EXPECT_EQ(platform.clipboard->image(), png);
}

TEST(SessionScreenTexts, FileStemsFromPrompts)
{
    struct Case {
        const char *prompt;
        const char *stem;
    } cases[] = {
        {"A Red Fox, at dawn!", "a-red-fox-at-dawn"},
        {"", "image"},
        {"!!!", "image"},
        {"Ünïcödé only", "n-c-d-only"},
        {"--x--", "x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SessionPictures::fileStem(QString::fromUtf8(c.prompt)), QString::fromUtf8(c.stem)) << c.prompt;
    // Stems are cut to 60 characters.
    EXPECT_EQ(SessionPictures::fileStem(QString(100, QLatin1Char('a'))).size(), 60);
    // Cut after the hyphens are trimmed: a stem may end in one.
    EXPECT_EQ(SessionPictures::fileStem(QString(59, QLatin1Char('a')) + QStringLiteral(" b")),
              QString(59, QLatin1Char('a')) + "-");
}

// ---- the menu and the pages it leads to ----

TEST_F(SessionScreenTest, MenuEntriesWaitForTheWakeAndTheFilesPageBringsARereadBack)
{
    // The wake is delayed 500 ms, so the menu is used while it is still out.
    node.set("/wake", HttpReply{200, R"({"history":[]})", "application/json", 500});
    SessionScreen *screen = open();
    // The wake task is started but not awaited yet.
    auto waking = screen->_wake();
    QSignalSpy dialogs(screen, &SessionScreen::dialogRequested);
    // Before the wake ends, these entries neither push a page nor ask for a dialog.
    for (const char *value : {"edit", "model", "capsule", "versions"})
        screen->open(QString::fromLatin1(value));
    EXPECT_TRUE(router.pushes.isEmpty());
    EXPECT_EQ(dialogs.count(), 0);
    await(std::move(waking));

    // Sharing opens its own page, for this being on this node.
    screen->open(QStringLiteral("share"));
    ASSERT_FALSE(router.pushes.isEmpty());
    EXPECT_EQ(router.pushes.last().route, Route::Share);
    // closeTop pops the share page before the next entries are opened.
    router.closeTop();

    // The entries with a dialog of their own ask the view for it.
    for (const char *value : {"fork", "capsule", "versions"})
        screen->open(QString::fromLatin1(value));
    // The versions dialog follows a history fetch, so the test waits for all three requests to
    // arrive.
    ASSERT_TRUE(eventually([&] { return dialogs.count() == 3; }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(dialogs.at(0).at(0).toString(), QStringLiteral("fork"));
    EXPECT_EQ(dialogs.at(1).at(0).toString(), QStringLiteral("capsule"));
    EXPECT_EQ(dialogs.at(2).at(0).toString(), QStringLiteral("versions"));

    // Back from the files: the info and the count are read again.
    node.set("/being_info", HttpReply::json(200, R"({"name":"Atlas Renamed","is_owner":true})"));
    // The files page is opened for the same being, passing on owner rights.
    screen->open(QStringLiteral("assets"));
    EXPECT_EQ(router.pushes.last().route, Route::Assets);
    auto *files = qobject_cast<AssetsScreen *>(router.pushes.last().controller.data());
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->beingId(), screen->beingId());
    EXPECT_TRUE(files->isOwner());
    ASSERT_TRUE(eventually([&] { return !files->loading(); }));
    const int infoReads = node.asked("/being_info"), listings = node.asked("/pr/list");
    QSignalSpy renamed(screen, &SessionScreen::infoChanged);
    // Closing the files page makes the session read the info and the proposal count again.
    router.closeTop();
    ASSERT_TRUE(renamed.wait(10000));
    EXPECT_EQ(screen->title(), QStringLiteral("Atlas Renamed"));
    ASSERT_TRUE(eventually([&] { return node.asked("/pr/list") == listings + 1; }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(node.asked("/being_info"), infoReads + 1);
}

// ---- changing the being: model, identity, reset, nudge settings ----

TEST_F(SessionScreenTest, AModelChangeEditsSavesOneVersionAndRereads)
{
    // The stored model here is not one of the dialog's choices.
    node.set("/being_info", HttpReply::json(200, R"({"name":"Atlas","is_owner":true,"model":"gpt-4o"})"));
    SessionScreen *screen = awake();
    // A stored model that is no choice starts the dialog on the large one.
    EXPECT_EQ(screen->admin()->modelStart(), QStringLiteral("openai-large"));
    QSignalSpy dialogs(screen, &SessionScreen::dialogRequested);
    screen->open(QStringLiteral("model"));
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.at(0).at(0).toString(), QStringLiteral("model"));

    node.set("/being_info", HttpReply::json(200, R"({"name":"Atlas","is_owner":true,"model":"mistral"})"));
    // Two quick answers: the second finds the first still running.
    node.set("/edit", HttpReply{200, R"({"ok":true})", "application/json", 200});
    auto first = screen->admin()->_setModel(QStringLiteral("mistral"));
    EXPECT_TRUE(screen->admin()->changing());
    // While a change runs, the model entry opens no dialog.
    screen->open(QStringLiteral("model"));
    EXPECT_EQ(dialogs.count(), 1);
    // A second change during the first is dropped: one edit and one save in total.
    await(screen->admin()->_setModel(QStringLiteral("deepseek")));
    await(std::move(first));
    EXPECT_FALSE(screen->admin()->changing());
    EXPECT_EQ(node.asked("/edit"), 1);
    // The edit patches only the config's model.
    EXPECT_EQ(node.lastBody("/edit")["patch"], ordered_json::parse(R"({"config":{"model":"mistral"}})"));
    ASSERT_EQ(node.asked("/save"), 1);
    EXPECT_EQ(node.lastBody("/save").value("message", ""), "set model mistral");
    EXPECT_EQ(screen->admin()->modelStart(), QStringLiteral("mistral"));
    // The toast carries the version number from the save reply.
    EXPECT_EQ(router.toastTexts(), QStringList{QStringLiteral("Model set to mistral (v#7)")});

    // Not a choice: nothing is sent.
    await(screen->admin()->_setModel(QStringLiteral("gpt-4o")));
    EXPECT_EQ(node.asked("/edit"), 1);
}

TEST_F(SessionScreenTest, ADoneChangeStaysDoneWhenTheRereadFails)
{
    SessionScreen *screen = awake();
    node.set("/being_info", HttpReply::json(503, R"({"detail":"busy"})"));
    // Name and base are trimmed before sending.
    await(screen->admin()->_editIdentity(QStringLiteral("  Atlas Prime "), QStringLiteral(" I map ideas. ")));
    EXPECT_EQ(node.lastBody("/edit")["patch"], ordered_json::parse(R"({"name":"Atlas Prime","base":"I map ideas."})"));
    EXPECT_EQ(node.lastBody("/save").value("message", ""), "edited identity");
    // The edit and save succeed, so a success toast comes first. The failing reread then adds an
    // error toast.
    ASSERT_EQ(router.toasts.size(), 2);
    EXPECT_EQ(router.toasts[0].message, QStringLiteral("Saved as version #7"));
    EXPECT_FALSE(router.toasts[0].err);
    EXPECT_TRUE(router.toasts[1].err);
    // The old description stays.
    EXPECT_EQ(screen->title(), QStringLiteral("Atlas"));

    // A failed edit says why and saves nothing.
    node.set("/edit", HttpReply::json(409, R"({"detail":"locked"})"));
    await(screen->admin()->_editIdentity(QStringLiteral("A"), QStringLiteral("B")));
    // No save follows a refused edit; the count stays at one.
    EXPECT_EQ(node.asked("/save"), 1);
    EXPECT_TRUE(router.toasts.last().err);
    EXPECT_TRUE(router.toasts.last().message.startsWith(QStringLiteral("Exception: edit failed (409)")));
    EXPECT_FALSE(screen->admin()->changing());
}

TEST_F(SessionScreenTest, ABlankNameOrIdentityIsNeverStored)
{
    SessionScreen *screen = awake();
    // Each pair has a blank name, a blank base, or both. identityAcceptable rejects it and the
    // edit call sends nothing.
    for (const auto &[name, base] : {std::pair{"", "I map ideas."}, {"Atlas", "   \n "}, {"  ", " "}}) {
        EXPECT_FALSE(BeingAdmin::identityAcceptable(QString::fromUtf8(name), QString::fromUtf8(base)));
        await(screen->admin()->_editIdentity(QString::fromUtf8(name), QString::fromUtf8(base)));
    }
    EXPECT_EQ(node.asked("/edit"), 0);
    // Unchanged fields are an edit all the same, with a version of its own.
    await(screen->admin()->_editIdentity(screen->admin()->identityName(), QStringLiteral("same")));
    EXPECT_EQ(node.asked("/save"), 1);
}

TEST_F(SessionScreenTest, ResetWantsWipeAndNeverRunsUnderAPendingTurn)
{
    struct Case {
        const char *typed;
        bool confirms;
    } cases[] = {{"WIPE", true}, {"wipe ", true}, {" Wipe", true}, {"WIPED", false}, {"", false}, {"W IPE", false}};
    for (const auto &c : cases)
        EXPECT_EQ(BeingAdmin::wipeConfirmed(QString::fromUtf8(c.typed)), c.confirms) << c.typed;

    node.set("/wake", HttpReply::json(200, R"({"history":[{"u":"a","b":"b"}]})"));
    SessionScreen *screen = awake();
    node.set("/talk", HttpReply{200, R"({"reply":"late"})", "application/json", 300});
    // The turn stays pending for 300 ms while the reset is tried.
    ASSERT_TRUE(screen->send(QStringLiteral("still there?")));
    QSignalSpy dialogs(screen, &SessionScreen::dialogRequested);
    screen->open(QStringLiteral("clear"));
    // A reset under a pending turn is refused both from the menu and directly: no dialog and no
    // request.
    await(screen->admin()->_clearConvo());
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(node.asked("/clear_sessions"), 0);
    QSignalSpy done(screen, &SessionScreen::busyChanged);
    ASSERT_TRUE(done.wait(10000));

    node.set("/clear_sessions", HttpReply::json(500, R"({"detail":"no"})"));
    await(screen->admin()->_clearConvo());
    // A failed reset keeps all four lines: the woken turn plus the turn just finished.
    EXPECT_EQ(screen->transcript()->count(), 4);
    EXPECT_TRUE(router.toasts.last().err);

    node.set("/clear_sessions", HttpReply::json(200, R"({"ok":true})"));
    await(screen->admin()->_clearConvo());
    EXPECT_EQ(screen->transcript()->count(), 0);
    EXPECT_EQ(router.toasts.last().message, QStringLiteral("Conversation reset"));
    EXPECT_FALSE(router.toasts.last().err);
}

TEST_F(SessionScreenTest, NudgeSettingsSaveReArmAndSayAFailedSaveOnce)
{
    SessionScreen *screen = awake();
    screen->start();
    // A blank text is stored as the default text. A cap of 0 is kept, and the badge then shows
    // only the count sent.
    screen->nudges()->commit(true, 5, 0, QStringLiteral("   "));
    const NudgeConfig stored = NudgeStore::load(platform.platform().preferences, QStringLiteral("atlas"));
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.intervalMinutes, 5);
    EXPECT_EQ(stored.maxConsecutive, 0);
    EXPECT_EQ(stored.text, NudgeConfig::defaultText());
    EXPECT_TRUE(screen->nudges()->service()->isArmed());
    EXPECT_EQ(screen->nudges()->badge(), QStringLiteral("0"));
    EXPECT_EQ(screen->nudges()->settings().interval, 5);

    // Keystroke after keystroke fails to save: one notice, and the settings apply.
    platform.preferences->failWrites = true;
    for (const char *text : {"h", "he", "hey"})
        screen->nudges()->commit(true, 15, 3, QString::fromLatin1(text));
    EXPECT_EQ(screen->nudges()->service()->config().text, QStringLiteral("hey"));
    EXPECT_EQ(snacks.size(), 1);
    // Saving again works, and a later failure is told again.
    platform.preferences->failWrites = false;
    // A successful save resets the once-only notice, so the next failure is reported again.
    screen->nudges()->commit(true, 15, 3, QStringLiteral("hey there"));
    platform.preferences->failWrites = true;
    screen->nudges()->commit(true, 15, 3, QStringLiteral("hey there!"));
    EXPECT_EQ(snacks.size(), 2);
}

// ---- versions, locks, forks and visibility ----

// Runs the body with the process in another time zone.
struct InTimeZone {
    // TZ is saved and replaced, and tzset makes the C library read the new zone.
    explicit InTimeZone(const char *zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~InTimeZone()
    {
        // An empty saved value is restored by unsetting TZ rather than setting it to empty.
        if (m_old.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }
    QByteArray m_old;
};

TEST_F(SessionScreenTest, VersionCardsTakeOnlyWellFormedFieldsAndOpenOneSheet)
{
    // Only the first row is well formed. The second has a string version and lock flag, a numeric
    // timestamp and an object message. The third has a fractional version.
    node.set("/history", HttpReply{200, R"({"history":[
        {"version":3,"locked":true,"ts":"2026-10-14T19:40:00Z","message":"before the trip"},
        {"version":"4","locked":"true","ts":12,"message":{"x":1}},
        {"version":5.5}]})"});
    SessionScreen *screen = awake();
    QSignalSpy dialogs(screen, &SessionScreen::dialogRequested);
    screen->open(QStringLiteral("versions"));
    // Opening twice still gives one sheet and one history request.
    screen->open(QStringLiteral("versions"));
    ASSERT_TRUE(eventually([&] { return dialogs.count() == 1; }));
    // The extra wait catches a second sheet that might arrive late.
    QTest::qWait(300);
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_EQ(node.asked("/history"), 1);
    // What the sheet's rows see, role by role.
    GadgetListModel *cards = screen->admin()->versionsModel();
    ASSERT_EQ(cards->rowCount(), 3);
    // Looks up a value by role name, as the sheet's delegates would.
    const auto field = [&](int row, const char *role) {
        return cards->data(cards->index(row), cards->roleNames().key(role));
    };
    EXPECT_EQ(field(0, "version").toLongLong(), 3);
    EXPECT_EQ(field(0, "title").toString(), QStringLiteral("#3"));
    EXPECT_TRUE(field(0, "locked").toBool());
    // The date is the calendar day of the timestamp.
    EXPECT_EQ(field(0, "date").toString(), QStringLiteral("2026-10-14"));
    EXPECT_EQ(field(0, "message").toString(), QStringLiteral("before the trip"));
    // A version that is not a whole number offers nothing to lock or fork.
    EXPECT_FALSE(field(1, "version").isValid());
    EXPECT_EQ(field(1, "title").toString(), QStringLiteral("#?"));
    EXPECT_FALSE(field(1, "locked").toBool());
    EXPECT_EQ(field(1, "date").toString(), QString());
    EXPECT_EQ(field(1, "message").toString(), QString());
    EXPECT_FALSE(field(2, "version").isValid());
    // The lock question gets the same card; a row past the end gets an empty one.
    EXPECT_EQ(cards->at(0).value<VersionCard>().title, QStringLiteral("#3"));
    // A row past the end gives an invalid variant.
    EXPECT_FALSE(cards->at(3).isValid());

    // With the history failing, only an error toast appears; no new sheet is requested.
    node.set("/history", HttpReply::json(500, R"({"detail":"down"})"));
    screen->admin()->openVersions();
    ASSERT_TRUE(eventually([&] { return !router.toasts.isEmpty(); }, std::chrono::milliseconds(5000)));
    ASSERT_FALSE(router.toasts.isEmpty());
    EXPECT_TRUE(router.toasts.last().err);
    EXPECT_EQ(dialogs.count(), 1);
}

TEST_F(SessionScreenTest, LockAndUnlockCloseTheSheetOnlyWhenTheyWentThrough)
{
    SessionScreen *screen = awake();
    QSignalSpy done(screen->admin(), &BeingAdmin::versionsDone);
    // A lock sends the version, closes the sheet through versionsDone and reports a lasting lock.
    await(screen->admin()->_lock(3, true));
    EXPECT_EQ(node.lastBody("/lock").value("version", 0), 3);
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(router.toasts.last().message, QStringLiteral("Locked #3 forever"));
    await(screen->admin()->_lock(3, false));
    EXPECT_EQ(router.toasts.last().message, QStringLiteral("Unlocked #3"));
    EXPECT_EQ(done.count(), 2);

    node.set("/unlock", HttpReply::json(403, R"({"detail":"not yours"})"));
    // A refused unlock leaves the sheet open, reports an error and clears the changing state.
    await(screen->admin()->_lock(3, false));
    EXPECT_EQ(done.count(), 2);
    EXPECT_TRUE(router.toasts.last().err);
    EXPECT_FALSE(screen->admin()->changing());
}

TEST_F(SessionScreenTest, ForkIdsTakeTheirOneFormAndTheVersionOnlyWhenGiven)
{
    SessionScreen *screen = awake();
    struct Case {
        const char *typed;
        const char *sent;
    } cases[] = {{"My Being!", "my-being-"}, {"  __x__  ", "__x__"}, {"%%%", "-"}};
    for (const auto &c : cases) {
        await(screen->admin()->_forkNow(QString::fromUtf8(c.typed), std::nullopt));
        EXPECT_EQ(node.lastBody("/fork").value("new_being_id", ""), c.sent) << c.typed;
        // With no version given, the body has no version key.
        EXPECT_FALSE(node.lastBody("/fork").contains("version"));
        EXPECT_EQ(router.toasts.last().message, QStringLiteral("Forked → ") + QString::fromUtf8(c.sent));
    }
    // A blank name forks nothing; the count stays at three.
    await(screen->admin()->_forkNow(QStringLiteral("   "), std::nullopt));
    EXPECT_EQ(node.asked("/fork"), 3);
    // The public fork slot is not awaited, so the test waits for the request.
    screen->admin()->fork(QStringLiteral("from seven"), 7);
    ASSERT_TRUE(eventually([&] { return node.asked("/fork") == 4; }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(node.lastBody("/fork").value("version", 0), 7);
}

TEST_F(SessionScreenTest, TheTimeCapsuleKeepsTheCalendarDateWestOfGreenwich)
{
    // West of Greenwich, midnight UTC falls on the previous local evening. This is the case that
    // would shift a day.
    InTimeZone west("America/Los_Angeles");
    node.set("/being_info",
             HttpReply::json(200, R"({"name":"Atlas","is_owner":true,"unseal_at":"2031-05-01T00:00:00Z"})"));
    SessionScreen *screen = awake();
    // The stored UTC day is shown as is, not converted to local time.
    EXPECT_EQ(screen->admin()->unsealDate(), QStringLiteral("2031-05-01"));
    // The picker opens on the stored day, not the evening before.
    EXPECT_EQ(screen->admin()->capsuleStart(), QDateTime(QDate(2031, 5, 1), QTime(0, 0), Qt::UTC));
    // A date is sent as midnight UTC, with milliseconds.
    EXPECT_EQ(BeingAdmin::unsealText(QDate(2046, 12, 13)), QStringLiteral("2046-12-13T00:00:00.000Z"));

    // The picked day, as the picker hands it (midnight UTC), is sent as that day.
    screen->admin()->openOn(QDateTime(QDate(2031, 3, 1), QTime(0, 0), Qt::UTC));
    ASSERT_TRUE(eventually([&] { return node.asked("/seal_until") == 1; }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(node.lastBody("/seal_until").value("unseal_at", ""), "2031-03-01T00:00:00.000Z");
    ASSERT_TRUE(eventually([&] { return !router.toasts.isEmpty(); }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(router.toasts.last().message, QStringLiteral("Will open 2031-03-01"));

    // A day outside the range is no choice.
    ASSERT_TRUE(eventually([&] { return !screen->admin()->changing(); }, std::chrono::milliseconds(5000)));
    // Yesterday is outside the picker's range, so nothing is sent.
    screen->admin()->openOn(QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0), Qt::UTC));
    QTest::qWait(100);
    EXPECT_EQ(node.asked("/seal_until"), 1);

    // A stored opening already past opens the picker on its first day.
    node.set("/being_info", HttpReply::json(200, R"({"name":"Atlas","unseal_at":"2001-01-01T00:00:00Z"})"));
    SessionScreen *past = awake();
    // A stored opening in the past starts the picker on its first allowed day.
    EXPECT_EQ(past->admin()->capsuleStart(), BeingAdmin::capsuleFirst());
    node.set("/being_info", HttpReply::json(200, R"({"name":"Atlas"})"));
    SessionScreen *none = awake();
    // With no stored opening, the picker starts 7300 days from today.
    EXPECT_EQ(none->admin()->capsuleStart().date(), QDate::currentDate().addDays(7300));
}

TEST_F(SessionScreenTest, VisibilityChangesSayDoneEvenWhenTheRereadFails)
{
    SessionScreen *screen = awake();
    node.set("/being_info", HttpReply::json(200, R"({"name":"Atlas","is_owner":true,"is_public":true})"));
    // After publishing, the info is read again and isPublic follows it.
    await(screen->admin()->_visibility(QStringLiteral("publish"), {}));
    EXPECT_EQ(router.toasts.last().message, QStringLiteral("Now public"));
    EXPECT_TRUE(screen->admin()->isPublic());

    node.set("/being_info", HttpReply::json(500, R"({"detail":"down"})"));
    await(screen->admin()->_visibility(QStringLiteral("unpublish"), {}));
    // Unpublishing gives "Now private", then an error toast from the failed reread.
    ASSERT_GE(router.toasts.size(), 3);
    EXPECT_EQ(router.toasts[router.toasts.size() - 2].message, QStringLiteral("Now private"));
    EXPECT_TRUE(router.toasts.last().err);
    EXPECT_TRUE(screen->admin()->isPublic()); // the old description stays until a read succeeds

    // A seal with an empty date sends unseal_at as an empty string. The "x" default makes a
    // missing key fail.
    await(screen->admin()->_visibility(QStringLiteral("seal"), {}));
    EXPECT_EQ(node.lastBody("/seal_until").value("unseal_at", "x"), "");
}

TEST(SessionScreenTexts, NudgeLabels)
{
    // Whole hours from 60 minutes up are shown in hours; 90 minutes stays in minutes.
    const std::pair<int, const char *> intervals[] = {{1, "1 min"}, {15, "15 min"}, {60, "1h"},   {90, "90 min"},
                                                      {480, "8h"},  {720, "12h"},   {1440, "24h"}};
    for (const auto &[minutes, label] : intervals)
        EXPECT_EQ(SessionNudges::intervalLabel(minutes), QString::fromUtf8(label)) << minutes;
    // A cap of 0 reads as unlimited.
    EXPECT_EQ(SessionNudges::capLabel(0), QStringLiteral("unlimited"));
    EXPECT_EQ(SessionNudges::capLabel(5), QStringLiteral("5"));
}

#ifdef ORVANE_HAVE_DEVNODE

using orvane::test::LocalNode;

// Each row of a transcript as its text and its picture, in order.
static QStringList rowsOf(const TranscriptModel &transcript)
{
    // Text and picture are joined, so a row is the text for a turn or the URL for a picture.
    QStringList out;
    for (int row = 0; row < transcript.count(); ++row)
        out << transcript.lineAt(row).text + transcript.lineAt(row).image;
    return out;
}

TEST(SessionScreenFlow, WakeTalkAndComeBackToTheSameConversation)
{
    LocalNode local;
    MemoryPlatform platform;
    FakeRouter router;
    OrvaneNode client = signedIn(local, platform.platform());
    const BeingSeed seed = test::atlasSeed();
    // Creates the being on the local node before the screen opens.
    await(client.create(QStringLiteral("atlas"), seed));

    auto *screen = new SessionScreen(platform.platform(), client, QStringLiteral("atlas"), true, &router);
    screen->setParent(&router);
    await(screen->_wake());
    ASSERT_FALSE(screen->waking()) << screen->wakeError().toStdString();
    EXPECT_EQ(screen->title(), QStringLiteral("Atlas"));
    EXPECT_EQ(screen->transcript()->count(), 0);

    await(screen->_send(QStringLiteral("hello there")));
    await(screen->_send(QStringLiteral("draw me a picture of the sky")));
    const QStringList first = rowsOf(*screen->transcript());
    // Two turns give four lines, plus one picture from the drawing request.
    ASSERT_EQ(first.size(), 5) << first.join(" | ").toStdString();
    EXPECT_FALSE(first[1].startsWith(QStringLiteral("(could not reach")));
    // The picture is served by the local node under /img/.
    EXPECT_TRUE(screen->transcript()->lineAt(4).image.startsWith(local.url() + QStringLiteral("/img/")));
    delete screen;

    // Opened again: the node's history, then the device's pictures.
    auto *again = new SessionScreen(platform.platform(), client, QStringLiteral("atlas"), true, &router);
    again->setParent(&router);
    await(again->_wake());
    const QStringList second = rowsOf(*again->transcript());
    // Reopened, the node's history and the device's catalog rebuild the same rows in the same
    // order.
    EXPECT_EQ(second, first);
    EXPECT_EQ(again->latestImage(), again->transcript()->lineAt(4).image);
}

TEST(SessionScreenFlow, ShapingABeingOnARealNode)
{
    InTimeZone west("America/Los_Angeles");
    LocalNode local;
    MemoryPlatform platform;
    FakeRouter router;
    OrvaneNode client = signedIn(local, platform.platform());
    const BeingSeed seed = test::atlasSeed();
    await(client.create(QStringLiteral("atlas"), seed));
    auto *screen = new SessionScreen(platform.platform(), client, QStringLiteral("atlas"), true, &router);
    screen->setParent(&router);
    await(screen->_wake());
    ASSERT_FALSE(screen->waking()) << screen->wakeError().toStdString();
    // Lists the version numbers the node reports, with -1 where a version is missing.
    auto versionNumbers = [&] {
        QList<qint64> numbers;
        for (const VersionEntry &entry : await(client.history(QStringLiteral("atlas"))))
            numbers << entry.version.value_or(-1);
        return numbers;
    };

    // A model change and an identity edit make one version each.
    const int before = int(versionNumbers().size());
    await(screen->admin()->_setModel(QStringLiteral("mistral")));
    await(screen->admin()->_editIdentity(QStringLiteral("Atlas Prime"), QStringLiteral("I map the sky.")));
    EXPECT_EQ(int(versionNumbers().size()), before + 2);
    EXPECT_EQ(screen->title(), QStringLiteral("Atlas Prime"));
    EXPECT_EQ(screen->admin()->modelStart(), QStringLiteral("mistral"));

    // A locked version outlives the ring; its neighbours rotate out.
    const qint64 kept = versionNumbers().first();
    await(screen->admin()->_lock(kept, true));
    // Enough saves to rotate the unlocked neighbours out of the history.
    for (int i = 0; i < 24; ++i)
        await(client.save(QStringLiteral("atlas"), QStringLiteral("save %1").arg(i)));
    const QList<qint64> after = versionNumbers();
    EXPECT_TRUE(after.contains(kept));
    EXPECT_FALSE(after.contains(kept + 1));

    // Fork from the kept version and from the current state.
    await(screen->admin()->_forkNow(QStringLiteral("Atlas Then"), kept));
    await(screen->admin()->_forkNow(QStringLiteral("atlas-now"), std::nullopt));
    EXPECT_EQ(router.toastTexts().filter(QStringLiteral("Forked")).size(), 2)
        << router.toastTexts().join(" | ").toStdString();
    await(screen->admin()->_lock(kept, false));
    QStringList mine;
    for (const BeingSummary &being : await(client.beings()))
        mine << being.beingId;
    EXPECT_TRUE(mine.contains(QStringLiteral("atlas-then")));
    EXPECT_TRUE(mine.contains(QStringLiteral("atlas-now")));

    // Public, private, then a time capsule set and cleared: the day survives.
    await(screen->admin()->_visibility(QStringLiteral("publish"), {}));
    EXPECT_TRUE(screen->admin()->isPublic());
    await(screen->admin()->_visibility(QStringLiteral("unpublish"), {}));
    EXPECT_FALSE(screen->admin()->isPublic());
    const QDate day = QDate::currentDate().addYears(3);
    screen->admin()->openOn(QDateTime(day, QTime(0, 0), Qt::UTC));
    // Waits until the change is done and the new date has been read back.
    ASSERT_TRUE(eventually([&] { return !screen->admin()->changing() && !screen->admin()->unsealDate().isEmpty(); },
                           std::chrono::milliseconds(10000)));
    EXPECT_EQ(screen->admin()->unsealDate(), day.toString(Qt::ISODate));
    EXPECT_EQ(screen->admin()->capsuleStart().date(), day);
    // A seal with no date clears the opening day.
    await(screen->admin()->_visibility(QStringLiteral("seal"), {}));
    EXPECT_EQ(screen->admin()->unsealDate(), QString());

    // The reset wipes the node's history.
    await(screen->_send(QStringLiteral("remember this")));
    // The sent turn is in the node's history before the reset.
    ASSERT_FALSE(await(client.wake(QStringLiteral("atlas"))).history.isEmpty());
    await(screen->admin()->_clearConvo());
    EXPECT_TRUE(await(client.wake(QStringLiteral("atlas"))).history.isEmpty());
    EXPECT_EQ(screen->transcript()->count(), 0);
}

TEST(SessionScreenFlow, SomeoneABeingIsSharedWithProposesAndTheOwnerApproves)
{
    LocalNode local;
    MemoryPlatform ownerPlatform, palPlatform;
    FakeRouter ownerRouter, palRouter;
    OrvaneNode owner = signedIn(local, ownerPlatform.platform());
    OrvaneNode pal = signedIn(local, palPlatform.platform());
    const QString id = QStringLiteral("garden");
    await(owner.create(id, BeingSeed{QStringLiteral("Garden"), QStringLiteral("I grow."), 12, 12, 12}));
    await(owner.fileWrite(id, QStringLiteral("beds.md"), QStringLiteral("tulips")));
    // The pal's public key is granted the push role on this being.
    await(owner.grantAccess(id, pal.identity().pubHex(), false, QStringLiteral("push"), 30));

    // The being is in the friend's list, shared to change.
    QString listedRole;
    for (const BeingSummary &being : await(pal.beings()))
        if (being.beingId == id)
            listedRole = being.role;
    EXPECT_EQ(listedRole, QStringLiteral("push"));

    // Their session: no owner, but a way to propose. The node's answer alone
    // says so (a being opened from elsewhere has no listed role).
    auto *session = new SessionScreen(palPlatform.platform(), pal, id, false, &palRouter);
    session->setParent(&palRouter);
    await(session->_wake());
    ASSERT_FALSE(session->waking()) << session->wakeError().toStdString();
    EXPECT_FALSE(session->isOwner());
    EXPECT_TRUE(session->canPropose());

    // The node talks only with the owner: the input line says so, once,
    // and what was typed stays.
    await(session->_send(QStringLiteral("hello garden")));
    EXPECT_EQ(session->talkRefused(),
              QStringLiteral("Only the owner talks with this being — you can read it and propose changes"));
    EXPECT_EQ(rowsOf(*session->transcript()), QStringList{QStringLiteral("hello garden")});
    EXPECT_FALSE(session->busy());

    // Their files page proposes instead of writing.
    session->open(QStringLiteral("assets"));
    ASSERT_EQ(palRouter.pushes.last().route, Route::Assets);
    auto *files = qobject_cast<AssetsScreen *>(palRouter.pushes.last().controller.data());
    ASSERT_NE(files, nullptr);
    EXPECT_FALSE(files->isOwner());
    EXPECT_TRUE(files->isProposer());
    ASSERT_TRUE(eventually([&] { return !files->loading(); }));
    files->files()->openFile(QStringLiteral("beds.md"));
    ASSERT_TRUE(eventually([&] { return files->files()->fileSheet().open; }));
    EXPECT_TRUE(files->files()->fileSheet().editable);
    QSignalSpy actions(files, &AssetsScreen::actionFinished);
    files->files()->proposeEdit(QStringLiteral("daisies"), QStringLiteral("replant the beds"));
    ASSERT_TRUE(eventually([&] { return actions.count() == 1; }));
    // actionFinished gives the action's name and whether it succeeded.
    EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral("save"));
    EXPECT_EQ(actions.at(0).at(1).toBool(), true);
    // The sheet closes once the proposal is sent.
    EXPECT_FALSE(files->files()->fileSheet().open);
    // createFile returns an empty string here, and the new file goes out as a second proposal.
    EXPECT_EQ(files->files()->createFile(QStringLiteral("ideas.md"), QStringLiteral("roses"), {}), QString());
    ASSERT_TRUE(eventually([&] { return actions.count() == 2; }));
    EXPECT_EQ(actions.at(1).at(1).toBool(), true);
    EXPECT_EQ(palRouter.toastTexts().filter(QStringLiteral("Proposed — the owner will review it")).size(), 2)
        << palRouter.toastTexts().join(" | ").toStdString();
    // Nothing changed yet.
    EXPECT_EQ(await(owner.fileRead(id, QStringLiteral("beds.md"))).content, QStringLiteral("tulips"));

    // The owner sees two waiting, with the friend's words, and approves them.
    auto *mine = new SessionScreen(ownerPlatform.platform(), owner, id, true, &ownerRouter);
    mine->setParent(&ownerRouter);
    await(mine->_wake());
    // The owner's wake counts both proposals.
    EXPECT_EQ(mine->pendingCount(), 2);
    auto *review = new AssetsScreen(ownerPlatform.platform(), owner, id, true, QStringLiteral("Garden"), &ownerRouter);
    review->setParent(&ownerRouter);
    ASSERT_TRUE(eventually([&] { return !review->loading() && review->proposals()->list()->items().size() == 2; }));
    QStringList messages;
    for (const ProposalRow &row : review->proposals()->list()->items())
        messages << row.message;
    // Sorted so the comparison does not depend on the listing order.
    messages.sort();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Add ideas.md"), QStringLiteral("replant the beds")}));
    QSignalSpy approvals(review, &AssetsScreen::actionFinished);
    const QList<ProposalRow> waiting = review->proposals()->list()->items();
    for (const ProposalRow &row : waiting) {
        // Each approval waits for its own action result before the next one starts.
        const qsizetype before = approvals.count();
        review->proposals()->approve(row.proposalId);
        ASSERT_TRUE(eventually([&] { return approvals.count() == before + 1; }));
        EXPECT_TRUE(approvals.last().at(1).toBool()) << ownerRouter.toastTexts().join(" | ").toStdString();
    }
    EXPECT_EQ(await(owner.fileRead(id, QStringLiteral("beds.md"))).content, QStringLiteral("daisies"));
    EXPECT_EQ(await(owner.fileRead(id, QStringLiteral("ideas.md"))).content, QStringLiteral("roses"));
    // Both proposals were applied, so the listing is empty.
    EXPECT_TRUE(await(owner.prList(id)).isEmpty());
}

#endif
