// The desktop's real speech engines: Qt TextToSpeech reading into the null
// audio sink that with_null_audio.sh provides, and PocketSphinx hearing a
// sentence voiced by espeak-ng through the same decoding path the
// microphone feeds. Each test skips itself where the machine lacks the
// engine (scripts/setup installs all of them).
#include "platform/desktop/pocketsphinx_recognizer.h"
#include "platform/desktop/qt_speech_synthesizer.h"
#include "support/await.h"
#include "support/wav.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::eventually;
using namespace std::chrono_literals;

namespace {

// What a synthesiser said about one text, in order.
struct SpeechLog {
    QStringList events;
    QString error;

    void attach(SpeechSynthesizer &voice)
    {
        QObject::connect(&voice, &SpeechSynthesizer::started, [this] { events << QStringLiteral("started"); });
        QObject::connect(&voice, &SpeechSynthesizer::finished, [this] { events << QStringLiteral("finished"); });
        QObject::connect(&voice, &SpeechSynthesizer::stopped, [this] { events << QStringLiteral("stopped"); });
        QObject::connect(&voice, &SpeechSynthesizer::errorOccurred, [this](const QString &m) {
            events << QStringLiteral("error");
            error = m;
        });
    }
    bool ended() const
    {
        return events.contains(QStringLiteral("finished")) || events.contains(QStringLiteral("error")) ||
               events.contains(QStringLiteral("stopped"));
    }
};

// Whether `voice` got its engine (made in the background) within a minute.
bool ready(QtSpeechSynthesizer &voice)
{
    voice.prepare();
    return eventually([&] { return voice.isAvailable(); }, 60s);
}

// The engine the desktop picks (speech-dispatcher where installed).
class SpeechOut : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override
    {
        QtSpeechSynthesizer voice(GetParam());
        if (GetParam().isEmpty() || !ready(voice))
            GTEST_SKIP() << "no " << GetParam().toStdString() << " speech engine on this machine";
    }
};

// "how far is the station from here": whether a content word of it came
// through (not a filler like "is" or "the" that noise can also produce).
bool heardAContentWord(const QString &heard)
{
    const QStringList words = heard.split(u' ', Qt::SkipEmptyParts);
    return words.contains(QStringLiteral("far")) || words.contains(QStringLiteral("station")) ||
           words.contains(QStringLiteral("here"));
}

class SpeechIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::await(m_recognizer.initialize()))
            GTEST_SKIP() << "no PocketSphinx model on this machine";
        QObject::connect(&m_recognizer, &SpeechRecognizer::finalResult, [this](const QString &w) { m_heard << w; });
        QObject::connect(&m_recognizer, &SpeechRecognizer::statusChanged,
                         [this](const QString &s) { m_statuses << s; });
    }

    static SpeechRecognizer::ListenOptions options(std::chrono::milliseconds listenFor = 30s)
    {
        SpeechRecognizer::ListenOptions o;
        o.localeId = QStringLiteral("en_US");
        o.pauseFor = 800ms;
        o.listenFor = listenFor;
        return o;
    }

    PocketSphinxRecognizer m_recognizer;
    QStringList m_heard;
    QStringList m_statuses;
};

} // namespace

TEST_P(SpeechOut, ReadsATextIntoTheAudioSinkAndEnds)
{
    QtSpeechSynthesizer voice(GetParam());
    ASSERT_TRUE(ready(voice));
    // English where the engine has it; the phone scale's neutral values
    // must not reach the engine as anything but neutral.
    voice.setLanguage(QStringLiteral("en_GB"));
    EXPECT_TRUE(voice.localeName().startsWith(QStringLiteral("en"))) << voice.localeName().toStdString();
    voice.setRate(0.5);
    voice.setPitch(1.0);
    SpeechLog log;
    log.attach(voice);

    voice.speak(QStringLiteral("Hello. The weather is nice today."));
    ASSERT_TRUE(eventually([&] { return log.ended(); }, 60s)) << log.events.join(u',').toStdString();
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("started"), QStringLiteral("finished")}))
        << log.error.toStdString();
    EXPECT_FALSE(voice.isSpeaking());

    // A text of several sentences is read to its end as one text.
    log.events.clear();
    voice.speak(QStringLiteral("The first sentence is long enough to stand alone. The second one is long enough too. "
                               "And the third one closes the reply."));
    ASSERT_TRUE(eventually([&] { return log.ended(); }, 60s));
    EXPECT_EQ(log.events.join(u','), QStringLiteral("started,finished")) << log.error.toStdString();
}

TEST_P(SpeechOut, StoppingALongTextEndsItAsStoppedNotFinished)
{
    QtSpeechSynthesizer voice(GetParam());
    ASSERT_TRUE(ready(voice));
    SpeechLog log;
    log.attach(voice);
    voice.speak(QStringLiteral("This is a rather long text. ").repeated(20));
    ASSERT_TRUE(eventually([&] { return log.events.contains(QStringLiteral("started")) || log.ended(); }, 60s));
    ASSERT_EQ(log.events, QStringList{QStringLiteral("started")}) << log.error.toStdString();
    voice.stop();
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("started"), QStringLiteral("stopped")}));
    // Nothing else arrives for the stopped text (the engine's own late state
    // changes belong to no text any more).
    QTest::qWait(500);
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("started"), QStringLiteral("stopped")}));
    EXPECT_FALSE(voice.isSpeaking());

    // The next text is read in full (after what is left of the stopped
    // one has wound down).
    log.events.clear();
    voice.speak(QStringLiteral("And now the next reply."));
    ASSERT_TRUE(eventually([&] { return log.ended(); }, 60s));
    EXPECT_EQ(log.events.join(u','), QStringLiteral("started,finished")) << log.error.toStdString();
}

// Qt's speech engines are at their weakest when torn down mid-sound; the
// panel closing while its being speaks (or just after a stop) must not take
// the app with it.
TEST_P(SpeechOut, DestroyedWhileSpeakingOrJustAfterAStopLeavesTheAppRunning)
{
    for (const bool stopFirst : {false, true}) {
        for (int round = 0; round < 3; ++round) {
            auto voice = std::make_unique<QtSpeechSynthesizer>(GetParam());
            ASSERT_TRUE(ready(*voice));
            SpeechLog log;
            log.attach(*voice);
            voice->speak(QStringLiteral("This is a rather long text. ").repeated(10));
            ASSERT_TRUE(eventually([&] { return log.events.contains(QStringLiteral("started")) || log.ended(); }, 60s));
            if (stopFirst)
                voice->stop();
            voice.reset();
        }
        // The engines finish winding down in the background.
        QTest::qWait(1500);
    }
    // Speech still works afterwards.
    QtSpeechSynthesizer voice(GetParam());
    ASSERT_TRUE(ready(voice));
    SpeechLog log;
    log.attach(voice);
    voice.speak(QStringLiteral("Still here."));
    ASSERT_TRUE(eventually([&] { return log.ended(); }, 60s));
    EXPECT_EQ(log.events.join(u','), QStringLiteral("started,finished")) << log.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, SpeechOut, ::testing::Values(QtSpeechSynthesizer::preferredEngine()),
                         [](const auto &info) {
                             return info.param.isEmpty() ? std::string("none") : info.param.toStdString();
                         });

TEST_F(SpeechIn, HearsASpokenSentenceOnceAndEndsWithDone)
{
    const QByteArray samples = test::espeakAt16k(QStringLiteral("how far is the station from here"));
    if (samples.isEmpty())
        GTEST_SKIP() << "espeak-ng is missing";
    ASSERT_TRUE(m_recognizer.listenTo(options(), samples));
    ASSERT_TRUE(eventually([&] { return m_statuses.contains(QStringLiteral("done")); }, 60s));
    EXPECT_EQ(m_statuses.first(), QStringLiteral("listening"));
    EXPECT_EQ(m_statuses.count(QStringLiteral("notListening")), 1);
    EXPECT_EQ(m_statuses.last(), QStringLiteral("done"));
    // One final result. The model hears espeak's voice poorly (the
    // benchmark reports how poorly, and the decoder's running normalisation
    // makes the words depend on what it heard before), but audio that
    // reaches it intact gives at least one of the sentence's own words.
    ASSERT_EQ(m_heard.size(), 1);
    EXPECT_TRUE(heardAContentWord(m_heard.first())) << "heard: " << m_heard.first().toStdString();
    EXPECT_FALSE(m_recognizer.isListening());
}

TEST_F(SpeechIn, SilenceEndsAtTheListenLimitWithoutAResult)
{
    ASSERT_TRUE(m_recognizer.listenTo(options(1500ms), QByteArray(SphinxDecoder::kSampleRate * 2 * 2, '\0')));
    ASSERT_TRUE(eventually([&] { return m_statuses.contains(QStringLiteral("done")); }, 30s));
    EXPECT_TRUE(m_heard.isEmpty()) << m_heard.join(u'|').toStdString();
}

TEST_F(SpeechIn, CancelledSpeechGivesNoResultAndTheNextListeningStillHears)
{
    const QByteArray samples = test::espeakAt16k(QStringLiteral("how far is the station from here"));
    if (samples.isEmpty())
        GTEST_SKIP() << "espeak-ng is missing";
    ASSERT_TRUE(m_recognizer.listenTo(options(), samples));
    m_recognizer.cancel();
    ASSERT_TRUE(eventually([&] { return m_statuses.contains(QStringLiteral("done")); }, 30s));
    QTest::qWait(300);
    EXPECT_TRUE(m_heard.isEmpty()) << m_heard.join(u'|').toStdString();

    m_statuses.clear();
    ASSERT_TRUE(m_recognizer.listenTo(options(), samples));
    ASSERT_TRUE(eventually([&] { return m_statuses.contains(QStringLiteral("done")); }, 60s));
    ASSERT_EQ(m_heard.size(), 1);
    EXPECT_TRUE(heardAContentWord(m_heard.first())) << "heard: " << m_heard.first().toStdString();
}

// The microphone path: the private sound server's null sink has a monitor
// source, so there is an input device to open at 16 kHz mono.
TEST_F(SpeechIn, TheMicrophoneOpensListensAndStops)
{
    // The sound server's device list arrives asynchronously.
    if (!eventually([] { return !QMediaDevices::audioInputs().isEmpty(); }, 2s))
        GTEST_SKIP() << "no audio input on this machine";
    EXPECT_TRUE(test::await(m_recognizer.requestPermission()));

    ASSERT_TRUE(m_recognizer.listen(options()));
    EXPECT_EQ(m_statuses, QStringList{QStringLiteral("listening")});
    EXPECT_TRUE(m_recognizer.isListening());
    // Listening twice at once is refused, without a status.
    EXPECT_FALSE(m_recognizer.listen(options()));
    QTest::qWait(500);
    m_recognizer.stop();
    ASSERT_TRUE(eventually([&] { return m_statuses.contains(QStringLiteral("done")); }, 30s));
    EXPECT_EQ(m_statuses,
              (QStringList{QStringLiteral("listening"), QStringLiteral("notListening"), QStringLiteral("done")}));
    // The monitor of a silent sink hears nothing.
    EXPECT_TRUE(m_heard.isEmpty()) << m_heard.join(u'|').toStdString();
}
