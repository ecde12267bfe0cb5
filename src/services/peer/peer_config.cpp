/*
 * Static helpers that read and write the storage peer's settings under fixed preference keys.
 * Getters fall back to a default on a missing or invalid value. heldCount looks into the shard
 * directory of the stored peer id without creating it.
 */
#include "peer_config.h"
#include "services/node/node_url.h"

#include "vault/shard.h"

#include <QDir>

namespace orvane {

QCoro::Task<qint64> PeerConfig::maxBytes(PreferenceStorePtr prefs)
{
    const auto stored = prefs->getInt(maxBytesKey);
    // For example, a stored 0 or -5 gives 1073741824, while a stored 500 is kept as 500.
    co_return stored &&*stored >= 1 ? *stored : kDefaultMaxBytes;
}

QCoro::Task<> PeerConfig::setMaxBytes(PreferenceStorePtr prefs, qint64 bytes)
{
    prefs->setInt(maxBytesKey, bytes);
    co_return;
}

QCoro::Task<bool> PeerConfig::wifiOnly(PreferenceStorePtr prefs)
{
    co_return prefs->getBool(wifiOnlyKey).value_or(true);
}

QCoro::Task<> PeerConfig::setWifiOnly(PreferenceStorePtr prefs, bool value)
{
    prefs->setBool(wifiOnlyKey, value);
    co_return;
}

QCoro::Task<> PeerConfig::setEnabled(PreferenceStorePtr prefs, bool value)
{
    prefs->setBool(enabledKey, value);
    co_return;
}

QCoro::Task<> PeerConfig::save(PreferenceStorePtr prefs, QString nodeUrl, QString peerId)
{
    prefs->setString(nodeUrlKey, cleanNodeUrl(nodeUrl));
    if (!peerId.isEmpty())
        prefs->setString(peerIdKey, peerId);
    co_return;
}

QCoro::Task<int> PeerConfig::heldCount(PreferenceStorePtr prefs, PathsPtr paths)
{
    const QString peerId = prefs->getString(peerIdKey).value_or(QString());
    // Without an id or paths, no directory can be named, so the count is zero.
    if (peerId.isEmpty() || !paths)
        co_return 0;
    try {
        const QString dir = vault::shardDir(paths->documentsDir(), peerId);
        if (!QDir(dir).exists())
            co_return 0;
        // Only the count is used from the result.
        co_return vault::countHeldShards(dir).count;
    } catch (...) {
        co_return 0; // a stored id that is no plain directory name holds nothing
    }
}

} // namespace orvane
