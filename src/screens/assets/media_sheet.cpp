/*
 * Plays one audio or video file from bytes already in memory, by copying them to a private
 * temporary file and handing that file's URL to the platform's media player. start() builds the
 * copy and the player and wires the player's reports to the private setters, which are the only
 * path by which state and its signals change. Every setter returns early once m_closed is set, so
 * after close() no property moves and no signal is emitted. close() runs from the destructor as
 * well, and it releases the player before the copy is deleted.
 */
#include "media_sheet.h"

#include "services/errors.h"
#include "services/files/media_paths.h"
#include "services/files/private_files.h"

#include <QTemporaryFile>
#include <QUrl>

#include <exception>

namespace orvane {

// The name is what follows the last '/': "music/a.mp3" gives "a.mp3", and a path with no '/' gives
// lastIndexOf -1, so mid(0) keeps the whole path.
MediaSheet::MediaSheet(Platform platform, QString path, QByteArray bytes, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_path(std::move(path)), m_bytes(std::move(bytes)),
      m_name(m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1)), m_isVideo(isVideoPath(m_path))
{
}

MediaSheet::~MediaSheet()
{
    close();
}

QString MediaSheet::positionText() const
{
    return formatPlayTime(m_position);
}

QString MediaSheet::durationText() const
{
    return formatPlayTime(m_duration);
}

void MediaSheet::start()
{
    if (m_started || m_closed)
        return;
    // Set before anything can fail, so a start that throws is not tried again and the sheet keeps
    // its error.
    m_started = true;
    try {
        if (!m_platform.paths)
            throw StateError(tr("No temporary directory on this device"));
        if (!m_platform.mediaPlayers)
            throw StateError(tr("No media player on this device"));
        m_file = writePrivateMediaFile(m_platform.paths->tempDir(), m_path, m_bytes);
        // The copy holds them now.
        m_bytes = QByteArray();
        m_player = m_platform.mediaPlayers();
        if (!m_player)
            throw StateError(tr("No media player on this device"));
    } catch (const std::exception &e) {
        // Any copy already written is dropped with the failure, and setError also turns playing
        // off.
        m_file.reset();
        setError(QString::fromUtf8(e.what()));
        return;
    }

    MediaPlayer *player = m_player.get();
    connect(player, &MediaPlayer::durationChanged, this, &MediaSheet::setDuration);
    connect(player, &MediaPlayer::positionChanged, this, &MediaSheet::setPosition);
    connect(player, &MediaPlayer::playingChanged, this, &MediaSheet::setPlaying);
    connect(player, &MediaPlayer::videoSizeChanged, this, &MediaSheet::setVideoSize);
    // Ready only follows the loaded report, taking the duration and size the player has at that
    // moment in case the separate change reports came earlier.
    connect(player, &MediaPlayer::loaded, this, [this, player] {
        setDuration(player->duration());
        setVideoSize(player->videoSize());
        setReady(true);
    });
    connect(player, &MediaPlayer::finished, this, [this] {
        // The end: the button offers play again and the time reads zero.
        setPlaying(false);
        setPosition(0);
    });
    connect(player, &MediaPlayer::errorOccurred, this, &MediaSheet::setError);

    // A sink handed over before start() is kept in m_sink and applied here; one given later goes
    // straight to the player in setVideoSink().
    if (m_sink)
        player->setVideoSink(m_sink);
    player->setSource(QUrl::fromLocalFile(m_file->fileName()));
    player->play();
}

void MediaSheet::toggle()
{
    if (!m_player || m_closed)
        return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

void MediaSheet::seek(qint64 positionMs)
{
    if (!m_player || m_closed)
        return;
    // Negative targets become 0. With a duration of 60000 ms, seek(90000) goes to 60000; while the
    // duration is still 0 (unknown) there is no upper bound.
    qint64 target = qMax<qint64>(0, positionMs);
    if (m_duration > 0)
        target = qMin(target, m_duration);
    m_player->seek(target);
    // Shown at once; the player's own report follows.
    setPosition(target);
}

void MediaSheet::setVideoSink(QObject *sink)
{
    if (m_closed)
        return;
    m_sink = sink;
    if (m_player)
        m_player->setVideoSink(sink);
}

void MediaSheet::close()
{
    if (m_closed)
        return;
    // The last thing the sheet says: it no longer plays.
    setPlaying(false);
    m_closed = true;
    if (m_player) {
        // Cutting every connection from the player means no report queued after this point reaches
        // a setter.
        disconnect(m_player.get(), nullptr, this, nullptr);
        // The player lets go of the file before the file goes.
        m_player->release();
        m_player.reset();
    }
    m_file.reset();
    m_sink = nullptr;
}

QString MediaSheet::_tempFilePath() const
{
    return m_file ? m_file->fileName() : QString();
}

void MediaSheet::setReady(bool on)
{
    // Only a file that plays is ready: an error first keeps it from it.
    if (m_closed || m_ready == on || (on && !m_error.isEmpty()))
        return;
    m_ready = on;
    Q_EMIT readyChanged();
}

void MediaSheet::setPlaying(bool on)
{
    if (m_closed || m_playing == on)
        return;
    m_playing = on;
    Q_EMIT playingChanged();
}

void MediaSheet::setError(const QString &text)
{
    // Empty text never clears an error, so once set, an error stays for the sheet's life.
    if (m_closed || text.isEmpty() || m_error == text)
        return;
    m_error = text;
    Q_EMIT errorChanged();
    setPlaying(false);
}

void MediaSheet::setPosition(qint64 ms)
{
    // Clamped before the comparison, so -5 and 0 count as the same position and emit nothing
    // twice.
    ms = qMax<qint64>(0, ms);
    if (m_closed || m_position == ms)
        return;
    m_position = ms;
    Q_EMIT positionChanged();
}

void MediaSheet::setDuration(qint64 ms)
{
    ms = qMax<qint64>(0, ms);
    if (m_closed || m_duration == ms)
        return;
    m_duration = ms;
    Q_EMIT durationChanged();
}

void MediaSheet::setVideoSize(QSize size)
{
    // 1920×1080 gives about 1.78; a size with a zero or negative side, as for audio, gives 1.
    const qreal aspect = size.width() > 0 && size.height() > 0 ? qreal(size.width()) / size.height() : 1.0;
    if (m_closed || qFuzzyCompare(m_aspect, aspect))
        return;
    m_aspect = aspect;
    Q_EMIT aspectChanged();
}

} // namespace orvane
