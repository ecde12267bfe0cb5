// The voice panel against the in-memory recogniser and voice and a scripted
// loopback node: every way listening starts and ends, spoken turns with the
// drawer open and closed, and the image pager.
#include "support/await.h"
#include "support/beings.h"
#include "support/http_test_server.h"

#include "support/fake_router.h"

#include "platform/memory/memory_platform.h"
#include "screens/session/session_screen.h"
#include "screens/session/spoken_reply.h"
#include "screens/session/voice_panel.h"
#include "services/files/image_catalog.h"
#include "services/files/image_fetch.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh in-memory platform, a loopback node and a woken session screen. The
// node's handler answers /talk with whatever talkReply holds when the request arrives, so a test
// may change talkReply, or only its delayMs, at any point before the turn it wants to shape.
class VoicePanelTest : public ::testing::Test {
protected:
    VoicePanelTest()
    {
        // The handler captures this rather than a copy of talkReply, which is what lets later
        // assignments to talkReply reach requests made after construction.
        node.setHandler([this](const HttpRequest &request) -> HttpReply {
            if (request.path == QLatin1String("/wake"))
                return HttpReply::json(200, R"({"history":[]})");
            if (request.path == QLatin1String("/being_info"))
                return HttpReply::json(200, R"({"name":"Atlas","is_owner":false})");
            if (request.path == QLatin1String("/talk"))
                return talkReply;
            return HttpReply::json(200, R"({"ok":true})");
        });
        OrvaneNode client(node.base(), freshIdentity(), platform.platform());
        client.setCacheHintSink({});
        session = new SessionScreen(platform.platform(), client, QStringLiteral("atlas"), false, &router);
        // Parenting the screen to the router hands it to Qt's parent-child ownership, so it is
        // deleted with the router at the end of the test.
        session->setParent(&router);
        // The wake is awaited before any test starts, and /wake answers with an empty history, so
        // the transcript begins empty and the row counts compared in the tests hold.
        await(session->_wake());
    }

    // Opens the drawer and lets its setup finish.
    VoicePanel *open()
    {
        // The session creates the panel and runs its setup; voicePanel() is read only after
        // openVoice, because the tests expect it to be null once the drawer is closed.
        session->openVoice();
        VoicePanel *panel = session->voicePanel();
        // The wait ends once the microphone is granted or the status leaves the start text. A
        // recogniser that refuses permission also satisfies the check, because then the status
        // moves to the permission text.
        EXPECT_TRUE(eventually([&] { return panel->micGranted() || panel->status() != VoicePanel::startText(); }, 5s) ||
                    !recognizer->permission);
        return panel;
    }
    // Unmuted and listening.
    VoicePanel *listening()
    {
        VoicePanel *panel = open();
        // Awaiting the toggle means the unmute and the recogniser's listen call have both happened
        // before the panel's state is read.
        await(panel->_toggleMic());
        EXPECT_TRUE(panel->listening());
        return panel;
    }
    // Counts the requests the node received on /talk, which is the number of spoken turns the
    // panel actually sent.
    int talks() const { return int(node.requestsTo(QStringLiteral("/talk")).size()); }
    QString lastWords() const
    {
        const auto requests = node.requestsTo(QStringLiteral("/talk"));
        if (requests.isEmpty())
            return {};
        // Parses the body of the newest /talk request as JSON and reads its "text" field, falling
        // back to an empty string when the field is absent.
        return QString::fromStdString(ordered_json::parse(requests.last().body.toStdString()).value("text", ""));
    }
    QStringList transcript() const
    {
        QStringList out;
        for (int row = 0; row < session->transcript()->count(); ++row) {
            const ChatLine line = session->transcript()->lineAt(row);
            // Picture rows are marked with "image: " so a comparison can tell a stored picture
            // apart from a line of text.
            out << (line.image.isEmpty() ? line.text : QStringLiteral("image: ") + line.image);
        }
        return out;
    }
    QList<ImageEntry> catalog() const
    {
        // Reads the image catalog kept in the platform's preferences under the "atlas" being, the
        // same id the session was opened with.
        return ImageCatalog::all(platform.platform().preferences, QStringLiteral("atlas"));
    }

    MemoryPlatform platform;
    // This member is initialised from platform, so it must stay declared after platform; it shares
    // the fakes the panel receives, which lets the tests drive them and then inspect their
    // counters.
    std::shared_ptr<FakeSpeechRecognizer> recognizer = platform.speechRecognizer;
    std::shared_ptr<FakeSpeechSynthesizer> voice = platform.speechSynthesizer;
    HttpTestServer node;
    // Defaults to a reply with bold markdown, so the tests can check that the voice hears it
    // cleaned ("Hello there") while the transcript keeps it raw.
    HttpReply talkReply = HttpReply::json(200, R"({"reply":"Hello **there**","images":[]})");
    FakeRouter router;
    // Owned by the router through its Qt parent; it is never deleted here.
    SessionScreen *session = nullptr;
};

} // namespace

// ---- texts ----

TEST(VoicePanelTexts, CleaningKeepsOnlyWhatReadsAloud)
{
    // Each reply is paired with what the voice should say. Emphasis and heading marks, stray > ~ |
    // characters, fenced and inline code and bare links are dropped, and runs of whitespace become
    // one space. For example, "run `ls -l` now" becomes "run now". In the image case, the link and
    // the closing parenthesis go, but "![a cat](" stays.
    const struct {
        const char *reply;
        const char *spoken;
    } cases[] = {
        {"Hello **there**, _friend_ #1 > ~ |", "Hello there, friend 1"},
        {"before ```cpp\nint x;\n``` middle ```y``` after", "before middle after"},
        {"run `ls -l` now", "run now"},
        {"```\ncode only\n```\nhttps://example.com/x", ""},
        {"word ![a cat](https://img.example/cat.png) end", "word ![a cat]( end"},
        {"  many\n\n   spaces\there  ", "many spaces here"},
        {"see http://a.b/c?d=e and https://f.g", "see and"},
    };
    // The raw reply is printed when a case fails, so the failing row can be found.
    for (const auto &c : cases)
        EXPECT_EQ(cleanForSpeech(QString::fromUtf8(c.reply)), QString::fromUtf8(c.spoken)) << c.reply;
}

TEST(VoicePanelTexts, ImageAddressFromReplyTextFirstRuleWins)
{
    // The domain comes from the same function the extractor uses, so the image-service case
    // matches on any build.
    const QString domain = imageServiceDomain();
    // The cases require the following. A markdown image is taken whole and wins over a later bare
    // link. Bare links count when they end in an image extension, matched without regard to case,
    // or when they lie on the image service's path. A trailing comma or parenthesis is not part of
    // the address. Among several bare links, the first one wins. .html pages and ftp links give
    // nothing.
    const struct {
        QString reply;
        QString image;
    } cases[] = {
        {QStringLiteral("look ![x](https://a.test/one.png) and https://b.test/two.jpg"),
         QStringLiteral("https://a.test/one.png")},
        // The markdown form is taken as written, whatever its ending.
        {QStringLiteral("![](http://a.test/pic?id=3) x"), QStringLiteral("http://a.test/pic?id=3")},
        {QStringLiteral("here: HTTPS://image.%1/image/a%20cat?w=5) done").arg(domain),
         QStringLiteral("HTTPS://image.%1/image/a%20cat?w=5").arg(domain)},
        {QStringLiteral("pic https://c.test/dir/Photo.JPEG, nice"), QStringLiteral("https://c.test/dir/Photo.JPEG")},
        {QStringLiteral("a https://c.test/x.webp and b https://c.test/y.gif"), QStringLiteral("https://c.test/x.webp")},
        {QStringLiteral("no picture at https://c.test/page.html"), QString()},
        {QStringLiteral("ftp://c.test/x.png"), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(extractImageUrl(c.reply), c.image) << c.reply.toStdString();
}

// ---- opening, permission, engines ----

TEST_F(VoicePanelTest, OpensMutedAfterAskingOnceAndSetsTheVoiceUp)
{
    // A freshly opened panel asks for the microphone once and initialises the recogniser once. It
    // then waits muted without listening, with the voice set to en-GB at rate 0.5 and pitch 1.0.
    VoicePanel *panel = open();
    EXPECT_TRUE(panel->muted());
    EXPECT_FALSE(panel->listening());
    EXPECT_EQ(panel->status(), VoicePanel::startText());
    EXPECT_EQ(recognizer->permissionRequests, 1);
    EXPECT_EQ(recognizer->initializeCalls, 1);
    EXPECT_EQ(recognizer->listenCalls, 0);
    EXPECT_EQ(voice->language, QStringLiteral("en-GB"));
    EXPECT_EQ(voice->rate, 0.5);
    EXPECT_EQ(voice->pitch, 1.0);
    // A granted microphone is remembered and the recogniser set up once.
    await(panel->_toggleMic());
    // The second toggle mutes again, and push-to-talk follows. All three reuse the grant, so the
    // counters stay at one.
    await(panel->_toggleMic());
    await(panel->_pushToTalk());
    EXPECT_EQ(recognizer->permissionRequests, 1);
    EXPECT_EQ(recognizer->initializeCalls, 1);
}

TEST_F(VoicePanelTest, RefusedMicrophoneIsAskedForAgainAtTheNextToggle)
{
    // The fake refuses permission from the start, so the panel never initialises the recogniser.
    recognizer->permission = false;
    VoicePanel *panel = open();
    EXPECT_EQ(panel->status(), VoicePanel::permissionText());
    EXPECT_EQ(recognizer->initializeCalls, 0);
    await(panel->_toggleMic());
    await(panel->_pushToTalk());
    // Three requests in all: one when the drawer opened, one at the toggle and one at
    // push-to-talk. A refusal is never cached.
    EXPECT_EQ(recognizer->permissionRequests, 3);
    EXPECT_TRUE(panel->muted());
    EXPECT_EQ(recognizer->listenCalls, 0);
    EXPECT_EQ(panel->status(), VoicePanel::permissionText());

    recognizer->permission = true;
    // Once permission is granted, the same toggle both initialises (the first initialise call) and
    // starts listening.
    await(panel->_toggleMic());
    EXPECT_FALSE(panel->muted());
    EXPECT_TRUE(panel->listening());
    EXPECT_EQ(panel->status(), VoicePanel::listeningText());
    EXPECT_EQ(recognizer->initializeCalls, 1);
}

TEST_F(VoicePanelTest, WithoutARecognizerTheMicIsDisabledAndNeverClaimsToListen)
{
    // Two ways of having no recogniser are checked: none on the platform at all, and a fake whose
    // available flag is false. Both must leave the panel muted with the no-recogniser text.
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "no recogniser at all" : "recogniser fails to start");
        Platform p = platform.platform();
        if (missing)
            p.speechRecognizer = nullptr;
        else
            recognizer->available = false;
        OrvaneNode client(node.base(), freshIdentity(), p);
        // The panel is built directly rather than through the session, so its _setup can be
        // awaited with the altered platform copy p.
        VoicePanel panel(p, client, QStringLiteral("atlas"), QStringLiteral("Atlas"), session);
        await(panel._setup());
        EXPECT_EQ(panel.status(), VoicePanel::noRecognizerText());
        EXPECT_FALSE(panel.canListen());
        await(panel._toggleMic());
        await(panel._pushToTalk());
        EXPECT_TRUE(panel.muted());
        EXPECT_FALSE(panel.listening());
        EXPECT_EQ(panel.status(), VoicePanel::noRecognizerText());
    }
    // Across both cases the shared fake never received a listen call.
    EXPECT_EQ(recognizer->listenCalls, 0);
}

TEST_F(VoicePanelTest, ARecognizerThatWillNotStartIsNotCalledListening)
{
    // With refuseListen set, the fake's listen fails. The panel is expected to show itself as
    // unmuted but not listening, and to report that it could not listen.
    recognizer->refuseListen = true;
    VoicePanel *panel = open();
    await(panel->_toggleMic());
    EXPECT_FALSE(panel->muted());
    EXPECT_FALSE(panel->listening());
    EXPECT_EQ(panel->status(), VoicePanel::couldNotListenText());
}

// ---- hands-free listening ----

TEST_F(VoicePanelTest, HandsFreeTurnIsSentSpokenAndListeningResumes)
{
    VoicePanel *panel = listening();
    // Hands-free listening asks for en_US, listens for up to 60 s, and stops after a 5 s pause.
    EXPECT_EQ(recognizer->lastOptions.localeId, QStringLiteral("en_US"));
    EXPECT_EQ(recognizer->lastOptions.listenFor, 60s);
    EXPECT_EQ(recognizer->lastOptions.pauseFor, 5s);

    recognizer->hear(QStringLiteral("how are you"));
    // Thinking starts synchronously when the words are heard, before the node has answered.
    EXPECT_TRUE(panel->thinking());
    EXPECT_EQ(panel->status(), VoicePanel::thinkingText());
    ASSERT_TRUE(eventually([&] { return panel->speaking(); }));
    EXPECT_FALSE(panel->thinking());
    EXPECT_EQ(panel->status(), VoicePanel::speakingText());
    EXPECT_EQ(lastWords(), QStringLiteral("how are you"));
    EXPECT_EQ(voice->spoken, QStringList{QStringLiteral("Hello there")});
    EXPECT_EQ(transcript(), (QStringList{QStringLiteral("how are you"), QStringLiteral("Hello **there**")}));
    // No reopen is queued while the voice is speaking; listening waits for the voice to finish.
    EXPECT_FALSE(panel->relistenPending());

    voice->finish();
    EXPECT_TRUE(panel->listening());
    EXPECT_EQ(panel->status(), VoicePanel::listeningText());
    // The second listen call is the one that follows the voice's end, and it is checked at once
    // after finish.
    EXPECT_EQ(recognizer->listenCalls, 2);
}

TEST_F(VoicePanelTest, ListeningThatRunsOutReopensOnceAfterThePause)
{
    VoicePanel *panel = listening();
    // A timeout reports both signals. The "done" signal is what queues the reopen, as the next
    // test shows.
    recognizer->timeOut(); // reports both "notListening" and "done"
    EXPECT_FALSE(panel->listening());
    EXPECT_TRUE(panel->relistenPending());
    ASSERT_TRUE(eventually([&] { return panel->listening(); }));
    // Waiting a further pause plus 200 ms proves the reopen happens once: two listen calls, the
    // toggle's and the reopen's.
    QTest::qWait(VoicePanel::kRelistenMs + 200);
    EXPECT_EQ(recognizer->listenCalls, 2);
    EXPECT_EQ(panel->status(), VoicePanel::listeningText());
}

// A real decoder reports "notListening" when listening ends and the words
// only once they are decoded, which on a slow machine takes longer than the
// re-listen pause; listening again in between would throw them away.
TEST_F(VoicePanelTest, WordsStillDecodingAfterListeningEndedAreNotLostToTheReopen)
{
    VoicePanel *panel = listening();
    // Only "notListening" is sent and "done" is withheld. The panel must then not queue a reopen,
    // which leaves room for words that arrive later.
    Q_EMIT recognizer->statusChanged(QStringLiteral("notListening"));
    EXPECT_FALSE(panel->listening());
    EXPECT_FALSE(panel->relistenPending());
    QTest::qWait(VoicePanel::kRelistenMs + 300);
    EXPECT_EQ(recognizer->listenCalls, 1);
    recognizer->hear(QStringLiteral("how far is the station"));
    ASSERT_TRUE(eventually([&] { return talks() == 1; }));
    EXPECT_EQ(lastWords(), QStringLiteral("how far is the station"));
}

// Each pass starts from a closed drawer, so the previous pass's panel is gone. Then a timeout
// queues a reopen, which each of the three actions must cancel.
TEST_F(VoicePanelTest, PendingReopenIsCancelledByMutePushToTalkAndClosing)
{
    for (const char *how : {"mute", "push-to-talk", "close"}) {
        SCOPED_TRACE(how);
        session->closeVoice();
        VoicePanel *panel = listening();
        const int before = recognizer->listenCalls;
        recognizer->timeOut();
        ASSERT_TRUE(panel->relistenPending());
        const std::string which = how;
        if (which == "mute")
            await(panel->_toggleMic());
        else if (which == "push-to-talk")
            await(panel->_pushToTalk());
        else
            session->closeVoice();
        // The wait runs past the reopen delay, so a reopen that was not cancelled would show up as
        // an extra listen call.
        QTest::qWait(VoicePanel::kRelistenMs + 200);
        if (which == "push-to-talk") {
            // The tap listens for one utterance, and only that.
            EXPECT_EQ(recognizer->listenCalls, before + 1);
            // The single extra call carries push-to-talk's 30 s limit rather than the 60 s of
            // hands-free listening.
            EXPECT_EQ(recognizer->lastOptions.listenFor, 30s);
            EXPECT_TRUE(panel->oneShot());
        } else {
            EXPECT_EQ(recognizer->listenCalls, before);
            EXPECT_FALSE(recognizer->isListening());
        }
    }
}

// ---- push-to-talk ----

TEST_F(VoicePanelTest, PushToTalkListensForOneUtteranceAndDoesNotReopen)
{
    VoicePanel *panel = open();
    await(panel->_pushToTalk());
    EXPECT_TRUE(panel->listening());
    EXPECT_TRUE(panel->oneShot());
    EXPECT_EQ(recognizer->lastOptions.listenFor, 30s);
    // Push-to-talk ends on a 3 s pause, shorter than hands-free listening's 5 s.
    EXPECT_EQ(recognizer->lastOptions.pauseFor, 3s);
    recognizer->timeOut();
    EXPECT_FALSE(panel->relistenPending());
    // Once the utterance times out, the panel returns to muted and does not reopen.
    EXPECT_EQ(panel->status(), VoicePanel::mutedText());
    QTest::qWait(VoicePanel::kRelistenMs + 200);
    EXPECT_EQ(recognizer->listenCalls, 1);
}

TEST_F(VoicePanelTest, SecondTapEndsTheUtteranceAndSendsIt)
{
    VoicePanel *panel = open();
    await(panel->_pushToTalk());
    // heardSoFar plays the part of words the engine holds but has not yet finalised.
    recognizer->heardSoFar = QStringLiteral("what is the time");
    await(panel->_pushToTalk());
    // The second tap stops the recogniser rather than cancelling it, so the partial words are
    // finalised and sent as the turn.
    EXPECT_EQ(recognizer->stopCalls, 1);
    EXPECT_TRUE(panel->thinking());
    ASSERT_TRUE(eventually([&] { return talks() == 1 && panel->speaking(); }));
    EXPECT_EQ(lastWords(), QStringLiteral("what is the time"));
    voice->finish();
    // Muted: the reply is not followed by listening.
    EXPECT_FALSE(panel->listening());
    EXPECT_EQ(panel->status(), VoicePanel::mutedText());
}

TEST_F(VoicePanelTest, PushToTalkWhileSpeakingCutsTheVoiceAndListens)
{
    // The panel stays muted throughout, so only the tap while speaking can start listening.
    VoicePanel *panel = open();
    await(panel->_pushToTalk());
    recognizer->hear(QStringLiteral("tell me a story"));
    ASSERT_TRUE(eventually([&] { return panel->speaking(); }));
    await(panel->_pushToTalk());
    // The tap must stop the voice exactly once and start listening straight away.
    EXPECT_EQ(voice->stopCalls, 1);
    EXPECT_FALSE(panel->speaking());
    EXPECT_TRUE(panel->listening());
    EXPECT_EQ(panel->status(), VoicePanel::listeningText());
}

// ---- what is heard and dropped ----

TEST_F(VoicePanelTest, MutingAndClosingThrowTheHeardAudioAway)
{
    // Muting and closing are run in turn, each from a freshly reopened, listening panel with
    // partial words held.
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "mute");
        session->closeVoice();
        VoicePanel *panel = listening();
        recognizer->heardSoFar = QStringLiteral("half a sentence");
        if (close)
            session->closeVoice();
        else
            await(panel->_toggleMic());
        EXPECT_FALSE(recognizer->isListening());
        // heardSoFar is emptied, so the audio was dropped and never finalised into a result.
        EXPECT_TRUE(recognizer->heardSoFar.isEmpty()) << "the audio was ended, not finalised";
        // A final result the engine still sends late is not taken either.
        Q_EMIT recognizer->finalResult(QStringLiteral("late words"));
        // The wait gives a queued send time to reach the node before the count is read.
        QTest::qWait(100);
        EXPECT_EQ(talks(), 0);
    }
    // Across both passes stop was never called, which means the partial words were never
    // finalised.
    EXPECT_EQ(recognizer->stopCalls, 0);
}

TEST_F(VoicePanelTest, ResultsWhileThinkingAreDropped)
{
    // The delay holds the first turn in thinking long enough for the second result to arrive
    // during it.
    talkReply.delayMs = 400;
    VoicePanel *panel = listening();
    recognizer->hear(QStringLiteral("first"));
    ASSERT_TRUE(panel->thinking());
    // This result arrives while the first turn is still waiting. Only the first turn may reach the
    // node.
    Q_EMIT recognizer->finalResult(QStringLiteral("second"));
    ASSERT_TRUE(eventually([&] { return panel->speaking(); }));
    EXPECT_EQ(talks(), 1);
    EXPECT_EQ(lastWords(), QStringLiteral("first"));
}

// ---- the voice ----

TEST_F(VoicePanelTest, StoppingTheVoiceIsNotFinishingIt)
{
    VoicePanel *panel = listening();
    recognizer->hear(QStringLiteral("sing"));
    ASSERT_TRUE(eventually([&] { return panel->speaking(); }));
    const int listens = recognizer->listenCalls;
    // A tap on the being's circle while the voice speaks stops the voice. This must count as
    // stopped, not finished.
    panel->beingTapped();
    EXPECT_FALSE(panel->speaking());
    EXPECT_EQ(panel->status(), VoicePanel::stoppedText());
    // An engine that still reports the end afterwards starts nothing.
    voice->finish();
    QTest::qWait(VoicePanel::kRelistenMs + 200);
    // No reopen followed, even though the fake then reported finished.
    EXPECT_EQ(recognizer->listenCalls, listens);
    EXPECT_FALSE(panel->listening());
    EXPECT_EQ(panel->status(), VoicePanel::stoppedText());
}

TEST_F(VoicePanelTest, NeverStuckThinking)
{
    // The voice fails before it starts: the reply is in the transcript and the panel listens again.
    voice->startAtOnce = false;
    // With startAtOnce off, the fake voice is handed the text but never reports started.
    VoicePanel *panel = listening();
    recognizer->hear(QStringLiteral("hello"));
    ASSERT_TRUE(eventually([&] { return voice->spoken.size() == 1; }));
    // The reply has been handed to the voice, but without a start the panel still counts as
    // thinking.
    EXPECT_TRUE(panel->thinking());
    voice->fail(QStringLiteral("no audio device"));
    EXPECT_FALSE(panel->thinking());
    // A voice failure clears thinking and resumes hands-free listening, so the panel does not
    // hang.
    EXPECT_TRUE(panel->listening());

    // A tap on the being's circle gives up a wait: the late reply is kept but not read.
    talkReply.delayMs = 400;
    // The 400 ms delay set just before applies to this second turn only.
    recognizer->hear(QStringLiteral("are you there"));
    ASSERT_TRUE(panel->thinking());
    panel->beingTapped();
    EXPECT_FALSE(panel->thinking());
    EXPECT_EQ(panel->status(), VoicePanel::stoppedText());
    // Four rows are two turns of question and reply, so the late reply still reaches the
    // transcript.
    ASSERT_TRUE(eventually([&] { return transcript().size() == 4; }));
    QTest::qWait(50);
    // The late reply is not read: the voice was given only the first one.
    EXPECT_EQ(voice->spoken.size(), 1);
}

TEST_F(VoicePanelTest, WithoutAVoiceRepliesAreNotReadAndListeningGoesOn)
{
    // Without a voice, reading aloud is off and toggleSpeak cannot switch it on.
    voice->available = false;
    VoicePanel *panel = listening();
    EXPECT_FALSE(panel->canSpeak());
    EXPECT_FALSE(panel->speakReplies());
    panel->toggleSpeak();
    EXPECT_FALSE(panel->speakReplies());
    recognizer->hear(QStringLiteral("hi"));
    ASSERT_TRUE(eventually([&] { return !panel->thinking(); }));
    EXPECT_TRUE(voice->spoken.isEmpty());
    // Without a voice to wait for, the panel goes straight back to listening after the reply.
    EXPECT_TRUE(panel->listening());
    EXPECT_EQ(panel->status(), VoicePanel::listeningText());
}

// The desktop's voice is made in the background and may arrive after the
// panel opened: reading aloud then turns on, unless the user already chose.
TEST_F(VoicePanelTest, AVoiceThatArrivesLaterTurnsReadingAloudOnUnlessTheUserChose)
{
    voice->available = false;
    VoicePanel *panel = open();
    EXPECT_FALSE(panel->speakReplies());
    voice->available = true;
    // The availability signal alone turns reading aloud on, with no user action.
    Q_EMIT voice->availabilityChanged();
    EXPECT_TRUE(panel->canSpeak());
    EXPECT_TRUE(panel->speakReplies());

    session->closeVoice();
    voice->available = false;
    panel = open();
    voice->available = true;
    // The voice is made available first, so these toggles take effect; they count as the user's
    // own choice.
    panel->toggleSpeak(); // now on by the user's hand...
    panel->toggleSpeak(); // ...and off again
    Q_EMIT voice->availabilityChanged();
    // The user's choice of off wins over the voice's late arrival.
    EXPECT_FALSE(panel->speakReplies());
}

TEST_F(VoicePanelTest, RepliesThatCleanToNothingAreNotSpoken)
{
    // The reply is only a code fence and a link, and both are cleaned away, leaving nothing to
    // say.
    talkReply = HttpReply::json(200, R"({"reply":"```\nprint(1)\n``` https://x.test/doc","images":[]})");
    VoicePanel *panel = listening();
    recognizer->hear(QStringLiteral("show code"));
    ASSERT_TRUE(eventually([&] { return !panel->thinking(); }));
    EXPECT_TRUE(voice->spoken.isEmpty());
    // An empty spoken text is never sent to the voice, and listening goes on as if the voice had
    // finished.
    EXPECT_TRUE(panel->listening());
}

TEST_F(VoicePanelTest, FailedTalkIsHandedOnAndSpoken)
{
    // A 500 from /talk still produces a reply row, which is also spoken.
    talkReply = HttpReply::json(500, R"({"detail":"model down"})");
    VoicePanel *panel = open();
    await(panel->_pushToTalk());
    recognizer->hear(QStringLiteral("hello"));
    ASSERT_TRUE(eventually([&] { return panel->speaking(); }));
    ASSERT_EQ(transcript().size(), 2);
    // The error text goes to the transcript and to the voice in the same form.
    EXPECT_TRUE(transcript()[1].startsWith(QStringLiteral("(could not reach the being: ")));
    EXPECT_TRUE(voice->spoken[0].startsWith(QStringLiteral("(could not reach the being: ")));
}

// ---- closing ----

TEST_F(VoicePanelTest, ClosingStopsTheVoiceAndLateRepliesOnlyReachTheTranscript)
{
    VoicePanel *panel = listening();
    recognizer->hear(QStringLiteral("one"));
    ASSERT_TRUE(eventually([&] { return panel->speaking(); }));
    session->closeVoice();
    // Closing while the voice speaks stops it exactly once.
    EXPECT_EQ(voice->stopCalls, 1);

    // The delay lets the drawer close while the second turn is still waiting.
    talkReply.delayMs = 300;
    panel = listening();
    recognizer->hear(QStringLiteral("two"));
    session->closeVoice();
    // Four rows: "one", its reply, "two" and the late reply. The late reply is stored even though
    // the drawer is closed.
    ASSERT_TRUE(eventually([&] { return transcript().size() == 4; }));
    EXPECT_EQ(transcript()[2], QStringLiteral("two"));
    QTest::qWait(50);
    // Only the first reply was ever spoken; the one that arrived after closing was not read.
    EXPECT_EQ(voice->spoken.size(), 1);
    EXPECT_EQ(session->voicePanel(), nullptr);
}

// ---- images ----

TEST_F(VoicePanelTest, PagerOpensOnTheCatalogAndFollowsTheNewestPicture)
{
    // Two pictures are stored beforehand, under the prompt "before".
    ImageCatalog::add(platform.platform().preferences, QStringLiteral("atlas"),
                      {QStringLiteral("https://img.test/old1.png"), QStringLiteral("https://img.test/old2.png")},
                      QStringLiteral("before"));
    talkReply = HttpReply::json(
        200,
        R"({"reply":"three pictures","images":["https://img.test/a.png","https://img.test/b.png","https://img.test/c.png"]})");
    VoicePanel *panel = open();
    EXPECT_EQ(panel->images().size(), 2);
    // The pager opens on the last stored picture, index 1 of 2.
    EXPECT_EQ(panel->page(), 1);
    // The spy records each showPage emission, so the move to the new picture can be checked.
    QSignalSpy moves(panel, &VoicePanel::showPage);
    await(panel->_pushToTalk());
    recognizer->hear(QStringLiteral("draw"));
    ASSERT_TRUE(eventually([&] { return panel->speaking(); }));
    // Only the newest joins the pager; the catalog has each picture once.
    EXPECT_EQ(panel->images(),
              (QStringList{QStringLiteral("https://img.test/old1.png"), QStringLiteral("https://img.test/old2.png"),
                           QStringLiteral("https://img.test/c.png")}));
    EXPECT_EQ(panel->page(), 2);
    ASSERT_FALSE(moves.isEmpty());
    // The last move names index 2, the newly added c.png, with its second argument true.
    EXPECT_EQ(moves.last().at(0).toInt(), 2);
    EXPECT_TRUE(moves.last().at(1).toBool());
    // The catalog holds the 2 older pictures plus all 3 from the reply, 5 in total, even though
    // only one joined the pager.
    EXPECT_EQ(catalog().size(), 5);

    session->closeVoice();
    panel = open();
    EXPECT_EQ(panel->images().size(), 5);
    // Reopening loads the whole catalog, 5 pictures, and lands on the last one, index 4.
    EXPECT_EQ(panel->page(), 4);
}

TEST_F(VoicePanelTest, PictureNamedOnlyInTheTextIsKeptOnceAndShown)
{
    // The reply's images list is empty, so the picture is known only from the markdown in the
    // text.
    talkReply = HttpReply::json(200, R"({"reply":"Here ![sky](https://img.test/sky.png) it is","images":[]})");
    VoicePanel *panel = open();
    await(panel->_pushToTalk());
    recognizer->hear(QStringLiteral("paint the sky"));
    ASSERT_TRUE(eventually([&] { return panel->speaking(); }));
    // The spoken text is the cleaned reply, which keeps the "![sky](" remnant seen in the cleaning
    // table.
    EXPECT_EQ(voice->spoken, QStringList{QStringLiteral("Here ![sky]( it is")});
    EXPECT_EQ(panel->images(), QStringList{QStringLiteral("https://img.test/sky.png")});
    EXPECT_EQ(session->latestImage(), QStringLiteral("https://img.test/sky.png"));
    const QList<ImageEntry> kept = catalog();
    ASSERT_EQ(kept.size(), 1);
    // The stored picture is filed under the words the user spoke.
    EXPECT_EQ(kept[0].prompt, QStringLiteral("paint the sky"));
}
