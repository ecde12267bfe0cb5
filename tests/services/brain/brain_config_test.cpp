#include "platform/memory/memory_secure_store.h"
#include "services/account/orvane_identity.h"
#include "services/brain/brain_config.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace orvane;
using nlohmann::ordered_json;
using orvane::test::await;
using orvane::test::failureOf;

namespace {

class BrainConfigStore : public ::testing::Test {
protected:
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();

    QString stored() const { return store->values.value(keys::brainConfig); }
};

} // namespace

TEST_F(BrainConfigStore, SaveKeepsOnlyTrimmedNonEmptyMembersInOrder)
{
    const struct {
        QString provider, token, model;
        QString text;
    } cases[] = {
        {QStringLiteral("openai"), QStringLiteral("   "), QString(), QStringLiteral(R"({"provider":"openai"})")},
        {QStringLiteral("anthropic"), QStringLiteral("  sk-ant-1  "), QStringLiteral(" claude-x\t"),
         QStringLiteral(R"({"provider":"anthropic","token":"sk-ant-1","model":"claude-x"})")},
        {QStringLiteral("gemini"), QString(), QStringLiteral("flash"),
         QStringLiteral(R"({"provider":"gemini","model":"flash"})")},
        {QStringLiteral("grok"), QStringLiteral("k\"\\1"), QStringLiteral(" "),
         QStringLiteral(R"({"provider":"grok","token":"k\"\\1"})")},
    };
    for (const auto &c : cases) {
        await(BrainConfig::save(store, c.provider, c.token, c.model));
        EXPECT_EQ(stored(), c.text);
        // What was saved is what the next talk reads back.
        const auto loaded = await(BrainConfig::load(store));
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(QString::fromStdString(loaded->dump()), c.text);
    }
    // Each save replaced the one before.
    EXPECT_EQ(store->values.size(), 1);
}

TEST_F(BrainConfigStore, LoadGivesNothingForAbsentOrNonObjectText)
{
    EXPECT_FALSE(await(BrainConfig::load(store)).has_value());
    for (const QString &text : {QStringLiteral("[1,2]"), QStringLiteral("not json"), QStringLiteral(R"("openai")"),
                                QStringLiteral("null"), QStringLiteral(""), QStringLiteral(R"({"provider":)")}) {
        store->values.insert(keys::brainConfig, text);
        EXPECT_FALSE(await(BrainConfig::load(store)).has_value()) << text.toStdString();
    }
}

TEST_F(BrainConfigStore, LoadReturnsAnyStoredObjectUnchanged)
{
    // The node's own brain, and members the settings screen never writes,
    // come back as stored: the record is the user's, not ours to reshape.
    for (const QString &text :
         {QStringLiteral(R"({"provider":"node"})"), QStringLiteral(R"({"provider":"openai","token":"sk","extra":[1]})"),
          QStringLiteral(R"({"model":"m","provider":"grok"})")}) {
        store->values.insert(keys::brainConfig, text);
        const auto loaded = await(BrainConfig::load(store));
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(QString::fromStdString(loaded->dump()), text);
    }
}

TEST_F(BrainConfigStore, StoreFailuresReachTheCaller)
{
    store->values.insert(keys::brainConfig, QStringLiteral(R"({"provider":"openai"})"));
    store->failWrites = true;
    EXPECT_THROW(await(BrainConfig::save(store, QStringLiteral("grok"), QStringLiteral("k"), QString())), StoreError);
    EXPECT_EQ(stored(), QStringLiteral(R"({"provider":"openai"})"));

    // An unreadable store is not "no record": that would quietly move the
    // user's conversation to the node's own model.
    store->failReads = true;
    EXPECT_THROW(await(BrainConfig::load(store)), StoreError);
}

TEST(BrainConfigProviders, FiveChoicesInListOrder)
{
    QStringList names;
    for (const auto &p : BrainConfig::providers()) {
        names << p.name;
        EXPECT_FALSE(p.title.isEmpty());
        EXPECT_FALSE(p.line.isEmpty());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("pollinations"), QStringLiteral("openai"), QStringLiteral("anthropic"),
                                  QStringLiteral("gemini"), QStringLiteral("grok")}));
}

TEST_F(BrainConfigStore, ClearLeavesNoRecordAndReportsAStoreThatWillNotDelete)
{
    await(BrainConfig::save(store, QStringLiteral("grok"), QStringLiteral("xai-1"), QString()));
    store->failWrites = true;
    EXPECT_TRUE(failureOf(BrainConfig::clear(store)));
    EXPECT_TRUE(await(BrainConfig::load(store)).has_value());

    store->failWrites = false;
    await(BrainConfig::clear(store));
    EXPECT_FALSE(store->values.contains(keys::brainConfig));
    EXPECT_FALSE(await(BrainConfig::load(store)).has_value());
    // Clearing again is no failure.
    await(BrainConfig::clear(store));
}
