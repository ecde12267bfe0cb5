#pragma once

// Small in-memory stand-ins for the platform facilities, for tests and for
// rendering screens with sample state.

#include "../app_lifecycle.h"
#include "../clipboard.h"
#include "../connectivity.h"
#include "../local_auth.h"
#include "../media_player.h"
#include "../notifier.h"
#include "../paths.h"
#include "../peer_service.h"
#include "../share_sheet.h"
#include "../url_opener.h"
#include "../wake_lock.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>

namespace orvane {

class FakeLocalAuth : public LocalAuth {
public:
    QCoro::Task<bool> isSupported() override { co_return supported; }
    QCoro::Task<Outcome> authenticate(QString reason, Options options) override
    {
        reasons.append(reason);
        lastOptions = options;
        if (throwOnPrompt)
            throw std::runtime_error("authentication service failed");
        co_return nextOutcome;
    }
    Kind kind() const override { return promptKind; }

    bool supported = true;
    Kind promptKind = Kind::Biometric;
    bool throwOnPrompt = false;
    Outcome nextOutcome = Outcome::Passed;
    QStringList reasons; // every prompt shown, in order
    Options lastOptions;
};

class MemoryClipboard : public Clipboard {
public:
    QString text() const override { return m_text; }
    void setText(const QString &text) override
    {
        m_text = text;
        m_secret = false;
    }
    void setSecretText(const QString &text, int clearAfterMs = kSecretLifetimeMs) override
    {
        Q_UNUSED(clearAfterMs);
        m_text = text;
        m_secret = true;
    }
    bool setImage(const QByteArray &encoded) override
    {
        m_image = encoded;
        m_text.clear();
        m_secret = false;
        return true;
    }
    // Whether the current text was handed over as a secret.
    bool secret() const { return m_secret; }
    // The picture's bytes last put on it.
    QByteArray image() const { return m_image; }

private:
    QString m_text;
    QByteArray m_image;
    bool m_secret = false;
};

class FakeUrlOpener : public UrlOpener {
public:
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url);
        co_return accept;
    }
    QList<QUrl> opened;
    bool accept = true;
};

class FakeShareSheet : public ShareSheet {
public:
    QCoro::Task<Outcome> shareText(QString text, QString subject) override
    {
        shared.append({text, subject});
        co_return outcome;
    }
    struct Item {
        QString text;
        QString subject;
    };
    QList<Item> shared;
    Outcome outcome = Outcome::Shared;
};

// Directories under a temporary folder that is removed with the object.
class TempPaths : public Paths {
public:
    TempPaths();
    QString documentsDir() const override;
    QString tempDir() const override;

private:
    QTemporaryDir m_root;
};

class FakeConnectivity : public Connectivity {
public:
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which
    // would empty `links` after the first query.
    QCoro::Task<QList<Link>> currentLinks() override { co_return QList<Link>(links); }
    QList<Link> links{Link::Wifi};
};

// A notification that records every show() and close(); press() plays the
// user pressing a button of the notification while it is shown.
class FakeNotifier : public Notifier {
public:
    struct Shown {
        QString title;
        QString text;
    };

    QCoro::Task<bool> isAvailable() override { co_return available; }
    void show(QString title, QString text) override
    {
        if (!available)
            return;
        shows.append(Shown{title, text});
        visible = true;
    }
    void close() override
    {
        ++closes;
        visible = false;
    }
    void onAction(std::function<void(QString)> handler) override { m_handler = std::move(handler); }
    // Returns false when nothing is shown or nobody listens.
    bool press(const QString &key)
    {
        if (!visible || !m_handler)
            return false;
        const auto handler = m_handler;
        handler(key);
        return true;
    }

    bool available = true;
    QList<Shown> shows; // in order; the last one is what is shown now
    int closes = 0;
    bool visible = false;

private:
    std::function<void(QString)> m_handler;
};

class MemoryWakeLock : public WakeLock {
public:
    void setEnabled(bool on) override { m_on = on; }
    bool isEnabled() const override { return m_on; }

private:
    bool m_on = false;
};

// An app whose state the test sets: resume() and pause() announce a change
// the way the platform would, and nothing when the state does not change.
class FakeAppLifecycle : public AppLifecycle {
    Q_OBJECT
public:
    bool isActive() const override { return m_active; }
    void resume()
    {
        if (m_active)
            return;
        m_active = true;
        Q_EMIT resumed();
    }
    void pause()
    {
        if (!m_active)
            return;
        m_active = false;
        Q_EMIT paused();
    }

private:
    bool m_active = true;
};

// A player that plays nothing: it records what it was asked and says what
// the test makes it say (load, tick, end, fail), like a real backend would,
// until it is released.
class FakeMediaPlayer : public MediaPlayer {
public:
    void setSource(const QUrl &url) override { source = url; }
    void play() override { setPlaying(true); }
    void pause() override { setPlaying(false); }
    void seek(qint64 positionMs) override
    {
        seeks.append(positionMs);
        tick(positionMs);
    }
    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }
    bool isPlaying() const override { return m_playing; }
    bool isLoaded() const override { return m_loaded; }
    QSize videoSize() const override { return m_videoSize; }
    void setVideoSink(QObject *s) override { sink = s; }
    void release() override
    {
        released = true;
        m_playing = false;
        sink = nullptr;
        source = QUrl();
    }

    // What the backend would report.
    void finishLoading(qint64 durationMs, QSize videoSize = {})
    {
        if (released)
            return;
        m_loaded = true;
        m_duration = durationMs;
        Q_EMIT durationChanged(durationMs);
        if (videoSize.isValid()) {
            m_videoSize = videoSize;
            Q_EMIT videoSizeChanged(videoSize);
        }
        Q_EMIT loaded();
    }
    void tick(qint64 positionMs)
    {
        if (released)
            return;
        m_position = positionMs;
        Q_EMIT positionChanged(positionMs);
    }
    void reachEnd()
    {
        if (released)
            return;
        tick(m_duration);
        setPlaying(false);
        Q_EMIT finished();
    }
    void fail(const QString &message)
    {
        if (!released)
            Q_EMIT errorOccurred(message);
    }

    QUrl source;
    QObject *sink = nullptr;
    QList<qint64> seeks;
    bool released = false;

private:
    void setPlaying(bool on)
    {
        if (released || on == m_playing)
            return;
        m_playing = on;
        Q_EMIT playingChanged(on);
    }

    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_playing = false;
    bool m_loaded = false;
    QSize m_videoSize;
};

// A peer that starts and stops on command, for screens: whether a start
// succeeds, what it says when it does not, and the calls made.
class FakePeerService : public PeerService {
    Q_OBJECT
public:
    bool isRunning() const override { return m_running; }
    QCoro::Task<bool> start() override
    {
        ++starts;
        setChanging(true);
        if (startSucceeds)
            setRunning(true);
        setChanging(false);
        co_return m_running;
    }
    QCoro::Task<bool> stop() override
    {
        ++stops;
        setChanging(true);
        setRunning(false);
        setChanging(false);
        co_return true;
    }
    QCoro::Task<Permissions> permissionStatus() override { co_return Permissions(permissions); }
    QString startError() const override { return startSucceeds ? QString() : startErrorText; }
    QString status() const override { return m_status; }
    bool isChanging() const override { return m_changing; }

    void setStatus(const QString &line)
    {
        if (line == m_status)
            return;
        m_status = line;
        Q_EMIT statusChanged();
    }
    void setRunning(bool on)
    {
        if (on == m_running)
            return;
        m_running = on;
        Q_EMIT runningChanged();
    }
    void setChanging(bool on)
    {
        if (on == m_changing)
            return;
        m_changing = on;
        Q_EMIT changingChanged();
    }

    bool startSucceeds = true;
    QString startErrorText;
    Permissions permissions;
    int starts = 0;
    int stops = 0;

private:
    bool m_running = false;
    bool m_changing = false;
    QString m_status;
};

} // namespace orvane
