// The voice panel once through the desktop's real speech engines: the
// recogniser's own decoder hears a sentence voiced by espeak-ng (played in
// place of the microphone), the turn goes to a loopback node, and the reply
// is read aloud by Qt TextToSpeech into the null audio sink; then the panel
// listens again by itself. Skips where an engine is missing.
#include "platform/desktop/pocketsphinx_recognizer.h"
#include "platform/desktop/qt_speech_synthesizer.h"
#include "platform/memory/memory_platform.h"
#include "screens/session/session_screen.h"
#include "screens/session/voice_panel.h"
#include "support/await.h"
#include "support/beings.h"
#include "support/http_test_server.h"
#include "support/wav.h"

#include "support/fake_router.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// The real decoder, fed a recording instead of the microphone: the first
// listening hears the recording, later ones silence.
class RecordedMicrophone : public PocketSphinxRecognizer {
public:
    explicit RecordedMicrophone(QByteArray recording) : m_recording(std::move(recording)) {}

    QCoro::Task<bool> requestPermission() override { co_return true; }
    bool listen(ListenOptions options) override
    {
        ++listenings;
        return listenTo(options, std::exchange(m_recording, QByteArray()));
    }

    int listenings = 0;

private:
    QByteArray m_recording;
};

} // namespace

TEST(VoicePanelEngines, AHandsFreeTurnIsHeardAnsweredReadAloudAndListeningResumes)
{
    const QByteArray recording = test::espeakAt16k(QStringLiteral("how far is the station from here"));
    if (recording.isEmpty())
        GTEST_SKIP() << "espeak-ng is missing";
    auto microphone = std::make_shared<RecordedMicrophone>(recording);
    if (!await(microphone->initialize()))
        GTEST_SKIP() << "no PocketSphinx model on this machine";
    auto voice = std::make_shared<QtSpeechSynthesizer>();
    voice->prepare();
    if (!eventually([&] { return voice->isAvailable(); }, 60s))
        GTEST_SKIP() << "no speech engine on this machine";
    QStringList voiceEvents;
    QObject::connect(voice.get(), &SpeechSynthesizer::started, [&] { voiceEvents << QStringLiteral("started"); });
    QObject::connect(voice.get(), &SpeechSynthesizer::finished, [&] { voiceEvents << QStringLiteral("finished"); });
    QObject::connect(voice.get(), &SpeechSynthesizer::errorOccurred,
                     [&](const QString &m) { voiceEvents << QStringLiteral("error: ") + m; });

    HttpTestServer node;
    node.setHandler([](const HttpRequest &request) -> HttpReply {
        if (request.path == QLatin1String("/wake"))
            return HttpReply::json(200, R"({"history":[]})");
        if (request.path == QLatin1String("/being_info"))
            return HttpReply::json(200, R"({"name":"Atlas","is_owner":false})");
        if (request.path == QLatin1String("/talk"))
            return HttpReply::json(200, R"({"reply":"It is about **ten minutes** on foot.","images":[]})");
        return HttpReply::json(200, R"({"ok":true})");
    });
    MemoryPlatform memory;
    Platform platform = memory.platform();
    platform.speechRecognizer = microphone;
    platform.speechSynthesizer = voice;
    OrvaneNode client(node.base(), freshIdentity(), platform);
    client.setCacheHintSink({});
    FakeRouter router;
    auto *session = new SessionScreen(platform, client, QStringLiteral("atlas"), false, &router);
    session->setParent(&router);
    await(session->_wake());

    session->openVoice();
    VoicePanel *panel = session->voicePanel();
    ASSERT_TRUE(eventually([&] { return panel->sttReady(); }, 60s)) << panel->status().toStdString();
    EXPECT_TRUE(panel->canSpeak());
    QStringList statuses;
    QObject::connect(panel, &VoicePanel::changed, [&] {
        if (statuses.isEmpty() || statuses.last() != panel->status())
            statuses << panel->status();
    });

    await(panel->_toggleMic());
    // Heard, sent, answered, read aloud to the end.
    ASSERT_TRUE(eventually([&] { return voiceEvents.size() >= 2; }, 90s)) << statuses.join(u'|').toStdString();
    EXPECT_EQ(voiceEvents.join(u','), QStringLiteral("started,finished"));
    const auto talks = node.requestsTo(QStringLiteral("/talk"));
    ASSERT_EQ(talks.size(), 1);
    const QString sent =
        QString::fromStdString(ordered_json::parse(talks.first().body.toStdString()).value("text", ""));
    EXPECT_FALSE(sent.trimmed().isEmpty());
    EXPECT_TRUE(statuses.contains(VoicePanel::listeningText())) << statuses.join(u'|').toStdString();
    EXPECT_TRUE(statuses.contains(VoicePanel::thinkingText())) << statuses.join(u'|').toStdString();
    EXPECT_TRUE(statuses.contains(VoicePanel::speakingText())) << statuses.join(u'|').toStdString();

    // The voice finished, so hands-free listening resumes after its pause.
    ASSERT_TRUE(eventually([&] { return microphone->listenings >= 2; }, 30s));
    EXPECT_FALSE(panel->thinking());
    session->closeVoice();
    EXPECT_FALSE(microphone->isListening());
}
