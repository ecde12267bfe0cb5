#pragma once

#include "node_probe.h"
#include "platform/preference_store.h"
#include "services/node/node_url.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace orvane {

// One built-in seed node.
struct SeedNode {
    QString label; // "orvane-us", "orvane-uk", "orvane-east"
    QString url;
};

// The program's one list of known nodes: the built-in seeds, the list learned
// from the nodes themselves (kept across restarts), the pinned node, and the
// last health measurements with the ranking built on them. Process-wide state
// behind static operations; every store comes in as an argument.
class NodeDirectory {
public:
    // Within this much effective latency of the best node a verified node wins.
    static constexpr double kVerifiedMarginMs = 15.0;
    // A node's list is taken up to this many usable entries: every entry is
    // probed, so a node cannot make the client open thousands of connections.
    static constexpr int kMaxLearnedNodes = 200;
    // A node URL longer than this is refused.
    static constexpr int kMaxUrlLength = 2048;
    // Probes in flight at one time.
    static constexpr int kMaxParallelProbes = 16;

    static inline const QString cachedUrlsKey = QStringLiteral("node_directory.cached_urls");
    static inline const QString affinityKey = QStringLiteral("node_directory.affinity_url");

    // ---- seeds (build settings) ----
    static const QList<SeedNode> &seeds();
    static QStringList seedUrls();
    // The URL of a seed label, or nothing.
    static std::optional<QString> seedUrl(const QString &label);
    // The label of a seed URL (compared cleaned), or nothing.
    static std::optional<QString> seedLabel(const QString &url);
    // Replaces the build's seed nodes for the rest of the process: a run
    // limited to nodes the user named, and tests, which must never reach a
    // development mesh that happens to run on this machine.
    static void setSeeds(QList<SeedNode> seeds);
    // A short name for a node's host: a host name up to its first "." (when
    // that is not the first character); an IP address whole, with the port
    // when the URL names one, since "127" would say nothing.
    static QString hostLabel(const QUrl &url);

    // ---- the list ----
    // The learned list when it holds something, else the seed URLs.
    static QStringList current();
    // Reads the cached list, then starts a refresh without waiting for it.
    static QCoro::Task<> load(PreferenceStorePtr prefs);
    // Asks the known nodes, one after another, for their node list; true when
    // one answered (an empty answer counts and changes nothing).
    static QCoro::Task<bool> refresh(PreferenceStorePtr prefs);
    // Replaces the learned list for this run only (cleaned, deduplicated); not
    // cached. For callers that are told which nodes to use.
    static void replaceCurrent(const QStringList &urls);

    // ---- the pinned node ----
    static std::optional<QString> readAffinity(PreferenceStorePtr prefs);
    static void writeAffinity(PreferenceStorePtr prefs, const QString &url);
    static void clearAffinity(PreferenceStorePtr prefs);

    // ---- probing, ranking, failover ----
    static ProbeMap probes();
    // Probes every candidate, kMaxParallelProbes at a time; replaces the
    // probe map when all have finished and returns it.
    static QCoro::Task<ProbeMap> pingAll();
    static double effectiveMs(const NodeProbe &probe);
    // The reachable probes of the current map, best first.
    static ProbeMap ranking();
    static QString pickBest(std::function<bool(const QString &)> isMaintainerVerified = {});
    static QStringList failoverOrder(const QSet<QString> &tried);

    // ---- helpers ----
    static QStringList _dedupe(const QStringList &urls);
    // Whether a cleaned URL can name a node: http or https, with a host.
    static bool _isNodeUrl(const QString &url);
    static QCoro::Task<std::optional<QStringList>> _fetchOne(QString base);
    static QCoro::Task<NodeProbe> _probeOne(QString url);
    // current() followed by the seeds, deduplicated: whom refresh and pingAll ask.
    static QStringList _candidates();

    // Replaces the probe map as pingAll does (tests and tools that measured elsewhere).
    static void _setProbes(ProbeMap probes);
    // Forgets the learned list and the probes, as at process start (tests).
    static void _reset();
};

} // namespace orvane
