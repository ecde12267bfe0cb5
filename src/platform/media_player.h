#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

namespace orvane {

// Audio and video playback of a local file or an address.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaPlayer() override = default;

    virtual void setSource(const QUrl &source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual bool isPlaying() const = 0;

Q_SIGNALS:
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void playingChanged(bool playing);
    void errorOccurred(const QString &message);
};

using MediaPlayerPtr = std::shared_ptr<MediaPlayer>;

} // namespace orvane
