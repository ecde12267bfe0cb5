#pragma once

#include "peer_runner.h"
#include "platform/peer_service.h"

namespace orvane {

// The desktop's storage peer: one engine inside the app, run while the app is
// open and signed in, with the signed-in identity. Its peer id starts with
// "pc-", so it shares one folder and one cap with the shards that talk
// replies suggest.
class InAppPeerService : public PeerService {
    Q_OBJECT
public:
    explicit InAppPeerService(Platform platform);
    ~InAppPeerService() override;

    bool isRunning() const override;
    // Needs a signed-in session.
    QCoro::Task<bool> start() override;
    QCoro::Task<bool> stop() override;
    QCoro::Task<Permissions> permissionStatus() override;
    QString startError() const override { return m_error; }
    QString status() const override;
    bool isChanging() const override { return m_changing; }

    PeerRunner *runner() const { return m_runner.get(); }

private:
    void setChanging(bool on);

    Platform m_platform;
    std::unique_ptr<PeerRunner> m_runner;
    QString m_error;
    bool m_changing = false;
};

} // namespace orvane
