#pragma once

#include "platform/paths.h"
#include "platform/preference_store.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace orvane {

// What the storage peer needs from the user's choices: which node, which
// peer id, the storage cap, the Wi-Fi rule and the on switch. Kept in the
// plain preference store because the background peer reads it from its own
// context. Reads never fail: a missing or malformed value gives the default.
class PeerConfig {
public:
    static constexpr qint64 kDefaultMaxBytes = 1073741824; // 1 GiB

    static inline const QString nodeUrlKey = QStringLiteral("peer.node_url");
    static inline const QString peerIdKey = QStringLiteral("peer.peer_id");
    static inline const QString maxBytesKey = QStringLiteral("peer.max_bytes");
    static inline const QString wifiOnlyKey = QStringLiteral("peer.wifi_only");
    static inline const QString enabledKey = QStringLiteral("peer.enabled");

    // The stored cap, or 1 GiB when missing or below 1.
    static QCoro::Task<qint64> maxBytes(PreferenceStorePtr prefs);
    static QCoro::Task<> setMaxBytes(PreferenceStorePtr prefs, qint64 bytes);
    // True when missing.
    static QCoro::Task<bool> wifiOnly(PreferenceStorePtr prefs);
    static QCoro::Task<> setWifiOnly(PreferenceStorePtr prefs, bool value);
    static QCoro::Task<> setEnabled(PreferenceStorePtr prefs, bool value);
    // Stores the node URL without trailing slashes, and the peer id unless it
    // is empty (an empty id keeps the stored one).
    static QCoro::Task<> save(PreferenceStorePtr prefs, QString nodeUrl, QString peerId);
    // Shard files held under the stored peer id; 0 without an id or a
    // directory. Creates nothing.
    static QCoro::Task<int> heldCount(PreferenceStorePtr prefs, PathsPtr paths);
};

} // namespace orvane
