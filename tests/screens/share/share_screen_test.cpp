// The share screen: which keys it signs a grant for, the grant it sends (end,
// auto-accept, signature), the node's list read with every member's type
// checked, the re-send that asks first, and a grant that lets a second key
// propose changes on a real node.

#include "platform/memory/memory_platform.h"
#include "screens/share/share_screen.h"
#include "support/await.h"
#include "support/beings.h"
#include "support/fake_router.h"
#include "support/http_test_server.h"
#include "support/signals.h"
#include "vault/crypto.h"

#ifdef ORVANE_HAVE_DEVNODE
#include "devnode.h"
#include "support/local_node.h"
#endif

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using nlohmann::ordered_json;

namespace {

// Parses a recorded request body as JSON; nlohmann::json throws if the body is not valid JSON, so
// a malformed grant request fails the test that reads it.
ordered_json bodyOf(const HttpRequest &request)
{
    return ordered_json::parse(request.body.toStdString());
}

// A scriptable node that lists `grants` for the being and accepts every grant.
struct Fixture {
    HttpTestServer server;
    MemoryPlatform platform;
    FakeRouter router;
    // The same identity signs through the node that open() builds and is later used to check every
    // grant's signature and grantor.
    OrvaneIdentity owner = freshIdentity();

    // The grants text is spliced raw into the /being_info body, so it must already be JSON text. A
    // grantStatus other than 200 makes /grant answer with the error body "not yours", which the
    // refused-grant test expects in the toast.
    explicit Fixture(const QByteArray &grants = "[]", int grantStatus = 200)
    {
        server.route(QStringLiteral("/being_info"),
                     HttpReply::json(200, R"({"being_id": "atlas", "grants": )" + grants + "}"));
        server.route(QStringLiteral("/grant"),
                     HttpReply::json(grantStatus, grantStatus == 200 ? QByteArray(R"({"ok": true})")
                                                                     : QByteArray(R"({"error": "not yours"})")));
    }

    std::unique_ptr<ShareScreen> open()
    {
        auto screen =
            std::make_unique<ShareScreen>(platform.platform(), OrvaneNode(server.base(), owner, platform.platform()),
                                          QStringLiteral("atlas"), &router);
        // Blocks until the first load has ended, so every test starts with the listed grants
        // already read and the opening /being_info request already recorded.
        waitUntil(screen.get(), SIGNAL(loadingChanged()), [&] { return !screen->loading(); });
        return screen;
    }

    // Collects the "grant" member of each /grant request body. at() throws if a body lacks it, so
    // a request of the wrong shape fails loudly instead of being skipped.
    QList<ordered_json> sentGrants() const
    {
        QList<ordered_json> out;
        for (const auto &r : server.requestsTo(QStringLiteral("/grant")))
            out.append(bodyOf(r).at("grant"));
        return out;
    }
};

// Runs an action that ends in shareFinished and gives its outcome.
bool finishes(ShareScreen &screen, const std::function<void()> &action)
{
    QSignalSpy finished(&screen, &ShareScreen::shareFinished);
    action();
    EXPECT_TRUE(finished.wait(30000)) << "the share did not end";
    // The outcome is the first argument of the first shareFinished emission. If nothing was
    // emitted within 30 seconds, the result is false as well as a failed expectation.
    return !finished.isEmpty() && finished.at(0).at(0).toBool();
}

qint64 lifetime(const ordered_json &grant)
{
    // The grant's length in seconds. A one-year default gives 365 × 86400 = 31,536,000, and one
    // day gives 86400.
    return grant.at("expires").get<qint64>() - grant.at("issued").get<qint64>();
}

bool signedByOwner(const ordered_json &grant, const OrvaneIdentity &owner)
{
    // Checks the hex signature in "sig" against the owner's public key over the signed form
    // OrvaneIdentity derives from the grant as the server received it.
    return vault::ed25519VerifyHex(owner.pubHex(), QByteArray::fromStdString(OrvaneIdentity::grantSignedForm(grant)),
                                   QString::fromStdString(grant.at("sig").get<std::string>()));
}

// A whole key: 64 lower-case hex digits, the form the tests treat as the one keys are signed in.
const QString kOther = QStringLiteral("3f9a0c1be2d4475689abcdef0123456789abcdef0123456789abcdef01234567");

} // namespace

TEST(ShareScreen, AcceptsOnlyAWholeKeyOfAnotherPerson)
{
    struct Case {
        const char *name;
        QString typed;
        QString sent;    // the subject signed, or empty when refused
        QString refusal; // a piece of the error toast
    };
    // A marker rather than a key. The loop swaps it for the owner's own key in upper case, so the
    // refusal must see through the case.
    const QString own = QStringLiteral("OWN");
    // The first case splits the 64 digits into pieces of 16, 16, 12, 12 and 8, with spaces, tabs,
    // CR/LF and mixed case. All of these must be stripped and folded down to kOther.
    const QList<Case> cases{
        {"broken over lines, spaced and in capitals",
         QStringLiteral("  3F9A0C1BE2D44756 89abcdef01234567\n89ABcdef0123\r\n"
                        "456789abcdef\t01234567 "),
         kOther,
         {}},
        {"empty", QStringLiteral(" \n "), {}, QStringLiteral("Paste the other person’s full ORVANE key")},
        {"one digit short", kOther.left(63), {}, QStringLiteral("this one has 63")},
        {"one digit over", kOther + QStringLiteral("0"), {}, QStringLiteral("this one has 65")},
        {"32 digits", kOther.left(32), {}, QStringLiteral("this one has 32")},
        {"not hexadecimal", kOther.left(63) + QStringLiteral("g"), {}, QStringLiteral("“g” is not one")},
        {"a nickname tag", QStringLiteral("nova#3f9a"), {}, QStringLiteral("“n” is not one")},
        {"the user's own key", own, {}, QStringLiteral("That is your own key")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto screen = f.open();
        screen->setKeyText(c.typed == own ? f.owner.pubHex().toUpper() : c.typed);
        // An empty expected subject marks a refusal case. The share must not start, and exactly
        // one error toast must name the reason, so loading the list produced no toast of its own.
        if (c.sent.isEmpty()) {
            screen->share();
            EXPECT_FALSE(screen->sharing());
            ASSERT_EQ(f.router.toasts.size(), 1);
            EXPECT_TRUE(f.router.toasts[0].err);
            EXPECT_TRUE(f.router.toasts[0].message.contains(c.refusal)) << f.router.toasts[0].message.toStdString();
            // Nothing was signed or sent, and the field keeps what was typed.
            EXPECT_TRUE(f.sentGrants().isEmpty());
            EXPECT_EQ(screen->keyText(), c.typed == own ? f.owner.pubHex().toUpper() : c.typed);
            continue;
        }
        // Success path: the normalised key is the grant's subject, one "Access shared" toast
        // appears, and the field is cleared for the next key.
        ASSERT_TRUE(finishes(*screen, [&] { screen->share(); }));
        const auto sent = f.sentGrants();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(QString::fromStdString(sent[0].at("subject").get<std::string>()), c.sent);
        EXPECT_EQ(f.router.toastTexts(), QStringList{QStringLiteral("Access shared")});
        EXPECT_TRUE(screen->keyText().isEmpty());
    }
}

TEST(ShareScreen, SendsASignedPushGrantForThePickedDayAndAutoAccept)
{
    Fixture f;
    auto screen = f.open();
    const QDate today = QDate::currentDate();
    // The default period is 365 days. The label is built with the public untilText helper, so it
    // stays tied to the day rather than to a fixed string.
    EXPECT_EQ(screen->ttlDays(), 365);
    EXPECT_EQ(screen->untilLabel(), ShareScreen::untilText(today.addDays(365)));

    // Default: a year, no auto-accept, seven members, signed by the owner.
    screen->setKeyText(kOther);
    ASSERT_TRUE(finishes(*screen, [&] { screen->share(); }));
    // Tomorrow from the picker (midnight UTC of that calendar day): one day.
    screen->pickDate(QDateTime(today.addDays(1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(screen->ttlDays(), 1);
    EXPECT_EQ(screen->untilLabel(), ShareScreen::untilText(today.addDays(1)));
    screen->setAutoAccept(true);
    screen->setKeyText(kOther);
    ASSERT_TRUE(finishes(*screen, [&] { screen->share(); }));

    const auto sent = f.sentGrants();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(lifetime(sent[0]), 365 * 86400);
    // Without auto-accept, a grant has exactly the seven members these tests read: being,
    // capability, grantor, subject, issued, expires and sig. Auto-accept off is shown by leaving
    // the member out, not by false.
    EXPECT_EQ(sent[0].size(), 7u);
    EXPECT_FALSE(sent[0].contains("auto_accept"));
    EXPECT_EQ(lifetime(sent[1]), 86400);
    // The second grant keeps the one-day period chosen before it. Turning on auto-accept adds the
    // eighth member with the value true.
    EXPECT_EQ(sent[1].at("auto_accept"), true);
    for (const auto &grant : sent) {
        EXPECT_EQ(grant.at("being"), "atlas");
        EXPECT_EQ(grant.at("capability"), "push");
        EXPECT_EQ(QString::fromStdString(grant.at("grantor").get<std::string>()), f.owner.pubHex());
        EXPECT_TRUE(signedByOwner(grant, f.owner));
    }
    // Each success lists the grants again: the opening load and two more.
    waitUntil(screen.get(), SIGNAL(loadFinished()),
              [&] { return f.server.requestsTo(QStringLiteral("/being_info")).size() == 3; });
}

TEST(ShareScreen, ThePickerOffersTomorrowToTenYearsAndTheLabelFollowsTheDay)
{
    Fixture f;
    auto screen = f.open();
    // Pins "today" so every date below is fixed. The minimum is tomorrow, the maximum is ten years
    // on, and all are midnight UTC.
    screen->_setToday(QDate(2031, 3, 30));
    auto utc = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone::utc()); };
    EXPECT_EQ(screen->minimumDate(), utc(2031, 3, 31));
    EXPECT_EQ(screen->maximumDate(), utc(2041, 3, 30));
    // The default end is today plus 365 days. Because 29 Feb 2032 falls inside that span, it lands
    // on Mar 29, 2032, not Mar 30.
    EXPECT_EQ(screen->endDate(), utc(2032, 3, 29));
    EXPECT_EQ(screen->untilLabel(), QStringLiteral("until Mar 29, 2032"));

    struct Case {
        QDateTime picked;
        int days;
        const char *label;
    };
    // Picks outside the range are clamped. Anything up to today becomes one day; anything past the
    // maximum becomes 3653 days, which is 3650 plus the leap days of 2032, 2036 and 2040. The
    // zoned case shows May 8 in local time yet counts as May 9: 1 day to Mar 31, 30 in April and 9
    // in May give 40.
    const QList<Case> cases{
        {utc(2031, 4, 1), 2, "until Apr 1, 2031"},
        // Today or earlier is not offered: the shortest grant is one day.
        {utc(2031, 3, 30), 1, "until Mar 31, 2031"},
        {utc(2020, 1, 1), 1, "until Mar 31, 2031"},
        // A date from a picker in another zone names the same calendar day.
        {QDateTime(QDate(2031, 5, 9), QTime(0, 0), QTimeZone::utc()).toTimeZone(QTimeZone("America/Los_Angeles")), 40,
         "until May 9, 2031"},
        {utc(2041, 3, 30), 3653, "until Mar 30, 2041"},
        {utc(2060, 1, 1), 3653, "until Mar 30, 2041"},
    };
    for (const auto &c : cases) {
        screen->pickDate(c.picked);
        EXPECT_EQ(screen->ttlDays(), c.days) << c.label;
        EXPECT_EQ(screen->untilLabel(), QString::fromUtf8(c.label));
        // The end date always equals today plus ttlDays, so the picker, the label and the period
        // cannot drift apart.
        EXPECT_EQ(screen->endDate().date(), screen->today().addDays(c.days));
    }
}

TEST(ShareScreen, ReadsTheNodesListWithEveryTypeChecked)
{
    const QString a = kOther;
    const QString b = QStringLiteral("b").repeated(64);
    // Eight entries with mixed shapes: whole keys, a short key, wrong types, an upper-case key, a
    // capability containing quotes, a non-object, and a numeric auto_accept.
    const QByteArray list = R"([
        {"subject": ")" + a.toUtf8() +
                            R"(", "capability": "push", "auto_accept": true},
        {"subject": ")" + b.toUtf8() +
                            R"("},
        {"subject": "3f9a0c1be2d44756", "capability": "push"},
        {"subject": 12345, "capability": ["push"], "auto_accept": "yes"},
        {"subject": ")" + a.toUpper().toUtf8() +
                            R"(", "capability": "push"},
        {"subject": ")" + b.toUtf8() +
                            R"(", "capability": "push\" or \"admin"},
        "not an object",
        {"subject": ")" + b.toUtf8() +
                            R"(", "capability": "read", "auto_accept": 1}
    ])";
    Fixture f(list);
    auto screen = f.open();
    const QList<GrantRow> rows = screen->grantRows();
    // No entry is dropped; each, even a non-object, becomes a row. Only canResend decides whether
    // a row may be acted on.
    ASSERT_EQ(rows.size(), 8);
    struct Row {
        QString label;
        bool autoAccept;
        bool canResend;
    };
    // A label is the subject's first 16 characters, "…  · " and the capability verbatim. A
    // non-string part shows as empty. auto_accept counts only when it is boolean true, so "yes"
    // and 1 read as off. A missing capability or "read" stays re-sendable.
    const QList<Row> expected{
        {QStringLiteral("3f9a0c1be2d44756…  · push"), true, true},
        {QStringLiteral("bbbbbbbbbbbbbbbb…  · "), false, true},
        {QStringLiteral("3f9a0c1be2d44756…  · push"), false, false}, // not a whole key
        {QStringLiteral("…  · "), false, false},                     // nothing of the right type
        {QStringLiteral("3F9A0C1BE2D44756…  · push"), false, false}, // not the form keys are signed in
        {QStringLiteral("bbbbbbbbbbbbbbbb…  · push\" or \"admin"), false, false},
        {QStringLiteral("…  · "), false, false},
        {QStringLiteral("bbbbbbbbbbbbbbbb…  · read"), false, true},
    };
    for (int i = 0; i < rows.size(); ++i) {
        const GrantRow &row = rows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(row.label, expected[i].label);
        EXPECT_EQ(row.autoAccept, expected[i].autoAccept);
        EXPECT_EQ(row.canResend, expected[i].canResend);
        // A row that cannot be re-sent does not even ask.
        screen->requestResend(i);
        EXPECT_EQ(screen->resendPrompt().isEmpty(), !expected[i].canResend);
        screen->cancelResend();
    }
    EXPECT_TRUE(f.sentGrants().isEmpty());

    // A list that is not a list reads as no one.
    Fixture g(R"({"subject": "x"})");
    // A body whose grants member is an object instead of an array yields no rows at all.
    EXPECT_TRUE(g.open()->grantRows().isEmpty());
}

TEST(ShareScreen, ReSendAsksWithTheEndDateThenSignsAFreshGrant)
{
    const QByteArray list = R"([
        {"subject": ")" + kOther.toUtf8() +
                            R"(", "capability": "push", "auto_accept": true},
        {"subject": ")" + QStringLiteral("c").repeated(64).toUtf8() +
                            R"("}
    ])";
    Fixture f(list);
    auto screen = f.open();
    // The period is set before asking so that the prompt names the end date of this 30-day period.
    screen->setTtlDays(30);

    // Asking signs nothing; the question names the date the new grant ends.
    screen->requestResend(0);
    EXPECT_TRUE(screen->resendPrompt().contains(screen->untilLabel())) << screen->resendPrompt().toStdString();
    EXPECT_TRUE(screen->resendPrompt().contains(kOther.left(16)));
    EXPECT_FALSE(screen->sharing());
    EXPECT_TRUE(f.sentGrants().isEmpty());
    // A new date drops the question that named the old one; so does Cancel.
    screen->setTtlDays(10);
    // Changing the period clears a pending question. A confirm with no question pending, or after
    // Cancel, then signs nothing.
    EXPECT_TRUE(screen->resendPrompt().isEmpty());
    screen->confirmResend();
    screen->requestResend(1);
    screen->cancelResend();
    screen->confirmResend();
    EXPECT_TRUE(f.sentGrants().isEmpty());

    // Confirmed: the listed auto-accept is kept, the period is the screen's.
    screen->requestResend(0);
    // Row 0 keeps its listed auto_accept true but takes the screen's current 10 days, giving a
    // lifetime of 864,000 seconds. Row 1 has no capability, is sent as push, and stays without
    // auto_accept.
    ASSERT_TRUE(finishes(*screen, [&] { screen->confirmResend(); }));
    // A listed grant without a capability is re-sent as push.
    screen->requestResend(1);
    ASSERT_TRUE(finishes(*screen, [&] { screen->confirmResend(); }));

    const auto sent = f.sentGrants();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(QString::fromStdString(sent[0].at("subject").get<std::string>()), kOther);
    EXPECT_EQ(sent[0].at("auto_accept"), true);
    EXPECT_EQ(sent[0].at("capability"), "push");
    EXPECT_EQ(lifetime(sent[0]), 10 * 86400);
    EXPECT_FALSE(sent[1].contains("auto_accept"));
    EXPECT_EQ(sent[1].at("capability"), "push");
    for (const auto &grant : sent)
        EXPECT_TRUE(signedByOwner(grant, f.owner));
    // Each confirmed re-send gives its own "Access re-sent" toast, rather than the "Access shared"
    // that a new share gives.
    EXPECT_EQ(f.router.toastTexts(), (QStringList{QStringLiteral("Access re-sent"), QStringLiteral("Access re-sent")}));
}

TEST(ShareScreen, FailuresAreToldAndLeaveTheFormAndListAsTheyWere)
{
    // A refused grant: the node's own words, the key stays for another try.
    {
        // The toast joins the HTTP status with the node's own error text. The key stays in the
        // field and sharing() is off again, so another try is possible.
        Fixture f("[]", 403);
        auto screen = f.open();
        screen->setKeyText(kOther);
        EXPECT_FALSE(finishes(*screen, [&] { screen->share(); }));
        EXPECT_FALSE(screen->sharing());
        EXPECT_EQ(screen->keyText(), kOther);
        ASSERT_EQ(f.router.toasts.size(), 1);
        EXPECT_EQ(f.router.toasts[0].message, QStringLiteral("Exception: share failed (403): not yours"));
        EXPECT_TRUE(f.router.toasts[0].err);
    }
    // A list that fails to load again keeps what it showed.
    {
        Fixture f(R"([{"subject": ")" + kOther.toUtf8() + R"(", "capability": "push"}])");
        auto screen = f.open();
        ASSERT_EQ(screen->listedGrants().size(), 1);
        // Only the reload fails. The grant loaded at opening must survive, with one error toast
        // carrying the status and the node's message.
        f.server.route(QStringLiteral("/being_info"), HttpReply::json(500, R"({"error": "disk full"})"));
        QSignalSpy loaded(screen.get(), &ShareScreen::loadFinished);
        screen->reload();
        ASSERT_TRUE(loaded.wait(30000));
        EXPECT_FALSE(screen->loading());
        EXPECT_EQ(screen->listedGrants().size(), 1);
        ASSERT_EQ(f.router.toasts.size(), 1);
        EXPECT_TRUE(f.router.toasts[0].err);
        EXPECT_TRUE(f.router.toasts[0].message.contains(QStringLiteral("(500): disk full")));
    }
}

TEST(ShareScreen, AShareStillReportsAfterTheScreenIsGone)
{
    Fixture f;
    // The 300 ms delay keeps the grant in flight, so sharing() is true, the second tap lands while
    // signing, and the screen is destroyed before the reply arrives.
    HttpReply slow = HttpReply::json(200, R"({"ok": true})");
    slow.delayMs = 300;
    f.server.route(QStringLiteral("/grant"), slow);
    auto screen = f.open();
    screen->setKeyText(kOther);
    screen->share();
    EXPECT_TRUE(screen->sharing());
    // A second tap while signing does nothing.
    screen->share();
    screen.reset();
    QDeadlineTimer deadline(30000);
    // With no screen left to spy on, the loop polls the router and keeps the event loop running
    // through qWait until the toast arrives. One grant sent shows that the second tap did nothing.
    while (f.router.toasts.isEmpty() && !deadline.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(f.router.toastTexts(), QStringList{QStringLiteral("Access shared")});
    EXPECT_EQ(f.sentGrants().size(), 1);
}

TEST(ShareScreen, PastesTheKeyAndCopiesAListedOne)
{
    Fixture f(R"([{"subject": ")" + kOther.toUtf8() + R"(", "capability": "push"}])");
    auto screen = f.open();
    // Paste copies the clipboard text verbatim, spaces, newline and ellipsis included; tidying
    // happens only when sharing.
    f.platform.clipboard->setText(QStringLiteral("3f9a 0c1b\n…"));
    screen->paste();
    EXPECT_EQ(screen->keyText(), QStringLiteral("3f9a 0c1b\n…"));
    f.platform.clipboard->setText(QString());
    // Copying takes the listed row's full subject. An index past the end is ignored without a
    // toast, so only one "Key copied" appears.
    screen->copyKey(0);
    EXPECT_EQ(f.platform.clipboard->text(), kOther);
    screen->copyKey(7); // no such row
    EXPECT_EQ(f.router.toastTexts(), QStringList{QStringLiteral("Key copied")});
}

#ifdef ORVANE_HAVE_DEVNODE

using orvane::test::LocalNode;

TEST(ShareScreen, AGrantMadeHereLetsTheOtherKeyProposeAChangeTheOwnerSees)
{
    // Runs against a real local node: the owner creates atlas, and a second identity logs in and
    // is refused a write before any grant exists.
    LocalNode local;
    MemoryPlatform platform;
    OrvaneNode owner(local.url(), freshIdentity(), platform.platform());
    owner.setCacheHintSink({});
    ASSERT_TRUE(await(owner.login()));
    const BeingSeed seed = test::atlasSeed();
    await(owner.create(QStringLiteral("atlas"), seed));

    OrvaneNode friendNode(local.url(), freshIdentity(), platform.platform());
    friendNode.setCacheHintSink({});
    ASSERT_TRUE(await(friendNode.login()));
    // Before any grant the friend's write is refused.
    EXPECT_TRUE(
        failureOf(friendNode.fileWrite(QStringLiteral("atlas"), QStringLiteral("notes.md"), QStringLiteral("x")))
            .has_value());

    FakeRouter router;
    ShareScreen screen(platform.platform(), owner, QStringLiteral("atlas"), &router);
    waitUntil(&screen, SIGNAL(loadingChanged()), [&] { return !screen.loading(); });
    EXPECT_TRUE(screen.listedGrants().isEmpty());

    // Pasted as a mail client breaks it: two lines, upper case.
    const QString key = friendNode.identity().pubHex();
    // The first half is in upper case and split from the rest by a newline. The screen must rejoin
    // and lower-case it before signing, or the grant would name a different subject.
    screen.setKeyText(key.left(32).toUpper() + QStringLiteral("\n") + key.mid(32));
    ASSERT_TRUE(finishes(screen, [&] { screen.share(); })) << router.toastTexts().join(QLatin1Char('|')).toStdString();
    // After the share succeeds, the screen reloads the list. Waiting for grantsChanged ensures the
    // node's own record of the grant is what gets checked.
    waitUntil(&screen, SIGNAL(grantsChanged()), [&] { return !screen.listedGrants().isEmpty(); });
    ASSERT_EQ(screen.listedGrants().size(), 1);
    EXPECT_EQ(screen.listedGrants()[0].subject, key);
    EXPECT_EQ(screen.listedGrants()[0].capability, QStringLiteral("push"));
    EXPECT_FALSE(screen.listedGrants()[0].autoAccept);
    EXPECT_TRUE(screen.listedGrants()[0].resendable());

    // The friend's write waits as a proposal for the owner.
    await(friendNode.fileWrite(QStringLiteral("atlas"), QStringLiteral("notes.md"), QStringLiteral("hello")));
    // With a push grant and no auto-accept, the friend's write does not land directly but appears
    // as one open proposal mentioning notes.md.
    const QList<Proposal> open = await(owner.prList(QStringLiteral("atlas")));
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(open[0].summary.contains(QStringLiteral("notes.md")));

    // A re-send keeps what the list says (no auto-accept): the next write
    // waits for the owner too.
    screen.requestResend(0);
    // The re-sent grant copies the listed auto_accept false, so the second write also waits. That
    // leaves two open proposals, since neither was accepted.
    ASSERT_TRUE(finishes(screen, [&] { screen.confirmResend(); }));
    await(friendNode.fileWrite(QStringLiteral("atlas"), QStringLiteral("more.md"), QStringLiteral("again")));
    EXPECT_EQ(await(owner.prList(QStringLiteral("atlas"))).size(), 2);
}

#endif
