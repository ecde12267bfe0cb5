// Against a real Secret Service (see with_keyring.sh, which provides one).
#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/desktop_secure_store.h"
#include "platform/desktop/keychain_secure_store.h"
#include "platform/desktop/profile.h"

#include "platform/desktop/file_secure_store.h"
#include "support/await.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::await;
using namespace std::chrono_literals;

namespace {

} // namespace

class Keyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ORVANE_TEST_KEYRING"))
            GTEST_SKIP() << "no private keyring session (dbus-run-session or gnome-keyring-daemon missing)";
    }
};

TEST_F(Keyring, AWorkingKeyringAnswersTheProbeAndGivesNoNotice)
{
    QTemporaryDir root;
    const Profile profile = Profile::at(root.filePath(QStringLiteral("p")));
    EXPECT_EQ(await(probeKeyring(profile.keychainService(), 1min)), KeyringAnswer::Answered);
    const Platform platform = await(makeDesktopPlatform(profile));
    EXPECT_NE(dynamic_cast<KeychainSecureStore *>(platform.secureStore.get()), nullptr);
    EXPECT_TRUE(platform.secureStoreNotice.isEmpty());
}

// A locked keyring may want its unlock prompt (which nobody answers here).
// The run must then wait and end in the keyring or in a failure, never in the
// file store, where sign-up would seal a second identity.
TEST_F(Keyring, ALockedKeyringNeverSendsTheRunToTheFileStore)
{
    // It leaves the keyring locked, so it runs in a keyring session of its
    // own (see CMakeLists.txt).
    if (qEnvironmentVariableIsEmpty("ORVANE_TEST_KEYRING_LOCK"))
        GTEST_SKIP() << "runs on its own, as desktop_keyring_locked_test";
    QDBusMessage lock = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    lock << QVariant::fromValue(
        QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/aliases/default"))});
    const QDBusMessage locked = QDBusConnection::sessionBus().call(lock);
    ASSERT_NE(locked.type(), QDBusMessage::ErrorMessage) << locked.errorMessage().toStdString();

    QTemporaryDir root;
    const Profile profile = Profile::at(root.filePath(QStringLiteral("p")));
    profile.ensureExists();
    SecureStorePtr store;
    try {
        store = await(makeDesktopSecureStore(profile, 20s));
    } catch (const StoreError &) {
        // Failing is fine: the user is told and nothing is written.
    }
    if (store)
        EXPECT_NE(dynamic_cast<KeychainSecureStore *>(store.get()), nullptr);
    EXPECT_FALSE(QFileInfo::exists(profile.filePath(QString::fromLatin1(FileSecureStore::FileName))));
}

TEST_F(Keyring, ProfilesGetTheKeyringAndNeverSeeEachOthersSecrets)
{
    QTemporaryDir root;
    const Profile a = Profile::at(root.filePath(QStringLiteral("a")));
    const Profile b = Profile::at(root.filePath(QStringLiteral("b")));
    a.ensureExists();
    b.ensureExists();

    const SecureStorePtr sa = await(makeDesktopSecureStore(a, 5s));
    const SecureStorePtr sb = await(makeDesktopSecureStore(b, 5s));
    ASSERT_NE(dynamic_cast<KeychainSecureStore *>(sa.get()), nullptr) << "the keyring did not answer the probe";
    ASSERT_NE(dynamic_cast<KeychainSecureStore *>(sb.get()), nullptr);

    // The keyring, unlike the file fallback, takes the app-lock password.
    await(sa->write(QStringLiteral("orvane_bio_pw"), QStringLiteral("pässword 1")));
    await(sa->write(QStringLiteral("orvane_bio_pw"), QStringLiteral("pässword 2")));
    EXPECT_EQ(await(sa->read(QStringLiteral("orvane_bio_pw"))), QStringLiteral("pässword 2"));
    EXPECT_EQ(await(sb->read(QStringLiteral("orvane_bio_pw"))), std::nullopt);
    EXPECT_FALSE(await(sb->contains(QStringLiteral("orvane_bio_pw"))));

    await(sb->write(QStringLiteral("orvane_bio_pw"), QStringLiteral("other")));
    await(sa->remove(QStringLiteral("orvane_bio_pw")));
    await(sa->remove(QStringLiteral("orvane_bio_pw"))); // absent now: still fine
    EXPECT_EQ(await(sa->read(QStringLiteral("orvane_bio_pw"))), std::nullopt);
    EXPECT_EQ(await(sb->read(QStringLiteral("orvane_bio_pw"))), QStringLiteral("other"));
    await(sb->remove(QStringLiteral("orvane_bio_pw")));
}
