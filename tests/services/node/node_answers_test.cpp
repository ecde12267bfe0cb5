// The typed readers of node answers against answers recorded from the
// development node (tests/data/answers, re-recorded by record.py there), and
// against malformed ones written by hand.
#include "services/errors.h"
#include "services/node/being_summary.h"
#include "services/node/json_answer.h"
#include "services/node/node_answers.h"
#include "services/node/node_connection.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>

using namespace orvane;

namespace {

// Reads `<name>.json` from the answers directory under ORVANE_TEST_DATA_DIR. A file that cannot be
// opened is recorded as a non-fatal failure, and readAll on the unopened file gives an empty
// array, so the test goes on with nothing to read.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(ORVANE_TEST_DATA_DIR "/answers/%1.json").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return file.readAll();
}

nlohmann::ordered_json answer(const char *name)
{
    // Passes the recorded bytes through parseAnswerObject, so each reader below gets the object it
    // would get from a live answer.
    return parseAnswerObject(fixture(name));
}

// The message a reader fails with on a fixture, or "" when it reads it.
std::string failureOn(const std::function<void()> &read)
{
    // The result is the what() text of any std::exception the reader throws; an empty string means
    // the reader returned, and an exception of any other type is left to the test framework.
    try {
        read();
    } catch (const std::exception &e) {
        return e.what();
    }
    return {};
}

// Each reader gets its recorded answer and is checked on the fields the client shows; in the
// history fixture the first entry is version 5 and the last has the message "created".
TEST(NodeAnswers, RecordedAnswersReadAsTheClientUsesThem)
{
    const BeingInfo info = BeingInfo::fromJson(answer("being_info"));
    EXPECT_EQ(info.name, QStringLiteral("Atlas"));
    EXPECT_EQ(info.base, QStringLiteral("I carry the sky."));
    EXPECT_TRUE(info.isOwner);
    EXPECT_FALSE(info.isPublic);
    EXPECT_TRUE(info.unsealAt.isEmpty());
    ASSERT_EQ(info.files.size(), 2);
    EXPECT_EQ(info.files[0].path, QStringLiteral("ideas.md"));
    EXPECT_EQ(info.files[0].bytes, 5);
    // The author source tells a merged change apart from the being's own, and `who` keeps the
    // recorded text as it stands.
    EXPECT_EQ(info.files[0].by.source, FileAuthor::Source::Merge);
    EXPECT_EQ(info.files[0].by.who, QStringLiteral("79b5562e8fe6"));
    EXPECT_EQ(info.files[1].by.source, FileAuthor::Source::Being);
    ASSERT_EQ(info.resources.size(), 1);
    EXPECT_EQ(info.resources[0].summary, QStringLiteral("Mostly blue."));
    ASSERT_EQ(info.grants.size(), 1);
    EXPECT_EQ(info.grants[0].capability, QStringLiteral("push"));
    // Only the subject's length is checked: 64 characters, whatever they are.
    EXPECT_EQ(info.grants[0].subject.size(), 64);

    const WakeAnswer wake = WakeAnswer::fromJson(answer("wake"));
    ASSERT_EQ(wake.history.size(), 2);
    EXPECT_EQ(wake.history[0].you, QStringLiteral("Hello, who are you?"));
    EXPECT_TRUE(wake.history[1].being.startsWith(QStringLiteral("Atlas here.")));

    const QList<VersionEntry> versions = VersionEntry::listFrom(answer("history"));
    ASSERT_EQ(versions.size(), 5);
    EXPECT_EQ(versions.first().version, 5);
    EXPECT_EQ(versions.last().message, QStringLiteral("created"));
    // date() is checked only for its length of ten characters.
    EXPECT_EQ(versions.last().date().size(), 10);

    const QList<Proposal> proposals = Proposal::listFrom(answer("pr_list"));
    ASSERT_EQ(proposals.size(), 2);
    EXPECT_TRUE(proposals[0].id.startsWith(QStringLiteral("pr-")));
    EXPECT_EQ(proposals[1].summary, QStringLiteral("write notes/sky.md"));

    EXPECT_TRUE(MergeOutcome::fromJson(answer("pr_merge")).merged());
    const MergeOutcome conflict = MergeOutcome::fromJson(answer("pr_merge_conflict"));
    EXPECT_FALSE(conflict.merged());
    EXPECT_EQ(conflict.conflicts, QStringList{QStringLiteral("notes/sky.md")});

    const FileContent file = FileContent::fromJson(answer("file_read"));
    EXPECT_TRUE(file.isText());
    EXPECT_EQ(file.content, QStringLiteral("# Red"));

    const QList<BeingSummary> beings = BeingSummary::listFrom(answer("beings"));
    ASSERT_EQ(beings.size(), 1);
    EXPECT_TRUE(beings[0].owner());
    EXPECT_EQ(beings[0].n, 4);
}

TEST(NodeAnswers, UnknownKeysAreIgnoredAndShownTextsTakeTheirTextForm)
{
    // A key the reader does not know is skipped instead of failing the list.
    const QList<Proposal> proposals = Proposal::listFrom(answer("unknown_keys_pr_list"));
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_EQ(proposals[0].id, QStringLiteral("p1"));

    const WakeAnswer wake = WakeAnswer::fromJson(answer("odd_types_wake"));
    ASSERT_EQ(wake.history.size(), 3); // the 7 has nothing to say
    // A value that is not text where text is shown is kept as its compact JSON text rather than
    // dropped.
    EXPECT_EQ(wake.history[0].being, QStringLiteral(R"({"text":"hello"})"));
    EXPECT_EQ(wake.history[1].you, QString());
    EXPECT_EQ(wake.history[2].you, QString());
    EXPECT_EQ(wake.history[2].being, QStringLiteral("only"));
}

// A wrong type where the client relies on a shape fails that one answer,
// with a message that names the key.
TEST(NodeAnswers, AWrongShapeFailsTheAnswerNamingTheKey)
{
    // Each case pairs a hand-written fixture with the reader that must refuse it and the exact
    // message, which names the key and the JSON type that was found there.
    const struct {
        const char *fixture;
        std::function<void(const nlohmann::ordered_json &)> read;
        const char *message;
    } cases[] = {
        {"malformed_being_info_files", [](const auto &a) { BeingInfo::fromJson(a); },
         "The node's answer is malformed: `files` must be a list, but is object"},
        {"malformed_wake_history", [](const auto &a) { WakeAnswer::fromJson(a); },
         "The node's answer is malformed: `history` must be a list, but is string"},
        {"malformed_history_entry", [](const auto &a) { VersionEntry::listFrom(a); },
         "The node's answer is malformed: every entry of `history` must be an object, but one is string"},
        {"malformed_file_read_enc", [](const auto &a) { FileContent::fromJson(a); },
         "The node's answer is malformed: `enc` must be a text, but is number"},
    };
    for (const auto &c : cases) {
        // Parsing happens outside failureOn, so only the reader's own exception is compared with
        // the expected message.
        const nlohmann::ordered_json parsed = answer(c.fixture);
        EXPECT_EQ(failureOn([&] { c.read(parsed); }), c.message) << c.fixture;
    }
}

// What a refusal reads as, recorded and as proxies send it.
TEST(NodeAnswers, ARefusalReadsAsOneLine)
{
    // A recorded 404 refusal: the node's own error text follows the label and status on one line.
    HttpResponse refused{404, fixture("being_info_refused"), {{"Content-Type", "application/json"}}};
    EXPECT_EQ(nodeFailure(QStringLiteral("being info"), refused).message(),
              QStringLiteral("being info failed (404): no being by that id"));
    // A gateway's HTML page is never used as detail; the status with its reason phrase stands in
    // its place.
    HttpResponse gateway{502, "<html><body><h1>502 Bad Gateway</h1></body></html>", {{"Content-Type", "text/html"}}};
    EXPECT_EQ(nodeFailure(QStringLiteral("wake"), gateway).message(), QStringLiteral("wake failed (502 Bad Gateway)"));
}

} // namespace
