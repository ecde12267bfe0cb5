#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace orvane {

// One desktop notification that a long-running task keeps up to date (the
// storage peer's status), with a "Stop" button. Every call returns at once;
// the notification service may be slow, missing or gone, and nothing waits
// for it.
class Notifier {
public:
    // The key of the notification's one button, reported through onAction().
    static constexpr const char *StopAction = "stop";

    virtual ~Notifier() = default;

    // Whether notifications can be shown here now (a notification service is
    // reachable). Waits for the first look at the system, within a deadline.
    virtual QCoro::Task<bool> isAvailable() = 0;
    // Shows the notification, or replaces the text of the one already shown.
    // Nothing is shown while no notification service is there; the latest
    // text appears when one turns up.
    virtual void show(QString title, QString text) = 0;
    // Takes the notification away; the next show() starts a new one.
    virtual void close() = 0;
    // Called with the action key when the user presses a button of the
    // notification (StopAction for "Stop"). One handler; a new one replaces it.
    virtual void onAction(std::function<void(QString)> handler) = 0;
};

using NotifierPtr = std::shared_ptr<Notifier>;

} // namespace orvane
