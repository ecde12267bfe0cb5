#pragma once

// A development node in this process on a free loopback port, with its own
// data directory, for tests of the client's flows against a real node. Only
// for test programs that link orvane_devnode_lib.

#include "devnode.h"
#include "services/node/http_client.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace orvane::test {

class LocalNode {
public:
    explicit LocalNode(bool requireByok = false)
        : LocalNode([requireByok](devnode::NodeConfig &cfg) { cfg.requireByok = requireByok; })
    {
    }
    // A node whose settings `adjust` changes first (its label, city or place).
    explicit LocalNode(const std::function<void(devnode::NodeConfig &)> &adjust)
    {
        devnode::NodeConfig cfg;
        cfg.port = 0;
        cfg.dataDir = m_dir.path().toStdString();
        cfg.quiet = true;
        cfg.threads = 8;
        cfg.pollWaitSeconds = 1;
        // Test switches: flow tests move the node's clock and have it fetch
        // pages served on loopback.
        cfg.admin = true;
        cfg.allowPrivateFetch = true;
        adjust(cfg);
        m_node = std::make_unique<devnode::DevNode>(cfg);
        m_node->start();
    }
    ~LocalNode()
    {
        // Kept-alive client connections would hold the node's workers until
        // their idle time-out.
        HttpClient::manager().clearConnectionCache();
        m_node->stop();
    }
    QString url() const { return QString::fromStdString(m_node->url()); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<devnode::DevNode> m_node;
};

} // namespace orvane::test
