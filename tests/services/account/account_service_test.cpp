// The rules of a new account and the order in which one comes to be, shared
// by the sign-up form and orvane-cli. The node is a scripted server on
// loopback that logs what it was asked, in one log with the store's writes.

#include "platform/memory/memory_secure_store.h"
#include "services/account/account_records.h"
#include "services/account/account_service.h"
#include "services/errors.h"
#include "support/await.h"
#include "support/http_test_server.h"
#include "vault/crypto.h"

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::await;
using orvane::test::failureOf;
using orvane::test::HttpReply;
using orvane::test::HttpRequest;
using orvane::test::HttpTestServer;

namespace {

// The exact refusal text compared by every nickname case, both in validation and as the
// createAccount failure message, so its wording must match the service's character for character.
const QString kNicknameRule = QStringLiteral("Handle: 1–20 chars, letters/digits/_/- only");

// A store that writes its writes into the shared log.
class LoggingStore : public MemorySecureStore {
public:
    explicit LoggingStore(QStringList *log) : m_log(log) {}
    // The key is logged before the base write runs, so a refused write still appears in the log;
    // the failure cases depend on this when they list the write that failed.
    QCoro::Task<> write(QString key, QString value) override
    {
        m_log->append(QStringLiteral("store ") + key);
        co_await MemorySecureStore::write(key, value);
    }

private:
    // Not owned: points at the fixture's log, which must outlive the store.
    QStringList *m_log;
};

// Store writes and node requests land in one list, so a test can assert their relative order with
// a single comparison.
class AccountServiceTest : public ::testing::Test {
public:
    AccountServiceTest()
        : store(std::make_shared<LoggingStore>(&log)), node([this](const HttpRequest &request) {
              log.append(QStringLiteral("node ") + request.path);
              return HttpReply::json(accepting ? 200 : 503, "{}");
          })
    {
    }
    // The session is process-wide state, so it is cleared around each test to keep one test's
    // account from showing up in another.
    void SetUp() override { OrvaneIdentity::resetSession(); }
    void TearDown() override { OrvaneIdentity::resetSession(); }

    // Members are initialised in declaration order, so log must be declared before store, which is
    // built with its address.
    QStringList log;
    std::shared_ptr<LoggingStore> store;
    bool accepting = true;
    HttpTestServer node;
};

} // namespace

TEST(AccountRules, NicknamesAndPasswords)
{
    struct Case {
        const char *name;
        QString nickname, password, confirm, refusal;
    };
    // An empty refusal means the input is accepted. Nicknames are trimmed, may be empty, and allow
    // up to 20 ASCII letters, digits, "_" or "-". The password is checked before the confirmation
    // and both before the nickname.
    const Case cases[] = {
        {"all fine", "nova_7", "12345678", "12345678", ""},
        {"no nickname is fine (the handle is used)", "", "12345678", "12345678", ""},
        {"spaces around the nickname are ignored", "  nova-7 ", "12345678", "12345678", ""},
        {"20 characters", "abcdefghijklmnopqrst", "12345678", "12345678", ""},
        {"21 characters", "abcdefghijklmnopqrstu", "12345678", "12345678", kNicknameRule},
        {"inner space", "has space", "12345678", "12345678", kNicknameRule},
        {"accent", "émile", "12345678", "12345678", kNicknameRule},
        {"dot", "a.b", "12345678", "12345678", kNicknameRule},
        {"7 characters", "", "1234567", "1234567", "Password must be at least 8 characters"},
        {"empty password", "", "", "", "Password must be at least 8 characters"},
        {"confirmation differs", "", "12345678", "12345679", "Passwords don't match"},
        {"no confirmation", "", "12345678", "", "Passwords don't match"},
        // The form reports the password before the nickname.
        {"both wrong", "a.b", "short", "short", "Password must be at least 8 characters"},
        {"mismatch and bad nickname", "a.b", "12345678", "x", "Passwords don't match"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccountService::validateNewAccount(c.nickname, c.password, c.confirm), c.refusal);
    }
    // The single-field validators are public too and return an empty QString for valid input.
    EXPECT_EQ(AccountService::validateNickname(QStringLiteral("a.b")), kNicknameRule);
    EXPECT_EQ(AccountService::validatePassword(QStringLiteral("12345678")), QString());
    EXPECT_EQ(AccountService::validateConfirmation(QStringLiteral("a"), QStringLiteral("a")), QString());
}

TEST_F(AccountServiceTest, CreateSealsThenKeepsTheNicknameThenPublishes)
{
    const auto created = await(AccountService::createAccount(
        store, QStringLiteral(" nova_7 "), vault::Password(QStringLiteral("12345678")), {node.base()}));
    // Exactly three steps in this order: the sealed seed is written, then the nickname, and only
    // then is the account published.
    EXPECT_EQ(log, (QStringList{QStringLiteral("store ") + keys::secretSeed, QStringLiteral("store ") + keys::handle,
                                QStringLiteral("node /account_publish")}));
    EXPECT_EQ(created.nickname, QStringLiteral("nova_7"));
    EXPECT_TRUE(created.published);
    EXPECT_EQ(await(AccountRecords::savedHandle(store)), QStringLiteral("nova_7"));
    // ASSERT stops the test before the dereference below when no session was opened.
    ASSERT_TRUE(OrvaneIdentity::sessionIdentity());
    EXPECT_EQ(OrvaneIdentity::sessionIdentity()->pubHex(), created.identity.pubHex());
    EXPECT_EQ(OrvaneIdentity::sessionPassword(), QStringLiteral("12345678"));
    // The sealed bundle opens with the password.
    EXPECT_EQ(await(OrvaneIdentity::unlock(store, QStringLiteral("12345678"))).pubHex(), created.identity.pubHex());
}

TEST_F(AccountServiceTest, WithoutANicknameTheHandleIsKeptAndANodeThatRefusesIsNotAFailure)
{
    // A 503 from the node is reported as published == false rather than as a failure, with exactly
    // one publish request made.
    accepting = false;
    const auto created =
        await(AccountService::createAccount(store, QString(), QStringLiteral("12345678"), {node.base()}));
    EXPECT_FALSE(created.published);
    // With no nickname given, the identity's handle is used and saved as the nickname.
    EXPECT_EQ(created.nickname, created.identity.handle());
    EXPECT_EQ(await(AccountRecords::savedHandle(store)), created.identity.handle());
    EXPECT_EQ(node.requestsTo(QStringLiteral("/account_publish")).size(), 1);
}

TEST_F(AccountServiceTest, LegacyKeyIsSealedAndKeepsItsPublicKey)
{
    const QByteArray seed = vault::randomBytes(32);
    // A 32-byte seed stored as bare hex text is what a device with an unsealed legacy key holds.
    store->values.insert(keys::secretSeed, vault::hex(seed));
    const auto legacy = OrvaneIdentity::fromSeed(vault::SecretBytes(seed));
    const auto created = await(AccountService::createAccount(store, QStringLiteral("atlas"), QStringLiteral("12345678"),
                                                             {node.base()}, AccountService::Origin::Legacy));
    // The Legacy origin reuses the stored seed instead of minting, so the public key is unchanged,
    // and afterwards the store holds a sealed bundle.
    EXPECT_EQ(created.identity.pubHex(), legacy.pubHex());
    EXPECT_EQ(await(OrvaneIdentity::peek(store)), IdentityState::Encrypted);
    EXPECT_TRUE(created.published);
}

TEST_F(AccountServiceTest, FailuresStopTheStepsThatFollow)
{
    struct Case {
        const char *name;
        QString nickname;
        std::function<void(LoggingStore &)> breakStore;
        QStringList logged; // what happened before the failure
        std::string failure;
        // Whether the step callback ran at all; in these cases it only runs once the seed write
        // has succeeded.
        bool steppedPastSealing;
    };
    const QString seedWrite = QStringLiteral("store ") + keys::secretSeed;
    const QString handleWrite = QStringLiteral("store ") + keys::handle;
    const Case cases[] = {
        {"bad nickname: nothing is touched",
         QStringLiteral("a b"),
         [](LoggingStore &) {},
         {},
         kNicknameRule.toStdString(),
         false},
        {"the key cannot be sealed",
         QStringLiteral("nova"),
         [](LoggingStore &s) { s.failWrites = true; },
         {seedWrite},
         "Secure store refused to write orvane_secret_seed",
         false},
        {"the nickname cannot be kept: nothing is published",
         QStringLiteral("nova"),
         [](LoggingStore &s) { s.refusedKeys.insert(keys::handle); },
         {seedWrite, handleWrite},
         "Secure store refused to write orvane_handle",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A new store per case keeps the previous case's failure flags and values from carrying
        // over; the log is cleared because the new store writes to the same list.
        store = std::make_shared<LoggingStore>(&log);
        c.breakStore(*store);
        bool stepped = false;
        const auto failure = failureOf(AccountService::createAccount(store, c.nickname, QStringLiteral("12345678"),
                                                                     {node.base()}, AccountService::Origin::Fresh,
                                                                     [&](AccountService::Step) { stepped = true; }));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(*failure, c.failure);
        EXPECT_EQ(log, c.logged);
        EXPECT_EQ(stepped, c.steppedPastSealing);
        // TearDown runs once per test, not per case, so any session opened before a later step
        // failed is cleared here.
        OrvaneIdentity::resetSession();
    }
    // No case reached the node: a failed nickname write also stops publishing.
    EXPECT_TRUE(node.requests().isEmpty());
}
