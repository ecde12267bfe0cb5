#pragma once

#include "platform/platform.h"
#include "screens/router.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The app lock of the settings: whether opening the app asks for the
// fingerprint (or the device's other prompt) rather than the password. On,
// it keeps the session's password behind that prompt; off, it drops it.
class AppLock : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppLockController)
    QML_UNCREATABLE("made by the settings screen")

    Q_PROPERTY(bool lockLoading READ lockLoading NOTIFY lockChanged)
    Q_PROPERTY(bool lockOn READ lockOn NOTIFY lockChanged)
    Q_PROPERTY(bool lockBusy READ lockBusy NOTIFY lockChanged)
    // Whether this device has a prompt (fingerprint, face, device PIN) the
    // app can ask; without one the switch is disabled with lockNote saying why,
    // and confirmations ask for the account password instead.
    Q_PROPERTY(bool lockAvailable READ lockAvailable NOTIFY lockChanged)
    Q_PROPERTY(QString lockNote READ lockNote NOTIFY lockChanged)
    // The switch's words, naming what the platform's prompt asks for.
    Q_PROPERTY(QString lockLabel READ lockLabel CONSTANT)

public:
    AppLock(Platform platform, Router *router, QObject *parent);

    bool lockLoading() const { return m_lockLoading; }
    bool lockOn() const { return m_lockOn; }
    bool lockBusy() const { return m_lockBusy; }
    bool lockAvailable() const { return m_lockAvailable; }
    QString lockNote() const;
    QString lockLabel() const;

    Q_INVOKABLE void setLock(bool on);

    // Reads whether the device has a prompt and whether the lock is on.
    QCoro::Task<> _load();

Q_SIGNALS:
    void lockChanged();
    // The switch's change ended ("lock"), and whether it did its work.
    void actionFinished(const QString &action, bool ok);

private:
    QCoro::Task<> _toggleLock(bool on);
    LocalAuth::Kind promptKind() const;

    Platform m_platform;
    Router *m_router;
    bool m_lockLoading = true;
    bool m_lockOn = false;
    bool m_lockBusy = false;
    bool m_lockAvailable = false;
};

} // namespace orvane
