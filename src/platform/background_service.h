#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace orvane {

// Long-running work outside the UI (phones): start and stop, a periodic
// repeat event in the service's own context, and an updatable notification
// with buttons. Desktops answer isAvailable() false.
class BackgroundService {
public:
    virtual ~BackgroundService() = default;

    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
    virtual QCoro::Task<bool> start(int repeatIntervalMs) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual bool isRunning() const = 0;
    virtual void updateNotification(QString title, QString text, QStringList buttons) = 0;
    // Called in the service's context on each repeat event.
    virtual void onRepeat(std::function<void()> handler) = 0;
    // Called when a notification button is pressed, with the button's text.
    virtual void onButton(std::function<void(QString)> handler) = 0;
};

using BackgroundServicePtr = std::shared_ptr<BackgroundService>;

} // namespace orvane
