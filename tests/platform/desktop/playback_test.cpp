// Real playback: a generated WAV through the desktop player (Qt Multimedia
// over GStreamer) into the audio sink that with_null_audio.sh provides (a
// private PulseAudio null sink), driven through the media sheet as the app
// drives it.
#include "platform/desktop/qt_media_player.h"
#include "platform/memory/fakes.h"
#include "screens/assets/media_sheet.h"
#include "support/await.h"
#include "support/wav.h"

#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::eventually;
using namespace std::chrono_literals;

namespace {

class Playback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Run by CTest through with_null_audio.sh. Run by hand without it,
        // the test needs the machine's own sound server.
        if (qEnvironmentVariableIsEmpty("ORVANE_TEST_AUDIO_SINK") && qEnvironmentVariableIsEmpty("PULSE_SERVER") &&
            qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            FAIL() << "no audio sink: run through tests/media/with_null_audio.sh";
    }

    Platform platform()
    {
        Platform p;
        p.paths = m_paths;
        p.mediaPlayers = [this] {
            auto player = std::make_shared<QtMediaPlayer>();
            m_players.append(player.get());
            return player;
        };
        return p;
    }
    QtMediaPlayer *player() const { return m_players.isEmpty() ? nullptr : m_players.last().data(); }

    std::shared_ptr<TempPaths> m_paths = std::make_shared<TempPaths>();
    QList<QPointer<QtMediaPlayer>> m_players;
};

} // namespace

TEST_F(Playback, AWavPlaysSeeksAndEnds)
{
    MediaSheet sheet(platform(), QStringLiteral("voice/tone.wav"), test::sineWav(2000));
    QList<qint64> positions;
    QObject::connect(&sheet, &MediaSheet::positionChanged, [&] { positions.append(sheet.position()); });
    sheet.start();
    ASSERT_TRUE(sheet.error().isEmpty()) << sheet.error().toStdString();
    const QString copy = sheet._tempFilePath();
    EXPECT_TRUE(QFileInfo::exists(copy));

    ASSERT_TRUE(eventually([&] { return sheet.ready() || !sheet.error().isEmpty(); }, 30s));
    ASSERT_TRUE(sheet.error().isEmpty()) << sheet.error().toStdString();
    ASSERT_TRUE(eventually([&] { return sheet.duration() > 0; }, 30s));
    EXPECT_NEAR(double(sheet.duration()), 2000.0, 100.0);
    EXPECT_TRUE(sheet.canSeek());

    // The clock runs: the position moves on by itself.
    ASSERT_TRUE(eventually([&] { return sheet.position() > 0; }, 30s)) << "no position while playing";
    EXPECT_TRUE(sheet.playing());

    // Paused, a seek lands where it was sent: the player itself says so.
    sheet.toggle();
    ASSERT_TRUE(eventually([&] { return !sheet.playing(); }, 30s));
    sheet.seek(1500);
    ASSERT_TRUE(eventually([&] { return qAbs(player()->position() - 1500) <= 100; }, 30s))
        << "the player is at " << player()->position();
    EXPECT_TRUE(QFileInfo::exists(copy)) << "the copy went while the file was playing";

    // Played on from there, it ends: play is offered again, from zero.
    positions.clear();
    sheet.toggle();
    ASSERT_TRUE(eventually([&] { return sheet.playing(); }, 30s));
    ASSERT_TRUE(eventually([&] { return !sheet.playing(); }, 30s)) << "the end never came";
    EXPECT_TRUE(eventually([&] { return sheet.position() == 0; }, 5s));
    EXPECT_TRUE(sheet.error().isEmpty()) << sheet.error().toStdString();
    // Nothing reported on the way to the end came from before the seek.
    for (qint64 p : positions)
        EXPECT_TRUE(p == 0 || p >= 1400) << p;

    sheet.close();
    EXPECT_FALSE(QFileInfo::exists(copy));
    // A backend that still has something to say after close is not heard.
    const qint64 before = sheet.position();
    eventually([] { return false; }, 300ms);
    EXPECT_EQ(sheet.position(), before);
}

TEST_F(Playback, AnUndecodableFileEndsInAnErrorNotReady)
{
    struct Case {
        const char *path;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"broken.mp3", QByteArray(20000, '\x5a')},
        {"broken.mp4", QByteArray("not a movie at all ").repeated(2000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        MediaSheet sheet(platform(), QString::fromLatin1(c.path), c.bytes);
        sheet.start();
        const bool ended = eventually([&] { return !sheet.error().isEmpty() || sheet.ready(); }, 30s);
        ASSERT_TRUE(ended);
        EXPECT_FALSE(sheet.error().isEmpty());
        EXPECT_FALSE(sheet.ready());
        EXPECT_FALSE(sheet.playing());
        const QString copy = sheet._tempFilePath();
        sheet.close();
        EXPECT_FALSE(QFileInfo::exists(copy));
    }
}
