/*
 * Measures nodes and ranks them. pingAll probes every candidate from NodeDirectory through a
 * bounded set of workers that share one ProbeRound. Each probe times a GET of /health?json=1 and
 * reads the load, region, city and peer hint from the body, and the finished map replaces the
 * directory's map. ranking, pickBest and failoverOrder read that stored map: ranking sorts the
 * reachable probes by latency scaled by load, pickBest may prefer a verified node within a margin
 * or the best node's named peer, and failoverOrder lists what remains after the nodes already
 * tried.
 */
#include "node_probe.h"
#include "services/node/json_intake.h"
#include "services/node/net_limits.h"
#include "services/node/node_url.h"

#include "node_directory.h"
#include "services/node/http_client.h"

#include <QElapsedTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <vector>

namespace orvane {

const NodeProbe *findProbe(const ProbeMap &probes, const QString &url)
{
    // A linear scan: a map holds one entry per candidate, bounded by the learned-list cap plus the
    // seeds.
    for (const auto &probe : probes) {
        if (probe.url == url)
            return &probe;
    }
    return nullptr;
}

namespace {

// Reads the health body into the probe. Any wrong type leaves the probe
// reachable but without load, region, city or peer hint.
void readHealth(const QByteArray &body, NodeProbe &probe)
{
    try {
        const auto json = parseOutsideJsonUnordered(viewOf(body));
        if (!json.is_object())
            return;
        const auto ok = json.find("ok");
        // A body without "ok": true leaves the probe reachable but with no details.
        if (ok == json.end() || !ok->is_boolean() || !ok->get<bool>())
            return;
        auto optText = [&](const char *key) -> std::optional<QString> {
            const auto it = json.find(key);
            // An absent or null text field reads as an empty string; only a present non-string
            // value fails the body.
            if (it == json.end() || it->is_null())
                return QString();
            if (!it->is_string())
                return std::nullopt;
            return QString::fromStdString(it->get<std::string>());
        };
        // These three fields are only checked for type; their values are not kept.
        auto numberOrAbsent = [&](const char *key) {
            const auto it = json.find(key);
            return it == json.end() || it->is_null() || it->is_number();
        };
        std::optional<double> load;
        if (const auto it = json.find("load_score"); it != json.end() && !it->is_null()) {
            if (!it->is_number())
                return;
            load = it->get<double>();
        }
        const auto region = optText("region");
        const auto city = optText("city");
        const auto prefer = optText("prefer_peer");
        // Every field is validated before any is written, so a probe gets all of its details or
        // none of them.
        if (!region || !city || !prefer || !numberOrAbsent("cpu_pct") || !numberOrAbsent("mem_pct") ||
            !numberOrAbsent("beings_active"))
            return;
        probe.loadScore = load;
        probe.region = *region;
        probe.city = *city;
        probe.preferPeer = *prefer;
    } catch (...) {
        // Not JSON: reachable, ranked by its bare latency.
    }
}

} // namespace

QCoro::Task<NodeProbe> NodeDirectory::_probeOne(QString url)
{
    NodeProbe probe;
    probe.url = cleanNodeUrl(url);
    try {
        QElapsedTimer clock;
        clock.start();
        auto request = HttpClient::get(QUrl(probe.url + QStringLiteral("/health?json=1")),
                                       {{"Accept", "application/json"}}, limits::health);
        const HttpResponse response = co_await std::move(request);
        // Read right after the whole response has arrived, so the time includes the body transfer.
        const qint64 elapsed = clock.elapsed();
        // A non-200 answer leaves ms empty, and the node counts as unreachable.
        if (response.status != 200)
            co_return probe;
        probe.ms = elapsed;
        readHealth(response.body, probe);
    } catch (...) {
        // Unreachable: no ms, no load, empty texts.
    }
    co_return probe;
}

namespace {

// One round of probes shared by its workers: each takes the next URL not yet
// taken, so at most as many probes are in flight as there are workers.
struct ProbeRound {
    QStringList urls;
    ProbeMap results;
    qsizetype next = 0;
};

QCoro::Task<> probeWorker(std::shared_ptr<ProbeRound> round)
{
    while (round->next < round->urls.size()) {
        // The index is claimed before the await, so a worker that resumes meanwhile takes the next
        // index and no URL is probed twice.
        const qsizetype index = round->next++;
        auto probing = NodeDirectory::_probeOne(round->urls[index]);
        NodeProbe probe = co_await std::move(probing);
        // Results were sized up front, so each probe lands at its candidate's position whatever
        // order the probes finish in.
        round->results[index] = std::move(probe);
    }
}

} // namespace

QCoro::Task<ProbeMap> NodeDirectory::pingAll()
{
    auto round = std::make_shared<ProbeRound>();
    round->urls = _candidates();
    round->results.resize(round->urls.size());
    // A bounded number of workers: a long learned list takes a few rounds of
    // the slowest node rather than opening a connection to every node at once.
    const qsizetype workers = std::min<qsizetype>(kMaxParallelProbes, round->urls.size());
    std::vector<QCoro::Task<>> running;
    running.reserve(std::size_t(workers));
    for (qsizetype i = 0; i < workers; ++i)
        running.push_back(probeWorker(round));
    for (auto &task : running)
        co_await std::move(task);
    // Only a completed round is stored, so a partial map is never visible to readers.
    _setProbes(round->results);
    co_return round->results;
}

double NodeDirectory::effectiveMs(const NodeProbe &probe)
{
    // An unreachable probe counts as 9999 ms. E.g. 80 ms with load_score 50 gives 80 × 1.5 = 120;
    // with no load reported it stays 80.
    const double ms = probe.ms ? double(*probe.ms) : 9999.0;
    const double load = probe.loadScore.value_or(0.0);
    return ms * (1.0 + load / 100.0);
}

ProbeMap NodeDirectory::ranking()
{
    ProbeMap ranked;
    for (const auto &probe : probes()) {
        if (probe.reachable())
            ranked.append(probe);
    }
    // A stable sort keeps candidate order (learned nodes before seeds) among equal scores.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const NodeProbe &a, const NodeProbe &b) { return effectiveMs(a) < effectiveMs(b); });
    return ranked;
}

QString NodeDirectory::pickBest(std::function<bool(const QString &)> isMaintainerVerified)
{
    const ProbeMap all = probes();
    const ProbeMap ranked = ranking();
    // With no reachable probe, or no probes yet, the first listed node is returned, or an empty
    // string when the list is empty.
    if (ranked.isEmpty())
        return current().value(0);
    const double best = effectiveMs(ranked.first());
    if (isMaintainerVerified) {
        for (const auto &probe : ranked) {
            // ranked is ascending, so the first node beyond the margin ends the search. E.g. with
            // best 100, a verified node at 112 wins and one at 116 does not.
            if (effectiveMs(probe) - best > kVerifiedMarginMs)
                break;
            if (isMaintainerVerified(probe.url))
                return probe.url;
        }
    }
    const NodeProbe &first = ranked.first();
    // The peer hint is followed only when that peer appears in this map, reachable or not;
    // otherwise the best node itself is returned.
    if (!first.preferPeer.isEmpty()) {
        const QString peer = cleanNodeUrl(first.preferPeer);
        if (findProbe(all, peer))
            return peer;
    }
    return first.url;
}

QStringList NodeDirectory::failoverOrder(const QSet<QString> &tried)
{
    QSet<QString> done;
    for (const QString &url : tried)
        done.insert(cleanNodeUrl(url));
    QStringList out;
    for (const auto &probe : ranking()) {
        if (!done.contains(probe.url) && !out.contains(probe.url))
            out.append(probe.url);
    }
    // Listed nodes that were unreachable or have no probe follow the ranked ones in list order, so
    // failover does not stop while untried nodes remain.
    for (const QString &url : current()) {
        const QString cleaned = cleanNodeUrl(url);
        if (!done.contains(cleaned) && !out.contains(cleaned))
            out.append(cleaned);
    }
    return out;
}

} // namespace orvane
