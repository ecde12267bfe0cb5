// The login screen's forms and flows, without pixels: what each form refuses
// and says, what a successful path stores and opens, and the way back from
// the hub. Node traffic is real HTTP on loopback.

#include "support/fake_router.h"

#include "platform/memory/memory_platform.h"
#include "screens/login/login_screen.h"
#include "services/account/account_records.h"
#include "services/account/migration.h"
#include "services/brain/brain_config.h"
#include "services/mesh/node_directory.h"
#include "services/mesh/provenance.h"
#include "services/node/http_client.h"
#include "services/peer/peer_config.h"
#include "support/await.h"
#include "support/http_test_server.h"
#include "vault/crypto.h"

#ifdef ORVANE_HAVE_DEVNODE
#include "devnode.h"
#include "support/local_node.h"
#endif

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orvane;
using orvane::test::await;
using orvane::test::FakeRouter;
using orvane::test::HttpReply;
using orvane::test::HttpRequest;
using orvane::test::HttpTestServer;

namespace {

// The screen the login screen opens after a successful path.
constexpr Route kHubView = Route::Hub;

// Runs the event loop until the condition holds; false if it never does
// within a generous bound (a hang, not a timing measurement).
bool waitUntil(const std::function<bool()> &condition, int boundMs = 60000)
{
    // The bound starts when the helper is called. A condition that already holds returns true
    // without handling a single event.
    QDeadlineTimer deadline(boundMs);
    // The condition is checked before every pass of the loop, so the result reflects the state
    // right after the last batch of events.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Each pass handles events for at most 20 ms, so an expired deadline is noticed soon even
        // when no events are arriving.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A node that answers its node list with itself and refuses everything else:
// publishing reaches no node, and the directory never looks elsewhere.
class RefusingNode {
public:
    // Captures `this` so the reply can name the server's own base URL; the handler lives inside
    // `m_server`, so it cannot outlive the object it points back to.
    RefusingNode()
    {
        m_server.setHandler([this](const HttpRequest &request) {
            // Only the node-list path succeeds, and its single entry is this server. The directory
            // learns of no other node to try.
            if (request.path == QStringLiteral("/mesh/nodes"))
                return HttpReply::json(200, QStringLiteral("{\"nodes\":[\"%1\"]}").arg(m_server.base()).toUtf8());
            // Every other request, publishing included, gets a 503 with a JSON error body. Flows
            // that need a node therefore fail while the rest of the flow goes on.
            return HttpReply::json(503, "{\"error\":\"maintenance\"}");
        });
    }
    // The base URL that tests hand to `useNodes`, so start-up loads a directory containing only
    // this node.
    QString url() const { return m_server.base(); }

private:
    // Owned by value: the server stops when the `RefusingNode` goes out of scope at the end of the
    // test.
    HttpTestServer m_server;
};

#ifdef ORVANE_HAVE_DEVNODE
using orvane::test::LocalNode;
#endif

// One password shared by minting, unlocking, publishing and the default fingerprint stash, so a
// stash made with it opens a bundle made with it.
const QString kPassword = QStringLiteral("correct horse");

// Each test builds a `LoginScreen` over an in-memory platform and a `FakeRouter`, then drives its
// forms and reads back the message, the mode, the toasts, the pushes and the store.
class LoginScreenTest : public ::testing::Test {
public:
    // The node directory, the provenance check and the identity session are reached through static
    // calls, so they persist across tests and are cleared before each one.
    void SetUp() override
    {
        NodeDirectory::_reset();
        ProvenanceCheck::_reset();
        OrvaneIdentity::resetSession();
    }
    // Teardown order matters: the screen goes first because it holds a raw pointer to the router.
    // Deferred deletions are then flushed so no `deleteLater` object is still alive when the
    // static state is reset.
    void TearDown() override
    {
        screen.reset();
        router.reset();
        // Objects queued with `deleteLater` are destroyed here, while the statics they may use are
        // still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NodeDirectory::_reset();
        ProvenanceCheck::_reset();
        OrvaneIdentity::resetSession();
    }

    // The directory that start-up loads: these nodes only.
    void useNodes(const QStringList &urls) { platform.preferences->setStringList(NodeDirectory::cachedUrlsKey, urls); }

    // Leaves a sealed bundle in the store and nobody signed in. Minting also opens a session,
    // which would otherwise make the screen look signed in.
    void sealedBundle(const QString &password = kPassword)
    {
        await(OrvaneIdentity::mint(platform.secureStore, password));
        OrvaneIdentity::resetSession();
    }
    // Stores a bare 32-byte random seed as hex under the seed key, with no sealing. Start-up reads
    // this as a key that still has to be secured (the Migrate form).
    void legacyKey() { platform.secureStore->values.insert(keys::secretSeed, vault::hex(vault::randomBytes(32))); }
    // Turns the fingerprint lock on. With `withStash`, a stashed password is also stored; it
    // defaults to `kPassword`, so the stash opens a bundle sealed with it.
    void lockOn(bool withStash, const QString &stash = kPassword)
    {
        platform.preferences->setBool(keys::bioLock, true);
        if (withStash)
            platform.secureStore->values.insert(keys::bioPassword, stash);
    }

    // Rebuilds the screen over a fresh router, so `pushes` and `toasts` start empty on every call.
    // The old screen is destroyed before the router it points at is replaced.
    LoginScreen &start()
    {
        screen.reset();
        router = std::make_unique<FakeRouter>();
        // A copy of the platform, so `storeNotice` reaches this screen without changing `platform`
        // itself.
        Platform p = platform.platform();
        p.secureStoreNotice = storeNotice;
        screen = std::make_unique<LoginScreen>(p, router.get());
        // `EXPECT` rather than `ASSERT`, because the helper must still return the screen. A screen
        // stuck in Loading shows up as a failure here, and the caller then checks the mode itself.
        EXPECT_TRUE(waitUntil([&] { return screen->mode() != LoginScreen::Loading; }));
        return *screen;
    }

    // Waits until the screen is no longer busy. Used after asynchronous refusals and after coming
    // back from the hub.
    bool waitIdle()
    {
        return waitUntil([&] { return !screen->busy(); });
    }
    // Waits until the router reports something opened. Tests then check the recorded push for the
    // route.
    bool waitHub()
    {
        return waitUntil([&] { return !router->open.isEmpty(); });
    }

    // The text was flashed: on the status line and as an error toast.
    void expectFlashed(const QString &text)
    {
        EXPECT_EQ(screen->message(), text);
        // An `ASSERT` here only returns from this helper, so the calling test goes on after
        // reporting the failure.
        ASSERT_FALSE(router->toasts.isEmpty());
        EXPECT_EQ(router->toasts.last().message, text);
        EXPECT_TRUE(router->toasts.last().err);
    }

    // Sets all three shared fields at once. Every form reads from the same nickname, password and
    // confirm fields.
    void fill(const QString &nickname, const QString &password, const QString &confirm)
    {
        screen->setNickname(nickname);
        screen->setPassword(password);
        screen->setConfirm(confirm);
    }

    // Held by value, so a test can assign a fresh `MemoryPlatform` for a clean store and clean
    // preferences between cases.
    MemoryPlatform platform;
    // Empty unless a test sets it; `start` copies it into the platform the screen is given.
    QString storeNotice; // what a desktop without a keyring would say
    std::unique_ptr<FakeRouter> router;
    std::unique_ptr<LoginScreen> screen;
};

// ---- start ----

TEST_F(LoginScreenTest, StartShowsTheFormThatFitsTheStore)
{
    // One row per store state: a name for the trace, the setup that produces the state, and the
    // form start-up must choose.
    struct Case {
        const char *name;
        std::function<void(LoginScreenTest &)> prepare;
        LoginScreen::Mode mode;
    };
    const QList<Case> cases{
        {"fresh install", [](LoginScreenTest &) {}, LoginScreen::Signup},
        {"legacy key", [](LoginScreenTest &t) { t.legacyKey(); }, LoginScreen::Migrate},
        {"sealed bundle", [](LoginScreenTest &t) { t.sealedBundle(); }, LoginScreen::Unlock},
    };
    // Each case gets a fresh platform and a freshly started screen, so one case's stored keys
    // never reach the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the store and the preferences. The loopback node list is then written again,
        // because the preferences were just replaced.
        platform = MemoryPlatform();
        useNodes({QStringLiteral("http://127.0.0.1:9")});
        c.prepare(*this);
        start();
        EXPECT_EQ(screen->mode(), c.mode);
        EXPECT_TRUE(screen->message().isEmpty());
        EXPECT_FALSE(screen->busy());
        // The lock is off in every case, so no fingerprint prompt is waiting for the first frame.
        EXPECT_FALSE(screen->unlockForm()->autoBioPending());
        EXPECT_TRUE(router->pushes.isEmpty());
    }
}

// Start-up normalises the cached list before the first form appears. Here the URL with a trailing
// slash and the same URL without it collapse into a single entry.
TEST_F(LoginScreenTest, StartLoadsTheDirectoryBeforeShowingAForm)
{
    useNodes({QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("http://127.0.0.1:9")});
    start();
    EXPECT_EQ(NodeDirectory::current(), QStringList{QStringLiteral("http://127.0.0.1:9")});
}

// ---- create and secure: what they refuse ----

TEST_F(LoginScreenTest, CreateAndSecureRefuseBadFieldsBeforeTouchingTheStore)
{
    // Each row holds the three fields typed and the exact text the refusal must flash.
    struct Case {
        QString nickname, password, confirm, message;
    };
    // Boundaries: 7 characters are refused and 8 pass, and a password that matches is still
    // refused when short. An empty confirm counts as a mismatch. A 21-letter handle, a space, a
    // non-ASCII letter and a dot are all refused. An empty nickname passes validation.
    const QList<Case> cases{
        {"", "1234567", "1234567", "Password must be at least 8 characters"},
        {"", "", "", "Password must be at least 8 characters"},
        {"", "12345678", "12345679", "Passwords don't match"},
        {"", "12345678", "", "Passwords don't match"},
        {"has space", "12345678", "12345678", "Handle: 1–20 chars, letters/digits/_/- only"},
        {"abcdefghijklmnopqrstu", "12345678", "12345678", "Handle: 1–20 chars, letters/digits/_/- only"},
        {"émile", "12345678", "12345678", "Handle: 1–20 chars, letters/digits/_/- only"},
        {"a.b", "12345678", "12345678", "Handle: 1–20 chars, letters/digits/_/- only"},
    };
    // The same table runs against the create form on a fresh install and against the secure form
    // with a legacy key stored.
    for (const bool secure : {false, true}) {
        platform = MemoryPlatform();
        useNodes({QStringLiteral("http://127.0.0.1:9")});
        if (secure)
            legacyKey();
        // A snapshot taken before start-up. It is compared at the end to show that no refusal
        // wrote anything to the store.
        const auto before = platform.secureStore->values;
        start();
        for (const auto &c : cases) {
            SCOPED_TRACE((secure ? "secure: " : "create: ") + c.message.toStdString() + " / " +
                         c.nickname.toStdString());
            fill(c.nickname, c.password, c.confirm);
            // The submit refuses synchronously: the screen is not busy right after the call, and
            // the message is already set.
            secure ? screen->migrateForm()->submit() : screen->signupForm()->submit();
            EXPECT_FALSE(screen->busy());
            expectFlashed(c.message);
        }
        EXPECT_TRUE(router->pushes.isEmpty());
        // Holds for both forms: the legacy key is still there unchanged, and a fresh store is
        // still empty.
        EXPECT_EQ(platform.secureStore->values, before);
    }
}

// Publishing is refused by the only node, yet the account is created locally and the hub opens
// anyway.
TEST_F(LoginScreenTest, CreateWithoutAReachableNodeStillOpensTheHub)
{
    RefusingNode node;
    useNodes({node.url()});
    start();
    // Exactly 8 characters is enough; the nickname is trimmed.
    fill(QStringLiteral("  nova_7  "), QStringLiteral("12345678"), QStringLiteral("12345678"));
    screen->signupForm()->submit();
    // Busy and the progress text are set synchronously by `submit`, before any key work or network
    // traffic finishes.
    EXPECT_TRUE(screen->busy());
    EXPECT_EQ(screen->message(), QStringLiteral("Creating your account…"));
    ASSERT_TRUE(waitHub());

    // Exactly one push, so the failed publish did not also open a second screen.
    ASSERT_EQ(router->pushes.size(), 1);
    EXPECT_EQ(router->pushes.first().route, kHubView);
    // The only toast is the publish failure. It is flashed as an error even though the sign-in
    // itself succeeded.
    EXPECT_EQ(router->toastTexts(), QStringList{QStringLiteral("Couldn't reach a node to publish — saved locally")});
    EXPECT_TRUE(router->toasts.first().err);
    // The screen stays busy for as long as the hub is open on top of it.
    EXPECT_TRUE(screen->busy()); // until the hub closes
    // The typed nickname is saved trimmed: two leading and two trailing spaces are dropped,
    // leaving "nova_7".
    EXPECT_EQ(await(AccountRecords::savedHandle(platform.secureStore)), QStringLiteral("nova_7"));
    // The store now holds a sealed bundle rather than a bare seed, and a session identity exists
    // for the hub.
    EXPECT_EQ(await(OrvaneIdentity::peek(platform.secureStore)), IdentityState::Encrypted);
    ASSERT_TRUE(OrvaneIdentity::sessionIdentity().has_value());
}

// ---- create, secure and sign in against a real node ----

#ifdef ORVANE_HAVE_DEVNODE

TEST_F(LoginScreenTest, FreshInstallSignsUpPublishesOpensTheHubAndSignsOutToUnlock)
{
    // A real node process on loopback. These tests run only when the dev node is built in.
    LocalNode node;
    useNodes({node.url()});
    start();
    ASSERT_EQ(screen->mode(), LoginScreen::Signup);
    // No nickname is typed, so the handle has to come from the new key.
    fill(QString(), kPassword, kPassword);
    screen->signupForm()->submit();
    ASSERT_TRUE(waitHub());
    // No toast means the publish reached the node. The toast texts are printed if the expectation
    // fails.
    EXPECT_TRUE(router->toasts.isEmpty()) << router->toastTexts().join(u'|').toStdString();
    EXPECT_EQ(router->pushes.first().route, kHubView);

    // No nickname: the first 16 hex digits of the new key, saved and published.
    const auto session = OrvaneIdentity::sessionIdentity();
    ASSERT_TRUE(session.has_value());
    // The derived handle is the first 16 characters of the public key's hex.
    const QString handle = session->pubHex().left(16);
    EXPECT_EQ(await(AccountRecords::savedHandle(platform.secureStore)), handle);
    // Searching the node by the derived handle finds exactly one record. That record carries the
    // session's full public key.
    const auto found = await(AccountRecords::searchHandle(handle, {node.url()}));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(QString::fromStdString(found.first().at("pub_hex").get<std::string>()), session->pubHex());

    // Sign-out from the hub: the unlock form, secrets cleared, no prompt.
    screen->setNickname(QStringLiteral("kept"));
    // The hub closes with the sign-out result, which returns the screen to unlock over the sealed
    // store.
    router->closeTop(QStringLiteral("__signout__"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(screen->mode(), LoginScreen::Unlock);
    EXPECT_TRUE(screen->password().isEmpty());
    EXPECT_TRUE(screen->confirm().isEmpty());
    EXPECT_EQ(screen->nickname(), QStringLiteral("kept"));
    EXPECT_TRUE(screen->message().isEmpty());
    // After sign-out the unlock form shows its default view, with no fingerprint prompt queued.
    // `reasons` stays empty because local authentication was never asked.
    EXPECT_FALSE(screen->unlockForm()->usePassword());
    EXPECT_FALSE(screen->unlockForm()->autoBioPending());
    EXPECT_TRUE(platform.localAuth->reasons.isEmpty());
}

TEST_F(LoginScreenTest, LegacyKeyIsSecuredPublishedAndKeepsItsPublicKey)
{
    LocalNode node;
    useNodes({node.url()});
    legacyKey();
    // The expected identity is derived from the stored seed before the migration replaces the
    // store entry, so the public keys can be compared afterwards.
    const auto legacy = OrvaneIdentity::fromSeed(
        vault::SecretBytes(vault::unhex(platform.secureStore->values.value(keys::secretSeed))));
    start();
    ASSERT_EQ(screen->mode(), LoginScreen::Migrate);
    fill(QStringLiteral("atlas"), kPassword, kPassword);
    screen->migrateForm()->submit();
    // The progress text is set synchronously by `submit`, just as for create.
    EXPECT_EQ(screen->message(), QStringLiteral("Securing your existing key…"));
    ASSERT_TRUE(waitHub());
    EXPECT_EQ(await(OrvaneIdentity::peek(platform.secureStore)), IdentityState::Encrypted);
    // Sealing keeps the key: the session's public key equals the one derived from the legacy seed.
    EXPECT_EQ(OrvaneIdentity::sessionIdentity()->pubHex(), legacy.pubHex());
    EXPECT_EQ(await(AccountRecords::searchHandle(QStringLiteral("atlas"), {node.url()})).size(), 1);

    // Back from the hub: the store is sealed now, so the unlock form.
    router->closeTop();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(screen->mode(), LoginScreen::Unlock);
}

TEST_F(LoginScreenTest, SignInFromTheMeshByNicknameAndPassword)
{
    LocalNode node;
    // Another device published "mira".
    MemoryPlatform other;
    const OrvaneIdentity theirs = await(OrvaneIdentity::mint(other.secureStore, kPassword));
    ASSERT_TRUE(await(AccountRecords::publishAccount(other.secureStore, theirs, QStringLiteral("mira"), {node.url()})));
    // Minting on the other platform opened a session in this process, so it is closed before this
    // device's screen starts.
    OrvaneIdentity::resetSession();

    useNodes({node.url()});
    start();
    screen->showRestore();
    ASSERT_EQ(screen->mode(), LoginScreen::Restore);

    struct Case {
        QString nickname, password, message;
    };
    // A blank or whitespace-only nickname and an empty password are refused the same way. An
    // unknown handle names the handle. A wrong password for a known handle gets a message that
    // does not say which part was wrong.
    const QList<Case> refusals{
        {"", kPassword, "Need nickname and password"},
        {"mira", "", "Need nickname and password"},
        {"   ", kPassword, "Need nickname and password"},
        {"ghost", kPassword, "No account named \"ghost\" on any reachable node"},
        {"mira", "not the password", "Wrong password, or no account by that name"},
    };
    // These refusals may involve node lookups, so each one waits for idle before checking the
    // flashed text.
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.message.toStdString());
        fill(c.nickname, c.password, QString());
        screen->restoreForm()->submit();
        ASSERT_TRUE(waitIdle());
        expectFlashed(c.message);
    }
    EXPECT_TRUE(router->pushes.isEmpty());

    // The nickname is trimmed before the lookup, just as for create.
    fill(QStringLiteral(" mira "), kPassword, QString());
    screen->restoreForm()->submit();
    EXPECT_EQ(screen->message(), QStringLiteral("Looking up your account…"));
    ASSERT_TRUE(waitHub());
    EXPECT_EQ(OrvaneIdentity::sessionIdentity()->pubHex(), theirs.pubHex());
    // The pulled account is saved locally under the bare handle and sealed in this store.
    EXPECT_EQ(await(AccountRecords::savedHandle(platform.secureStore)), QStringLiteral("mira"));
    EXPECT_EQ(await(OrvaneIdentity::peek(platform.secureStore)), IdentityState::Encrypted);
}

TEST_F(LoginScreenTest, SignInByFullTagWhenAnotherAccountSharesTheNicknameAndPassword)
{
    LocalNode node;
    // Two devices published "twin" under the same password: only the tag
    // tells the accounts apart.
    QList<OrvaneIdentity> twins;
    // Two fixed, distinct seeds, so both accounts are the same on every run and their tags can be
    // compared.
    for (const char byte : {'\x41', '\x42'}) {
        const vault::SecretBytes seed(QByteArray(32, byte));
        MemoryPlatform other;
        // The seed is sealed straight into the other store under `kPassword`, so both accounts
        // open with the same password.
        other.secureStore->values.insert(keys::secretSeed, await(OrvaneIdentity::_encryptSeed(seed, kPassword)));
        twins.append(OrvaneIdentity::fromSeed(seed));
        ASSERT_TRUE(await(
            AccountRecords::publishAccount(other.secureStore, twins.last(), QStringLiteral("twin"), {node.url()})));
    }
    const QString nobody = QStringLiteral("0000");
    // Preconditions: the two discs differ, and neither is "0000". This makes "twin#0000" a tag
    // that no published account carries.
    ASSERT_NE(twins[0].disc(), twins[1].disc());
    ASSERT_NE(twins[0].disc(), nobody);
    ASSERT_NE(twins[1].disc(), nobody);

    useNodes({node.url()});
    start();
    screen->showRestore();
    struct Case {
        QString typed, message;
    };
    // A bare nickname that opens more than one account is refused with a request for the full tag.
    // A full tag matching no account is refused with that tag quoted back.
    const QList<Case> refusals{
        {"twin", "Multiple accounts named \"twin\" decrypt with that password. Sign in with your full tag "
                 "(handle#xxxx) instead."},
        {"twin#" + nobody, "No account found for \"twin#" + nobody + "\" on any reachable node"},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.typed.toStdString());
        fill(c.typed, kPassword, QString());
        screen->restoreForm()->submit();
        ASSERT_TRUE(waitIdle());
        expectFlashed(c.message);
    }
    EXPECT_TRUE(router->pushes.isEmpty());

    // Each twin is signed in by its own tag and then signed out. The restore form is shown again
    // each time, because sign-out lands on unlock.
    for (const OrvaneIdentity &twin : twins) {
        const QString tag = QStringLiteral("twin#") + twin.disc();
        SCOPED_TRACE(tag.toStdString());
        screen->showRestore();
        fill(tag, kPassword, QString());
        screen->restoreForm()->submit();
        ASSERT_TRUE(waitHub());
        EXPECT_EQ(OrvaneIdentity::sessionIdentity()->pubHex(), twin.pubHex());
        // The nickname is kept without the disc, as the tag shows it again.
        EXPECT_EQ(await(AccountRecords::savedHandle(platform.secureStore)), QStringLiteral("twin"));
        router->closeTop(QStringLiteral("__signout__"));
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(screen->mode(), LoginScreen::Unlock);
    }
}

TEST_F(LoginScreenTest, SignInFromTheMeshAsksBeforeLosingAnIdentityNoNodeHolds)
{
    LocalNode node;
    MemoryPlatform other;
    const OrvaneIdentity theirs = await(OrvaneIdentity::mint(other.secureStore, kPassword));
    ASSERT_TRUE(await(AccountRecords::publishAccount(other.secureStore, theirs, QStringLiteral("mira"), {node.url()})));
    OrvaneIdentity::resetSession();

    // This device's own identity was never published.
    sealedBundle();
    // A snapshot of this device's sealed bundle, used to show it survives until the user confirms
    // the replacement.
    const QString mine = platform.secureStore->values.value(keys::secretSeed);
    useNodes({node.url()});
    start();
    ASSERT_EQ(screen->mode(), LoginScreen::Unlock);
    screen->showRestore();
    fill(QStringLiteral("mira"), kPassword, QString());
    screen->restoreForm()->submit();
    ASSERT_TRUE(waitIdle());
    // No node holds this device's identity, so the restore stops and asks before going on. The
    // store and the session are untouched while it asks.
    EXPECT_TRUE(screen->confirmReplace());
    EXPECT_EQ(screen->message(), RestoreForm::unbackedReplaceQuestion());
    EXPECT_TRUE(router->pushes.isEmpty());
    EXPECT_EQ(platform.secureStore->values.value(keys::secretSeed), mine);
    EXPECT_FALSE(OrvaneIdentity::sessionIdentity().has_value());

    // Keeping it changes nothing.
    screen->restoreForm()->keepCurrentIdentity();
    EXPECT_FALSE(screen->confirmReplace());
    EXPECT_EQ(platform.secureStore->values.value(keys::secretSeed), mine);

    // Asked again and confirmed: the pulled account replaces it.
    screen->restoreForm()->submit();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(screen->confirmReplace());
    // Confirming goes on with the pull. The pulled account opens the hub, and its bundle replaces
    // this device's.
    screen->restoreForm()->replaceAnyway();
    ASSERT_TRUE(waitHub());
    EXPECT_FALSE(screen->confirmReplace());
    EXPECT_EQ(OrvaneIdentity::sessionIdentity()->pubHex(), theirs.pubHex());
    EXPECT_NE(platform.secureStore->values.value(keys::secretSeed), mine);
}

TEST_F(LoginScreenTest, SignInFromTheMeshReplacesAnIdentityANodeHoldsWithoutAsking)
{
    LocalNode node;
    MemoryPlatform other;
    const OrvaneIdentity theirs = await(OrvaneIdentity::mint(other.secureStore, kPassword));
    ASSERT_TRUE(await(AccountRecords::publishAccount(other.secureStore, theirs, QStringLiteral("mira"), {node.url()})));
    // This device's identity is on the node under another nickname.
    const OrvaneIdentity mine = await(OrvaneIdentity::mint(platform.secureStore, kPassword));
    // This device's own identity is published under another nickname. Replacing it therefore loses
    // nothing that no node holds, and the restore goes ahead without asking.
    ASSERT_TRUE(await(AccountRecords::publishAccount(platform.secureStore, mine, QStringLiteral("ola"), {node.url()})));
    OrvaneIdentity::resetSession();

    useNodes({node.url()});
    start();
    screen->showRestore();
    fill(QStringLiteral("mira"), kPassword, QString());
    screen->restoreForm()->submit();
    ASSERT_TRUE(waitHub());
    EXPECT_FALSE(screen->confirmReplace());
    EXPECT_EQ(OrvaneIdentity::sessionIdentity()->pubHex(), theirs.pubHex());
}

#endif // ORVANE_HAVE_DEVNODE

// ---- unlock ----

TEST_F(LoginScreenTest, PasswordUnlock)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    sealedBundle();
    start();
    ASSERT_EQ(screen->mode(), LoginScreen::Unlock);
    // The fingerprint button is hidden while the lock preference is off.
    EXPECT_FALSE(screen->unlockForm()->showFingerprint());

    // An empty password is refused synchronously, before any key derivation.
    screen->unlockForm()->submit();
    expectFlashed(QStringLiteral("Password required"));

    screen->setPassword(QStringLiteral("wrong password"));
    screen->unlockForm()->submit();
    // A non-empty password sets the progress text and busy at once. The answer comes
    // asynchronously.
    EXPECT_EQ(screen->message(), QStringLiteral("Unlocking…"));
    EXPECT_TRUE(screen->busy());
    ASSERT_TRUE(waitIdle());
    expectFlashed(QStringLiteral("Wrong password"));
    EXPECT_TRUE(router->pushes.isEmpty());

    // Untrimmed: a space is part of the password.
    screen->setPassword(kPassword + u' ');
    screen->unlockForm()->submit();
    ASSERT_TRUE(waitIdle());
    expectFlashed(QStringLiteral("Wrong password"));

    screen->setPassword(kPassword);
    screen->unlockForm()->submit();
    ASSERT_TRUE(waitHub());
    // One push for one successful unlock; the failed attempts opened nothing.
    EXPECT_EQ(router->pushes.size(), 1);
    // The lock is off: nothing is stashed.
    EXPECT_FALSE(platform.secureStore->values.contains(keys::bioPassword));
}

// Only a bundle that does not open is a wrong password; a store that fails
// says so, and a failure after the bundle opened does not undo the sign-in.
TEST_F(LoginScreenTest, UnlockFailuresSayWhatFailed)
{
    // One row per way an unlock can fail, with the exact text it must flash (or its start, when
    // `prefix` is set) and whether the hub still opens.
    struct Case {
        const char *name;
        std::function<void(LoginScreenTest &)> breakIt; // after start
        QString flashed;                                // exact, or the start when `prefix`
        bool prefix;
        bool opensHub;
    };
    // The cases, in order: a wrong password; a store that cannot be read; a stored bundle whose
    // contents do not open; and a stash write refused after the bundle has already opened.
    const QList<Case> cases{
        {"wrong password", [](LoginScreenTest &t) { t.screen->setPassword(QStringLiteral("not it at all")); },
         QStringLiteral("Wrong password"), false, false},
        {"store cannot be read", [](LoginScreenTest &t) { t.platform.secureStore->failReads = true; },
         QStringLiteral("Couldn't unlock: Exception: Secure store unavailable"), false, false},
        {"damaged bundle",
         [](LoginScreenTest &t) {
             // A bundle in the sealed format whose contents cannot open. Only the start of the
             // message is checked, because the rest comes from the crypto layer.
             t.platform.secureStore->values.insert(
                 keys::secretSeed, QStringLiteral(R"({"v":1,"salt":"%1","nonce":"AAAA","ct":"!!","tag":"AAAA"})")
                                       .arg(vault::base64(QByteArray(16, 'x'))));
         },
         QStringLiteral("Couldn't unlock: Exception: "), true, false},
        {"the fingerprint stash cannot be written",
         [](LoginScreenTest &t) {
             // The lock is on and the stash key is refused. Unlocking with the lock on then tries
             // to stash the password after the bundle opened.
             t.platform.preferences->setBool(keys::bioLock, true);
             t.platform.secureStore->refusedKeys.insert(keys::bioPassword);
             // The lock preference is read when the screen starts, so a new screen is started. Its
             // password field is empty again and is filled once more.
             t.start(); // the lock is read at start
             t.screen->setPassword(kPassword);
         },
         QStringLiteral("Couldn't keep the password for fingerprint unlock: Exception: Secure store refused to "
                        "write orvane_bio_pw"),
         false, true},
    };
    // Each case gets a fresh platform, session and sealed bundle, then a screen with the right
    // password typed. The case's change runs last, so it can override any of these.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        platform = MemoryPlatform();
        OrvaneIdentity::resetSession();
        useNodes({QStringLiteral("http://127.0.0.1:9")});
        sealedBundle();
        start();
        screen->setPassword(kPassword);
        c.breakIt(*this);
        screen->unlockForm()->submit();
        // A failure after the bundle opened keeps the session and still opens the hub. Every other
        // failure leaves no identity and no password in the session.
        if (c.opensHub) {
            ASSERT_TRUE(waitHub());
            EXPECT_TRUE(OrvaneIdentity::sessionIdentity().has_value());
        } else {
            ASSERT_TRUE(waitIdle());
            EXPECT_TRUE(router->pushes.isEmpty());
            EXPECT_FALSE(OrvaneIdentity::sessionIdentity().has_value());
            EXPECT_FALSE(OrvaneIdentity::sessionPassword().has_value());
        }
        // For the damaged bundle only a prefix is known, but the text must not be the
        // wrong-password message.
        if (c.prefix) {
            EXPECT_TRUE(screen->message().startsWith(c.flashed)) << screen->message().toStdString();
            EXPECT_NE(screen->message(), QStringLiteral("Wrong password"));
        } else {
            EXPECT_EQ(screen->message(), c.flashed);
        }
        // In every case the last toast repeats the status line exactly.
        ASSERT_FALSE(router->toasts.isEmpty());
        EXPECT_EQ(router->toasts.last().message, screen->message());
    }
}

// A new account whose key was sealed but whose nickname could not be kept
// leaves nobody signed in.
TEST_F(LoginScreenTest, CreateThatFailsAfterSealingLeavesNoSession)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    start();
    // The handle key is refused after start-up, so creation gets as far as sealing the key and
    // then fails on saving the nickname.
    platform.secureStore->refusedKeys.insert(keys::handle);
    fill(QStringLiteral("nova"), kPassword, kPassword);
    screen->signupForm()->submit();
    ASSERT_TRUE(waitIdle());
    expectFlashed(QStringLiteral("Couldn't create account: Exception: Secure store refused to write orvane_handle"));
    EXPECT_TRUE(router->pushes.isEmpty());
    // The failed save leaves neither an identity nor a password in the session, even though the
    // key had already been sealed.
    EXPECT_FALSE(OrvaneIdentity::sessionIdentity().has_value());
    EXPECT_FALSE(OrvaneIdentity::sessionPassword().has_value());
}

// ---- the key ring in trouble ----

// Sign-up against a key ring without a "login" collection showed the raw
// D-Bus text twice (toast and status line), and Retry kept failing after the
// key ring was fixed because the dead session was reused. The trouble is told
// once, in words with a way on; the retry opens a fresh connection.
TEST_F(LoginScreenTest, AKeyringFailureIsExplainedOnceAndRetryReconnects)
{
    // A node that refuses everything but its node list, so the retry's sign-up can still reach the
    // hub.
    RefusingNode node;
    useNodes({node.url()});
    start();
    // The raw key ring text, with its typographic quotes, expected back unchanged as the detail.
    const QString raw = QStringLiteral("Object does not exist at path “/org/freedesktop/secrets/collection/login”");
    MemorySecureStore &store = *platform.secureStore;
    // Writes fail and the store reports a missing login keyring. It also offers the app's own
    // file, which the screen must turn into the own-file choice.
    store.failWrites = true;
    store.offersFile = true;
    store.trouble = StoreTrouble::NoLoginKeyring;
    store.troubleMessage = QStringLiteral("Your key ring has no “login” keyring to keep ORVANE’s key in.");
    store.troubleDetail = raw;
    fill(QStringLiteral("nova"), kPassword, kPassword);
    screen->signupForm()->submit();
    ASSERT_TRUE(waitIdle());

    // The trouble comes out as the store's own explanation, with the raw text kept separately as
    // detail.
    EXPECT_EQ(screen->storeTrouble(), store.troubleMessage);
    EXPECT_EQ(screen->storeDetail(), raw);
    EXPECT_TRUE(screen->canUseOwnFile());
    // Once: not on the status line, not as a toast.
    EXPECT_EQ(screen->message(), QString());
    EXPECT_TRUE(router->toasts.isEmpty()) << router->toastTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(router->pushes.isEmpty());

    // The key ring is fixed, but it restarted: the old connection is dead.
    store.failWrites = false;
    store.connectionLost = true;
    screen->retryStore();
    ASSERT_TRUE(waitHub());
    EXPECT_EQ(store.reconnects, 1);
    // The trouble clears once the retry succeeds, and the key is sealed in the store.
    EXPECT_EQ(screen->storeTrouble(), QString());
    EXPECT_EQ(await(OrvaneIdentity::peek(platform.secureStore)), IdentityState::Encrypted);
}

// Signing in from the mesh and importing an export write the key too: a key
// ring in trouble there said "Wrong password, or no account by that name" or
// "Import failed: …". Both explain it in place, and Retry finishes the job.
TEST_F(LoginScreenTest, SignInFromTheMeshAndImportExplainKeyringTroubleAndRetry)
{
    LocalNode node;
    MemoryPlatform other;
    const OrvaneIdentity theirs = await(OrvaneIdentity::mint(other.secureStore, kPassword));
    ASSERT_TRUE(await(AccountRecords::publishAccount(other.secureStore, theirs, QStringLiteral("mira"), {node.url()})));
    // An export of the other device's store, taken once and used by the import round.
    const QString payload = await(OrvaneMigration::exportPayload(other.secureStore));
    OrvaneIdentity::resetSession();
    useNodes({node.url()});

    // The same key ring trouble is tried in two flows that write the key: sign-in from the mesh
    // and import.
    enum class Form { Restore, Import };
    for (const Form form : {Form::Restore, Form::Import}) {
        SCOPED_TRACE(form == Form::Restore ? "restore" : "import");
        // Each round starts from an empty store and no session, so start-up shows sign-up.
        platform.secureStore->values.clear();
        OrvaneIdentity::resetSession();
        start();
        ASSERT_EQ(screen->mode(), LoginScreen::Signup);
        MemorySecureStore &store = *platform.secureStore;
        // The trouble is set up after start-up, so only the form's own write meets it.
        store.failWrites = true;
        store.trouble = StoreTrouble::NoLoginKeyring;
        store.troubleMessage = QStringLiteral("Your key ring has no “login” keyring to keep ORVANE’s key in.");
        if (form == Form::Restore) {
            screen->showRestore();
            fill(QStringLiteral("mira"), kPassword, QString());
            screen->restoreForm()->submit();
        } else {
            screen->showImport();
            screen->setImportText(payload);
            screen->importForm()->submit();
        }
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(screen->storeTrouble(), store.troubleMessage);
        EXPECT_EQ(screen->message(), QString());
        EXPECT_TRUE(router->toasts.isEmpty()) << router->toastTexts().join(QStringLiteral(" | ")).toStdString();

        // The key ring is fixed: Retry does what the form set out to do.
        store.failWrites = false;
        // The store no longer fails writes, and its trouble kind is reset along with it.
        store.trouble = StoreTrouble::Other;
        screen->retryStore();
        // The retry finishes each form's own job: the restore opens the hub as the pulled account,
        // and the import lands on unlock with the exported bundle stored.
        if (form == Form::Restore) {
            ASSERT_TRUE(waitHub());
            EXPECT_EQ(OrvaneIdentity::sessionIdentity()->pubHex(), theirs.pubHex());
        } else {
            ASSERT_TRUE(waitUntil([&] { return screen->mode() == LoginScreen::Unlock; }));
            EXPECT_EQ(store.values.value(keys::secretSeed), other.secureStore->values.value(keys::secretSeed));
        }
        EXPECT_EQ(screen->storeTrouble(), QString());
        // Reset so a reconnect counted in this round does not carry into the next.
        store.reconnects = 0;
    }
}

// Failures that are not the key ring's keep their plain text and toast.
TEST_F(LoginScreenTest, OtherStoreFailuresAreFlashedAsBefore)
{
    sealedBundle();
    start();
    // Reads fail only after start-up, so the unlock itself is what meets the failure.
    platform.secureStore->failReads = true;
    screen->setPassword(kPassword);
    screen->unlockForm()->submit();
    ASSERT_TRUE(waitIdle());
    expectFlashed(QStringLiteral("Couldn't unlock: Exception: Secure store unavailable"));
    // A plain read failure is not key ring trouble: it is flashed and toasted, and the trouble
    // field stays empty.
    EXPECT_EQ(screen->storeTrouble(), QString());
}

// A key ring that never answered kept the window on a silent splash for 25 s
// and then gave up with no way on. Start-up says that it waits, offers the
// app's own file or more waiting, and gives up at a deadline with a retry.
TEST_F(LoginScreenTest, AKeyringThatDoesNotAnswerIsWaitedForVisiblyWithAWayOn)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    // Three ways a silent key ring can end: the user picks the app's own file, the user keeps
    // waiting until it answers, or the deadline passes and a retry finds it.
    enum class Then { OwnFile, KeepWaiting, Deadline };
    for (const Then then : {Then::OwnFile, Then::KeepWaiting, Then::Deadline}) {
        SCOPED_TRACE(int(then));
        // The previous round's screen goes before its router is replaced.
        screen.reset();
        platform.secureStore->values.clear();
        // Leaves the store using the key ring rather than the own file, with an empty own file, so
        // the own-file round finds nothing to unlock there.
        platform.secureStore->ownFile = false;
        platform.secureStore->fileValues.clear();
        sealedBundle();
        MemorySecureStore &store = *platform.secureStore;
        store.offersFile = true;
        // With the gate closed the store never answers, so start-up stays in Loading.
        store.gate.close();
        router = std::make_unique<FakeRouter>();
        // Built directly rather than through `start`, because `start` waits for the screen to
        // leave Loading, which cannot happen while the gate is closed.
        screen = std::make_unique<LoginScreen>(platform.platform(), router.get());
        // The first timing is 1 ms, so the waiting state shows almost at once. The second is where
        // start-up gives up: 30 ms in the deadline round, and an hour otherwise, so it never fires
        // there.
        screen->setStoreTimings(std::chrono::milliseconds(1),
                                then == Then::Deadline ? std::chrono::milliseconds(30) : std::chrono::hours(1));
        if (then == Then::Deadline) {
            // At the deadline start-up stops waiting but stays in Loading, shows trouble, and
            // still offers the own file.
            ASSERT_TRUE(waitUntil([&] { return !screen->storeTrouble().isEmpty(); }));
            EXPECT_EQ(screen->mode(), LoginScreen::Loading);
            EXPECT_FALSE(screen->storeWaiting());
            EXPECT_TRUE(screen->canUseOwnFile());
            // The key ring comes back; the retry looks again in the same run.
            store.gate.open();
            screen->retryStore();
            ASSERT_TRUE(waitUntil([&] { return screen->mode() == LoginScreen::Unlock; }));
            EXPECT_EQ(store.reconnects, 1);
            store.reconnects = 0;
            continue;
        }
        // While waiting, the screen stays in Loading and shows the choice between the own file and
        // more waiting.
        ASSERT_TRUE(waitUntil([&] { return screen->storeWaiting(); }));
        EXPECT_EQ(screen->mode(), LoginScreen::Loading);
        EXPECT_TRUE(screen->storeChoiceShown());
        EXPECT_TRUE(screen->canUseOwnFile());
        if (then == Then::OwnFile) {
            // The own file is empty, so start-up treats it as a fresh install and shows sign-up.
            screen->useOwnFile();
            // The own file is empty here: a new account is made in it.
            ASSERT_TRUE(waitUntil([&] { return screen->mode() == LoginScreen::Signup; }));
            EXPECT_TRUE(store.ownFile);
            EXPECT_FALSE(screen->storeWaiting());
            // The key ring answering late changes nothing any more.
            store.gate.open();
            QCoreApplication::processEvents();
            EXPECT_EQ(screen->mode(), LoginScreen::Signup);
        } else {
            // Choosing to keep waiting hides the choice but keeps the waiting state, until the key
            // ring answers with the sealed bundle.
            screen->keepWaiting();
            EXPECT_TRUE(screen->storeWaiting());
            EXPECT_FALSE(screen->storeChoiceShown());
            store.gate.open();
            ASSERT_TRUE(waitUntil([&] { return screen->mode() == LoginScreen::Unlock; }));
            EXPECT_FALSE(screen->storeWaiting());
            EXPECT_FALSE(store.ownFile);
        }
        // No round raises a toast: waiting and giving up are told in place.
        EXPECT_TRUE(router->toasts.isEmpty());
    }
}

// Sign-out (and back) from the hub: the session is empty, not only the form.
TEST_F(LoginScreenTest, LeavingTheHubEmptiesTheSession)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    sealedBundle();
    // Two ways out of the hub: the sign-out result and a plain close with an empty result. Both
    // must empty the session.
    for (const QVariant &result : {QVariant(QStringLiteral("__signout__")), QVariant()}) {
        SCOPED_TRACE(result.toString().toStdString());
        start();
        screen->setPassword(kPassword);
        screen->unlockForm()->submit();
        ASSERT_TRUE(waitHub());
        ASSERT_TRUE(OrvaneIdentity::sessionIdentity().has_value());
        // While the hub is open, the session holds the identity and the exact password typed.
        EXPECT_EQ(OrvaneIdentity::sessionPassword(), kPassword);

        // After either close, the identity and the password are gone and the unlock form's
        // password field is cleared.
        router->closeTop(result);
        ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
        EXPECT_FALSE(OrvaneIdentity::sessionIdentity().has_value());
        EXPECT_FALSE(OrvaneIdentity::sessionPassword().has_value());
        EXPECT_EQ(screen->mode(), LoginScreen::Unlock);
        EXPECT_TRUE(screen->password().isEmpty());
    }
}

// The storage peer follows the session: on again at sign-in when the user
// left it on, never started when they did not, and stopped before sign-out
// clears the identity.
TEST_F(LoginScreenTest, ThePeerTheUserLeftOnRunsWhileSignedIn)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    sealedBundle();
    for (const bool leftOn : {false, true}) {
        SCOPED_TRACE(leftOn);
        // The peer preference is changed per round on the same platform, so the start count is
        // taken as a baseline first.
        platform.preferences->setBool(PeerConfig::enabledKey, leftOn);
        const int starts = platform.peerService->starts;
        start();
        screen->setPassword(kPassword);
        screen->unlockForm()->submit();
        ASSERT_TRUE(waitHub());
        // The peer starts once at sign-in only when the preference is on, and never when it is
        // off.
        ASSERT_TRUE(waitUntil([&] { return platform.peerService->starts == starts + (leftOn ? 1 : 0); }));
        EXPECT_EQ(platform.peerService->isRunning(), leftOn);
        bool sessionAtStop = false;
        // Each time the peer reports that it is changing, this records whether the identity is
        // still in the session. It shows the stop begins before sign-out clears the identity.
        auto watch = QObject::connect(platform.peerService.get(), &PeerService::changingChanged, [&] {
            if (platform.peerService->isChanging())
                sessionAtStop = OrvaneIdentity::sessionIdentity().has_value();
        });
        router->closeTop(QStringLiteral("__signout__"));
        ASSERT_TRUE(waitUntil([&] { return !screen->busy() && !OrvaneIdentity::sessionIdentity(); }));
        // Disconnected before the captured locals go out of scope at the end of the round.
        QObject::disconnect(watch);
        EXPECT_FALSE(platform.peerService->isRunning());
        // Also holds in the round where the peer never ran.
        EXPECT_TRUE(sessionAtStop); // stopped while the identity was still there
    }
}

// Where the key lives when the machine has no keyring is said once per
// profile (the preferences remember it).
TEST_F(LoginScreenTest, StoreNoticeIsShownOncePerProfile)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    // The platform reports this notice, so start-up shows it on the status line of the first
    // screen.
    storeNotice = QStringLiteral("No system keyring found — your key is sealed in a file in your profile folder.");
    start();
    EXPECT_EQ(screen->message(), storeNotice);
    EXPECT_EQ(screen->mode(), LoginScreen::Signup);
    // The same platform means the same preferences, so a second start shows no notice.
    start();
    EXPECT_TRUE(screen->message().isEmpty());

    // A fresh platform has fresh preferences, so the notice is shown again there.
    platform = MemoryPlatform(); // another profile
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    start();
    EXPECT_EQ(screen->message(), storeNotice);
}

TEST_F(LoginScreenTest, LockOnWithoutStashShowsThePasswordAndStashesItOnUnlock)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    sealedBundle();
    lockOn(false);
    start();
    // The lock is on but nothing is stashed. The fingerprint stays hidden, and no automatic prompt
    // is queued.
    EXPECT_TRUE(screen->unlockForm()->bioLockOn());
    EXPECT_FALSE(screen->unlockForm()->hasBioStash());
    EXPECT_FALSE(screen->unlockForm()->showFingerprint());
    EXPECT_FALSE(screen->unlockForm()->autoBioPending());

    screen->setPassword(kPassword);
    screen->unlockForm()->submit();
    ASSERT_TRUE(waitHub());
    // The password typed at unlock is stashed under the stash key. No local authentication was
    // asked for to do so.
    EXPECT_EQ(platform.secureStore->values.value(keys::bioPassword), kPassword);
    EXPECT_TRUE(platform.localAuth->reasons.isEmpty());
}

TEST_F(LoginScreenTest, LockOnWithStashUnlocksByFingerprintAfterTheFirstFrame)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    sealedBundle();
    lockOn(true);
    start();
    // With the lock on and a stash, the fingerprint is offered, and an automatic prompt is queued
    // for the first drawn frame.
    EXPECT_TRUE(screen->unlockForm()->showFingerprint());
    // Nothing is asked before a frame of the screen has been drawn.
    EXPECT_TRUE(screen->unlockForm()->autoBioPending());
    EXPECT_TRUE(platform.localAuth->reasons.isEmpty());

    // The first drawn frame fires the queued prompt and clears the pending flag. The fake then
    // accepts, the stash opens the bundle, and the hub opens.
    screen->unlockForm()->frameDrawn();
    EXPECT_FALSE(screen->unlockForm()->autoBioPending());
    ASSERT_TRUE(waitHub());
    // Exactly one prompt, with this reason text.
    EXPECT_EQ(platform.localAuth->reasons, QStringList{QStringLiteral("Unlock ORVANE")});
    EXPECT_TRUE(router->toasts.isEmpty());

    // Back from the hub: no second automatic prompt.
    router->closeTop(QStringLiteral("__signout__"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(screen->mode(), LoginScreen::Unlock);
    // After sign-out, a new drawn frame does not prompt again: the count stays at one and the
    // screen is idle.
    screen->unlockForm()->frameDrawn();
    EXPECT_EQ(platform.localAuth->reasons.size(), 1);
    EXPECT_FALSE(screen->busy());
}

TEST_F(LoginScreenTest, RefusedFingerprintSendsToThePasswordAndCanBeTriedAgain)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    sealedBundle();
    lockOn(true);
    start();

    struct Case {
        const char *name;
        std::function<void(FakeLocalAuth &)> prepare;
    };
    const QList<Case> refusals{
        {"cancelled", [](FakeLocalAuth &a) { a.nextOutcome = LocalAuth::Outcome::Cancelled; }},
        {"failed", [](FakeLocalAuth &a) { a.nextOutcome = LocalAuth::Outcome::Failed; }},
        {"platform error", [](FakeLocalAuth &a) { a.throwOnPrompt = true; }},
        {"no local authentication", [](FakeLocalAuth &a) { a.supported = false; }},
    };
    // The first refusal comes from the automatic prompt on the first frame. Later ones come from
    // pressing "use fingerprint instead", because the automatic prompt does not come back.
    bool first = true;
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.name);
        *platform.localAuth = FakeLocalAuth();
        c.prepare(*platform.localAuth);
        // Cancelled, failed, a throwing prompt and unsupported local authentication all end the
        // same way: a status-line hint and the password view, with no toast.
        first ? screen->unlockForm()->frameDrawn() : screen->unlockForm()->useFingerprintInstead();
        first = false;
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(screen->message(), QStringLiteral("Use your password instead"));
        EXPECT_TRUE(screen->unlockForm()->usePassword());
        EXPECT_FALSE(screen->unlockForm()->showFingerprint());
        EXPECT_TRUE(router->toasts.isEmpty()); // status line only
        EXPECT_TRUE(router->pushes.isEmpty());
        // The stash stays in place.
        EXPECT_EQ(platform.secureStore->values.value(keys::bioPassword), kPassword);
    }

    // "Use fingerprint instead" once the prompt passes.
    *platform.localAuth = FakeLocalAuth();
    screen->unlockForm()->useFingerprintInstead();
    EXPECT_FALSE(screen->unlockForm()->usePassword());
    ASSERT_TRUE(waitHub());
}

TEST_F(LoginScreenTest, OnAComputerTheUnlockNamesTheSystemPassword)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    sealedBundle();
    lockOn(true, kPassword);
    // The platform reports a system-password prompt instead of a fingerprint, and the screen's
    // wording follows that.
    platform.localAuth->promptKind = LocalAuth::Kind::SystemPassword;
    start();
    EXPECT_TRUE(screen->unlockForm()->systemPrompt());
    screen->unlockForm()->bioUnlock();
    // The progress text is set synchronously by `bioUnlock`, before the prompt answers.
    EXPECT_EQ(screen->message(), QStringLiteral("Confirm with your system password…"));
    ASSERT_TRUE(waitHub());
}

TEST_F(LoginScreenTest, StashThatNoLongerOpensTheBundleFallsBackToThePassword)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    sealedBundle();
    // The stash holds a password that no longer opens the bundle, so the prompt succeeds but the
    // unlock does not.
    lockOn(true, QStringLiteral("an old password"));
    start();
    screen->unlockForm()->bioUnlock();
    EXPECT_EQ(screen->message(), QStringLiteral("Hold your finger to unlock…"));
    ASSERT_TRUE(waitIdle());
    // The stale stash falls back to the password view with a status-line hint only: no toast and
    // no push.
    EXPECT_EQ(screen->message(), QStringLiteral("Bio unlock failed — try your password"));
    EXPECT_TRUE(screen->unlockForm()->usePassword());
    EXPECT_TRUE(router->toasts.isEmpty());
    EXPECT_TRUE(router->pushes.isEmpty());
}

// ---- import ----

QString payloadOf(const QByteArray &envelope)
{
    // Builds a payload from a raw envelope: the export prefix followed by the envelope in URL-safe
    // base64.
    return OrvaneMigration::magic + vault::base64Url(envelope);
}

TEST_F(LoginScreenTest, ImportRefusesWhatIsNotAnExport)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    start();
    screen->showImport();
    ASSERT_EQ(screen->mode(), LoginScreen::Import);

    struct Case {
        QString payload, message;
    };
    // Refusals in order: blank or whitespace-only text; no prefix; the prefix with nothing after
    // it; a body that is not base64; an envelope with version 2; and an envelope whose member has
    // the wrong JSON type, which is the only one reported as an import failure.
    const QList<Case> cases{
        {"", "Paste the export payload first"},
        {"  \n ", "Paste the export payload first"},
        {"hello", "That doesn't look like an ORVANE export"},
        {"ORVANE-EXPORT-v1:", "That doesn't look like an ORVANE export"},
        {"ORVANE-EXPORT-v1:!!!not base64", "That doesn't look like an ORVANE export"},
        {payloadOf(R"({"_orvane_export":2,"data":{}})"), "That doesn't look like an ORVANE export"},
        {payloadOf(R"({"_orvane_export":1,"data":{"orvane_secret_seed":5}})"),
         "Import failed: Exception: Export member orvane_secret_seed must be text or null, but is number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        screen->setImportText(c.payload);
        screen->importForm()->submit();
        ASSERT_TRUE(waitIdle());
        expectFlashed(c.message);
        // A refused import leaves the pasted text in the field and stays on the import form.
        EXPECT_EQ(screen->importText(), c.payload); // nothing lost on bad input
        EXPECT_EQ(screen->mode(), LoginScreen::Import);
    }
    // No refusal wrote a seed.
    EXPECT_FALSE(platform.secureStore->values.contains(keys::secretSeed));
}

TEST_F(LoginScreenTest, ImportWritesTheKeysAndAsksForThePassword)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    // The other install: a sealed bundle, a nickname, a brain, no lock entry.
    MemoryPlatform other;
    // The other install holds a sealed bundle, a saved nickname and a brain config, but no lock
    // entry.
    await(OrvaneIdentity::mint(other.secureStore, kPassword));
    await(AccountRecords::saveHandle(other.secureStore, QStringLiteral("vesper")));
    other.secureStore->values.insert(keys::brainConfig, QStringLiteral("{\"provider\":\"default\"}"));
    const QString payload = await(OrvaneMigration::exportPayload(other.secureStore));
    OrvaneIdentity::resetSession();

    start();
    ASSERT_EQ(screen->mode(), LoginScreen::Signup);
    screen->showImport();
    // Pasting an empty clipboard is refused with a flash, and nothing is imported.
    platform.clipboard->setText(QString());
    screen->importForm()->paste();
    expectFlashed(QStringLiteral("Clipboard is empty"));
    // The clipboard text has whitespace around it. Pasting replaces the old text with the trimmed
    // payload.
    platform.clipboard->setText(QStringLiteral("\n  ") + payload + QStringLiteral("  \n"));
    screen->setImportText(QStringLiteral("old text"));
    screen->importForm()->paste();
    EXPECT_EQ(screen->importText(), payload);

    screen->importForm()->submit();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(screen->mode(), LoginScreen::Unlock);
    // Import does not sign in: it moves to unlock, reports how many keys it wrote, and clears the
    // pasted text.
    EXPECT_EQ(screen->message(), QStringLiteral("Imported 3 keys — sign in with your password."));
    EXPECT_TRUE(screen->importText().isEmpty());
    EXPECT_TRUE(router->pushes.isEmpty()); // not signed in yet
    EXPECT_FALSE(OrvaneIdentity::sessionIdentity().has_value());
    // The imported seed entry is stored exactly as the other store held it.
    EXPECT_EQ(platform.secureStore->values.value(keys::secretSeed), other.secureStore->values.value(keys::secretSeed));

    screen->setPassword(kPassword);
    screen->unlockForm()->submit();
    ASSERT_TRUE(waitHub());
}

// Without a keyring the brain key is sealed under the account: the import
// asks for the account's password, refuses a wrong one without writing
// anything, and leaves the right one in the field for the sign-in.
TEST_F(LoginScreenTest, ImportWithoutAKeyringAsksForThePasswordToSealTheBrainKey)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    MemoryPlatform other;
    await(OrvaneIdentity::mint(other.secureStore, kPassword));
    const QString brain = QStringLiteral(R"({"provider":"openai","token":"sk-moving"})");
    other.secureStore->values.insert(keys::brainConfig, brain);
    const QString payload = await(OrvaneMigration::exportPayload(other.secureStore));
    OrvaneIdentity::resetSession();
    // This store seals the brain config under the account, so importing it needs the account's
    // password.
    platform.secureStore->sealedKeys = {keys::brainConfig};

    start();
    screen->showImport();
    screen->setImportText(payload);
    screen->importForm()->submit();
    ASSERT_TRUE(waitIdle());
    // The first submit stops at the password question. It stays on the import form and writes
    // nothing yet.
    EXPECT_TRUE(screen->importForm()->needsPassword());
    EXPECT_EQ(screen->message(), ImportForm::passwordQuestion());
    EXPECT_EQ(screen->mode(), LoginScreen::Import);

    screen->setPassword(QStringLiteral("not it"));
    screen->importForm()->submit();
    ASSERT_TRUE(waitIdle());
    expectFlashed(QStringLiteral("Wrong password — it must be the password of the account you are moving. Nothing "
                                 "was imported."));
    EXPECT_TRUE(screen->importForm()->needsPassword());
    // A wrong password keeps the question open, and the store stays completely empty.
    EXPECT_TRUE(platform.secureStore->values.isEmpty());

    screen->setPassword(kPassword);
    screen->importForm()->submit();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(screen->importForm()->needsPassword());
    EXPECT_EQ(screen->mode(), LoginScreen::Unlock);
    EXPECT_EQ(platform.secureStore->values.value(keys::brainConfig), brain);
    // The right password stays in the shared field, so the next unlock submit signs in at once.
    EXPECT_EQ(screen->password(), kPassword); // the sign-in is one press away
    screen->unlockForm()->submit();
    ASSERT_TRUE(waitHub());
}

TEST_F(LoginScreenTest, ImportAsksBeforeItReplacesAnotherAccount)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    MemoryPlatform other;
    await(OrvaneIdentity::mint(other.secureStore, kPassword));
    const QString payload = await(OrvaneMigration::exportPayload(other.secureStore));
    OrvaneIdentity::resetSession();
    // This device has an account of its own.
    await(OrvaneIdentity::mint(platform.secureStore, kPassword));
    OrvaneIdentity::resetSession();
    // A snapshot of this device's own sealed bundle, used to show it survives declining and
    // leaving the form.
    const QString mine = platform.secureStore->values.value(keys::secretSeed);

    start();
    screen->showImport();
    screen->setImportText(payload);
    screen->importForm()->submit();
    // The replace question may appear only after asynchronous work, so the test polls for it.
    ASSERT_TRUE(orvane::test::eventually([&] { return screen->confirmReplace(); }));
    EXPECT_EQ(screen->message(), ImportForm::importReplaceQuestion());
    screen->importForm()->keepCurrentIdentity();
    EXPECT_FALSE(screen->confirmReplace());
    EXPECT_EQ(platform.secureStore->values.value(keys::secretSeed), mine);

    // The question goes with its form: back to sign-up, or a new attempt
    // that has nothing to ask (this device's own export).
    screen->importForm()->submit();
    ASSERT_TRUE(orvane::test::eventually([&] { return screen->confirmReplace(); }));
    screen->backFromImport();
    EXPECT_FALSE(screen->confirmReplace());
    // The pasted text survived leaving the form, so submitting again asks again. Switching to this
    // device's own export then asks nothing, and the stored bundle stays.
    screen->showImport();
    screen->importForm()->submit();
    ASSERT_TRUE(orvane::test::eventually([&] { return screen->confirmReplace(); }));
    screen->setImportText(await(OrvaneMigration::exportPayload(platform.secureStore)));
    screen->importForm()->submit();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(screen->confirmReplace());
    EXPECT_EQ(platform.secureStore->values.value(keys::secretSeed), mine);

    screen->showImport();
    screen->setImportText(payload);
    screen->importForm()->submit();
    ASSERT_TRUE(orvane::test::eventually([&] { return screen->confirmReplace(); }));
    // Confirming writes the other install's seed and moves to unlock.
    screen->importForm()->replaceAnyway();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(platform.secureStore->values.value(keys::secretSeed), other.secureStore->values.value(keys::secretSeed));
    EXPECT_EQ(screen->mode(), LoginScreen::Unlock);
}

// ---- links ----

TEST_F(LoginScreenTest, LinksSwitchFormsAndFieldsKeepTheirText)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    start();
    // The three fields are filled with different texts, so each can be shown to survive switching
    // forms.
    fill(QStringLiteral("nova"), QStringLiteral("typed once"), QStringLiteral("typed"));
    screen->showRestore();
    EXPECT_EQ(screen->mode(), LoginScreen::Restore);
    EXPECT_EQ(screen->password(), QStringLiteral("typed once"));
    EXPECT_EQ(screen->nickname(), QStringLiteral("nova"));

    // Restore's back looks at the store again: empty → sign-up.
    screen->backFromRestore();
    ASSERT_TRUE(waitUntil([&] { return screen->mode() == LoginScreen::Signup; }));

    screen->showImport();
    EXPECT_EQ(screen->mode(), LoginScreen::Import);
    // Going back from import returns at once to sign-up, with no wait.
    screen->backFromImport();
    EXPECT_EQ(screen->mode(), LoginScreen::Signup);

    // With a sealed bundle in the store by now, back leads to unlock.
    sealedBundle();
    screen->showRestore();
    screen->backFromRestore();
    ASSERT_TRUE(waitUntil([&] { return screen->mode() == LoginScreen::Unlock; }));
    // The confirm field still holds what was typed at the start, after four switches.
    EXPECT_EQ(screen->confirm(), QStringLiteral("typed"));
}

TEST_F(LoginScreenTest, ScreenClosedWhileUnlockingDropsTheResult)
{
    useNodes({QStringLiteral("http://127.0.0.1:9")});
    sealedBundle();
    start();
    screen->setPassword(kPassword);
    screen->unlockForm()->submit();
    ASSERT_TRUE(screen->busy());
    // The screen is destroyed while the unlock is still in flight. The router stays alive so its
    // pushes can be checked.
    screen.reset();
    // The key derivation finishes with nobody to tell; nothing opens.
    QCoreApplication::processEvents();
    // The key derivation still finishes and fills the session, even with no screen to receive it.
    EXPECT_TRUE(waitUntil([&] { return OrvaneIdentity::sessionIdentity().has_value(); }));
    // Extra passes of the event loop, to give any late callback the chance to reach the router.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    // Nothing was pushed, so the result was dropped along with the screen.
    EXPECT_TRUE(router->pushes.isEmpty());
}

} // namespace
