// One user's whole day with a being, against a real development node: the
// client's requests must be what a node accepts, and its reading of the
// answers must fit what a node really sends.

#include "devnode.h"
#include "platform/memory/memory_platform.h"
#include "services/brain/brain_config.h"
#include "services/errors.h"
#include "services/node/orvane_node.h"
#include "services/peer/peer_core.h"
#include "support/await.h"
#include "support/beings.h"
#include "support/http_test_server.h"
#include "support/local_node.h"
#include "vault/shard.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace orvane;
using nlohmann::ordered_json;
using orvane::test::await;
using orvane::test::freshIdentity;

namespace {

// A 1×1 PNG, the smallest avatar a node accepts.
const QString kPixelPng =
    QStringLiteral("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

using orvane::test::LocalNode;

// The three numeric fields are fixed at 12 for every being these tests create, so seeds differ
// only in name and base.
BeingSeed seedFor(const char *name, const char *base)
{
    return BeingSeed{QString::fromUtf8(name), QString::fromUtf8(base), 12, 12, 12};
}

// Hands the task to failureOf and returns its message, or "(no failure)" when the task succeeded.
// A prefix check on a call that wrongly succeeds then fails with readable text instead of
// dereferencing an empty optional.
template <typename T> std::string failureText(QCoro::Task<T> &&task)
{
    return orvane::test::failureOf(std::move(task)).value_or("(no failure)");
}

// Keeps the order the node listed the beings in. Callers compare it only where one being exists,
// or compare just its size.
QStringList idsOf(const QList<BeingSummary> &beings)
{
    QStringList ids;
    for (const BeingSummary &b : beings)
        ids << b.beingId;
    return ids;
}

} // namespace

// One owner's session on one node, in order. Later steps use values from earlier ones: `saved`
// from the save, `written` from the first file write. These steps must therefore stay in this
// sequence. Each version-returning call is checked to climb above the last one.
TEST(NodeClientFlow, CreateTalkSaveHistoryForkAndFiles)
{
    LocalNode local;
    MemoryPlatform platform;
    // Each test gets a fresh identity, so the node sees a new user with no beings.
    OrvaneNode node(local.url(), freshIdentity(), platform.platform());
    // Shards are another test's business; none should outlive this one.
    node.setCacheHintSink({});
    // Every later call needs a logged-in client, so the test stops here if login fails.
    ASSERT_TRUE(await(node.login()));

    const QString id = QStringLiteral("atlas");
    await(node.create(id, seedFor("Atlas", "I carry the sky.")));
    EXPECT_EQ(idsOf(await(node.beings())), QStringList{id});
    // rfind with position 0 only matches at index 0, so a result of 0 means the message starts
    // with the prefix. A second create of the same id must be refused with 409, and "(no failure)"
    // would give npos.
    EXPECT_EQ(failureText(node.create(id, seedFor("Atlas", "again"))).rfind("create failed (409): ", 0), 0u);

    const BeingInfo info = await(node.beingInfo(id));
    EXPECT_EQ(info.name, QStringLiteral("Atlas"));
    EXPECT_EQ(info.base, QStringLiteral("I carry the sky."));
    EXPECT_TRUE(info.isOwner);

    const TalkResult first = await(node.talk(id, QStringLiteral("Hello, who are you?")));
    EXPECT_FALSE(first.reply.isEmpty());
    const TalkResult picture = await(node.talk(id, QStringLiteral("Draw me a picture of the sky")));
    ASSERT_EQ(picture.images.size(), 1);
    // The image reference must be a full URL on this node, not a bare path.
    EXPECT_TRUE(picture.images.first().startsWith(local.url() + QStringLiteral("/img/")));
    const WakeAnswer woken = await(node.wake(id));
    // One history entry per talk, oldest first.
    ASSERT_EQ(woken.history.size(), 2);
    EXPECT_EQ(woken.history[0].you, QStringLiteral("Hello, who are you?"));

    // Only the model is set in the patch; every other field keeps its default.
    await(node.edit(id, BeingPatch{.model = QStringLiteral("tiny-model")}));
    const qint64 saved = await(node.save(id, QStringLiteral("set model tiny-model")));
    // Create already produced the first version, so a save must return a higher number.
    EXPECT_GT(saved, 1);
    EXPECT_EQ(await(node.beingInfo(id)).model, QStringLiteral("tiny-model"));

    const auto versions = await(node.history(id));
    ASSERT_FALSE(versions.isEmpty());
    bool sawSave = false;
    // A match needs both the version number and the save message, so another version with the same
    // number and a different message does not count.
    for (const auto &v : versions)
        sawSave = sawSave || (v.version == saved && v.message == QStringLiteral("set model tiny-model"));
    EXPECT_TRUE(sawSave);
    await(node.lockVersion(id, saved));
    // If `saved` were missing from the list this loop would check nothing; the check above already
    // required it to be there.
    for (const auto &v : await(node.history(id)))
        if (v.version == saved)
            EXPECT_TRUE(v.locked);
    await(node.unlockVersion(id, saved));
    // Locking a version that does not exist must fail with 404.
    EXPECT_EQ(failureText(node.lockVersion(id, 999)).rfind("lock failed (404): ", 0), 0u);

    const qint64 written = await(node.fileWrite(id, QStringLiteral("notes/sky.md"), QStringLiteral("# Blue ☀")));
    // A file write makes a new version after the save.
    EXPECT_GT(written, saved);
    const FileContent text = await(node.fileRead(id, QStringLiteral("notes/sky.md")));
    EXPECT_EQ(text.encoding, QStringLiteral("utf8"));
    // The text, including its non-ASCII character, comes back unchanged and marked utf8.
    EXPECT_EQ(text.content, QStringLiteral("# Blue ☀"));
    // This call takes its content already base64-encoded, and the read gives back the same string
    // marked b64.
    await(node.fileWriteBytes(id, QStringLiteral("raw/bytes.bin"), QStringLiteral("AAEC/w==")));
    const FileContent bytes = await(node.fileRead(id, QStringLiteral("raw/bytes.bin")));
    EXPECT_EQ(bytes.encoding, QStringLiteral("b64"));
    EXPECT_EQ(bytes.content, QStringLiteral("AAEC/w=="));
    await(node.fileDelete(id, QStringLiteral("raw/bytes.bin")));
    // After the delete, reading the file must fail with 404.
    EXPECT_EQ(failureText(node.fileRead(id, QStringLiteral("raw/bytes.bin"))).rfind("read file failed (404): ", 0), 0u);

    // Setting the avatar also makes a version, later than the file write.
    EXPECT_GT(await(node.setAvatar(id, kPixelPng)), written);
    await(node.addResource(id, QStringLiteral("Sky"), QStringLiteral("Mostly blue, sometimes grey.")));
    // A local HTTP server stands in for a web page; the node fetches it and takes the title from
    // its title element.
    orvane::test::HttpTestServer page;
    page.route(QStringLiteral("/sky.html"),
               orvane::test::HttpReply{200, "<html><head><title>Sky facts</title></head><body>Rayleigh.</body></html>",
                                       "text/html"});
    const FetchedResource fetched =
        await(node.resourceFromUrl(id, page.base() + QStringLiteral("/sky.html"), QString()));
    EXPECT_EQ(fetched.title, QStringLiteral("Sky facts"));
    const BeingInfo withResources = await(node.beingInfo(id));
    // Two resources: the one added as text and the one fetched from the page.
    EXPECT_EQ(withResources.resources.size(), 2);

    // A fork of an older version, and one of the head.
    await(node.fork(id, QStringLiteral("atlas-then"), saved));
    await(node.fork(id, QStringLiteral("atlas-now")));
    // atlas plus its two forks.
    EXPECT_EQ(idsOf(await(node.beings())).size(), 3);
    EXPECT_FALSE(await(node.beingInfo(QStringLiteral("atlas-now"))).files.isEmpty());

    await(node.publishBeing(id));
    EXPECT_TRUE(await(node.beingInfo(id)).isPublic);
    await(node.unpublishBeing(id));
    EXPECT_EQ(await(node.sealUntil(id, QStringLiteral("2999-01-31T00:00:00.000Z"))),
              QStringLiteral("2999-01-31T00:00:00.000Z"));
    // An empty time clears the seal, and the answer is then nullopt.
    EXPECT_EQ(await(node.sealUntil(id, QString())), std::nullopt);

    await(node.clearSessions(id));
    // After clearSessions, the talks made earlier no longer appear in wake's history.
    EXPECT_TRUE(await(node.wake(id)).history.isEmpty());
    await(node.leave(id));
    await(node.leave(QStringLiteral("no-such-being")));
}

// An owner and a second user ("pal") on the same node. Pal gets a grant and sends proposals, which
// the owner merges, finds in conflict, or rejects.
TEST(NodeClientFlow, ChangeProposalsMergeConflictAndReject)
{
    LocalNode local;
    // Separate platforms give each user their own storage.
    MemoryPlatform ownerPlatform, friendPlatform;
    const OrvaneNode owner(local.url(), freshIdentity(), ownerPlatform.platform());
    const OrvaneNode pal(local.url(), freshIdentity(), friendPlatform.platform());
    ASSERT_TRUE(await(owner.login()));
    ASSERT_TRUE(await(pal.login()));

    const QString id = QStringLiteral("garden");
    await(owner.create(id, seedFor("Garden", "I grow.")));
    await(owner.fileWrite(id, QStringLiteral("beds.md"), QStringLiteral("tulips")));
    // The owner signs a grant for pal's public key on this being, then hands it to the node.
    await(owner.shareGrant(owner.identity().createGrant(pal.identity().pubHex(), id)));
    const QList<GrantEntry> grants = await(owner.beingInfo(id)).grants;
    ASSERT_EQ(grants.size(), 1);
    EXPECT_EQ(grants[0].subject, pal.identity().pubHex());

    // The false flag marks a write, not a deletion. An open proposal has no merged version yet.
    auto propose = [&pal, &id](const char *path, const char *content, const char *message) {
        const ProposalReceipt receipt = await(pal.prCreate(
            id, QString::fromUtf8(message), {FileChange{QString::fromUtf8(path), QString::fromUtf8(content), false}}));
        EXPECT_FALSE(receipt.mergedVersion.has_value());
        return receipt.id;
    };
    const QString clean = propose("ideas.md", "roses", "add an ideas file");
    const QString clash = propose("beds.md", "daisies", "replant the beds");
    const QString unwanted = propose("weeds.md", "dandelions", "weeds");

    const auto open = await(owner.prList(id));
    ASSERT_EQ(open.size(), 3);
    QStringList messages;
    for (const auto &pr : open)
        messages << pr.message;
    // Sorted because the test does not rely on the order prList returns.
    messages.sort();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("add an ideas file"), QStringLiteral("replant the beds"),
                                     QStringLiteral("weeds")}));

    // The first proposal adds a file no one else touched, so it merges cleanly.
    const MergeOutcome merged = await(owner.prMerge(id, clean));
    EXPECT_TRUE(merged.merged());
    EXPECT_EQ(await(owner.fileRead(id, QStringLiteral("ideas.md"))).content, QStringLiteral("roses"));

    // The owner changes the file the other proposal touched: a conflict is
    // an answer, not a failure.
    await(owner.fileWrite(id, QStringLiteral("beds.md"), QStringLiteral("sunflowers")));
    const MergeOutcome conflict = await(owner.prMerge(id, clash));
    EXPECT_FALSE(conflict.merged());
    // The conflict names the path both sides changed.
    EXPECT_EQ(conflict.conflicts, QStringList{QStringLiteral("beds.md")});

    await(owner.prReject(id, unwanted));
    QStringList stillOpen;
    for (const auto &pr : await(owner.prList(id)))
        stillOpen << pr.id;
    // Neither the rejected proposal nor the merged one is listed; only the conflicted one stays
    // open.
    EXPECT_EQ(stillOpen, QStringList{clash});
    // A rejected proposal can no longer be merged; the node answers 400.
    EXPECT_EQ(failureText(owner.prMerge(id, unwanted)).rfind("merge PR failed (400): ", 0), 0u);
    // A deletion is a change like any other.
    const ProposalReceipt removal =
        await(pal.prCreate(id, QStringLiteral("drop the ideas"), {FileChange{QStringLiteral("ideas.md"), {}, true}}));
    // The true flag makes this change a deletion, with empty content.
    EXPECT_TRUE(await(owner.prMerge(id, removal.id)).merged());
    EXPECT_EQ(failureText(owner.fileRead(id, QStringLiteral("ideas.md"))).rfind("read file failed (404): ", 0), 0u);
    // The friend cannot read the owner's proposal queue.
    EXPECT_EQ(failureText(pal.prList(id)).rfind("list PRs failed (403): ", 0), 0u);
}

// Logs in, moves the node's clock forward, then makes a normal call. That call must still succeed
// and leave the client holding a different token.
TEST(NodeClientFlow, AnExpiredTokenIsRenewedOnce)
{
    LocalNode local;
    MemoryPlatform platform;
    const OrvaneNode node(local.url(), freshIdentity(), platform.platform());
    ASSERT_TRUE(await(node.login()));
    const QString before = *node.token();

    // Move the node's clock past the token's lifetime.
    ordered_json advance;
    advance["advance"] = 7200;
    // _post sends the JSON to the node's admin endpoint; the clock only moves if the node answers
    // 200.
    ASSERT_EQ(await(node._post(QStringLiteral("/admin/clock"), advance)).status, 200);

    // No beings exist, so an empty list is the success case.
    EXPECT_TRUE(await(node.beings()).isEmpty());
    ASSERT_TRUE(node.token().has_value());
    EXPECT_NE(*node.token(), before);
}

// A node started with requireByok refuses talk until the user's own provider key is stored on the
// platform the client was built with.
TEST(NodeClientFlow, ANodeThatWantsTheUsersKeyGetsTheStoredBrain)
{
    LocalNode local(/*requireByok=*/true);
    MemoryPlatform platform;
    OrvaneNode node(local.url(), freshIdentity(), platform.platform());
    node.setCacheHintSink({});
    ASSERT_TRUE(await(node.login()));
    await(node.create(QStringLiteral("muse"), seedFor("Muse", "I sing.")));

    EXPECT_EQ(failureText(node.talk(QStringLiteral("muse"), QStringLiteral("hi"))),
              "Bring your own key — open Brain settings and connect a provider (Pollinations, OpenAI, Anthropic, "
              "Gemini or Grok).");
    // The key is stored with surrounding spaces; talk still succeeds.
    await(BrainConfig::save(platform.secureStore, QStringLiteral("openai"), QStringLiteral("  sk-test  "), QString()));
    EXPECT_FALSE(await(node.talk(QStringLiteral("muse"), QStringLiteral("hi"))).reply.isEmpty());
}

// After a talk, the client passes the node's cache hint to the sink with the node URL, the user's
// public key and the current token. The sink here records those and runs the real peer's absorb,
// so the shards can be counted on disk.
TEST(NodeClientFlow, TalkRepliesFeedTheStoragePeer)
{
    LocalNode local;
    MemoryPlatform platform;
    OrvaneNode node(local.url(), freshIdentity(), platform.platform());
    // Shared between the sink, which fills it in, and the test body, which reads it.
    struct Seen {
        int count = 0;
        bool absorbed = false;
        nlohmann::json hint;
        QString base, pub, token;
        QEventLoop done;
    } seen;
    // The storage peer itself, watched from outside: what it was given and
    // when it has finished.
    node.setCacheHintSink([watch = &seen](Platform platform, nlohmann::json hint, QString base, QString pub,
                                          QString token) -> QCoro::Task<> {
        // The pointer is copied into the coroutine frame, because a lambda's captures live in the
        // lambda object, which need not outlive the suspended coroutine.
        Seen *s = watch;
        ++s->count;
        // Recorded before the values are moved into absorbCacheHint below.
        s->hint = hint;
        s->base = base;
        s->pub = pub;
        s->token = token;
        auto absorb = PeerCore::absorbCacheHint(std::move(platform), std::move(hint), std::move(base), std::move(pub),
                                                std::move(token));
        co_await absorb;
        s->absorbed = true;
        // Ends the wait below if the test body is already blocked on it.
        s->done.quit();
    });
    ASSERT_TRUE(await(node.login()));
    await(node.create(QStringLiteral("atlas"), seedFor("Atlas", "I carry the sky.")));
    await(node.talk(QStringLiteral("atlas"), QStringLiteral("hello")));

    // Exactly one hint after the first talk.
    ASSERT_EQ(seen.count, 1);
    EXPECT_EQ(seen.base, local.url());
    EXPECT_EQ(seen.pub, node.identity().pubHex());
    EXPECT_EQ(seen.token, *node.token());
    ASSERT_TRUE(seen.hint.at("blob_id").is_string());
    // The number of shards named in the hint, compared with the files on disk below.
    const auto hinted = seen.hint.at("shards").size();
    EXPECT_GT(hinted, 0u);

    // QEventLoop::exec clears an earlier quit, so waiting after absorb has already finished would
    // block forever; the flag avoids that.
    if (!seen.absorbed)
        seen.done.exec();
    const QString dir =
        vault::shardDir(platform.paths->documentsDir(), PeerCore::localPeerId(node.identity().pubHex()));
    // One .shard file per hinted shard, in the local peer's directory under the documents
    // directory.
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("*.shard")}, QDir::Files).size(), qsizetype(hinted));

    // The node now knows this device holds them all: no hint follows.
    await(node.talk(QStringLiteral("atlas"), QStringLiteral("hello again")));
    // The count stays at one after the second talk.
    EXPECT_EQ(seen.count, 1);
}
