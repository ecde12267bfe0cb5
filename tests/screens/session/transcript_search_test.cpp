// Finding words in the conversation: which rows match (case, patterns taken
// literally, pictures by their words), the walk through the matches from the
// newest with wrapping, and the search following the transcript as it changes.
#include "screens/session/transcript_search.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

std::vector<ChatLine> conversation()
{
    std::vector<ChatLine> lines;
    lines.push_back(ChatLine::you(QStringLiteral("Hello there")));                     // 0
    lines.push_back(ChatLine::being(QStringLiteral("HELLO! What is 2+2 (roughly)?"))); // 1
    lines.push_back(ChatLine::you(QStringLiteral("about 4.0 [maybe] a*b")));           // 2
    lines.push_back(ChatLine::picture(QStringLiteral("https://img.test/1.png"), QStringLiteral("id1"),
                                      QStringLiteral("a hello cat"), false));         // 3
    lines.push_back(ChatLine::being(QStringLiteral("Straße, ÉTÉ and c:\\path\\to"))); // 4
    lines.push_back(ChatLine::you(QStringLiteral("say hello again")));                // 5
    return lines;
}

} // namespace

TEST(TranscriptSearch, FindsRowsCaseAsideWithPatternsTakenLiterally)
{
    TranscriptModel model;
    model.reset(conversation());
    const struct {
        const char *query;
        QList<int> rows;
    } cases[] = {
        {"hello", {0, 1, 3, 5}},
        {"HeLLo", {0, 1, 3, 5}},
        {"", {}},
        {"nobody", {}},
        // Characters a pattern would read otherwise.
        {"2+2", {1}},
        {"(roughly)?", {1}},
        {"4.0", {2}},
        {"4?0", {}},
        {"[maybe]", {2}},
        {"a*b", {2}},
        {".*", {}},
        {"c:\\path", {4}},
        {"été", {4}},
        {"straße", {4}},
        // A picture is found by the words that made it.
        {"cat", {3}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(model.search(QString::fromUtf8(c.query)), c.rows) << c.query;
}

TEST(TranscriptSearch, WalksFromTheNewestMatchAndWrapsBothWays)
{
    TranscriptModel model;
    model.reset(conversation());
    TranscriptSearch search(&model);
    EXPECT_EQ(search.count(), 0);
    EXPECT_EQ(search.position(), 0);
    EXPECT_EQ(search.currentRow(), -1);
    search.next(); // nothing to walk
    EXPECT_EQ(search.currentRow(), -1);

    QSignalSpy changed(&search, &TranscriptSearch::matchesChanged);
    search.setQuery(QStringLiteral("hello"));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(search.count(), 4);
    // The newest first: position 1 is the last matching row.
    const struct {
        void (TranscriptSearch::*step)();
        int position;
        int row;
    } walk[] = {
        {nullptr, 1, 5},
        {&TranscriptSearch::next, 2, 3},
        {&TranscriptSearch::next, 3, 1},
        {&TranscriptSearch::next, 4, 0},
        {&TranscriptSearch::next, 1, 5},     // past the oldest: the newest again
        {&TranscriptSearch::previous, 4, 0}, // before the newest: the oldest
        {&TranscriptSearch::previous, 3, 1},
    };
    for (const auto &step : walk) {
        if (step.step)
            (search.*step.step)();
        EXPECT_EQ(search.position(), step.position);
        EXPECT_EQ(search.currentRow(), step.row);
    }

    // An empty query has no matches.
    search.clear();
    EXPECT_EQ(search.count(), 0);
    EXPECT_EQ(search.currentRow(), -1);
    EXPECT_TRUE(search.query().isEmpty());
}

TEST(TranscriptSearch, FollowsTheTranscriptAndStaysOnTheSameMessage)
{
    TranscriptModel model;
    model.reset(conversation());
    TranscriptSearch search(&model);
    search.setQuery(QStringLiteral("hello"));
    search.next(); // row 3, the picture
    search.next(); // row 1
    const auto key = model.keyAt(1);

    // A new matching turn adds a match; the view stays where the user is.
    model.append({ChatLine::being(QStringLiteral("hello from the end"))});
    EXPECT_EQ(search.count(), 5);
    EXPECT_EQ(search.currentRow(), 1);
    EXPECT_EQ(search.position(), 4);

    // A removal above shifts the rows: the same message, at its new row.
    ASSERT_TRUE(model.remove(model.keyAt(0)));
    EXPECT_EQ(search.count(), 4);
    EXPECT_EQ(search.currentRow(), model.rowOf(key));
    EXPECT_EQ(search.currentRow(), 0);

    // The current message itself gone: back to the newest match.
    ASSERT_TRUE(model.remove(key));
    EXPECT_EQ(search.count(), 3);
    EXPECT_EQ(search.position(), 1);
    EXPECT_EQ(search.currentRow(), model.count() - 1);

    // A wake replaces everything.
    model.reset({ChatLine::you(QStringLiteral("no match"))});
    EXPECT_EQ(search.count(), 0);
    EXPECT_EQ(search.currentRow(), -1);
    // Without a query, changes search nothing.
    search.clear();
    model.append({ChatLine::you(QStringLiteral("hello"))});
    EXPECT_EQ(search.count(), 0);
}

TEST(TranscriptSearch, TwentyThousandTurns)
{
    TranscriptModel model;
    std::vector<ChatLine> lines;
    lines.reserve(20'000);
    for (int i = 0; i < 20'000; ++i)
        lines.push_back(i % 2 ? ChatLine::being(QStringLiteral("reply %1, a sentence of some length").arg(i))
                              : ChatLine::you(QStringLiteral("question %1 about Needle%2").arg(i).arg(i % 1000)));
    model.reset(std::move(lines));
    TranscriptSearch search(&model);
    // The user's turns carry Needle0…Needle999 in turn: row 998 and every
    // thousandth after it.
    search.setQuery(QStringLiteral("NEEDLE998"));
    ASSERT_EQ(search.count(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(search.rows()[i], 998 + 1000 * i);
    EXPECT_EQ(search.currentRow(), 19'998);
    search.previous();
    EXPECT_EQ(search.currentRow(), search.rows().first());
}
