#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace orvane {

// Audio and video playback of a local file or an address.
//
// The player reports what it learns as it learns it: loaded() once the
// source has been opened and can play (not merely because play() was
// called), finished() when playback reaches the end, errorOccurred() at any
// time, also long after loading (a stream that turns out undecodable half
// way). After release() it says nothing more and holds no file open.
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
    // The source has been opened and can be played.
    virtual bool isLoaded() const = 0;
    // The picture's size in pixels; empty for audio or while unknown.
    virtual QSize videoSize() const = 0;
    // Where the pictures go: a QVideoSink (a QML VideoOutput's `videoSink`),
    // or null for none. Other objects are ignored.
    virtual void setVideoSink(QObject *sink) = 0;
    // Stops, lets go of the source (the file may be deleted afterwards) and
    // of the video sink, and stops all signals.
    virtual void release() = 0;

Q_SIGNALS:
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void playingChanged(bool playing);
    void loaded();
    void finished();
    void videoSizeChanged(QSize size);
    void errorOccurred(const QString &message);
};

using MediaPlayerPtr = std::shared_ptr<MediaPlayer>;
// Makes a new, empty player; each sheet that plays something gets its own.
using MediaPlayerFactory = std::function<MediaPlayerPtr()>;

} // namespace orvane
