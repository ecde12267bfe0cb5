#include "platform/memory/memory_preference_store.h"
#include "services/files/image_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace orvane;

namespace {

// Counts the writes, so a test can see that one turn's images are one write.
class CountingPreferenceStore : public MemoryPreferenceStore {
public:
    void setString(const QString &key, const QString &value) override
    {
        ++writes;
        MemoryPreferenceStore::setString(key, value);
    }
    int writes = 0;
};

const QString kBeing = QStringLiteral("ada");

QString imageUrl(int n)
{
    return QStringLiteral("https://image.pollinations.ai/prompt/p%1").arg(n);
}

// Stores a catalog as given (ids and times chosen by the test).
void storeEntries(const PreferenceStorePtr &prefs, const QList<ImageEntry> &entries)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto &e : entries)
        array.push_back(e.toMap());
    prefs->setString(ImageCatalog::keyFor(kBeing), QString::fromStdString(array.dump()));
}

ImageEntry entry(qint64 n, bool starred = false)
{
    return ImageEntry{QString::number(1000 + n), imageUrl(int(n)), QStringLiteral("prompt"), n, starred};
}

int countStarred(const QList<ImageEntry> &entries, bool starred)
{
    return int(std::count_if(entries.begin(), entries.end(), [&](const auto &e) { return e.starred == starred; }));
}

} // namespace

TEST(ImageEntry, MapFormKeepsKeyOrderAndReadsLeniently)
{
    const ImageEntry e{QStringLiteral("1700000000000123"), QStringLiteral("https://x/y.png"), QStringLiteral("a fox"),
                       1700000000000, true};
    EXPECT_EQ(
        e.toMap().dump(),
        R"({"id":"1700000000000123","url":"https://x/y.png","prompt":"a fox","ts":1700000000000,"starred":true})");
    EXPECT_EQ(ImageEntry::fromMap(nlohmann::json::parse(e.toMap().dump())), e);
    EXPECT_EQ(e.withStar(false).starred, false);
    EXPECT_EQ(e.withStar(false).id, e.id);

    const auto loose = ImageEntry::fromMap(nlohmann::json::parse(R"({"id":5,"ts":"7","starred":1})"));
    EXPECT_EQ(loose.id, QStringLiteral("5"));
    EXPECT_EQ(loose.url, QString());
    EXPECT_EQ(loose.ts, 0);
    EXPECT_FALSE(loose.starred);
}

TEST(ImageCatalog, AddingThe51stUnstarredDropsTheOldestButNeverAStarredOne)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    QList<ImageEntry> stored;
    stored.append(entry(0, true)); // the oldest of all, starred
    for (int n = 1; n <= 50; ++n)
        stored.append(entry(n));
    storeEntries(prefs, stored);

    const auto added = ImageCatalog::add(prefs, kBeing, {imageUrl(99)}, QStringLiteral("more"));
    ASSERT_EQ(added.size(), 1);
    const auto all = ImageCatalog::all(prefs, kBeing);
    EXPECT_EQ(all.size(), 51);
    EXPECT_EQ(all.front().id, entry(0).id);
    EXPECT_TRUE(all.front().starred);
    EXPECT_EQ(all.at(1).id, entry(2).id); // entry 1, the oldest unstarred, went
    EXPECT_EQ(all.back(), added.front());
    EXPECT_EQ(added.front().prompt, QStringLiteral("more"));
    EXPECT_FALSE(added.front().starred);
}

TEST(ImageCatalog, SixtyStarredAndFiftyUnstarredPlusOneKeepsAllStarred)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    QList<ImageEntry> stored;
    for (int n = 0; n < 110; ++n)
        stored.append(entry(n, n % 11 < 6)); // 60 starred, 50 unstarred, mixed
    ASSERT_EQ(countStarred(stored, true), 60);
    storeEntries(prefs, stored);

    ImageCatalog::add(prefs, kBeing, {imageUrl(200)}, {});
    const auto all = ImageCatalog::all(prefs, kBeing);
    EXPECT_EQ(countStarred(all, true), 60);
    EXPECT_EQ(countStarred(all, false), 50);
    const auto firstUnstarred = std::find_if(stored.begin(), stored.end(), [](const auto &e) { return !e.starred; });
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [&](const auto &e) { return e.id == firstUnstarred->id; }));
}

// A catalog edited elsewhere may hold a starred and an unstarred entry under
// one id; trimming the old unstarred one must not take the starred one along.
TEST(ImageCatalog, TrimmingIsByPositionNotById)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    QList<ImageEntry> stored;
    stored.append(entry(0));
    for (int n = 1; n < 50; ++n)
        stored.append(entry(n));
    ImageEntry twin = entry(0, true);
    twin.ts = 60;
    stored.append(twin);
    storeEntries(prefs, stored);

    ImageCatalog::add(prefs, kBeing, {imageUrl(1), imageUrl(2)}, {});
    const auto all = ImageCatalog::all(prefs, kBeing);
    EXPECT_EQ(countStarred(all, false), 50);
    const auto kept = std::find_if(all.begin(), all.end(), [&](const auto &e) { return e.id == twin.id; });
    ASSERT_NE(kept, all.end());
    EXPECT_TRUE(kept->starred);
}

TEST(ImageCatalog, OneTurnsImagesAreOneWriteWithRisingIds)
{
    auto prefs = std::make_shared<CountingPreferenceStore>();
    QStringList urls;
    for (int n = 0; n < 20; ++n)
        urls.append(imageUrl(n));
    const auto added = ImageCatalog::add(prefs, kBeing, urls, QStringLiteral("fox"));
    EXPECT_EQ(prefs->writes, 1);
    ASSERT_EQ(added.size(), 20);
    for (int i = 1; i < added.size(); ++i)
        EXPECT_GT(added[i].id.toLongLong(), added[i - 1].id.toLongLong()) << i; // same microsecond or not
    EXPECT_EQ(ImageCatalog::all(prefs, kBeing).size(), 20);
    EXPECT_TRUE(ImageCatalog::add(prefs, kBeing, {}, {}).isEmpty());
    EXPECT_EQ(prefs->writes, 1);
}

// An id ahead of the clock (another device's clock, or ours before it was
// set back) must not be repeated: the next id goes past it. How far past
// depends on what this process issued before (any earlier run of this test
// included), so only "past" is checked.
TEST(ImageCatalog, IdsNeverRepeatOneAlreadyThere)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    ImageEntry future = entry(1);
    future.id = QStringLiteral("9000000000000000");
    storeEntries(prefs, {future});
    const auto added = ImageCatalog::add(prefs, kBeing, {imageUrl(2)}, {});
    const qint64 first = added.front().id.toLongLong();
    EXPECT_GT(first, 9000000000000000);

    // Nor one this process issued, even when that entry is gone again.
    ImageCatalog::remove(prefs, kBeing, added.front().id);
    ImageCatalog::remove(prefs, kBeing, future.id);
    const auto next = ImageCatalog::add(prefs, kBeing, {imageUrl(3)}, {});
    EXPECT_GT(next.front().id.toLongLong(), first);
    // The time stays the real one.
    EXPECT_LT(next.front().ts, 9000000000000);
}

TEST(ImageCatalog, ReadingSkipsMalformedElementsAlone)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    prefs->setString(ImageCatalog::keyFor(kBeing), QStringLiteral(R"([
        {"id":"2","url":"u2","prompt":"b","ts":20,"starred":false},
        7, "text", null, [1],
        {"id":3,"url":"u3","ts":5},
        {"id":"4","url":"u4","ts":"late"},
        {"id":"5","url":"u5","starred":"yes"},
        {"url":"u6"},
        {"id":"1","url":"u1","ts":10,"starred":true}
    ])"));
    const auto all = ImageCatalog::all(prefs, kBeing);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id, QStringLiteral("1")); // sorted by time
    EXPECT_TRUE(all[0].starred);
    EXPECT_EQ(all[1].id, QStringLiteral("2"));
}

// Text that is no catalog reads as empty; before the first write replaces
// it, it is put aside once, and a later unreadable text does not replace that copy.
TEST(ImageCatalog, UnreadableTextIsKeptAsideOnceBeforeItIsOverwritten)
{
    const QString key = ImageCatalog::keyFor(kBeing);
    const QString aside = ImageCatalog::unreadableKeyFor(kBeing);
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    for (const QString &text :
         {QStringLiteral("{\"id\":\"1\"}"), QStringLiteral("[{\"id\":"), QStringLiteral("junk")}) {
        prefs->setString(key, text);
        EXPECT_TRUE(ImageCatalog::all(prefs, kBeing).isEmpty()) << text.toStdString();
    }
    EXPECT_FALSE(prefs->contains(aside)); // reading alone changes nothing

    prefs->setString(key, QStringLiteral("first damage"));
    ImageCatalog::add(prefs, kBeing, {imageUrl(1)}, {});
    EXPECT_EQ(prefs->getString(aside), QStringLiteral("first damage"));
    EXPECT_EQ(ImageCatalog::all(prefs, kBeing).size(), 1);

    prefs->setString(key, QStringLiteral("second damage"));
    ImageCatalog::setStar(prefs, kBeing, QStringLiteral("none"), true); // nothing to change: no write
    EXPECT_EQ(prefs->getString(key), QStringLiteral("second damage"));
    ImageCatalog::add(prefs, kBeing, {imageUrl(2)}, {});
    EXPECT_EQ(prefs->getString(aside), QStringLiteral("first damage"));
    EXPECT_EQ(ImageCatalog::all(prefs, kBeing).size(), 1);
}

TEST(ImageCatalog, StarAndRemoveRewriteTheList)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    storeEntries(prefs, {entry(1), entry(2), entry(3)});
    ImageCatalog::setStar(prefs, kBeing, entry(2).id, true);
    ImageCatalog::remove(prefs, kBeing, entry(1).id);
    auto all = ImageCatalog::all(prefs, kBeing);
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(all[0].starred);
    EXPECT_EQ(all[0].id, entry(2).id);
    ImageCatalog::setStar(prefs, kBeing, entry(2).id, false);
    EXPECT_FALSE(ImageCatalog::all(prefs, kBeing)[0].starred);
    // Another being's catalog is its own.
    EXPECT_TRUE(ImageCatalog::all(prefs, QStringLiteral("bob")).isEmpty());
}

TEST(ImageCatalog, StoreFailuresReachTheCallerAndReadsNeverFail)
{
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    storeEntries(prefs, {entry(1)});
    prefs->failWrites = true;
    EXPECT_THROW(ImageCatalog::add(prefs, kBeing, {imageUrl(2)}, {}), StoreError);
    EXPECT_THROW(ImageCatalog::remove(prefs, kBeing, entry(1).id), StoreError);
    EXPECT_THROW(ImageCatalog::setStar(prefs, kBeing, entry(1).id, true), StoreError);
    EXPECT_EQ(ImageCatalog::all(prefs, kBeing).size(), 1);
    EXPECT_TRUE(ImageCatalog::all(nullptr, kBeing).isEmpty());
}
