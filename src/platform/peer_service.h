#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

namespace orvane {

// The storage peer as the user interface sees it: whether it runs, starting
// and stopping it, and the last line it reported. On a phone this is the
// platform's background service; on a desktop the peer runs inside the app
// while the app is open and signed in (and, apart from the app, headless
// through `orvane-cli peer run`). Starting reads the stored peer settings
// (node URL, peer id, cap, Wi-Fi rule); the identity is the signed-in one.
class PeerService : public QObject {
    Q_OBJECT
public:
    // What the platform lets the peer do in the background.
    struct Permissions {
        bool batteryExempt = true;
        bool notification = true;
    };

    virtual bool isRunning() const = 0;
    // Starts the peer; true when it runs afterwards. When it does not,
    // startError() says why in words for the user (empty when the platform
    // has nothing better to say than the caller's own text).
    virtual QCoro::Task<bool> start() = 0;
    // Stops the peer and waits until it has stopped; true on success.
    virtual QCoro::Task<bool> stop() = 0;
    virtual QCoro::Task<Permissions> permissionStatus() = 0;
    virtual QString startError() const = 0;
    // The peer's latest status line ("" before the first one).
    virtual QString status() const = 0;
    // A start or stop is under way: a switch bound to the peer waits.
    virtual bool isChanging() const = 0;

Q_SIGNALS:
    void runningChanged();
    void statusChanged();
    void changingChanged();
};

using PeerServicePtr = std::shared_ptr<PeerService>;

} // namespace orvane
