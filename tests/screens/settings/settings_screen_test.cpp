// The settings screen: the texts it builds, the lock switch on devices with
// and without a prompt, password changes that republish the account, the
// nickname, backup and export confirmed by the password where no prompt
// exists, secrets on the clipboard, the map opt-in, and the screen's results.

#include "platform/memory/memory_platform.h"
#include "screens/peer/mesh_backup_screen.h"
#include "screens/settings/settings_screen.h"
#include "services/account/account_records.h"
#include "services/account/migration.h"
#include "services/account/security.h"
#include "services/mesh/map_optin.h"
#include "services/mesh/node_directory.h"
#include "support/await.h"
#include "support/disk_full.h"
#include "support/fake_router.h"
#include "vault/crypto.h"

#ifdef ORVANE_HAVE_DEVNODE
#include "devnode.h"
#include "support/local_node.h"
#endif

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

// The account is minted with this password, and the tests type it back whenever a step needs
// confirming.
const QString kPassword = QStringLiteral("correct horse");

// Replaces the built-in seed table for one test.
struct Seeds {
    // This member initialiser runs before the constructor body, so saved holds the table as it was
    // before it was replaced; the destructor puts it back.
    QList<SeedNode> saved = NodeDirectory::seeds();
    explicit Seeds(const QStringList &urls)
    {
        QList<SeedNode> table;
        const QStringList labels{QStringLiteral("orvane-us"), QStringLiteral("orvane-uk"),
                                 QStringLiteral("orvane-east")};
        // Labels are given by position, and every URL past the third is labelled "extra". For
        // example, two URLs map orvane-us to the first and orvane-uk to the second.
        for (int i = 0; i < urls.size(); ++i)
            table.append({labels.value(i, QStringLiteral("extra")), urls[i]});
        NodeDirectory::setSeeds(table);
    }
    ~Seeds() { NodeDirectory::setSeeds(saved); }
};

// Mints an identity sealed with kPassword into the in-memory secure store. devicePrompt sets
// whether the fake local authentication claims a prompt exists.
struct Fixture {
    MemoryPlatform platform;
    FakeRouter router;
    OrvaneIdentity identity;

    explicit Fixture(bool devicePrompt = false)
        : identity(await(OrvaneIdentity::mint(platform.secureStore, vault::Password(kPassword))))
    {
        platform.localAuth->supported = devicePrompt;
    }
    // The session is reset through the class rather than the instance, so it would outlive a
    // fixture. Resetting it here keeps one test's session out of the next.
    ~Fixture() { OrvaneIdentity::resetSession(); }

    SettingsScreen *open()
    {
        // The screen is opened under the hub label "orvane-us", which openPeer later looks up in
        // the seed table.
        auto *screen = new SettingsScreen(platform.platform(), identity, QStringLiteral("orvane-us"),
                                          QStringLiteral("http://127.0.0.1:9"), &router);
        screen->setParent(&router);
        // Waiting for the nickname to load means each test starts from a settled screen.
        EXPECT_TRUE(eventually([&] { return screen->nicknameLoaded(); }, std::chrono::seconds(30)));
        return screen;
    }
};

// Runs `action` and waits for the named action to end; gives whether it did its work.
bool ends(SettingsScreen &screen, const QString &name, const std::function<void()> &action)
{
    // The spy is created before the action runs, so an end reported synchronously is caught too.
    QSignalSpy finished(&screen, &SettingsScreen::actionFinished);
    action();
    auto found = [&]() -> std::optional<bool> {
        // The first end carrying this name decides the result. Ends of other actions are ignored.
        for (const auto &args : finished)
            if (args.at(0).toString() == name)
                return args.at(1).toBool();
        return std::nullopt;
    };
    EXPECT_TRUE(eventually([&] { return found().has_value(); }, std::chrono::seconds(60)))
        << "no end of " << name.toStdString();
    // When no matching end arrives within 60 s, the failed expectation above is recorded and the
    // result is false.
    return found().value_or(false);
}

QString lastToast(const FakeRouter &router)
{
    // Returns an empty string when no toast was shown.
    return router.toasts.isEmpty() ? QString() : router.toasts.last().message;
}

} // namespace

TEST(SettingsTexts, TagsSizesAndThePeersNode)
{
    EXPECT_EQ(SettingsScreen::signInTagFor(QStringLiteral("mira"), QStringLiteral("ab12")),
              QStringLiteral("mira#ab12"));
    // Nickname missing and nickname empty give the same placeholder tag.
    EXPECT_EQ(SettingsScreen::signInTagFor(std::nullopt, QStringLiteral("ab12")),
              QStringLiteral("(no nickname yet) · #ab12"));
    EXPECT_EQ(SettingsScreen::signInTagFor(QString(), QStringLiteral("ab12")),
              QStringLiteral("(no nickname yet) · #ab12"));
    // 3000 characters show as "2.9 KB", which fits division by 1024 (2.93) shown to one decimal
    // place.
    EXPECT_EQ(AccountSecrets::exportSizeFor(QString(3000, QLatin1Char('x'))),
              QStringLiteral("2.9 KB. Paste this into the new install's first-run screen."));

    // With two seeds, "orvane-uk" labels the second URL. An unknown label such as "node7" falls
    // back to the URL that is passed in.
    Seeds seeds({QStringLiteral("http://a.example"), QStringLiteral("http://b.example")});
    EXPECT_EQ(SettingsScreen::peerNodeFor(QStringLiteral("orvane-uk"), QStringLiteral("http://c.example")),
              QStringLiteral("http://b.example"));
    EXPECT_EQ(SettingsScreen::peerNodeFor(QStringLiteral("node7"), QStringLiteral("http://c.example")),
              QStringLiteral("http://c.example"));
}

TEST(SettingsScreenTest, WithoutADevicePromptTheLockStaysOffAndSaysWhy)
{
    // A one-entry seed table replaces the built-in one for the length of the test.
    Seeds none({QStringLiteral("http://127.0.0.1:9")});
    Fixture f(false);
    SettingsScreen *screen = f.open();
    EXPECT_FALSE(screen->appLock()->lockLoading());
    EXPECT_FALSE(screen->appLock()->lockAvailable());
    EXPECT_TRUE(screen->appLock()->lockNote().contains(QStringLiteral("no fingerprint or PIN")));
    // With no prompt the switch is inert: nothing goes busy and no password is stashed.
    screen->appLock()->setLock(true);
    EXPECT_FALSE(screen->appLock()->lockBusy());
    EXPECT_FALSE(await(Security(f.platform.secureStore, f.platform.preferences, f.platform.localAuth).hasBioStash()));
    // No nickname anywhere: the tag says so.
    EXPECT_EQ(screen->nicknameTitle(), QStringLiteral("Pick a nickname"));
    EXPECT_EQ(screen->nicknameSubtitle(),
              QStringLiteral("Sign-in tag: (no nickname yet) · #%1 · tap to change").arg(f.identity.disc()));
}

// The switch names what the platform's prompt asks for: a phone's fingerprint
// or PIN, a computer's system password.
TEST(SettingsScreenTest, TheLockSaysWhatThePromptAsksFor)
{
    Seeds none({QStringLiteral("http://127.0.0.1:9")});
    // Each case pairs a prompt kind, and whether a prompt is supported, with the label and note
    // the switch must show.
    struct Case {
        const char *what;
        LocalAuth::Kind kind;
        bool prompt;
        QString label;
        QString note;
    };
    const Case cases[] = {
        {"a phone", LocalAuth::Kind::Biometric, true, QStringLiteral("Require fingerprint / PIN to open"),
         QStringLiteral("Off by default. Changing this asks for your phone’s biometrics first.")},
        {"a computer with polkit", LocalAuth::Kind::SystemPassword, true,
         QStringLiteral("Require your system password (or fingerprint) to open"),
         QStringLiteral("Off by default. Changing this asks for your system password first.")},
        {"a computer without polkit", LocalAuth::Kind::SystemPassword, false,
         QStringLiteral("Require your system password (or fingerprint) to open"),
         QStringLiteral("This computer offers no system password prompt ORVANE can use here, so you type your "
                        "password.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.prompt);
        // The kind is set after the fixture is built but before the screen opens, since the screen
        // reads it while loading.
        f.platform.localAuth->promptKind = c.kind;
        SettingsScreen *screen = f.open();
        ASSERT_TRUE(eventually([&] { return !screen->appLock()->lockLoading(); }));
        EXPECT_EQ(screen->appLock()->lockAvailable(), c.prompt);
        EXPECT_EQ(screen->appLock()->lockLabel(), c.label);
        EXPECT_EQ(screen->appLock()->lockNote(), c.note);
    }
}

TEST(SettingsScreenTest, TheLockFollowsThePromptAndStashesTheSessionPassword)
{
    Seeds none({QStringLiteral("http://127.0.0.1:9")});
    Fixture f(true);
    Security security(f.platform.secureStore, f.platform.preferences, f.platform.localAuth);
    SettingsScreen *screen = f.open();
    ASSERT_TRUE(screen->appLock()->lockAvailable());

    // A failed prompt leaves the lock off and reports it, with a false result from the action.
    f.platform.localAuth->nextOutcome = LocalAuth::Outcome::Failed;
    EXPECT_FALSE(ends(*screen, QStringLiteral("lock"), [&] { screen->appLock()->setLock(true); }));
    EXPECT_EQ(lastToast(f.router), QStringLiteral("Fingerprint not verified — lock unchanged"));
    EXPECT_FALSE(screen->appLock()->lockOn());

    f.platform.localAuth->nextOutcome = LocalAuth::Outcome::Passed;
    EXPECT_TRUE(ends(*screen, QStringLiteral("lock"), [&] { screen->appLock()->setLock(true); }));
    EXPECT_TRUE(screen->appLock()->lockOn());
    EXPECT_TRUE(await(security.bioLock()));
    // Turning the lock on stashes the session's password, and it can be read back without a
    // prompt.
    EXPECT_EQ(await(Security::readPwUnauthForIsolate(f.platform.secureStore)), kPassword);
    EXPECT_EQ(f.platform.localAuth->reasons.last(), QStringLiteral("Scan your fingerprint to turn the lock on"));

    EXPECT_TRUE(ends(*screen, QStringLiteral("lock"), [&] { screen->appLock()->setLock(false); }));
    EXPECT_FALSE(await(security.bioLock()));
    // Turning the lock off clears the stash as well as the flag.
    EXPECT_FALSE(await(security.hasBioStash()));
    EXPECT_EQ(lastToast(f.router), QStringLiteral("App lock off — you'll type your password to open"));
}

TEST(SettingsScreenTest, OnAComputerTheLockToastsNameTheSystemPassword)
{
    Seeds none({QStringLiteral("http://127.0.0.1:9")});
    Fixture f(true);
    f.platform.localAuth->promptKind = LocalAuth::Kind::SystemPassword;
    SettingsScreen *screen = f.open();
    ASSERT_TRUE(eventually([&] { return !screen->appLock()->lockLoading(); }));
    // A cancelled prompt on a computer uses generic wording rather than the fingerprint wording.
    f.platform.localAuth->nextOutcome = LocalAuth::Outcome::Cancelled;
    EXPECT_FALSE(ends(*screen, QStringLiteral("lock"), [&] { screen->appLock()->setLock(true); }));
    EXPECT_EQ(lastToast(f.router), QStringLiteral("Not confirmed — lock unchanged"));
    f.platform.localAuth->nextOutcome = LocalAuth::Outcome::Passed;
    EXPECT_TRUE(ends(*screen, QStringLiteral("lock"), [&] { screen->appLock()->setLock(true); }));
    EXPECT_EQ(lastToast(f.router), QStringLiteral("App lock on — your system password will open the app"));
}

TEST(SettingsScreenTest, PasswordRulesAndTheWrongCurrentPassword)
{
    Seeds none({QStringLiteral("http://127.0.0.1:9")});
    Fixture f;
    SettingsScreen *screen = f.open();
    // These two checks fail at once, without any action running, so no end needs to be awaited.
    screen->secrets()->changePassword(kPassword, QStringLiteral("short"), QStringLiteral("short"));
    EXPECT_EQ(screen->secrets()->dialogError(), QStringLiteral("New password must be at least 8 characters"));
    // The two entries differ only in the case of the last letter, and the check notices.
    screen->secrets()->changePassword(kPassword, QStringLiteral("long enough"), QStringLiteral("long enougH"));
    EXPECT_EQ(screen->secrets()->dialogError(), QStringLiteral("New passwords don't match"));
    EXPECT_FALSE(ends(*screen, QStringLiteral("password"), [&] {
        screen->secrets()->changePassword(QStringLiteral("not it at all"), QStringLiteral("long enough"),
                                          QStringLiteral("long enough"));
    }));
    EXPECT_EQ(screen->secrets()->dialogError(), QStringLiteral("Wrong current password"));

    // A store that holds no sealed bundle is not the password's fault.
    await(f.platform.secureStore->remove(keys::secretSeed));
    // With the sealed seed removed, the change fails with an error other than "Wrong current
    // password".
    EXPECT_FALSE(ends(*screen, QStringLiteral("password"), [&] {
        screen->secrets()->changePassword(kPassword, QStringLiteral("long enough"), QStringLiteral("long enough"));
    }));
    EXPECT_NE(screen->secrets()->dialogError(), QStringLiteral("Wrong current password"));
    EXPECT_FALSE(screen->secrets()->dialogError().isEmpty());
}

TEST(SettingsScreenTest, BackupAndExportAskForThePasswordWhereNoPromptExists)
{
    Seeds none({QStringLiteral("http://127.0.0.1:9")});
    Fixture f;
    // The fake share sheet reports that it fell back to the clipboard, which is why the
    // clipboard's secret flag is checked below.
    f.platform.shareSheet->outcome = ShareSheet::Outcome::CopiedToClipboard;
    SettingsScreen *screen = f.open();

    // An empty password fails with an error and a wrong one with "Wrong password"; neither shares
    // anything.
    EXPECT_FALSE(ends(*screen, QStringLiteral("backup"), [&] { screen->secrets()->backup(QString()); }));
    EXPECT_FALSE(screen->secrets()->dialogError().isEmpty());
    EXPECT_FALSE(ends(*screen, QStringLiteral("backup"), [&] { screen->secrets()->backup(QStringLiteral("guess")); }));
    EXPECT_EQ(screen->secrets()->dialogError(), QStringLiteral("Wrong password"));
    EXPECT_TRUE(f.platform.shareSheet->shared.isEmpty());

    // dialogDone fires once for each backup that succeeds. It is counted to show that failures
    // leave the dialog open.
    QSignalSpy done(screen, &SettingsScreen::dialogDone);
    EXPECT_TRUE(ends(*screen, QStringLiteral("backup"), [&] { screen->secrets()->backup(kPassword); }));
    ASSERT_EQ(f.platform.shareSheet->shared.size(), 1);
    EXPECT_EQ(f.platform.shareSheet->shared[0].subject, QStringLiteral("My ORVANE encrypted backup"));
    // Fell back to the clipboard: marked secret there.
    EXPECT_TRUE(f.platform.clipboard->secret());
    EXPECT_EQ(done.count(), 1);

    // The same backup to a file instead, only this user's to read, even
    // where a file others could read stood before.
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("backup.txt"));
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write("an older, longer file that everyone could read\n");
        before.close();
        // The older file is readable by group and others; the backup written over it must not keep
        // those bits.
        ASSERT_TRUE(before.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ReadOther));
        EXPECT_TRUE(ends(*screen, QStringLiteral("backup"),
                         [&] { screen->secrets()->backupToFile(kPassword, QUrl::fromLocalFile(path)); }));
        EXPECT_EQ(f.platform.shareSheet->shared.size(), 1) << "saved, not shared";
        EXPECT_EQ(done.count(), 2);
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        // The saved file holds exactly the text that was shared before.
        EXPECT_EQ(QString::fromUtf8(saved.readAll()), f.platform.shareSheet->shared[0].text);
        // The ReadUser and WriteUser bits are masked out, because Qt may report them alongside the
        // owner bits; what remains must be the owner's read and write only.
        EXPECT_EQ(saved.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A place that cannot be written: the dialog stays open with a toast.
        EXPECT_FALSE(ends(*screen, QStringLiteral("backup"), [&] {
            // The path runs through folders that do not exist, so the save fails and dialogDone
            // stays at 2.
            screen->secrets()->backupToFile(kPassword,
                                            QUrl::fromLocalFile(dir.filePath(QStringLiteral("no/such/dir/b.txt"))));
        }));
        EXPECT_EQ(done.count(), 2);
        EXPECT_TRUE(lastToast(f.router).startsWith(QStringLiteral("Couldn't save the backup: ")));
    }

    EXPECT_TRUE(ends(*screen, QStringLiteral("export"), [&] { screen->secrets()->exportAll(kPassword); }));
    // The export text begins with the migration marker and passes the payload check.
    ASSERT_TRUE(screen->secrets()->exportText().startsWith(OrvaneMigration::magic));
    EXPECT_TRUE(OrvaneMigration::looksLikePayload(screen->secrets()->exportText()));
    screen->secrets()->copyExport();
    EXPECT_EQ(f.platform.clipboard->text(), screen->secrets()->exportText());
    EXPECT_TRUE(f.platform.clipboard->secret());

    // Saved to a file only this user can read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.txt"));
    EXPECT_TRUE(
        ends(*screen, QStringLiteral("save"), [&] { screen->secrets()->saveExportTo(QUrl::fromLocalFile(path)); }));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), screen->secrets()->exportText());
    // No group or other bits may be set on the exported file.
    EXPECT_EQ(saved.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    saved.close();

    // Saving over it on a full disk fails and says so; the earlier export
    // is still there, whole, and nothing half-written lies beside it.
    const QByteArray before = screen->secrets()->exportText().toUtf8();
    {
        // The simulated full disk lasts only until the end of this block.
        DiskFull full;
        EXPECT_FALSE(
            ends(*screen, QStringLiteral("save"), [&] { screen->secrets()->saveExportTo(QUrl::fromLocalFile(path)); }));
    }
    EXPECT_TRUE(f.router.toasts.last().err);
    EXPECT_TRUE(f.router.toasts.last().message.contains(QStringLiteral("earlier file there is unchanged")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
    // Hidden files are listed too, so a leftover temporary file would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("export.txt")});
    screen->secrets()->forgetExport();
    EXPECT_TRUE(screen->secrets()->exportText().isEmpty());
}

TEST(SettingsScreenTest, AnUnsealedSeedIsNeverExported)
{
    Seeds none({QStringLiteral("http://127.0.0.1:9")});
    Fixture f(true);
    // A raw 64-character value replaces the sealed bundle; export must refuse it rather than write
    // it out.
    await(f.platform.secureStore->write(keys::secretSeed, QString(64, QLatin1Char('a'))));
    SettingsScreen *screen = f.open();
    EXPECT_FALSE(ends(*screen, QStringLiteral("export"), [&] { screen->secrets()->exportAll(QString()); }));
    EXPECT_TRUE(lastToast(f.router).startsWith(QStringLiteral("Export failed: ")));
    EXPECT_TRUE(lastToast(f.router).endsWith(QStringLiteral("No encrypted bundle to export")));
    EXPECT_TRUE(screen->secrets()->exportText().isEmpty());
}

TEST(SettingsScreenTest, NicknamesMapPinsAndTheScreensResults)
{
    Seeds none({QStringLiteral("http://127.0.0.1:9")});
    Fixture f;
    SettingsScreen *screen = f.open();

    // Rejected: 21 characters, an inner space, a dot, and whitespace alone.
    for (const QString &bad :
         {QString(21, QLatin1Char('a')), QStringLiteral("two words"), QStringLiteral("mira.k"), QStringLiteral("   ")})
        EXPECT_EQ(screen->saveNickname(bad), QStringLiteral("1–20 chars · letters, digits, _ or -"))
            << bad.toStdString();
    // No node to publish to: kept on the device and shown.
    EXPECT_FALSE(ends(*screen, QStringLiteral("nickname"),
                      [&] { EXPECT_EQ(screen->saveNickname(QStringLiteral(" mira_k ")), QString()); }));
    // The surrounding spaces are trimmed, so "mira_k" is the nickname saved on the device.
    EXPECT_EQ(lastToast(f.router), QStringLiteral("Saved locally — couldn't reach a node to publish"));
    EXPECT_EQ(screen->signInTag(), QStringLiteral("mira_k#") + f.identity.disc());
    EXPECT_EQ(await(AccountRecords::savedHandle(f.platform.secureStore)), QStringLiteral("mira_k"));

    // The map label: required (1–32) only while the pin is on.
    const QString long33(33, QLatin1Char('x'));
    // A 33-character label is rejected while the pin is on, but accepted and stored once the pin
    // is off.
    EXPECT_EQ(screen->saveMapOptIn(true, long33), QStringLiteral("Pick a label (1–32 chars) or turn the toggle off."));
    EXPECT_EQ(screen->saveMapOptIn(false, long33), QString());
    EXPECT_EQ(lastToast(f.router), QStringLiteral("Map opt-in off — pin decays within ~5 minutes."));
    EXPECT_TRUE(eventually([&] { return await(MapOptIn::label(f.platform.preferences)) == long33; }));
    EXPECT_FALSE(await(MapOptIn::enabled(f.platform.preferences)));

    // The brain tile opens the brain settings.
    screen->openBrain();
    EXPECT_EQ(f.router.pushes.last().route, Route::BrainSettings);
    f.router.closeTop();

    // The peer tile opens the mesh backup screen on the seed node of the hub's label.
    screen->openPeer();
    EXPECT_EQ(f.router.pushes.last().route, Route::MeshBackup);
    // The pushed page's controller must be the mesh backup screen.
    auto *peer = qobject_cast<MeshBackupScreen *>(f.router.pushes.last().controller.data());
    ASSERT_NE(peer, nullptr);
    // The peer screen's node is the seed matching the hub label "orvane-us", with an empty
    // fallback.
    EXPECT_EQ(peer->nodeUrl(), SettingsScreen::peerNodeFor(QStringLiteral("orvane-us"), QString()));
    f.router.closeTop();

    // Open by id: spaces do nothing; an id is normalised.
    auto page = f.router.push(Route::Settings, screen);
    screen->openById(QStringLiteral("   "));
    // Only the Settings page pushed above is open; the blank id opened nothing.
    EXPECT_EQ(f.router.open.size(), 1);
    screen->openById(QStringLiteral("  Atlas  "));
    // The id is trimmed and lowercased, and the page resolves with "atlas".
    EXPECT_EQ(await(std::move(page)).toString(), QStringLiteral("atlas"));
}

#ifdef ORVANE_HAVE_DEVNODE

using orvane::test::LocalNode;

TEST(SettingsScreenFlow, APasswordChangeRepublishesTheAccountAndTheStashFollows)
{
    // A local node serves as the only seed, so publishing succeeds.
    LocalNode local;
    Seeds seeds({local.url()});
    Fixture f(true);
    Security security(f.platform.secureStore, f.platform.preferences, f.platform.localAuth);
    SettingsScreen *screen = f.open();

    EXPECT_TRUE(ends(*screen, QStringLiteral("nickname"),
                     [&] { EXPECT_EQ(screen->saveNickname(QStringLiteral("mira")), QString()); }));
    EXPECT_EQ(lastToast(f.router), QStringLiteral("Nickname set: mira#") + f.identity.disc());
    EXPECT_TRUE(ends(*screen, QStringLiteral("lock"), [&] { screen->appLock()->setLock(true); }));

    const QString next = QStringLiteral("battery staple");
    EXPECT_TRUE(
        ends(*screen, QStringLiteral("password"), [&] { screen->secrets()->changePassword(kPassword, next, next); }));
    EXPECT_EQ(lastToast(f.router), QStringLiteral("Password changed"));
    // The stash now holds the new password, not the old one.
    EXPECT_EQ(await(Security::readPwUnauthForIsolate(f.platform.secureStore)), next);
    // The mesh copy opens with the new password, and no longer with the old.
    const auto pulled = await(AccountRecords::openByHandle(QStringLiteral("mira"), {local.url()}, next));
    EXPECT_EQ(pulled.identity.pubHex(), f.identity.pubHex());
    // The mesh record now opens only with the new password.
    EXPECT_TRUE(failureOf(AccountRecords::openByHandle(QStringLiteral("mira"), {local.url()}, kPassword)).has_value());

    // Another screen finds the nickname on the mesh when the device forgot it.
    await(f.platform.secureStore->remove(QStringLiteral("orvane_handle")));
    // The nickname was removed from the device, so the new screen can only have found it on the
    // mesh.
    SettingsScreen *again = f.open();
    EXPECT_EQ(again->nickname(), QStringLiteral("mira"));
}

#endif
