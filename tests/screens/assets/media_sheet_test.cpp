// The media sheet's controller against a player that the test drives: what
// it shows while loading, playing and after the end, how errors (early and
// late) take over, and that nothing changes it once it is closed.
#include "platform/memory/memory_platform.h"
#include "screens/assets/media_sheet.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

struct SheetFixture : ::testing::Test {
    MemoryPlatform memory;

    std::unique_ptr<MediaSheet> open(const QString &path, QByteArray bytes = "media bytes")
    {
        auto sheet = std::make_unique<MediaSheet>(memory.platform(), path, std::move(bytes));
        sheet->start();
        EXPECT_TRUE(sheet->error().isEmpty()) << sheet->error().toStdString();
        return sheet;
    }
    FakeMediaPlayer &player()
    {
        if (memory.mediaPlayers->isEmpty())
            throw std::logic_error("no player was made");
        return *memory.mediaPlayers->last();
    }
};

} // namespace

TEST_F(SheetFixture, ReadyOnlyOnceLoadedThenFollowsThePlayer)
{
    auto sheet = open(QStringLiteral("beings/atlas/voice/Hello There.M4A"));
    EXPECT_EQ(sheet->name(), QStringLiteral("Hello There.M4A"));
    EXPECT_FALSE(sheet->isVideo());
    ASSERT_EQ(memory.mediaPlayers->size(), 1);
    // Asked to play at once, from the private copy, not yet ready.
    EXPECT_TRUE(player().source.isLocalFile());
    EXPECT_EQ(player().source.toLocalFile(), sheet->_tempFilePath());
    EXPECT_TRUE(sheet->playing());
    EXPECT_FALSE(sheet->ready());
    EXPECT_FALSE(sheet->canSeek());

    player().finishLoading(75 * 60 * 1000);
    EXPECT_TRUE(sheet->ready());
    EXPECT_TRUE(sheet->canSeek());
    EXPECT_EQ(sheet->durationText(), QStringLiteral("1:15:00"));
    EXPECT_EQ(sheet->aspect(), 1.0);

    player().tick(62'500);
    EXPECT_EQ(sheet->position(), 62'500);
    EXPECT_EQ(sheet->positionText(), QStringLiteral("01:02"));

    sheet->toggle();
    EXPECT_FALSE(sheet->playing());
    sheet->toggle();
    EXPECT_TRUE(sheet->playing());
}

TEST_F(SheetFixture, TheEndShowsPlayAndZero)
{
    auto sheet = open(QStringLiteral("a.mp3"));
    player().finishLoading(3000);
    player().tick(2900);
    player().reachEnd();
    EXPECT_FALSE(sheet->playing());
    EXPECT_EQ(sheet->position(), 0);
    EXPECT_EQ(sheet->positionText(), QStringLiteral("00:00"));
    // Play again starts over.
    sheet->toggle();
    EXPECT_TRUE(sheet->playing());
}

TEST_F(SheetFixture, SeeksAreWholeAndWithinTheLength)
{
    auto sheet = open(QStringLiteral("a.ogg"));
    // Before the length is known a seek is passed on as asked (at least 0).
    sheet->seek(-40);
    player().finishLoading(10'000);
    sheet->seek(4'000);
    sheet->seek(99'000);
    EXPECT_EQ(player().seeks, (QList<qint64>{0, 4'000, 10'000}));
    EXPECT_EQ(sheet->position(), 10'000);
}

TEST_F(SheetFixture, VideoTakesItsShapeAndTheSinkWhenEverItComes)
{
    QObject earlySink, lateSink;
    MediaSheet sheet(memory.platform(), QStringLiteral("clips/walk.MP4"), "video bytes");
    EXPECT_TRUE(sheet.isVideo());
    sheet.setVideoSink(&earlySink);
    sheet.start();
    EXPECT_EQ(player().sink, &earlySink);
    player().finishLoading(5000, QSize(1920, 1080));
    EXPECT_NEAR(sheet.aspect(), 16.0 / 9.0, 1e-9);
    sheet.setVideoSink(&lateSink);
    EXPECT_EQ(player().sink, &lateSink);
    EXPECT_TRUE(QFileInfo(sheet._tempFilePath()).fileName().endsWith(QLatin1String(".mp4")));
}

TEST_F(SheetFixture, AnErrorTakesOverEarlyOrLate)
{
    struct Case {
        const char *when;
        bool loadFirst;
    };
    for (const Case c : {Case{"before loading", false}, Case{"after loading", true}}) {
        SCOPED_TRACE(c.when);
        auto sheet = open(QStringLiteral("bad.mp3"));
        QSignalSpy errors(sheet.get(), &MediaSheet::errorChanged);
        if (c.loadFirst)
            player().finishLoading(2000);
        player().fail(QStringLiteral("Could not decode the stream"));
        EXPECT_EQ(sheet->error(), QStringLiteral("Could not decode the stream"));
        EXPECT_EQ(errors.size(), 1);
        EXPECT_FALSE(sheet->playing());
        // A load that the backend reports after its error does not make it playable.
        player().finishLoading(2000);
        EXPECT_EQ(sheet->ready(), c.loadFirst);
    }
}

TEST_F(SheetFixture, CloseReleasesThePlayerDeletesTheCopyAndDropsLaterReports)
{
    auto sheet = open(QStringLiteral("a.wav"), QByteArray(4096, 'w'));
    const QString copy = sheet->_tempFilePath();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(QFileInfo(copy).size(), 4096);
    player().finishLoading(1000);
    player().tick(300);
    std::shared_ptr<FakeMediaPlayer> kept = memory.mediaPlayers->last();

    sheet->close();
    EXPECT_TRUE(kept->released);
    EXPECT_FALSE(QFileInfo::exists(copy));

    QSignalSpy any(sheet.get(), &MediaSheet::positionChanged);
    // A player that still talks after release (a late signal already on its
    // way) changes nothing.
    Q_EMIT kept->positionChanged(900);
    Q_EMIT kept->errorOccurred(QStringLiteral("late"));
    Q_EMIT kept->playingChanged(true);
    sheet->toggle();
    sheet->seek(100);
    sheet->start();
    EXPECT_EQ(any.size(), 0);
    EXPECT_EQ(sheet->position(), 300);
    EXPECT_TRUE(sheet->error().isEmpty());
    EXPECT_FALSE(sheet->playing());
    EXPECT_EQ(memory.mediaPlayers->size(), 1);
}

TEST_F(SheetFixture, NoPlayerOrNoPrivateDirectoryIsAnError)
{
    {
        Platform noPlayers = memory.platform();
        noPlayers.mediaPlayers = nullptr;
        MediaSheet sheet(noPlayers, QStringLiteral("a.mp3"), "x");
        sheet.start();
        EXPECT_FALSE(sheet.error().isEmpty());
        EXPECT_TRUE(sheet._tempFilePath().isEmpty());
        sheet.toggle(); // nothing to toggle, nothing breaks
    }
    {
        // The temporary directory opened up to others: nothing is written.
        QFile::setPermissions(memory.paths->tempDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                           QFileDevice::ExeOther);
        MediaSheet sheet(memory.platform(), QStringLiteral("a.mp3"), "x");
        sheet.start();
        EXPECT_NE(sheet.error().indexOf(QLatin1String("Refusing")), -1) << sheet.error().toStdString();
        EXPECT_FALSE(sheet.ready());
        EXPECT_TRUE(memory.mediaPlayers->isEmpty());
    }
}
