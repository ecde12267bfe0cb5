// Device-only drafts: one JSON object per being in the preference store, kept
// in the order drafts were first saved, and a stored value that cannot be
// read is never silently thrown away.

#include "platform/memory/memory_preference_store.h"
#include "services/files/draft_store.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

QStringList namesOf(const DraftStore::Drafts &drafts)
{
    QStringList names;
    for (const auto &draft : drafts)
        names << draft.first;
    return names;
}

} // namespace

TEST(DraftStore, ReadsNothingAndWritesNothingForABeingWithoutDrafts)
{
    MemoryPreferenceStore store;
    const DraftStore::Read read = DraftStore::all(store, QStringLiteral("atlas"));
    EXPECT_TRUE(read.drafts.isEmpty());
    EXPECT_FALSE(read.unreadable);
    EXPECT_TRUE(store.keys().isEmpty());
}

TEST(DraftStore, PutReplacesInPlaceAndRemoveLeavesAnEmptyObject)
{
    MemoryPreferenceStore store;
    const QString id = QStringLiteral("atlas");
    DraftStore::put(store, id, QStringLiteral("b.md"), QStringLiteral("one"));
    DraftStore::put(store, id, QStringLiteral("a.md"), QStringLiteral("two"));
    DraftStore::put(store, id, QStringLiteral("b.md"), QStringLiteral("three"));

    const DraftStore::Drafts drafts = DraftStore::all(store, id).drafts;
    EXPECT_EQ(namesOf(drafts), (QStringList{QStringLiteral("b.md"), QStringLiteral("a.md")}));
    EXPECT_EQ(DraftStore::textOf(drafts, QStringLiteral("b.md")), QStringLiteral("three"));
    // Other beings' drafts are elsewhere.
    EXPECT_TRUE(DraftStore::all(store, QStringLiteral("other")).drafts.isEmpty());

    DraftStore::remove(store, id, QStringLiteral("missing.md"));
    DraftStore::remove(store, id, QStringLiteral("b.md"));
    DraftStore::remove(store, id, QStringLiteral("a.md"));
    EXPECT_EQ(store.getString(QStringLiteral("drafts.atlas")), QStringLiteral("{}"));
}

TEST(DraftStore, MembersOfAnyTypeReadAsText)
{
    MemoryPreferenceStore store;
    store.setString(QStringLiteral("drafts.atlas"), QStringLiteral(R"({"n": 42, "f": 1.5, "t": true, "s": "ok ✓"})"));
    const DraftStore::Drafts drafts = DraftStore::all(store, QStringLiteral("atlas")).drafts;
    ASSERT_EQ(drafts.size(), 4);
    EXPECT_EQ(drafts[0].second, QStringLiteral("42"));
    EXPECT_EQ(drafts[1].second, QStringLiteral("1.5"));
    EXPECT_EQ(drafts[2].second, QStringLiteral("true"));
    EXPECT_EQ(drafts[3].second, QStringLiteral("ok ✓"));
}

TEST(DraftStore, AnUnreadableValueIsSetAsideOnceBeforeItIsOverwritten)
{
    struct Case {
        const char *name;
        QString stored;
    };
    for (const Case &c :
         {Case{"not JSON", QStringLiteral("{half an object")}, Case{"a list", QStringLiteral(R"(["a", "b"])")}}) {
        SCOPED_TRACE(c.name);
        MemoryPreferenceStore store;
        const QString id = QStringLiteral("atlas");
        store.setString(DraftStore::keyFor(id), c.stored);

        const DraftStore::Read read = DraftStore::all(store, id);
        EXPECT_TRUE(read.drafts.isEmpty());
        EXPECT_TRUE(read.unreadable);
        // Reading alone changes nothing.
        EXPECT_EQ(store.getString(DraftStore::keyFor(id)), c.stored);

        EXPECT_TRUE(DraftStore::put(store, id, QStringLiteral("new.md"), QStringLiteral("fresh")));
        EXPECT_EQ(store.getString(DraftStore::asideKey(id)), c.stored);
        EXPECT_FALSE(DraftStore::all(store, id).unreadable);
        EXPECT_EQ(namesOf(DraftStore::all(store, id).drafts), QStringList{QStringLiteral("new.md")});

        // A later breakage does not replace the first copy kept aside.
        store.setString(DraftStore::keyFor(id), QStringLiteral("garbage"));
        EXPECT_TRUE(DraftStore::remove(store, id, QStringLiteral("new.md")));
        EXPECT_EQ(store.getString(DraftStore::asideKey(id)), c.stored);
        EXPECT_EQ(store.getString(DraftStore::keyFor(id)), QStringLiteral("{}"));
    }
}
