#include "qt_media_player.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

namespace orvane {

QtMediaPlayer::QtMediaPlayer(QObject *parent)
    : MediaPlayer(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this))
{
    // Without an attached output QMediaPlayer plays no sound at all.
    m_player->setAudioOutput(m_audio);

    connect(m_player, &QMediaPlayer::positionChanged, this, &MediaPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MediaPlayer::durationChanged);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { Q_EMIT playingChanged(state == QMediaPlayer::PlayingState); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtMediaPlayer::onStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error == QMediaPlayer::NoError)
            return;
        Q_EMIT errorOccurred(text.isEmpty() ? QStringLiteral("The media could not be played") : text);
    });
    // The picture's size as the stream declares it; a sink also reports the
    // size of the frames it is given (more reliable for some containers).
    connect(m_player, &QMediaPlayer::metaDataChanged, this, [this] { Q_EMIT videoSizeChanged(videoSize()); });
}

QtMediaPlayer::~QtMediaPlayer()
{
    release();
}

void QtMediaPlayer::setSource(const QUrl &source)
{
    if (m_released)
        return;
    m_loaded = false;
    m_player->setSource(source);
}

void QtMediaPlayer::play()
{
    if (!m_released)
        m_player->play();
}

void QtMediaPlayer::pause()
{
    if (!m_released)
        m_player->pause();
}

void QtMediaPlayer::seek(qint64 positionMs)
{
    if (!m_released)
        m_player->setPosition(qMax<qint64>(0, positionMs));
}

qint64 QtMediaPlayer::position() const
{
    return m_player->position();
}

qint64 QtMediaPlayer::duration() const
{
    return m_player->duration();
}

bool QtMediaPlayer::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

bool QtMediaPlayer::isLoaded() const
{
    return m_loaded;
}

QSize QtMediaPlayer::videoSize() const
{
    if (m_sink && m_sink->videoSize().isValid() && !m_sink->videoSize().isEmpty())
        return m_sink->videoSize();
    const QVariant resolution = m_player->metaData().value(QMediaMetaData::Resolution);
    return resolution.toSize();
}

void QtMediaPlayer::setVideoSink(QObject *sink)
{
    if (m_released)
        return;
    if (m_sink)
        disconnect(m_sink, nullptr, this, nullptr);
    m_sink = qobject_cast<QVideoSink *>(sink);
    m_player->setVideoSink(m_sink);
    if (m_sink) {
        connect(m_sink, &QVideoSink::videoSizeChanged, this, [this] { Q_EMIT videoSizeChanged(videoSize()); });
    }
}

void QtMediaPlayer::release()
{
    if (m_released)
        return;
    m_released = true;
    // Nothing after this point reaches the listeners.
    disconnect(m_player, nullptr, this, nullptr);
    if (m_sink)
        disconnect(m_sink, nullptr, this, nullptr);
    m_player->stop();
    m_player->setVideoSink(nullptr);
    // Closes the file: the pipeline goes to its null state and lets go of it.
    m_player->setSource(QUrl());
    m_sink = nullptr;
}

void QtMediaPlayer::onStatus()
{
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        if (!m_loaded) {
            m_loaded = true;
            Q_EMIT loaded();
        }
        break;
    case QMediaPlayer::EndOfMedia:
        Q_EMIT finished();
        break;
    case QMediaPlayer::InvalidMedia:
        // The backend reports the reason through errorOccurred as well; this
        // covers a backend that only changes the status.
        if (m_player->error() == QMediaPlayer::NoError)
            Q_EMIT errorOccurred(QStringLiteral("The media could not be decoded"));
        break;
    default:
        break;
    }
}

} // namespace orvane
