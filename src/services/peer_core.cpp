#include "peer_core.h"
#include "net_limits.h"
#include "node_url.h"

#include "http_client.h"
#include "peer_config.h"
#include "vault/shard.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace orvane {

namespace {

constexpr int kMaxHintEntries = 32;
// A hinted shard is named by chunk and shard number; the file index is
// chunk * 256 + shard, kept within a signed 32-bit number as nodes store it.
constexpr qint64 kMaxHintChunk = (qint64(1) << 31) / 256 - 1;
constexpr qint64 kMaxHintShard = 255;

// Whether a hint is being absorbed in this process. Hints are taken one at a
// time: one that arrives while another runs is dropped (the node suggests
// shards again with later replies), so that replies in quick succession
// cannot stack up fetches and overrun the storage cap between them.
bool g_hintRunning = false;

struct HintSlot {
    HintSlot() { g_hintRunning = true; }
    ~HintSlot() { g_hintRunning = false; }
    HintSlot(const HintSlot &) = delete;
    HintSlot &operator=(const HintSlot &) = delete;
};

// Whether the device may use its link for shards: any link when the user
// allowed mobile data, else only Wi-Fi or Ethernet. A monitor that cannot
// answer means no.
QCoro::Task<bool> linkAllowed(Platform platform)
{
    try {
        const bool wifiOnly = platform.preferences ? co_await PeerConfig::wifiOnly(platform.preferences) : true;
        if (!wifiOnly)
            co_return true;
        if (!platform.connectivity)
            co_return false;
        const QList<Connectivity::Link> links = co_await platform.connectivity->currentLinks();
        co_return links.contains(Connectivity::Link::Wifi) || links.contains(Connectivity::Link::Ethernet);
    } catch (...) {
        co_return false;
    }
}

// One entry of a hint, read strictly: a field of the wrong type, a number
// that is not an integer or one out of range is an error that ends the whole
// hint; a missing chunk or shard only skips the entry.
struct HintEntry {
    qint64 chunk = 0;
    qint64 shard = 0;
    QString hash;
    qint64 size = 0;
};

// A JSON integer within [low, high]; floats (even integral ones), texts and
// numbers out of range throw.
qint64 integerIn(const nlohmann::json &value, qint64 low, qint64 high, const char *what)
{
    qint64 number = 0;
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(high))
            throw std::runtime_error(std::string("hint ") + what + " out of range");
        number = qint64(u);
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    } else {
        throw std::runtime_error(std::string("hint ") + what + " is not an integer");
    }
    if (number < low || number > high)
        throw std::runtime_error(std::string("hint ") + what + " out of range");
    return number;
}

std::optional<HintEntry> readEntry(const nlohmann::json &entry)
{
    if (!entry.is_object())
        throw std::runtime_error("hint entry is not an object");
    const auto chunk = entry.find("chunk");
    const auto shard = entry.find("shard");
    if (chunk == entry.end() || chunk->is_null() || shard == entry.end() || shard->is_null())
        return std::nullopt;
    HintEntry out;
    out.chunk = integerIn(*chunk, 0, kMaxHintChunk, "chunk");
    out.shard = integerIn(*shard, 0, kMaxHintShard, "shard");
    if (const auto hash = entry.find("hash"); hash != entry.end() && !hash->is_null()) {
        if (!hash->is_string())
            throw std::runtime_error("hint hash is not a text");
        out.hash = QString::fromStdString(hash->get<std::string>());
    }
    if (const auto size = entry.find("size"); size != entry.end() && !size->is_null()) {
        out.size = integerIn(*size, 0, std::numeric_limits<qint64>::max(), "size");
    }
    return out;
}

HttpHeaders tokenHeaders(const QString &token, const QByteArray &contentType = {})
{
    HttpHeaders headers;
    if (!token.isEmpty())
        headers.append({"X-Orvane-Token", token.toUtf8()});
    if (!contentType.isEmpty())
        headers.append({"content-type", contentType});
    return headers;
}

} // namespace

QString PeerCore::localPeerId(const QString &publicKeyHex)
{
    return QStringLiteral("pc-") + publicKeyHex.left(12);
}

QCoro::Task<> PeerCore::absorbCacheHint(Platform platform, nlohmann::json hint, QString nodeBase, QString publicKeyHex,
                                        QString nodeToken)
{
    if (g_hintRunning)
        co_return;
    const HintSlot slot;
    try {
        if (!hint.is_object())
            co_return;
        const auto blobIt = hint.find("blob_id");
        const auto shardsIt = hint.find("shards");
        if (blobIt == hint.end() || !blobIt->is_string() || blobIt->get<std::string>().empty())
            co_return;
        if (shardsIt == hint.end() || !shardsIt->is_array() || shardsIt->empty())
            co_return;
        const std::string blobId = blobIt->get<std::string>();
        const nlohmann::json shards = *shardsIt;

        const bool allowed = co_await linkAllowed(platform);
        if (!allowed || !platform.paths || !platform.preferences)
            co_return;

        const QString peer = localPeerId(publicKeyHex);
        const QString dir = vault::shardDir(platform.paths->documentsDir(), peer);
        if (!QDir().mkpath(dir))
            co_return;
        qint64 used = vault::countHeldShards(dir).bytes;
        const qint64 cap = co_await PeerConfig::maxBytes(platform.preferences);
        const QString hintBase = cleanNodeUrl(nodeBase);
        const QString blob = vault::cleanBlobId(QString::fromStdString(blobId));

        int seen = 0;
        for (const auto &raw : shards) {
            if (seen++ >= kMaxHintEntries)
                break;
            std::optional<HintEntry> entry;
            try {
                entry = readEntry(raw);
            } catch (...) {
                break;
            }
            if (!entry)
                continue;
            const qint64 idx = vault::shardIndex(entry->chunk, entry->shard);
            const QString path = vault::shardFilePath(dir, blob, idx);
            if (QFileInfo::exists(path))
                continue;
            // What the node says a shard weighs is only a hint: a full store
            // fetches nothing, and the real size is checked before writing.
            if (used >= cap || (entry->size > 0 && entry->size > cap - used))
                break;

            QByteArray bytes;
            try {
                const QUrl url(hintBase + QStringLiteral("/shard/") + blob + QLatin1Char('/') +
                               QString::number(entry->chunk) + QLatin1Char('/') + QString::number(entry->shard));
                // Never more than the room left: a node that sends more than it
                // hinted is cut off as the bytes arrive.
                HttpLimits fetchLimits = limits::shardFetch;
                fetchLimits.maxBodyBytes = std::min(fetchLimits.maxBodyBytes, cap - used);
                auto fetch = HttpClient::get(url, tokenHeaders(nodeToken), fetchLimits);
                const HttpResponse response = co_await std::move(fetch);
                if (response.status != 200)
                    continue;
                bytes = response.body;
            } catch (const NetworkError &e) {
                // Cut off for want of room: the store is full, as when a
                // received shard does not fit below.
                if (e.tooLarge() && cap - used < limits::shardFetch.maxBodyBytes)
                    break;
                continue;
            } catch (...) {
                continue;
            }
            // Checked on a private copy: the frame written is the one received.
            const QByteArray check(bytes.constData(), bytes.size());
            try {
                vault::Shard::fromBytes(check);
            } catch (const vault::ShardFormatError &) {
                continue;
            }
            const QString digest = vault::shardHashHex(bytes);
            if (!entry->hash.isEmpty() && entry->hash != digest)
                continue;
            // The cap against what is really held now (the background peer
            // may have stored shards meanwhile) and the bytes really received.
            used = std::max<qint64>(used, vault::countHeldShards(dir).bytes);
            if (qint64(bytes.size()) > cap - used)
                break;
            if (!vault::writeShardFile(path, bytes))
                continue;
            used += bytes.size();

            try {
                nlohmann::ordered_json holding;
                holding["peer_id"] = peer.toStdString();
                holding["blob_id"] = blobId;
                holding["chunk"] = entry->chunk;
                holding["shard"] = entry->shard;
                holding["hash"] = digest.toStdString();
                holding["size"] = bytes.size();
                auto report = HttpClient::post(QUrl(hintBase + QStringLiteral("/mesh/holding")),
                                               QByteArray::fromStdString(holding.dump()),
                                               tokenHeaders(nodeToken, "application/json"), limits::holding);
                co_await std::move(report);
            } catch (...) {
                // The node learns of the shard at its next report; the file stays.
            }
        }
    } catch (...) {
        // Fire and forget: a hint that cannot be absorbed is simply dropped.
    }
}

} // namespace orvane
