// The brain settings screen against the in-memory platform: what it shows for
// each stored record, what SAVE BRAIN writes, that each provider keeps its
// own key and model, that a connected key is saved before the user is told
// so, and the way back to the node's default brain.

#include "platform/memory/memory_platform.h"
#include "screens/brain/brain_settings_screen.h"
#include "services/account/orvane_identity.h"
#include "services/brain/provider_connection.h"
#include "support/await.h"
#include "support/fake_router.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

// A signal seen (the in-memory store answers at once, so it may have come
// before the wait began).
bool seen(QSignalSpy &spy, int times = 1)
{
    return eventually([&] { return spy.count() >= times; }, std::chrono::seconds(30));
}

const QString kConnected = QStringLiteral("Connected — your key is saved on this device");

// Notes what the store holds at the moment of each toast.
struct WatchingRouter : FakeRouter {
    std::function<void()> onToast;
    void toast(QString message, bool err = false) override
    {
        if (onToast)
            onToast();
        FakeRouter::toast(std::move(message), err);
    }
};

struct BrainFixture : ::testing::Test {
    MemoryPlatform platform;
    WatchingRouter router;
    QPointer<BrainSettingsScreen> screen;

    BrainFixture()
    {
        setProviderConnectionForTests(QStringLiteral("http://127.0.0.1:9/authorize"),
                                      QStringLiteral("pk_0123456789abcdef"));
    }
    ~BrainFixture() override { resetProviderConnectionForTests(); }

    void store(const QString &text) { platform.secureStore->values.insert(keys::brainConfig, text); }
    QString stored() const { return platform.secureStore->values.value(keys::brainConfig); }

    // Opens the screen (pushed, so it can close itself) and waits for its load.
    BrainSettingsScreen &open()
    {
        screen = new BrainSettingsScreen(platform.platform(), &router);
        auto shown = router.push(Route::BrainSettings, screen);
        QCoro::connect(std::move(shown), &router, [](QVariant) {});
        EXPECT_TRUE(eventually([&] { return !screen->loading(); }));
        return *screen;
    }
    bool isOpen() const { return !router.open.isEmpty() && router.open.last() == screen; }
};

} // namespace

TEST_F(BrainFixture, OpensOnTheStoredProviderKeyAndModel)
{
    const struct {
        std::optional<QString> stored;
        QString provider, key, model;
        bool hasStored;
    } cases[] = {
        {std::nullopt, QStringLiteral("pollinations"), QString(), QStringLiteral("openai"), false},
        {QStringLiteral("[1]"), QStringLiteral("pollinations"), QString(), QStringLiteral("openai"), false},
        // The node's own brain is shown as Pollinations.
        {QStringLiteral(R"({"provider":"node"})"), QStringLiteral("pollinations"), QString(), QStringLiteral("openai"),
         true},
        {QStringLiteral(R"({"provider":"pollinations","token":"sk_p_1"})"), QStringLiteral("pollinations"),
         QStringLiteral("sk_p_1"), QStringLiteral("openai"), true},
        {QStringLiteral(R"({"provider":"pollinations","token":"sk_p_1","model":"mistral"})"),
         QStringLiteral("pollinations"), QStringLiteral("sk_p_1"), QStringLiteral("mistral"), true},
        {QStringLiteral(R"({"provider":"anthropic","token":"sk-ant-1","model":"claude-x"})"),
         QStringLiteral("anthropic"), QStringLiteral("sk-ant-1"), QStringLiteral("claude-x"), true},
        {QStringLiteral(R"({"provider":"openai","token":"sk-1"})"), QStringLiteral("openai"), QStringLiteral("sk-1"),
         QString(), true},
        // Members of the wrong type read as empty.
        {QStringLiteral(R"({"provider":"grok","token":42,"model":["x"]})"), QStringLiteral("grok"), QString(),
         QString(), true},
    };
    for (const auto &c : cases) {
        platform.secureStore->values.clear();
        if (c.stored)
            store(*c.stored);
        BrainSettingsScreen &s = open();
        const std::string what = c.stored.value_or(QStringLiteral("(nothing)")).toStdString();
        EXPECT_EQ(s.provider(), c.provider) << what;
        EXPECT_EQ(s.keyText(), c.key) << what;
        EXPECT_EQ(s.modelText(), c.model) << what;
        EXPECT_EQ(s.hasStoredBrain(), c.hasStored) << what;
        router.closeTop();
    }
    EXPECT_TRUE(router.toasts.isEmpty());
}

TEST_F(BrainFixture, SaveWritesTheRecordThenSaysSoAndCloses)
{
    const struct {
        QString provider, key, model;
        QString record;
    } cases[] = {
        // An empty Pollinations model is its default; other providers leave it out.
        {QStringLiteral("pollinations"), QStringLiteral(" sk_p_1 "), QString(),
         QStringLiteral(R"({"provider":"pollinations","token":"sk_p_1","model":"openai"})")},
        {QStringLiteral("openai"), QStringLiteral("sk-1"), QStringLiteral("  "),
         QStringLiteral(R"({"provider":"openai","token":"sk-1"})")},
        {QStringLiteral("gemini"), QStringLiteral("g-1"), QStringLiteral(" gemini-x "),
         QStringLiteral(R"({"provider":"gemini","token":"g-1","model":"gemini-x"})")},
    };
    for (const auto &c : cases) {
        router.toasts.clear();
        BrainSettingsScreen &s = open();
        s.setProvider(c.provider);
        s.setKeyText(c.key);
        if (!c.model.isNull())
            s.setModelText(c.model);
        QSignalSpy finished(&s, &BrainSettingsScreen::saveFinished);
        s.save();
        EXPECT_TRUE(s.saving());
        ASSERT_TRUE(seen(finished));
        EXPECT_EQ(stored(), c.record);
        EXPECT_EQ(router.toastTexts(), QStringList{QStringLiteral("Brain saved")});
        EXPECT_FALSE(isOpen());
    }
}

TEST_F(BrainFixture, SaveRefusesAMissingKeyAndReportsAStoreFailure)
{
    store(QStringLiteral(R"({"provider":"openai","token":"sk-old"})"));
    BrainSettingsScreen &s = open();
    s.setKeyText(QStringLiteral("   "));
    s.save();
    EXPECT_FALSE(s.saving());
    EXPECT_EQ(router.toasts.size(), 1);
    EXPECT_EQ(router.toasts.value(0).message, QStringLiteral("This brain needs your own API key"));
    EXPECT_TRUE(router.toasts.value(0).err);
    EXPECT_EQ(platform.secureStore->writeCount, 0);

    router.toasts.clear();
    platform.secureStore->failWrites = true;
    s.setKeyText(QStringLiteral("sk-new"));
    QSignalSpy finished(&s, &BrainSettingsScreen::saveFinished);
    s.save();
    ASSERT_TRUE(seen(finished));
    EXPECT_FALSE(s.saving());
    EXPECT_TRUE(isOpen());
    ASSERT_EQ(router.toasts.size(), 1);
    EXPECT_TRUE(router.toasts[0].err);
    EXPECT_TRUE(router.toasts[0].message.startsWith(QStringLiteral("Exception: Secure store refused")));
    EXPECT_EQ(stored(), QStringLiteral(R"({"provider":"openai","token":"sk-old"})"));
}

TEST_F(BrainFixture, EachProviderKeepsItsOwnKeyAndModel)
{
    store(QStringLiteral(R"({"provider":"anthropic","token":"sk-ant-mine","model":"claude-x"})"));
    BrainSettingsScreen &s = open();

    // Another provider never shows, and so never saves, the Anthropic key.
    s.setProvider(QStringLiteral("openai"));
    EXPECT_EQ(s.keyText(), QString());
    EXPECT_EQ(s.modelText(), QString());
    EXPECT_EQ(s.keyHint(), QStringLiteral("your OpenAI API key (sk-…)"));
    s.setKeyText(QStringLiteral("sk-openai-mine"));
    s.setModelText(QStringLiteral("gpt-x"));

    s.setProvider(QStringLiteral("pollinations"));
    EXPECT_EQ(s.keyText(), QString());
    EXPECT_EQ(s.modelText(), QStringLiteral("openai"));
    EXPECT_EQ(s.modelIndex(), 0);

    s.setProvider(QStringLiteral("anthropic"));
    EXPECT_EQ(s.keyText(), QStringLiteral("sk-ant-mine"));
    EXPECT_EQ(s.modelText(), QStringLiteral("claude-x"));

    s.setProvider(QStringLiteral("openai"));
    EXPECT_EQ(s.keyText(), QStringLiteral("sk-openai-mine"));
    QSignalSpy finished(&s, &BrainSettingsScreen::saveFinished);
    s.save();
    ASSERT_TRUE(seen(finished));
    EXPECT_EQ(stored(), QStringLiteral(R"({"provider":"openai","token":"sk-openai-mine","model":"gpt-x"})"));
}

TEST_F(BrainFixture, TheModelShownIsTheModelSaved)
{
    // A Pollinations model outside the five stays visible as what is saved.
    store(QStringLiteral(R"({"provider":"pollinations","token":"sk_p_1","model":"flux"})"));
    BrainSettingsScreen &s = open();
    EXPECT_EQ(s.modelChoices(),
              (QStringList{QStringLiteral("openai"), QStringLiteral("openai-fast"), QStringLiteral("openai-large"),
                           QStringLiteral("mistral"), QStringLiteral("deepseek"), QStringLiteral("flux")}));
    EXPECT_EQ(s.modelIndex(), 5);

    s.pickModel(2);
    EXPECT_EQ(s.modelText(), QStringLiteral("openai-large"));
    EXPECT_EQ(s.modelIndex(), 2);
    EXPECT_EQ(s.modelChoices().size(), 5);
    s.pickModel(9); // not an entry: nothing changes
    EXPECT_EQ(s.modelText(), QStringLiteral("openai-large"));

    QSignalSpy finished(&s, &BrainSettingsScreen::saveFinished);
    s.save();
    ASSERT_TRUE(seen(finished));
    EXPECT_EQ(stored(), QStringLiteral(R"({"provider":"pollinations","token":"sk_p_1","model":"openai-large"})"));
}

TEST_F(BrainFixture, AConnectedKeyIsSavedBeforeTheUserIsToldSo)
{
    BrainSettingsScreen &s = open();
    s.pickModel(1);
    s.setKeyText(QStringLiteral("sk_typed_before"));
    QSignalSpy connected(&s, &BrainSettingsScreen::connectFinished);
    s.connectPollinations();
    ASSERT_EQ(router.pushes.size(), 2);
    EXPECT_EQ(router.pushes.last().route, Route::Connect);

    QStringList storedAtToast;
    router.onToast = [&] { storedAtToast << stored(); };
    router.closeTop(QStringLiteral("sk_from_browser_1"));
    ASSERT_TRUE(seen(connected));
    EXPECT_TRUE(connected.first().value(0).toBool());
    EXPECT_EQ(stored(),
              QStringLiteral(R"({"provider":"pollinations","token":"sk_from_browser_1","model":"openai-fast"})"));
    EXPECT_EQ(router.toastTexts(), QStringList{kConnected});
    EXPECT_FALSE(router.toasts[0].err);
    EXPECT_EQ(storedAtToast, QStringList{stored()});
    EXPECT_EQ(s.keyText(), QStringLiteral("sk_from_browser_1"));
    EXPECT_FALSE(s.saving());
    EXPECT_TRUE(s.hasStoredBrain());
    EXPECT_TRUE(isOpen());
}

TEST_F(BrainFixture, AConnectedKeyThatCannotBeSavedSaysWhyAndStaysInTheField)
{
    BrainSettingsScreen &s = open();
    platform.secureStore->failWrites = true;
    QSignalSpy connected(&s, &BrainSettingsScreen::connectFinished);
    s.connectPollinations();
    router.closeTop(QStringLiteral("sk_from_browser_1"));
    ASSERT_TRUE(seen(connected));
    EXPECT_FALSE(connected.first().value(0).toBool());
    ASSERT_EQ(router.toasts.size(), 1);
    EXPECT_TRUE(router.toasts[0].err);
    EXPECT_TRUE(router.toasts[0].message.startsWith(QStringLiteral("Exception: Secure store refused")));
    EXPECT_EQ(s.keyText(), QStringLiteral("sk_from_browser_1"));
    EXPECT_FALSE(s.saving());
    EXPECT_FALSE(platform.secureStore->values.contains(keys::brainConfig));

    // SAVE BRAIN can keep it once the store works again.
    platform.secureStore->failWrites = false;
    QSignalSpy finished(&s, &BrainSettingsScreen::saveFinished);
    s.save();
    ASSERT_TRUE(seen(finished));
    EXPECT_EQ(stored(), QStringLiteral(R"({"provider":"pollinations","token":"sk_from_browser_1","model":"openai"})"));
}

TEST_F(BrainFixture, LeavingTheConnectionWithoutAKeyChangesNothing)
{
    BrainSettingsScreen &s = open();
    s.setKeyText(QStringLiteral("sk_typed"));
    s.connectPollinations();
    ASSERT_EQ(router.open.size(), 2);
    router.closeTop();
    // Let the brain screen see the (empty) result.
    QCoreApplication::processEvents();
    eventually([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(s.keyText(), QStringLiteral("sk_typed"));
    EXPECT_TRUE(router.toasts.isEmpty());
    EXPECT_EQ(platform.secureStore->writeCount, 0);

    // Other providers, or a build without the connection, open nothing.
    s.setProvider(QStringLiteral("openai"));
    s.connectPollinations();
    s.setProvider(QStringLiteral("pollinations"));
    setProviderConnectionForTests(QString(), QString());
    EXPECT_FALSE(s.connectAvailable());
    s.connectPollinations();
    EXPECT_EQ(router.pushes.size(), 2);
}

TEST_F(BrainFixture, TheNodesDefaultBrainRemovesTheRecord)
{
    store(QStringLiteral(R"({"provider":"grok","token":"xai-mine","model":"grok-x"})"));
    BrainSettingsScreen &s = open();
    ASSERT_TRUE(s.hasStoredBrain());

    platform.secureStore->failWrites = true;
    QSignalSpy cleared(&s, &BrainSettingsScreen::clearFinished);
    s.useNodeBrain();
    ASSERT_TRUE(seen(cleared));
    EXPECT_FALSE(cleared.last().value(0).toBool());
    ASSERT_EQ(router.toasts.size(), 1);
    EXPECT_TRUE(router.toasts[0].err);
    EXPECT_TRUE(platform.secureStore->values.contains(keys::brainConfig));
    EXPECT_TRUE(s.hasStoredBrain());
    EXPECT_EQ(s.keyText(), QStringLiteral("xai-mine"));

    router.toasts.clear();
    platform.secureStore->failWrites = false;
    s.useNodeBrain();
    ASSERT_TRUE(seen(cleared, 2));
    EXPECT_TRUE(cleared.last().value(0).toBool());
    EXPECT_FALSE(platform.secureStore->values.contains(keys::brainConfig));
    EXPECT_EQ(router.toastTexts(), QStringList{QStringLiteral("Your beings now think with the node’s default brain")});
    EXPECT_FALSE(s.hasStoredBrain());
    // Nothing of the removed key is left on the screen.
    for (const QString &provider : {QStringLiteral("grok"), QStringLiteral("pollinations")}) {
        s.setProvider(provider);
        EXPECT_EQ(s.keyText(), QString()) << provider.toStdString();
    }
}
