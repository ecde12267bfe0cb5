#pragma once

#include "platform/notifier.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <optional>

class QDBusPendingCallWatcher;

namespace orvane {

// The notification through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Every bus call is
// asynchronous with a per-call deadline, so a missing or hung service costs
// a failed call, never a wait. At most one call is in flight; what is asked
// meanwhile collapses to the latest wish (show this text, or close), which
// also keeps the first reply's id in hand before an update is sent, so
// updates replace the one notification instead of stacking new ones.
class DBusNotifier : public QObject, public Notifier {
    Q_OBJECT
public:
    static constexpr const char *Service = "org.freedesktop.Notifications";
    static constexpr const char *ObjectPath = "/org/freedesktop/Notifications";
    static constexpr const char *AppName = "ORVANE";
    // The text the service is given at most (the status line comes from the
    // peer, which repeats what nodes answer).
    static constexpr int MaxTextLength = 1000;

    explicit DBusNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                          std::chrono::milliseconds deadline = std::chrono::seconds(5), QObject *parent = nullptr);
    ~DBusNotifier() override;

    QCoro::Task<bool> isAvailable() override;
    void show(QString title, QString text) override;
    void close() override;
    void onAction(std::function<void(QString)> handler) override;

    // The id the service gave the notification now shown (0: none).
    uint notificationId() const { return m_id; }

Q_SIGNALS:
    // The first look at the bus has ended (isAvailable() has its answer).
    void probed();
    // No call is in flight and nothing can be sent now (all is delivered,
    // or the rest waits for a service to appear).
    void idle();

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &key);
    void onNotificationClosed(uint id, uint reason);

private:
    enum class State { NoBus, Looking, Present, Absent };
    struct Wish {
        bool close = false;
        QString title;
        QString text;
    };

    QCoro::Task<> probe();
    void setPresent(bool present);
    void pump();
    void send(const Wish &wish);
    void finished(QDBusPendingCallWatcher *call, bool notify);

    QDBusConnection m_bus;
    std::chrono::milliseconds m_deadline;
    State m_state = State::NoBus;
    bool m_activatable = false; // the bus starts the service on demand
    bool m_markup = false;      // the service reads markup in the body
    bool m_inFlight = false;
    std::optional<Wish> m_wish;
    uint m_id = 0;
    std::function<void(QString)> m_actionHandler;
};

} // namespace orvane
