#pragma once

#include "platform/wake_lock.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <chrono>

class QDBusError;
class QDBusMessage;

namespace orvane {

// Keeps the computer from going to sleep through the desktop's own services:
// a logind inhibitor ("idle:sleep", on the system bus), which holds as long
// as we keep the file descriptor it hands out open; where logind is not
// there (a container, another init system), the freedesktop screen saver's
// inhibit on the session bus. Every call is asynchronous with a deadline, so
// a missing or stuck service means no lock and a debug line, never a wait on
// the UI thread. At most one call is in flight; what is asked meanwhile is
// settled when it ends (an inhibitor that arrives after the lock was let go
// is closed at once).
//
// The lock is a single switch; counting the users that want it is
// WakeHolds' work.
class DBusWakeLock : public QObject, public WakeLock {
    Q_OBJECT
public:
    static constexpr const char *LogindService = "org.freedesktop.login1";
    static constexpr const char *LogindPath = "/org/freedesktop/login1";
    static constexpr const char *LogindInterface = "org.freedesktop.login1.Manager";
    static constexpr const char *ScreenSaverService = "org.freedesktop.ScreenSaver";
    static constexpr const char *ScreenSaverPath = "/org/freedesktop/ScreenSaver";
    static constexpr const char *ScreenSaverInterface = "org.freedesktop.ScreenSaver";
    static constexpr const char *Who = "ORVANE";

    // How the lock is held now.
    enum class Held { None, Logind, ScreenSaver };

    DBusWakeLock(QDBusConnection systemBus = QDBusConnection::systemBus(),
                 QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                 std::chrono::milliseconds deadline = std::chrono::seconds(2), QObject *parent = nullptr);
    ~DBusWakeLock() override;

    void setEnabled(bool on) override;
    bool isEnabled() const override { return m_wanted; }

    Held held() const { return m_held; }
    // The words the services show as the reason (e.g. in `systemd-inhibit --list`).
    static QString reason();

Q_SIGNALS:
    // No call is in flight: the lock is what it will stay until asked again.
    void settled();

private Q_SLOTS:
    void logindAnswered(const QDBusMessage &reply);
    void logindFailed(const QDBusError &error);
    void screenSaverAnswered(const QDBusMessage &reply);
    void screenSaverFailed(const QDBusError &error);

private:
    enum class Step { Logind, ScreenSaver };

    void pump();
    void ask(Step step);
    void letGo();

    QDBusConnection m_system;
    QDBusConnection m_session;
    std::chrono::milliseconds m_deadline;
    bool m_wanted = false;
    bool m_inFlight = false;
    // Both services failed for the present wish: do not ask again until the
    // lock has been let go and asked for anew.
    bool m_gaveUp = false;
    Held m_held = Held::None;
    QDBusUnixFileDescriptor m_inhibitor; // logind's: the lock lives while it is open
    uint m_cookie = 0;                   // the screen saver's
};

} // namespace orvane
