#include "platform/desktop/desktop_paths.h"
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/desktop_secure_store.h"
#include "platform/desktop/desktop_share_sheet.h"
#include "platform/desktop/file_secure_store.h"
#include "platform/desktop/profile.h"
#include "platform/desktop/qt_clipboard.h"
#include "platform/desktop/qt_connectivity.h"
#include "platform/desktop/settings_preference_store.h"
#include "services/account/migration.h"
#include "services/account/orvane_identity.h"
#include "vault/crypto.h"

#include "support/await.h"
#include "support/disk_full.h"
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using orvane::test::await;
using namespace std::chrono_literals;
using orvane::test::DiskFull;

namespace {

// Points the keyring client at a bus that does not exist, so the probe meets
// "no keyring" even on a developer's desktop with a real one.
void withoutKeyring()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-test-bus");
}

QString fileStorePath(const QTemporaryDir &dir)
{
    return QDir(dir.path()).absoluteFilePath(QStringLiteral("profile/secure_store.json"));
}

constexpr char Bundle[] = R"({"v":1,"salt":"AAAA","nonce":"BBBB","ct":"CCCC","tag":"DDDD"})";

} // namespace

// ---------------------------------------------------------------- file store

TEST(FileSecureStore, RoundTripSurvivesReopen)
{
    QTemporaryDir dir;
    {
        FileSecureStore store(fileStorePath(dir));
        EXPECT_EQ(await(store.read(QStringLiteral("orvane_secret_seed"))), std::nullopt);
        await(store.write(QStringLiteral("orvane_secret_seed"), QString::fromLatin1(Bundle)));
        await(store.write(QStringLiteral("orvane_handle"), QStringLiteral("zoë")));
        await(store.write(QStringLiteral("orvane_handle"), QStringLiteral("zoë two"))); // overwrite
        await(store.remove(QStringLiteral("never_written")));                           // absent: fine
    }
    FileSecureStore reopened(fileStorePath(dir));
    EXPECT_EQ(await(reopened.read(QStringLiteral("orvane_secret_seed"))), QString::fromLatin1(Bundle));
    EXPECT_EQ(await(reopened.read(QStringLiteral("orvane_handle"))), QStringLiteral("zoë two"));
    EXPECT_TRUE(await(reopened.contains(QStringLiteral("orvane_handle"))));

    await(reopened.remove(QStringLiteral("orvane_handle")));
    FileSecureStore third(fileStorePath(dir));
    EXPECT_EQ(await(third.read(QStringLiteral("orvane_handle"))), std::nullopt);
    EXPECT_EQ(await(third.read(QStringLiteral("orvane_secret_seed"))), QString::fromLatin1(Bundle));
}

TEST(FileSecureStore, FileAndDirectoryAreOwnerOnly)
{
    QTemporaryDir dir;
    FileSecureStore store(fileStorePath(dir));
    await(store.write(QStringLiteral("orvane_handle"), QStringLiteral("zoe")));
    // Rewrite through the atomic path a second time: the replacement file must
    // not fall back to the default (umask) permissions.
    await(store.write(QStringLiteral("orvane_handle"), QStringLiteral("zoe2")));

    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Owner, group and other bits (Qt adds "current user" bits that mirror the owner).
    const auto all = QFileDevice::Permissions(0x7077);
    EXPECT_EQ(QFileInfo(store.path()).permissions() & all, owner);
    EXPECT_EQ(QFileInfo(QFileInfo(store.path()).absolutePath()).permissions() & all, owner | QFileDevice::ExeOwner);
}

TEST(FileSecureStore, RefusesSecretsInTheClear)
{
    struct Case {
        const char *key;
        QString value;
        QString message; // how the refusal starts
    };
    const Case refused[] = {
        // The app-lock password would be sealed under the key it unlocks.
        {"orvane_bio_pw", QStringLiteral("hunter22"), QStringLiteral("This device has no secure key store")},
        // Sealed under the account, and so not before an unlock.
        {"orvane_brain_config", QStringLiteral(R"({"provider":"openai","key":"sk-secret"})"),
         QStringLiteral("This device has no system keyring, so ORVANE keeps this secret sealed")},
        // A raw seed of an earlier install is the identity itself.
        {"orvane_secret_seed", QStringLiteral("  00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff\n"),
         QStringLiteral("This device has no secure key store")},
    };
    QTemporaryDir dir;
    FileSecureStore store(fileStorePath(dir));
    for (const auto &c : refused) {
        SCOPED_TRACE(c.key);
        try {
            await(store.write(QString::fromLatin1(c.key), c.value));
            ADD_FAILURE() << "write was accepted";
        } catch (const StoreError &e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.what();
        }
        EXPECT_EQ(await(store.read(QString::fromLatin1(c.key))), std::nullopt);
    }
    // Nothing of the refused values reached the disk.
    QFile file(store.path());
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("hunter22"));
        EXPECT_FALSE(bytes.contains("sk-secret"));
    }
}

TEST(FileSecureStore, TheBrainKeyIsSealedUnderTheAccountAndOpensOnlyWithIt)
{
    QTemporaryDir dir;
    const QString brain = QStringLiteral(R"({"provider":"openai","token":"sk-sealed-here"})");
    const QString key = QStringLiteral("orvane_brain_config");
    const vault::SecretBytes account(QByteArray(32, '\x11'));
    {
        FileSecureStore store(fileStorePath(dir));
        EXPECT_TRUE(store.needsAccountKey(key));
        EXPECT_FALSE(store.needsAccountKey(QStringLiteral("orvane_handle")));
        store.setAccountKey(account);
        EXPECT_FALSE(store.needsAccountKey(key));
        await(store.write(key, brain));
        await(store.write(QStringLiteral("orvane_handle"), QStringLiteral("zoe")));
        EXPECT_EQ(await(store.read(key)), brain);
    }
    QFile file(fileStorePath(dir));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    file.close();
    EXPECT_FALSE(onDisk.contains("sk-sealed-here"));
    EXPECT_FALSE(onDisk.contains("openai"));

    // After a restart: locked until the account's key comes; another
    // account's key finds nothing of its own there.
    FileSecureStore reopened(fileStorePath(dir));
    EXPECT_THROW(await(reopened.read(key)), StoreError);
    EXPECT_EQ(await(reopened.read(QStringLiteral("orvane_handle"))), QStringLiteral("zoe"));
    reopened.setAccountKey(vault::SecretBytes(QByteArray(32, '\x22')));
    EXPECT_EQ(await(reopened.read(key)), std::nullopt);
    reopened.setAccountKey(account);
    EXPECT_EQ(await(reopened.read(key)), brain);
    // Sign-out: sealed again.
    reopened.setAccountKey({});
    EXPECT_THROW(await(reopened.read(key)), StoreError);

    // A sealed entry copied under another name does not open there.
    QJsonObject entries = QJsonDocument::fromJson(onDisk).object();
    entries.insert(QStringLiteral("orvane_brain_config_copy"), entries.value(key));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(entries).toJson());
    file.close();
    reopened.setAccountKey(account);
    EXPECT_EQ(await(reopened.read(QStringLiteral("orvane_brain_config_copy"))), std::nullopt);
}

// An account moves to a machine without a keyring, brain key and all, and
// opens there after a restart.
TEST(FileSecureStore, AnExportWithABrainKeyImportsAndOpensAfterARestart)
{
    vault::initialize();
    const QString password = QStringLiteral("correct horse");
    const QString brain = QStringLiteral(R"({"provider":"anthropic","token":"sk-ant-moving"})");
    QTemporaryDir dir;

    // The other machine (its own file store, signed in).
    auto source = std::make_shared<FileSecureStore>(dir.filePath(QStringLiteral("old/secure_store.json")));
    const OrvaneIdentity minted = await(OrvaneIdentity::mint(source, password));
    await(source->write(keys::handle, QStringLiteral("vesper")));
    await(source->write(keys::brainConfig, brain));
    const QString payload = await(OrvaneMigration::exportPayload(source));
    OrvaneIdentity::resetSession();

    // This one: nobody signed in, so the brain key cannot be sealed yet.
    const QString path = dir.filePath(QStringLiteral("new/secure_store.json"));
    auto store = std::make_shared<FileSecureStore>(path);
    EXPECT_TRUE(OrvaneMigration::needsPassword(*store, payload));
    EXPECT_THROW(await(OrvaneMigration::importPayload(store, payload)), StateError);
    EXPECT_THROW(await(OrvaneMigration::importPayload(store, payload, vault::Password(QStringLiteral("wrong")))),
                 vault::AuthenticationError);
    EXPECT_FALSE(QFileInfo::exists(path)); // nothing written
    const auto result = await(OrvaneMigration::importPayload(store, payload, vault::Password(password)));
    EXPECT_EQ(result.written, 3);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("sk-ant-moving"));

    // A restart: a fresh store on the same file, opened by signing in.
    auto restarted = std::make_shared<FileSecureStore>(path);
    EXPECT_EQ(await(OrvaneIdentity::peek(restarted)), IdentityState::Encrypted);
    const OrvaneIdentity opened = await(OrvaneIdentity::unlock(restarted, vault::Password(password)));
    EXPECT_EQ(opened.pubHex(), minted.pubHex());
    EXPECT_EQ(await(restarted->read(keys::brainConfig)), brain);
    EXPECT_EQ(await(restarted->read(keys::handle)), QStringLiteral("vesper"));
    OrvaneIdentity::resetSession();
}

TEST(FileSecureStore, AWriteOnAFullDiskLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    FileSecureStore store(fileStorePath(dir));
    await(store.write(QStringLiteral("orvane_secret_seed"), QString::fromLatin1(Bundle)));
    QFile file(store.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        DiskFull full;
        EXPECT_THROW(await(store.write(QStringLiteral("orvane_handle"), QStringLiteral("zoe"))), StoreError);
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(QDir(QFileInfo(store.path()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("secure_store.json")});
    EXPECT_EQ(await(store.read(QStringLiteral("orvane_secret_seed"))), QString::fromLatin1(Bundle));
}

TEST(FileSecureStore, DamagedFileIsAStoreError)
{
    QTemporaryDir dir;
    const QString path = fileStorePath(dir);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();

    FileSecureStore store(path);
    EXPECT_THROW(await(store.read(QStringLiteral("orvane_handle"))), StoreError);
    // A write must not silently replace what may still be the user's bundle.
    EXPECT_THROW(await(store.write(QStringLiteral("orvane_handle"), QStringLiteral("x"))), StoreError);
}

// ---------------------------------------------------------- preference store

TEST(SettingsPreferenceStore, TypedValuesRoundTripAcrossInstances)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    {
        SettingsPreferenceStore writer(path);
        writer.setString(QStringLiteral("s"), QStringLiteral("true")); // a text that looks like a bool
        writer.setString(QStringLiteral("s42"), QStringLiteral("42")); // ... and like an int
        writer.setString(QStringLiteral("empty"), QString());
        writer.setBool(QStringLiteral("node_directory.flag"), true);
        writer.setBool(QStringLiteral("off"), false);
        writer.setInt(QStringLiteral("peer.cap"), 5'000'000'000LL); // beyond 32 bits
        writer.setInt(QStringLiteral("neg"), -7);
        writer.setStringList(QStringLiteral("list"), {QStringLiteral("a, b"), QStringLiteral("\"q\""), QString()});
        writer.setStringList(QStringLiteral("one"), {QStringLiteral("only")});
        writer.setStringList(QStringLiteral("none"), {});
    }
    SettingsPreferenceStore reader(path);

    EXPECT_EQ(reader.getString(QStringLiteral("s")), QStringLiteral("true"));
    EXPECT_EQ(reader.getString(QStringLiteral("s42")), QStringLiteral("42"));
    EXPECT_EQ(reader.getString(QStringLiteral("empty")), QString());
    EXPECT_EQ(reader.getBool(QStringLiteral("node_directory.flag")), true);
    EXPECT_EQ(reader.getBool(QStringLiteral("off")), false);
    EXPECT_EQ(reader.getInt(QStringLiteral("peer.cap")), 5'000'000'000LL);
    EXPECT_EQ(reader.getInt(QStringLiteral("neg")), -7);
    EXPECT_EQ(reader.getStringList(QStringLiteral("list")),
              (QStringList{QStringLiteral("a, b"), QStringLiteral("\"q\""), QString()}));
    EXPECT_EQ(reader.getStringList(QStringLiteral("one")), QStringList{QStringLiteral("only")});
    EXPECT_EQ(reader.getStringList(QStringLiteral("none")), QStringList{});

    // Wrong-typed reads answer nothing, whatever the text looks like.
    struct Mismatch {
        const char *key;
        bool asString, asBool, asInt, asList;
    };
    const Mismatch table[] = {
        {"s", true, false, false, false},
        {"s42", true, false, false, false},
        {"node_directory.flag", false, true, false, false},
        {"peer.cap", false, false, true, false},
        {"one", false, false, false, true},
        {"missing", false, false, false, false},
    };
    for (const auto &m : table) {
        SCOPED_TRACE(m.key);
        const QString key = QString::fromLatin1(m.key);
        EXPECT_EQ(reader.getString(key).has_value(), m.asString);
        EXPECT_EQ(reader.getBool(key).has_value(), m.asBool);
        EXPECT_EQ(reader.getInt(key).has_value(), m.asInt);
        EXPECT_EQ(reader.getStringList(key).has_value(), m.asList);
    }
}

TEST(SettingsPreferenceStore, HandWrittenUntaggedValuesAnswerNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nplain=true\nnum=12\nbadint=i:12x\nbadlist=l:[1,2]\n");
    file.close();

    SettingsPreferenceStore store(path);
    for (const char *key : {"plain", "num", "badint", "badlist"}) {
        SCOPED_TRACE(key);
        const QString k = QString::fromLatin1(key);
        EXPECT_TRUE(store.contains(k));
        EXPECT_EQ(store.getBool(k), std::nullopt);
        EXPECT_EQ(store.getInt(k), std::nullopt);
        EXPECT_EQ(store.getString(k), std::nullopt);
        EXPECT_EQ(store.getStringList(k), std::nullopt);
    }
}

TEST(SettingsPreferenceStore, ReloadSeesAnotherInstancesWritesAndRemovals)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    SettingsPreferenceStore app(path);
    SettingsPreferenceStore peer(path); // the background peer, on the same file

    app.setBool(QStringLiteral("peer.wifi_only"), false);
    app.setString(QStringLiteral("gone"), QStringLiteral("x"));
    peer.reload();
    EXPECT_EQ(peer.getBool(QStringLiteral("peer.wifi_only")), false);

    peer.setBool(QStringLiteral("peer.wifi_only"), true);
    peer.setInt(QStringLiteral("peer.count"), 3);
    peer.remove(QStringLiteral("gone"));
    app.reload();
    EXPECT_EQ(app.getBool(QStringLiteral("peer.wifi_only")), true);
    EXPECT_EQ(app.getInt(QStringLiteral("peer.count")), 3);
    EXPECT_FALSE(app.contains(QStringLiteral("gone")));
    QStringList keys = app.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("peer.count"), QStringLiteral("peer.wifi_only")}));
}

TEST(SettingsPreferenceStore, AFailedWriteLeavesTheFileAndTheStoreAsTheyWere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    SettingsPreferenceStore store(path);
    store.setString(QStringLiteral("drafts.atlas"), QStringLiteral(R"({"plan.md":"dig"})"));
    const auto onDisk = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = onDisk();
    ASSERT_FALSE(before.isEmpty());

    using Change = std::function<void(SettingsPreferenceStore &)>;
    const std::pair<const char *, Change> changes[] = {
        {"a new value",
         [](auto &s) { s.setString(QStringLiteral("drafts.atlas"), QStringLiteral("{\"plan.md\":\"rake\"}")); }},
        {"a new key", [](auto &s) { s.setStringList(QStringLiteral("imgcat.atlas"), {QStringLiteral("x")}); }},
        // Larger than the file system's buffers: written in one go, cut short.
        {"a long text", [](auto &s) { s.setString(QStringLiteral("drafts.atlas"), QString(64 * 1024, u'x')); }},
        {"a removal", [](auto &s) { s.remove(QStringLiteral("drafts.atlas")); }},
    };
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        {
            DiskFull full;
            EXPECT_THROW(change(store), StoreError);
        }
        // The file is whole, nothing half-written lies beside it, and the
        // store shows what the file holds.
        EXPECT_EQ(onDisk(), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("preferences.ini")});
        EXPECT_EQ(store.getString(QStringLiteral("drafts.atlas")), QStringLiteral(R"({"plan.md":"dig"})"));
        EXPECT_FALSE(store.contains(QStringLiteral("imgcat.atlas")));
    }
    // Once there is room again, writes go through: one failure does not
    // stick to the store.
    store.setString(QStringLiteral("drafts.atlas"), QStringLiteral("{}"));
    EXPECT_EQ(SettingsPreferenceStore(path).getString(QStringLiteral("drafts.atlas")), QStringLiteral("{}"));
}

// ----------------------------------------------------------------- profiles

TEST(Profile, TwoProfilesShareNothing)
{
    QTemporaryDir root;
    const Profile a = Profile::at(root.filePath(QStringLiteral("a")));
    const Profile b = Profile::at(root.filePath(QStringLiteral("x/../b"))); // made canonical
    EXPECT_EQ(b.dir(), QDir::cleanPath(root.filePath(QStringLiteral("b"))));
    EXPECT_FALSE(QDir(a.dir()).exists());

    withoutKeyring(); // both get their file stores
    const Platform pa = await(makeDesktopPlatform(a, 1s));
    const Platform pb = await(makeDesktopPlatform(b, 1s));
    EXPECT_TRUE(QDir(a.dir()).exists());

    EXPECT_NE(a.keychainService(), b.keychainService());
    EXPECT_TRUE(a.keychainService().startsWith(QStringLiteral("orvane:")));
    EXPECT_EQ(Profile::defaultProfile().keychainService(), QStringLiteral("orvane"));

    await(pa.secureStore->write(QStringLiteral("orvane_handle"), QStringLiteral("alice")));
    pa.preferences->setString(QStringLiteral("k"), QStringLiteral("alice"));
    pb.preferences->reload();
    EXPECT_EQ(await(pb.secureStore->read(QStringLiteral("orvane_handle"))), std::nullopt);
    EXPECT_FALSE(pb.preferences->contains(QStringLiteral("k")));

    EXPECT_TRUE(pa.paths->documentsDir().startsWith(a.dir()));
    EXPECT_NE(pa.paths->tempDir(), pb.paths->tempDir());
    EXPECT_TRUE(QDir(pa.paths->tempDir()).exists());
    EXPECT_TRUE(QDir(pa.paths->documentsDir()).exists());
    QDir(pa.paths->tempDir()).removeRecursively();
    QDir(pb.paths->tempDir()).removeRecursively();
}

TEST(DesktopSecureStore, NoKeyringFallsBackToTheFileStoreQuickly)
{
    QTemporaryDir root;
    withoutKeyring();
    const Profile profile = Profile::at(root.filePath(QStringLiteral("p")));
    profile.ensureExists();
    const SecureStorePtr store = await(makeDesktopSecureStore(profile, 3s));
    auto *file = dynamic_cast<FileSecureStore *>(store.get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path(), profile.filePath(QStringLiteral("secure_store.json")));
}

TEST(DesktopSecureStore, OnlyAMachineWithoutAKeyringGetsTheFileStore)
{
    // A keyring that is locked and waits at its prompt, or whose prompt was
    // dismissed, must not send the run to the file store: sign-up would then
    // seal a second identity there.
    struct Case {
        KeyringAnswer answer;
        StoreChoice choice;
    };
    const Case cases[] = {
        {KeyringAnswer::Answered, StoreChoice::Keyring},
        {KeyringAnswer::NoService, StoreChoice::File},
        {KeyringAnswer::Refused, StoreChoice::Fail},
        {KeyringAnswer::NoAnswer, StoreChoice::Fail},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseSecureStore(c.answer), c.choice) << int(c.answer);
}

TEST(DesktopSecureStore, NoKeyringServiceIsToldOnceThroughThePlatform)
{
    QTemporaryDir root;
    withoutKeyring();
    const Profile profile = Profile::at(root.filePath(QStringLiteral("p")));
    EXPECT_EQ(await(probeKeyring(profile.keychainService(), 1min)), KeyringAnswer::NoService);
    const Platform platform = await(makeDesktopPlatform(profile));
    ASSERT_NE(dynamic_cast<FileSecureStore *>(platform.secureStore.get()), nullptr);
    EXPECT_EQ(platform.secureStoreNotice, fileStoreNotice());
    EXPECT_EQ(takeSecureStoreNotice(platform), fileStoreNotice());
    EXPECT_EQ(takeSecureStoreNotice(platform), QString()) << "once";
    // Remembered in the profile's preferences, so a later run says nothing.
    const Platform later = await(makeDesktopPlatform(profile));
    EXPECT_EQ(takeSecureStoreNotice(later), QString());
}

TEST(Profile, CreatesOwnerOnlyDirectoriesAndLeavesExistingOnesAlone)
{
    QTemporaryDir root;
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const auto shared =
        ownerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // Only the owner/group/other bits (the "user" bits depend on who asks).
    auto modeOf = [](const QString &path) { return QFileInfo(path).permissions() & QFileDevice::Permissions(0x7077); };

    // An existing directory (perhaps shared) keeps its mode.
    const QString existing = root.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(existing));
    ASSERT_TRUE(QFile::setPermissions(existing, shared));
    Profile::at(existing).ensureExists();
    EXPECT_EQ(modeOf(existing), shared & QFileDevice::Permissions(0x7077));

    // A new one and its missing parents are owner-only; the parent that was
    // there already is not touched.
    ASSERT_TRUE(QFile::setPermissions(root.path(), shared));
    const QString deep = root.filePath(QStringLiteral("a/b/profile"));
    Profile::at(deep).ensureExists();
    for (const QString &dir : {root.filePath(QStringLiteral("a")), root.filePath(QStringLiteral("a/b")), deep})
        EXPECT_EQ(modeOf(dir), ownerOnly & QFileDevice::Permissions(0x7077)) << dir.toStdString();
    EXPECT_EQ(modeOf(root.path()), shared & QFileDevice::Permissions(0x7077));

    // A file where the directory should be is an error, not a profile.
    const QString file = root.filePath(QStringLiteral("plain-file"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_THROW(Profile::at(file).ensureExists(), StoreError);
}

// ------------------------------------------------------ small desktop pieces

TEST(DesktopShareSheet, CopiesToTheClipboard)
{
    auto clipboard = std::make_shared<QtClipboard>();
    DesktopShareSheet sheet(clipboard);
    EXPECT_EQ(await(sheet.shareText(QStringLiteral("abcd1234"), QStringLiteral("My key"))),
              ShareSheet::Outcome::CopiedToClipboard);
    EXPECT_EQ(clipboard->text(), QStringLiteral("abcd1234"));
}

TEST(QtConnectivity, AnswersExactlyOneLink)
{
    QtConnectivity connectivity;
    const auto links = await(connectivity.currentLinks());
    ASSERT_EQ(links.size(), 1);
}
