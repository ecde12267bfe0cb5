/*
 * Backs the server list page. rows() ranks the node directory's probes by the chosen sort mode and
 * turns each one into a ServerRow, and every rowsChanged rebuilds the list model from it. The
 * actions run as coroutines that raise measuring or switching while they wait, call the hub's pick
 * callback, and then update automatic, current and the rows. Each coroutine stops after a wait if
 * its QPointer shows the screen was deleted, and a pick counter lets only the newest pick's answer
 * land.
 */
#include "server_list_screen.h"

#include "services/mesh/node_directory.h"
#include "services/mesh/provenance.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace orvane {

// Verified badges come from the provenance cache by default, and only a cached answer that
// compares equal to true counts, so anything else shows no badge.
ServerListScreen::ServerListScreen(Platform platform, std::optional<QString> currentUrl, PickCallback pick,
                                   Router *router, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_pickCallback(std::move(pick)), m_router(router),
      m_verified([](const QString &url) { return ProvenanceCheck::cached(url) == true; }),
      m_current(std::move(currentUrl))
{
    // The rows are worked out again whenever anything they show changes.
    connect(this, &ServerListScreen::rowsChanged, this, [this] { m_rowModel.reset(rows()); });
    m_rowModel.reset(rows());
}

// ---- what the view reads ----

QString ServerListScreen::sortMode() const
{
    switch (m_sortMode) {
    case SortMode::Load:
        return QStringLiteral("load");
    case SortMode::Location:
        return QStringLiteral("location");
    case SortMode::Ping:
        break;
    }
    return QStringLiteral("ping");
}

void ServerListScreen::setSortMode(const QString &mode)
{
    SortMode next = SortMode::Ping;
    if (mode == QLatin1String("load"))
        next = SortMode::Load;
    else if (mode == QLatin1String("location"))
        next = SortMode::Location;
    // An unchanged mode emits nothing, so the rows are not rebuilt.
    if (next == m_sortMode)
        return;
    m_sortMode = next;
    Q_EMIT rowsChanged();
}

QString ServerListScreen::autoText() const
{
    return m_automatic ? tr("Client picks fastest × lightest. Tap a server below to choose your own.")
                       : tr("You picked a server below. Tap AUTO to let the client choose.");
}

// Unreachable nodes always sort after reachable ones. Location orders by region, then city, then
// ping. Load orders by load alone, so equal loads keep their measuring order. Ping orders by
// latency. Example in Load mode: a load of 40 against no load compares as 40 against 999, so the
// node with 40 comes first.
ProbeMap ServerListScreen::_ranked(ProbeMap probes, SortMode mode)
{
    // A node with no measured latency ranks as 9999 ms, behind every measured one.
    auto ping = [](const NodeProbe &p) { return p.ms.value_or(9999); };
    // -1, 0 or 1, as the rows' order says; ties keep the measuring order.
    auto compare = [&](const NodeProbe &a, const NodeProbe &b) -> int {
        if (a.reachable() != b.reachable())
            return a.reachable() ? -1 : 1;
        if (mode == SortMode::Location) {
            if (int c = a.region.compare(b.region); c != 0)
                return c < 0 ? -1 : 1;
            if (int c = a.city.compare(b.city); c != 0)
                return c < 0 ? -1 : 1;
        } else if (mode == SortMode::Load) {
            const double la = a.loadScore.value_or(999), lb = b.loadScore.value_or(999);
            return la < lb ? -1 : (la > lb ? 1 : 0);
        }
        const qint64 pa = ping(a), pb = ping(b);
        return pa < pb ? -1 : (pa > pb ? 1 : 0);
    };
    // stable_sort with a strict "less than" keeps nodes that compare 0 in the order they came in.
    std::stable_sort(probes.begin(), probes.end(),
                     [&](const NodeProbe &a, const NodeProbe &b) { return compare(a, b) < 0; });
    return probes;
}

QString ServerListScreen::_shortLabel(const QString &url)
{
    // Parsing is strict, and a URL that fails or has no host, such as a bare "node", is shown as
    // written.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return url;
    return NodeDirectory::hostLabel(parsed);
}

QList<ServerRow> ServerListScreen::rows() const
{
    QList<ServerRow> rows;
    // Both sides pass through cleanNodeUrl, so two spellings that clean to the same URL still mark
    // the row. With no current URL, no row is marked.
    const QString current = m_current ? cleanNodeUrl(*m_current) : QString();
    for (const NodeProbe &probe : _ranked(NodeDirectory::probes(), m_sortMode)) {
        QStringList place;
        for (const QString &part : {probe.region, probe.city})
            if (!part.isEmpty())
                place << part;
        ServerRow row;
        row.url = probe.url;
        row.label = _shortLabel(probe.url);
        row.verified = m_verified && m_verified(probe.url);
        row.place = place.join(QStringLiteral(" · "));
        row.reachable = probe.reachable();
        row.current = !current.isEmpty() && cleanNodeUrl(probe.url) == current;
        row.pingText = probe.ms ? tr("%1 ms").arg(*probe.ms) : QStringLiteral("—");
        row.pingFast = probe.ms && *probe.ms <= 99;
        row.hasLoad = probe.loadScore.has_value();
        if (probe.loadScore) {
            const double load = *probe.loadScore;
            // Example: a load of 65 gives fraction 0.65, text "65%" and level "mid". A load of 120
            // is clamped to fraction 1.0 and gives "120%" and "high". A load of exactly 80 is
            // "mid" and exactly 50 is "low".
            row.loadFraction = std::clamp(load / 100.0, 0.0, 1.0);
            row.loadText = QStringLiteral("%1%").arg(qRound64(load));
            row.loadLevel =
                load > 80 ? QStringLiteral("high") : (load > 50 ? QStringLiteral("mid") : QStringLiteral("low"));
        } else {
            row.loadText = QStringLiteral("—");
            row.loadLevel = QStringLiteral("low");
        }
        rows.append(std::move(row));
    }
    return rows;
}

QString ServerListScreen::footerText() const
{
    if (m_switching)
        return tr("Switching…");
    const ProbeMap probes = NodeDirectory::probes();
    const auto reachable =
        std::count_if(probes.begin(), probes.end(), [](const NodeProbe &p) { return p.reachable(); });
    // The probes are read afresh here, so 3 reachable nodes out of 5 give "3 of 5 reachable".
    return tr("%1 of %2 reachable").arg(reachable).arg(probes.size());
}

void ServerListScreen::_setVerifiedTest(std::function<bool(const QString &)> verified)
{
    m_verified = std::move(verified);
    Q_EMIT rowsChanged();
}

// ---- state changes ----

void ServerListScreen::setMeasuring(bool on)
{
    if (m_measuring == on)
        return;
    m_measuring = on;
    Q_EMIT stateChanged();
}

void ServerListScreen::setSwitching(bool on)
{
    if (m_switching == on)
        return;
    m_switching = on;
    Q_EMIT stateChanged();
    Q_EMIT rowsChanged(); // the footer
}

void ServerListScreen::setAutomatic(bool on)
{
    if (m_automatic == on)
        return;
    m_automatic = on;
    Q_EMIT stateChanged();
}

// ---- actions ----

void ServerListScreen::start()
{
    // Later calls do nothing, so the opening load runs once per screen.
    if (m_started)
        return;
    m_started = true;
    _initialLoad();
}

void ServerListScreen::remeasure()
{
    // A tap while measuring or switching is dropped, so a second round never starts over a running
    // one.
    if (m_measuring || m_switching)
        return;
    _refresh();
}

void ServerListScreen::pick(const QString &url)
{
    _pick(url);
}

void ServerListScreen::toggleAuto()
{
    _toggleAuto();
}

void ServerListScreen::back()
{
    // No result is given, so the push that opened this screen completes with an invalid QVariant.
    m_router->close(this);
}

QCoro::Task<> ServerListScreen::_initialLoad()
{
    QPointer self = this;
    setAutomatic(!NodeDirectory::readAffinity(m_platform.preferences).has_value());
    // The verified badges appear as the checks come in.
    [](QPointer<ServerListScreen> screen) -> QCoro::Task<> {
        auto priming = ProvenanceCheck::primeAll(NodeDirectory::current());
        co_await priming;
        if (screen)
            Q_EMIT screen->rowsChanged();
    }(self);
    auto measuring = _refresh();
    co_await measuring;
}

QCoro::Task<> ServerListScreen::_refresh()
{
    QPointer self = this;
    setMeasuring(true);
    auto measuring = NodeDirectory::pingAll();
    co_await measuring;
    // The router may have deleted the screen during the wait, so nothing of it may be touched.
    if (!self)
        co_return;
    setMeasuring(false);
    Q_EMIT rowsChanged();
}

QCoro::Task<std::optional<QString>> ServerListScreen::callPick(std::optional<QString> url)
{
    QPointer self = this;
    try {
        auto picking = m_pickCallback(std::move(url));
        co_return co_await picking;
    } catch (...) {
        // A failed switch leaves the screen usable again.
        if (self)
            setSwitching(false);
        // The exception is rethrown, so the awaiting _pick or _toggleAuto stops at its co_await
        // and skips its own updates.
        throw;
    }
}

QCoro::Task<> ServerListScreen::_pick(QString url)
{
    QPointer self = this;
    // A pick made while another one still connects replaces it (the hub
    // drops the older attempt); only the newest one's answer is shown.
    const quint64 pick = ++m_picks;
    setSwitching(true);
    // The pin holds even when the hub then cannot reach the node.
    NodeDirectory::writeAffinity(m_platform.preferences, url);
    auto picking = callPick(url);
    const std::optional<QString> landed = co_await picking;
    if (!self || pick != m_picks)
        co_return;
    setAutomatic(false);
    // When the hub cannot tell where it landed, the picked URL is taken as current.
    m_current = landed.value_or(url);
    setSwitching(false);
    Q_EMIT rowsChanged();
}

QCoro::Task<> ServerListScreen::_toggleAuto()
{
    QPointer self = this;
    if (m_switching)
        co_return;
    setSwitching(true);
    if (m_automatic) {
        // Keep the node in use; nothing reconnects.
        if (m_current && !m_current->isEmpty())
            NodeDirectory::writeAffinity(m_platform.preferences, *m_current);
        setAutomatic(false);
        setSwitching(false);
        co_return;
    }
    // Going from a pin to AUTO, the pin is cleared first, then the hub picks with no URL. The
    // current URL stays as it was if the hub cannot tell.
    NodeDirectory::clearAffinity(m_platform.preferences);
    auto picking = callPick(std::nullopt);
    const std::optional<QString> landed = co_await picking;
    // Unlike _pick, there is no pick number here, so only the screen's survival is checked.
    if (!self)
        co_return;
    setAutomatic(true);
    if (landed)
        m_current = *landed;
    setSwitching(false);
    Q_EMIT rowsChanged();
}

} // namespace orvane
