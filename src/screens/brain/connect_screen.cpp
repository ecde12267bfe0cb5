#include "connect_screen.h"

#include "services/brain/capture_server.h"
#include "services/brain/provider_connection.h"
#include "services/errors.h"

#include <QPointer>

namespace orvane {

ConnectScreen::ConnectScreen(Platform platform, Router *router, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_router(router)
{
}

ConnectScreen::~ConnectScreen()
{
    // Leaving the screen ends the flow: nothing keeps listening for a key.
    closeServer();
}

bool ConnectScreen::available() const
{
    return providerConnectionConfigured() && m_platform.urlOpener != nullptr;
}

void ConnectScreen::setState(bool busy, const QString &status, const QString &error)
{
    if (busy == m_busy && status == m_status && error == m_error)
        return;
    m_busy = busy;
    m_status = status;
    m_error = error;
    Q_EMIT stateChanged();
}

void ConnectScreen::closeServer()
{
    if (!m_server)
        return;
    // The running wait holds its own reference; closing ends that wait.
    std::shared_ptr<CaptureServer> server = std::move(m_server);
    server->close();
}

void ConnectScreen::start()
{
    if (m_busy || m_done || !available())
        return;
    _run();
}

QCoro::Task<> ConnectScreen::_run()
{
    QPointer self = this;
    setState(true, tr("Opening your browser…"), QString());
    std::optional<QString> key;
    QString failure;
    try {
        auto server = std::make_shared<CaptureServer>();
        server->listen();
        m_server = server;
        setState(true, tr("Waiting for you to authorize ORVANE in your browser…"), QString());
        auto opening = m_platform.urlOpener->open(providerAuthorizationUrl(server->port()));
        const bool opened = co_await opening;
        if (!self) {
            server->close();
            co_return;
        }
        if (!opened) {
            closeServer();
            throw StateError(tr("Could not open your browser."));
        }
        auto waiting = CaptureServer::waitForKey(server, m_waitLimit);
        key = co_await waiting;
        // Whatever ended the wait, this flow's server is done.
        server->close();
        if (!self)
            co_return;
        if (m_server == server)
            closeServer();
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        closeServer();
        setState(false, QString(), failure);
        Q_EMIT flowFailed();
        co_return;
    }
    if (!key || key->isEmpty()) {
        setState(false, QString(), tr("No key returned — try again."));
        Q_EMIT flowFailed();
        co_return;
    }
    finish(*key);
}

void ConnectScreen::finish(const QString &key)
{
    if (m_done || key.isEmpty())
        return;
    m_done = true;
    closeServer();
    m_router->close(this, key);
}

void ConnectScreen::back()
{
    closeServer();
    m_router->close(this);
}

} // namespace orvane
