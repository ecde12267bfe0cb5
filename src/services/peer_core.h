#pragma once

#include "platform/platform.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

namespace orvane {

// The storage-peer engine. The foreground uses two static operations: the
// device's peer id and absorbing the shards that a talk reply suggests.
class PeerCore {
public:
    // "pc-" followed by the first 12 characters of the public key hex.
    static QString localPeerId(const QString &publicKeyHex);

    // Fetches the shards a node suggested after a reply, checks and stores
    // them, and reports them to the node. Fire and forget: the caller does
    // not wait for it and it never fails outward. One hint at a time per
    // process: a hint that arrives while another is being absorbed is
    // dropped. The storage cap is checked against the bytes received, never
    // only against the size the node claims.
    static QCoro::Task<> absorbCacheHint(Platform platform, nlohmann::json hint, QString nodeBase, QString publicKeyHex,
                                         QString nodeToken);
};

} // namespace orvane
