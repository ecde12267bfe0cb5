// What the desktop's secure store says and does when the key ring is in
// trouble: the error words for each failure, and against a fake Secret
// Service on a private bus (see with_private_bus.sh) the shapes users met —
// no "login" collection, a daemon restarted under us, a key ring that does
// not answer, one that answers late — each with its way on in the same run.
#include "fake_secret_service.h"
#include "platform/desktop/desktop_secure_store.h"
#include "platform/desktop/file_secure_store.h"
#include "platform/desktop/keychain_secure_store.h"
#include "platform/desktop/profile.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using orvane::test::await;
using namespace std::chrono_literals;
using orvane::test::FakeSecretService;

namespace {

// Runs the event loop until the condition holds; false on a hang.
bool until(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The failure of a store call, whole; fails the test when there is none.
StoreError failureOf(QCoro::Task<> call)
{
    try {
        await(std::move(call));
    } catch (const StoreError &e) {
        return e;
    }
    ADD_FAILURE() << "the call did not fail";
    return StoreError(QString());
}

} // namespace

TEST(KeyringTrouble, EachFailureIsToldInWordsWithAWayOn)
{
    const struct {
        QKeychain::Error code;
        const char *text;
        StoreTrouble trouble;
    } cases[] = {
        {QKeychain::OtherError, "Object does not exist at path “/org/freedesktop/secrets/collection/login”",
         StoreTrouble::NoLoginKeyring},
        {QKeychain::OtherError, "No such object path '/org/freedesktop/secrets/collection/login'",
         StoreTrouble::NoLoginKeyring},
        {QKeychain::OtherError, "The session wrapping the secret does not exist", StoreTrouble::ConnectionLost},
        {QKeychain::OtherError, "Timeout was reached", StoreTrouble::NoAnswer},
        {QKeychain::OtherError, "Did not receive a reply. Possible causes include: …", StoreTrouble::NoAnswer},
        {QKeychain::AccessDeniedByUser, "Cannot create an item in a locked collection", StoreTrouble::KeyringLocked},
        {QKeychain::OtherError, "Prompt dismissed", StoreTrouble::KeyringLocked},
        {QKeychain::NoBackendAvailable, "", StoreTrouble::NoKeyring},
        {QKeychain::OtherError, "The name org.freedesktop.secrets was not provided by any .service files",
         StoreTrouble::NoKeyring},
        {QKeychain::AccessDenied, "Access denied", StoreTrouble::Refused},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keyringTrouble(c.code, QString::fromUtf8(c.text)), c.trouble) << c.text;

    // Every sentence says what to do, and none carries the service's words.
    for (const StoreTrouble trouble :
         {StoreTrouble::NoKeyring, StoreTrouble::KeyringLocked, StoreTrouble::NoLoginKeyring, StoreTrouble::NoAnswer,
          StoreTrouble::ConnectionLost, StoreTrouble::Refused}) {
        const QString text = keyringTroubleText(trouble);
        EXPECT_FALSE(text.contains(QStringLiteral("/org/freedesktop"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("try again")) || text.contains(QStringLiteral("Try again")) ||
                    text.contains(QStringLiteral("own encrypted file")))
            << text.toStdString();
    }
    const QString noLogin = keyringTroubleText(StoreTrouble::NoLoginKeyring);
    EXPECT_TRUE(noLogin.contains(QStringLiteral("“login”")));
    EXPECT_TRUE(noLogin.contains(QStringLiteral("Passwords and Keys")));
    EXPECT_TRUE(noLogin.contains(QStringLiteral("own encrypted file")));
    EXPECT_TRUE(keyringTroubleText(StoreTrouble::KeyringLocked).contains(QStringLiteral("Unlock it")));
}

class FakeKeyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ORVANE_TEST_PRIVATE_BUS"))
            GTEST_SKIP() << "no private bus (dbus-run-session missing)";
        // Each test meets its own service, not the connection the last one left.
        resetKeyringConnection();
        service = std::make_unique<FakeSecretService>();
        ASSERT_TRUE(service->registered());
        profile.ensureExists();
    }
    void TearDown() override
    {
        service.reset();
        resetKeyringConnection();
    }

    SecureStorePtr open(KeyringCheck check = KeyringCheck::AtFirstUse, std::chrono::milliseconds deadline = 30s)
    {
        return await(makeDesktopSecureStore(profile, deadline, check));
    }
    QString filePath() const { return profile.filePath(QString::fromLatin1(FileSecureStore::FileName)); }

    QTemporaryDir root;
    Profile profile = Profile::at(root.filePath(QStringLiteral("p")));
    std::unique_ptr<FakeSecretService> service;
};

// The user's report: sign-up failed on a key ring without a "login"
// collection; once it was made, the retry still failed on the dead session
// until the app was restarted.
TEST_F(FakeKeyring, NoLoginCollectionIsExplainedAndARetryAfterTheFixWorksInTheSameRun)
{
    const SecureStorePtr store = open();
    ASSERT_NE(dynamic_cast<DesktopSecureStore *>(store.get()), nullptr);
    // Reading works: the service searches its items fine.
    EXPECT_EQ(await(store->read(QStringLiteral("orvane_handle"))), std::nullopt);

    const StoreError missing = failureOf(store->write(QStringLiteral("orvane_handle"), QStringLiteral("nova")));
    EXPECT_EQ(missing.trouble(), StoreTrouble::NoLoginKeyring);
    EXPECT_EQ(missing.message(), keyringTroubleText(StoreTrouble::NoLoginKeyring));
    EXPECT_TRUE(missing.detail().contains(QStringLiteral("/collection/login"))) << missing.detail().toStdString();
    EXPECT_TRUE(store->offersOwnFile());

    // The user creates the collection; the daemon restarts on the way.
    service->hasLoginCollection = true;
    service->restart();
    const StoreError stale = failureOf(store->write(QStringLiteral("orvane_handle"), QStringLiteral("nova")));
    EXPECT_EQ(stale.trouble(), StoreTrouble::ConnectionLost)
        << stale.detail().toStdString() << " after " << service->calls.join(QLatin1Char(' ')).toStdString();

    // Retry: a fresh connection, and the write goes through.
    await(store->reconnect());
    await(store->write(QStringLiteral("orvane_handle"), QStringLiteral("nova")));
    EXPECT_EQ(await(store->read(QStringLiteral("orvane_handle"))), QStringLiteral("nova"));
    EXPECT_FALSE(QFileInfo::exists(filePath()));
}

// A key ring that takes the name on the bus but never answers: the user
// takes the app's own file instead, which this run and the next then use.
TEST_F(FakeKeyring, NeverAnsweringTheUserTakesTheOwnFileForThisRunAndTheNext)
{
    service->hold();
    const SecureStorePtr store = open();
    auto pending = store->read(QStringLiteral("orvane_secret_seed"));
    ASSERT_TRUE(until([&] { return service->heldCount() > 0; }));

    await(store->useOwnFile());
    EXPECT_FALSE(store->offersOwnFile());
    await(store->write(QStringLiteral("orvane_handle"), QStringLiteral("nova")));
    EXPECT_EQ(await(store->read(QStringLiteral("orvane_handle"))), QStringLiteral("nova"));
    ASSERT_TRUE(QFileInfo::exists(filePath()));

    // The next start opens the file, whatever the key ring does then.
    const SecureStorePtr next = open();
    ASSERT_NE(dynamic_cast<FileSecureStore *>(next.get()), nullptr);
    EXPECT_EQ(await(next->read(QStringLiteral("orvane_handle"))), QStringLiteral("nova"));

    // The abandoned read ends when the key ring finally answers.
    service->release();
    EXPECT_EQ(await(std::move(pending)), std::nullopt);
}

// A key ring that answers late: waiting longer works, and with a probe the
// deadline ends the wait with the words for it.
TEST_F(FakeKeyring, AnsweringLateIsWorthTheWaitAndAProbeHasADeadline)
{
    service->hold();
    const SecureStorePtr store = open();
    auto pending = store->read(QStringLiteral("orvane_secret_seed"));
    ASSERT_TRUE(until([&] { return service->heldCount() > 0; }));
    service->release();
    EXPECT_EQ(await(std::move(pending)), std::nullopt);
    EXPECT_TRUE(store->offersOwnFile()); // still the key ring

    resetKeyringConnection();
    service->hold();
    try {
        open(KeyringCheck::Probe, 300ms);
        ADD_FAILURE() << "the probe did not give up";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.trouble(), StoreTrouble::NoAnswer);
        EXPECT_EQ(e.message(), keyringTroubleText(StoreTrouble::NoAnswer));
    }
    service->release();
    EXPECT_FALSE(QFileInfo::exists(filePath()));
}
