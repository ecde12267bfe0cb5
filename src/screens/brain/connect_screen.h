#pragma once

#include "platform/platform.h"
#include "screens/router.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace orvane {

class CaptureServer;

// Fetches the user's Pollinations key through the browser: a loopback
// capture server receives it from the provider's redirect (see
// CaptureServer), and the screen closes with the key as its result (nothing
// when the user leaves without one). The server lives only while a flow runs
// and is closed on every way out, the screen's own closing included.
class ConnectScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ConnectController)
    QML_UNCREATABLE("made by the brain settings screen")

    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // Whether this build knows the provider's authorization page.
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    static constexpr std::chrono::milliseconds kDefaultWaitLimit = std::chrono::seconds(300);

    ConnectScreen(Platform platform, Router *router, QObject *parent = nullptr);
    ~ConnectScreen() override;

    bool busy() const { return m_busy; }
    QString status() const { return m_status; }
    QString error() const { return m_error; }
    bool available() const;

    // CONNECT POLLINATIONS: opens the browser and waits for the key.
    Q_INVOKABLE void start();
    Q_INVOKABLE void back();

    // How long a flow waits for the browser (tests shorten it).
    void _setWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }
    // The server of the running flow (tests look at its port), or null.
    CaptureServer *_server() const { return m_server.get(); }

Q_SIGNALS:
    void stateChanged();
    // A flow ended without a key (tests wait on it).
    void flowFailed();

private:
    QCoro::Task<> _run();
    void setState(bool busy, const QString &status, const QString &error);
    void closeServer();
    void finish(const QString &key);

    Platform m_platform;
    Router *m_router;
    bool m_busy = false;
    bool m_done = false;
    QString m_status;
    QString m_error;
    std::shared_ptr<CaptureServer> m_server;
    std::chrono::milliseconds m_waitLimit = kDefaultWaitLimit;
};

} // namespace orvane
