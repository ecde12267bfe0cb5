#pragma once

#include "platform/media_player.h"

#include <QPointer>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace orvane {

// The desktop player: Qt Multimedia's QMediaPlayer (GStreamer on Linux) with
// an attached audio output on the system's default device.
class QtMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    explicit QtMediaPlayer(QObject *parent = nullptr);
    ~QtMediaPlayer() override;

    void setSource(const QUrl &source) override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    qint64 position() const override;
    qint64 duration() const override;
    bool isPlaying() const override;
    bool isLoaded() const override;
    QSize videoSize() const override;
    void setVideoSink(QObject *sink) override;
    void release() override;

private:
    void onStatus();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QPointer<QVideoSink> m_sink;
    bool m_loaded = false;
    bool m_released = false;
};

} // namespace orvane
