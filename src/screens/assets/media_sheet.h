#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QTemporaryFile;

namespace orvane {

// The player of one audio or video file of a being, from bytes the assets
// screen has already fetched. start() copies the bytes into a private
// temporary file (the backend plays files most reliably) and starts playing
// it; `ready` turns true only once the player has loaded the file, and an
// error, early or late, replaces everything with its text. close() lets go
// of the player, deletes the copy, and drops every later report.
//
// In QML the type is MediaSheetController: the name MediaSheet belongs to
// the view (MediaSheet.qml), which hosts put inside a BottomSheet.
class MediaSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MediaSheetController)
    QML_UNCREATABLE("made by the assets screen")

    // The last segment of the path.
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool isVideo READ isVideo CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    // Why the file cannot be played; empty while it can.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // Milliseconds, as numbers QML reads without loss up to 2^53.
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationChanged)
    // The picture's width over its height; 1 while unknown (and for audio).
    Q_PROPERTY(qreal aspect READ aspect NOTIFY aspectChanged)
    // The length is known, so the scrub bar can move.
    Q_PROPERTY(bool canSeek READ canSeek NOTIFY durationChanged)

public:
    MediaSheet(Platform platform, QString path, QByteArray bytes, QObject *parent = nullptr);
    ~MediaSheet() override;

    QString name() const { return m_name; }
    bool isVideo() const { return m_isVideo; }
    bool ready() const { return m_ready; }
    bool playing() const { return m_playing; }
    QString error() const { return m_error; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    QString positionText() const;
    QString durationText() const;
    qreal aspect() const { return m_aspect; }
    bool canSeek() const { return m_duration > 0; }

    // Writes the temporary copy and starts playing it. Once only; nothing
    // after close().
    Q_INVOKABLE void start();
    // Pause while playing, else play (from the start again after the end).
    // Nothing without a player.
    Q_INVOKABLE void toggle();
    // To a whole millisecond, kept within the length when it is known.
    Q_INVOKABLE void seek(qint64 positionMs);
    // Where the pictures go: a QML VideoOutput's `videoSink`. May come
    // before or after start().
    Q_INVOKABLE void setVideoSink(QObject *sink);
    Q_INVOKABLE void close();

    // The temporary copy's path while there is one (for tests).
    QString _tempFilePath() const;
    bool _closed() const { return m_closed; }

Q_SIGNALS:
    void readyChanged();
    void playingChanged();
    void errorChanged();
    void positionChanged();
    void durationChanged();
    void aspectChanged();

private:
    void setReady(bool on);
    void setPlaying(bool on);
    void setError(const QString &text);
    void setPosition(qint64 ms);
    void setDuration(qint64 ms);
    void setVideoSize(QSize size);

    Platform m_platform;
    QString m_path;
    QByteArray m_bytes;
    QString m_name;
    bool m_isVideo = false;

    MediaPlayerPtr m_player;
    std::unique_ptr<QTemporaryFile> m_file;
    QPointer<QObject> m_sink;
    bool m_started = false;
    bool m_closed = false;

    bool m_ready = false;
    bool m_playing = false;
    QString m_error;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    qreal m_aspect = 1;
};

} // namespace orvane
