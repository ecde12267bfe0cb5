/*
 * Keeps the process-wide node list: seed nodes parsed once from a build-time "label=url" string, a
 * learned list that takes the seeds' place once it holds something, and the last probe results
 * shared with the probing code. load fills the learned list from the preference cache, or from the
 * seeds, and then starts refresh. refresh asks each candidate in turn for its /mesh/nodes answer,
 * takes the first one that responds and caches it. Lists that come from nodes or from the cache
 * pass through _dedupe, which cleans each URL and drops repeats.
 */
#include "node_directory.h"
#include "services/node/json_intake.h"
#include "services/node/net_limits.h"
#include "services/node/node_url.h"

#include "services/node/http_client.h"

#include <QHostAddress>
#include <QUrl>

#include <nlohmann/json.hpp>

#ifndef ORVANE_SEED_NODES
#error "ORVANE_SEED_NODES must be defined by the build"
#endif

namespace orvane {

namespace {

// The process-wide directory: what was learned this run and the last
// measurements. Screens read it through NodeDirectory's static operations.
struct DirectoryState {
    QStringList current;
    ProbeMap probes;
};

// A function-local static is built on first use and then shared by every caller in the process.
DirectoryState &directoryState()
{
    static DirectoryState s;
    return s;
}

// Entries with no "=" or with nothing before it are skipped, empty parts such as a trailing comma
// are dropped, labels are trimmed and URLs cleaned.
QList<SeedNode> parseSeeds()
{
    // "label=url,label=url,label=url", fixed by the build.
    QList<SeedNode> out;
    const QStringList entries = QStringLiteral(ORVANE_SEED_NODES).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        out.append(SeedNode{entry.left(eq).trimmed(), cleanNodeUrl(entry.mid(eq + 1))});
    }
    return out;
}

} // namespace

// ---- seeds ----------------------------------------------------------------------

namespace {
QList<SeedNode> &seedTable()
{
    // Parsed on the first call only; setSeeds overwrites this same object, so later seeds() calls
    // see the replacement.
    static QList<SeedNode> table = parseSeeds();
    return table;
}
} // namespace

const QList<SeedNode> &NodeDirectory::seeds()
{
    return seedTable();
}

void NodeDirectory::setSeeds(QList<SeedNode> seeds)
{
    seedTable() = std::move(seeds);
}

QStringList NodeDirectory::seedUrls()
{
    QStringList urls;
    for (const auto &seed : seeds())
        urls.append(seed.url);
    return urls;
}

std::optional<QString> NodeDirectory::seedUrl(const QString &label)
{
    for (const auto &seed : seeds()) {
        if (seed.label == label)
            return seed.url;
    }
    return std::nullopt;
}

// Only the argument is cleaned here; the stored seed URLs are compared exactly as they are held.
std::optional<QString> NodeDirectory::seedLabel(const QString &url)
{
    const QString cleaned = cleanNodeUrl(url);
    for (const auto &seed : seeds()) {
        if (seed.url == cleaned)
            return seed.label;
    }
    return std::nullopt;
}

QString NodeDirectory::hostLabel(const QUrl &url)
{
    const QString host = url.host();
    // setAddress succeeds only for a literal IP address, so host names fall through to the
    // first-label rule below.
    if (QHostAddress address; address.setAddress(host)) {
        const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        const QString shown = v6 ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        return url.port() >= 0 ? shown + QLatin1Char(':') + QString::number(url.port()) : host;
    }
    const int dot = host.indexOf(QLatin1Char('.'));
    // E.g. "eu1.mesh.example" gives "eu1"; "localhost" and ".local" (dot at position 0) come back
    // whole.
    return dot > 0 ? host.left(dot) : host;
}

// ---- the list -------------------------------------------------------------------

bool NodeDirectory::_isNodeUrl(const QString &url)
{
    if (url.size() > kMaxUrlLength)
        return false;
    // The scheme as written: URLs are kept as given, and one spelled
    // "HTTP://" would be a second entry for the same node.
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        return false;
    const QUrl parsed(url, QUrl::StrictMode);
    // Strict parsing makes a malformed URL invalid instead of letting Qt correct it.
    return parsed.isValid() && !parsed.host().isEmpty();
}

QStringList NodeDirectory::_dedupe(const QStringList &urls)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &url : urls) {
        const QString cleaned = cleanNodeUrl(url);
        // Cleaning happens before the duplicate test, so two spellings that clean to the same URL
        // keep only the first, in order of first appearance.
        if (cleaned.isEmpty() || seen.contains(cleaned))
            continue;
        seen.insert(cleaned);
        out.append(cleaned);
    }
    return out;
}

QStringList NodeDirectory::current()
{
    const auto &learned = directoryState().current;
    // Returns a copy; the seeds stand in whenever nothing has been learned or replaceCurrent was
    // given a list that deduped to nothing.
    return learned.isEmpty() ? seedUrls() : learned;
}

QStringList NodeDirectory::_candidates()
{
    // Learned nodes come first, then any seeds not among them, so a learned list never hides the
    // seeds from refresh or pingAll.
    return _dedupe(current() + seedUrls());
}

void NodeDirectory::replaceCurrent(const QStringList &urls)
{
    directoryState().current = _dedupe(urls);
}

QCoro::Task<> NodeDirectory::load(PreferenceStorePtr prefs)
{
    const auto cached = prefs->getStringList(cachedUrlsKey);
    if (cached && !cached->isEmpty())
        directoryState().current = _dedupe(*cached).mid(0, kMaxLearnedNodes);
    else
        directoryState().current = seedUrls();
    // The refresh runs on; the caller does not wait for the network.
    auto background = refresh(prefs);
    Q_UNUSED(background);
    co_return;
}

QCoro::Task<bool> NodeDirectory::refresh(PreferenceStorePtr prefs)
{
    const QStringList candidates = _candidates();
    for (const QString &candidate : candidates) {
        // Candidates are asked one at a time; a nullopt moves on to the next, and the first real
        // answer ends the loop.
        const std::optional<QStringList> answer = co_await _fetchOne(candidate);
        if (!answer)
            continue;
        QStringList taken;
        for (const QString &url : *answer) {
            // A second cap and validity check on the answer, although _fetchOne has already
            // applied both.
            if (taken.size() >= kMaxLearnedNodes)
                break;
            if (_isNodeUrl(url) && !taken.contains(url))
                taken.append(url);
        }
        // An empty answer leaves both the current list and the cache untouched but still counts as
        // an answer.
        if (!taken.isEmpty()) {
            directoryState().current = _dedupe(taken);
            try {
                prefs->setStringList(cachedUrlsKey, directoryState().current);
            } catch (...) {
                // The list still serves this run; the next start learns it again.
            }
        }
        co_return true;
    }
    co_return false;
}

QCoro::Task<std::optional<QStringList>> NodeDirectory::_fetchOne(QString base)
{
    try {
        const QUrl url(cleanNodeUrl(base) + QStringLiteral("/mesh/nodes"));
        auto request = HttpClient::get(url, {{"Accept", "application/json"}}, limits::nodeList);
        const HttpResponse response = co_await std::move(request);
        // Any status other than 200 counts as no answer, so refresh moves on to the next
        // candidate.
        if (response.status != 200)
            co_return std::nullopt;
        const auto body = parseOutsideJsonUnordered(viewOf(response.body));
        if (!body.is_object())
            co_return std::nullopt;
        QStringList out;
        const auto nodes = body.find("nodes");
        // A body with no "nodes" key, or a null one, is an empty answer rather than a failure.
        if (nodes == body.end() || nodes->is_null())
            co_return out;
        if (!nodes->is_array())
            co_return std::nullopt;
        QSet<QString> seen;
        for (const auto &entry : *nodes) {
            // One non-string entry rejects the whole answer, even one found after the cap has been
            // reached.
            if (!entry.is_string())
                co_return std::nullopt;
            if (out.size() >= kMaxLearnedNodes)
                continue; // the rest are checked for type only
            const QString cleaned = cleanNodeUrl(QString::fromStdString(entry.get<std::string>()));
            // Invalid or repeated entries are dropped silently and do not count toward the cap.
            if (!_isNodeUrl(cleaned) || seen.contains(cleaned))
                continue;
            seen.insert(cleaned);
            out.append(cleaned);
        }
        co_return out;
    } catch (...) {
        co_return std::nullopt;
    }
}

// ---- the pinned node ------------------------------------------------------------

std::optional<QString> NodeDirectory::readAffinity(PreferenceStorePtr prefs)
{
    const auto value = prefs->getString(affinityKey);
    // An empty stored string counts as no pin.
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

void NodeDirectory::writeAffinity(PreferenceStorePtr prefs, const QString &url)
{
    // Stored cleaned so that it matches the URLs in the probe map and the node list.
    prefs->setString(affinityKey, cleanNodeUrl(url));
}

void NodeDirectory::clearAffinity(PreferenceStorePtr prefs)
{
    prefs->remove(affinityKey);
}

// ---- state shared with the probing half -------------------------------------------

ProbeMap NodeDirectory::probes()
{
    // Returns a copy, so a later pingAll that replaces the map does not change what the caller
    // holds.
    return directoryState().probes;
}

void NodeDirectory::_setProbes(ProbeMap probes)
{
    directoryState().probes = std::move(probes);
}

void NodeDirectory::_reset()
{
    directoryState().current.clear();
    directoryState().probes.clear();
}

} // namespace orvane
