#include "hub_screen.h"

#include "screens/settings/settings_screen.h"

#include "browse_screen.h"
#include "create_screen.h"
#include "screens/avatar_initial.h"
#include "screens/map/network_map_screen.h"
#include "screens/server_list/server_list_screen.h"
#include "screens/session/session_screen.h"
#include "services/account/account_records.h"
#include "services/errors.h"
#include "services/mesh/node_directory.h"
#include "services/mesh/provenance.h"
#include "services/node/being_id.h"

#include <QPointer>
#include <QSet>
#include <QUrl>

namespace orvane {

HubScreen::HubScreen(Platform platform, OrvaneIdentity identity, Router *router, QObject *parent)
    : QObject(parent), m_platform(platform), m_identity(identity), m_router(router),
      m_session(std::move(identity), std::move(platform))
{
}

// ---- what the view reads ----

QString HubScreen::serverTooltip() const
{
    return m_automatic ? tr("Server: %1 · AUTO").arg(m_serverLabel) : tr("Server: %1").arg(m_serverLabel);
}

QString HubScreen::signInTag() const
{
    if (m_nickname && !m_nickname->isEmpty())
        return *m_nickname + QLatin1Char('#') + m_identity.disc();
    return tr("(no nickname) · #%1").arg(m_identity.disc());
}

QString HubScreen::tagTooltip() const
{
    return tr("Sign-in: %1 · tap to copy").arg(signInTag());
}

QString HubScreen::emptyText() const
{
    if (!m_status.isEmpty())
        return m_status;
    // On a server the user just moved to, an empty list most likely means
    // the beings were saved elsewhere, not that there are none.
    if (m_chosen && !m_serverLabel.isEmpty())
        return tr("No beings on %1 yet — your beings live on the nodes where they were saved\n"
                  "Tap “New being” to create one here.")
            .arg(m_serverLabel);
    return tr("No beings here yet.\nTap “New being” to create one.");
}

QString HubScreen::_labelFor(const QString &url)
{
    const QString cleaned = cleanNodeUrl(url);
    if (const auto seed = NodeDirectory::seedLabel(cleaned))
        return *seed;
    return NodeDirectory::hostLabel(QUrl(cleaned));
}

HubCard HubScreen::_card(const BeingSummary &summary, const QString &avatarBase)
{
    HubCard card;
    card.beingId = summary.beingId;
    card.title = summary.title();
    card.initial = avatarInitial(card.title);
    if (summary.hasAvatar && !avatarBase.isEmpty() && isBeingId(summary.beingId))
        card.avatarUrl = avatarBase + QStringLiteral("/public/") + summary.beingId + QStringLiteral("/avatar");
    card.role = summary.role;
    card.owner = summary.owner();
    card.synced = summary.sharded;
    // "1 shard on 1 peer", not "1 shards on 1 peers".
    card.syncText = summary.sharded ? tr("synced · %1 %2 on %3 %4 (k%5/n%6)")
                                          .arg(summary.shards)
                                          .arg(summary.shards == 1 ? tr("shard", "one") : tr("shards", "several"))
                                          .arg(summary.holders)
                                          .arg(summary.holders == 1 ? tr("peer", "one") : tr("peers", "several"))
                                          .arg(summary.k)
                                          .arg(summary.n)
                                    : tr("not synced — save to scatter it");
    return card;
}

QString HubScreen::avatarBase() const
{
    if (!m_serverUrl.isEmpty())
        return m_serverUrl;
    return NodeDirectory::seedUrl(m_serverLabel).value_or(QString());
}

// ---- state changes ----

void HubScreen::setBusy(bool busy, const QString &status)
{
    const bool emptyChanges = status != m_status;
    if (busy == m_busy && status == m_status)
        return;
    m_busy = busy;
    m_status = status;
    Q_EMIT busyChanged();
    if (emptyChanges)
        Q_EMIT emptyTextChanged();
}

void HubScreen::setServer(const QString &url, bool automatic)
{
    m_serverUrl = url;
    m_serverLabel = _labelFor(url);
    m_automatic = automatic;
    Q_EMIT serverChanged();
}

void HubScreen::setBeings(QList<BeingSummary> beings)
{
    m_beings = std::move(beings);
    const QString base = avatarBase();
    QList<HubCard> cards;
    cards.reserve(m_beings.size());
    for (const auto &summary : std::as_const(m_beings))
        cards.append(_card(summary, base));
    m_cards.reset(std::move(cards));
    Q_EMIT beingsChanged();
}

void HubScreen::setSwitching(bool on)
{
    if (m_switching == on)
        return;
    m_switching = on;
    Q_EMIT switchingChanged();
}

// ---- start, pick, connect, list ----

void HubScreen::start()
{
    if (m_started)
        return;
    m_started = true;
    _initialPick();
    _loadNickname();
}

QCoro::Task<> HubScreen::_initialPick()
{
    QPointer self = this;
    setBusy(true, tr("Choosing the best server…"));
    const auto pinned = NodeDirectory::readAffinity(m_platform.preferences);
    QString pick;
    bool automatic = true;
    if (!pinned) {
        auto choosing = NodeSession::pickBest();
        pick = co_await choosing;
        // The user picked from the server list while this measured: theirs
        // stands.
        if (!self || m_chosen)
            co_return;
    } else {
        // Measure in the background so that a failover has a ranking later.
        NodeDirectory::pingAll();
        automatic = false;
        pick = *pinned;
    }
    setServer(pick, automatic);
    auto connecting = _connect();
    co_await connecting;
}

QCoro::Task<> HubScreen::_connect()
{
    QPointer self = this;
    setSwitching(true);
    auto progress = [self](const QString &url) {
        if (self)
            self->setBusy(true, tr("Connecting to %1…").arg(_labelFor(url)));
    };
    // A newer connect (another pick, a pull-down) supersedes this one: it
    // then ends here without touching the screen.
    auto attempt = m_session.connect(m_serverUrl, progress);
    const NodeSession::Result result = co_await attempt;
    if (!self || result.outcome == NodeSession::Outcome::Superseded)
        co_return;
    setSwitching(false);
    if (result.outcome == NodeSession::Outcome::Unreachable) {
        setBusy(false, tr("No server reachable. Pull down to retry."));
        co_return;
    }
    const bool wasConnected = m_node.has_value();
    m_node = result.node;
    setServer(m_node->base(), m_automatic);
    if (!wasConnected)
        Q_EMIT connectedChanged();
    auto listing = _refresh();
    co_await listing;
}

QCoro::Task<> HubScreen::_refresh(bool quiet)
{
    QPointer self = this;
    if (!m_node) {
        auto connecting = _connect();
        co_await connecting;
        co_return;
    }
    ++m_listings;
    if (!quiet)
        setBusy(true, tr("Loading your beings…"));
    const OrvaneNode node = *m_node;
    try {
        auto listing = node.beings();
        QList<BeingSummary> beings = co_await listing;
        if (!self)
            co_return;
        // A listing from a node the hub has since left is not shown.
        if (!m_node || m_node->base() != node.base())
            co_return;
        setBeings(std::move(beings));
        setBusy(false, QString());
        // The empty text reads the list.
        Q_EMIT emptyTextChanged();
    } catch (const std::exception &e) {
        if (!self || quiet)
            co_return;
        setBusy(false, tr("Error: %1").arg(errorText(e)));
    }
}

QCoro::Task<> HubScreen::_loadNickname()
{
    QPointer self = this;
    std::optional<QString> nickname;
    try {
        auto saved = AccountRecords::savedHandle(m_platform.secureStore);
        nickname = co_await saved;
        if (!self)
            co_return;
        if (!nickname || nickname->isEmpty()) {
            auto pulled =
                AccountRecords::pullMyHandleFromMesh(m_platform.secureStore, m_identity, NodeDirectory::seedUrls());
            nickname = co_await pulled;
        }
    } catch (const std::exception &) {
        // The tag then reads "(no nickname)"; nothing else depends on it.
        nickname.reset();
    }
    if (!self)
        co_return;
    if (nickname && nickname->isEmpty())
        nickname.reset();
    m_nickname = nickname;
    Q_EMIT nicknameChanged();
}

QCoro::Task<std::optional<QString>> HubScreen::_pick(std::optional<QString> url)
{
    QPointer self = this;
    // A newer pick made while this one measures takes over.
    const quint64 pick = ++m_picks;
    m_chosen = true;
    if (!url) {
        setBusy(true, tr("Choosing the best server…"));
        auto choosing = NodeSession::pickBest();
        const QString best = co_await choosing;
        if (!self)
            co_return std::nullopt;
        if (pick != m_picks)
            co_return std::optional<QString>(m_serverUrl);
        setServer(best, true);
    } else {
        setServer(*url, false);
    }
    Q_EMIT emptyTextChanged();
    auto connecting = _connect();
    co_await connecting;
    if (!self)
        co_return std::nullopt;
    // A copy: the task's result takes its value by moving from what it is given.
    const std::optional<QString> landed = m_serverUrl;
    co_return landed;
}

PickCallback HubScreen::pickCallback()
{
    QPointer self = this;
    return [self](std::optional<QString> url) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        auto picking = self->_pick(std::move(url));
        co_return co_await picking;
    };
}

void HubScreen::refresh()
{
    _refresh();
}

void HubScreen::signOut()
{
    m_router->close(this, signOutResult);
}

// ---- the app bar and the other screens ----

void HubScreen::copyTag()
{
    const QString tag = signInTag();
    if (m_platform.clipboard)
        m_platform.clipboard->setText(tag);
    m_router->toast(tr("Sign-in tag copied: %1").arg(tag));
}

QCoro::Task<std::optional<QVariant>> HubScreen::showPage(Route route, QObject *controller, bool relist)
{
    QPointer self = this;
    const quint64 listingsBefore = m_listings;
    auto page = m_router->push(route, controller);
    const QVariant result = co_await page;
    if (!self)
        co_return std::nullopt;
    // Beings may have been made, changed, shared or forked meanwhile.
    if (relist)
        relistUnlessDone(listingsBefore);
    co_return result;
}

void HubScreen::relistUnlessDone(quint64 listingsBefore)
{
    // A server picked on that page has listed already; a connection still
    // on its way lists when it lands.
    if (m_listings != listingsBefore || !m_node || m_switching)
        return;
    _refresh(true);
}

void HubScreen::openServers()
{
    auto *screen =
        new ServerListScreen(m_platform, m_serverUrl.isEmpty() ? std::nullopt : std::optional<QString>(m_serverUrl),
                             pickCallback(), m_router);
    showPage(Route::ServerList, screen);
}

void HubScreen::openBrowse()
{
    if (!m_node)
        return;
    showPage(Route::Browse, makeBrowse());
}

void HubScreen::openMap()
{
    showPage(Route::NetworkMap, makeMap());
}

void HubScreen::openSettings()
{
    showSettings();
}

void HubScreen::openCreate()
{
    if (!m_node)
        return;
    showCreate();
}

void HubScreen::openBeing(const QString &beingId, bool owner)
{
    QString title = beingId;
    for (const HubCard &card : m_cards.items()) {
        if (card.beingId == beingId)
            title = card.title;
    }
    showBeing(beingId, title, owner);
}

QCoro::Task<> HubScreen::showCreate()
{
    // The new being shows by the listing that follows every page.
    auto page = showPage(Route::Create, makeCreate());
    co_await page;
}

QCoro::Task<> HubScreen::showBeing(QString beingId, QString title, bool owner)
{
    // A being lives on a node: without one signed in there is nothing to open.
    if (!m_node) {
        m_router->toast(tr("Not connected to a node yet"), true);
        co_return;
    }
    // The being may have changed while it was open: listed again after.
    auto page = showPage(Route::Session, makeSession(beingId, title, owner));
    co_await page;
}

QCoro::Task<> HubScreen::showSettings()
{
    QPointer self = this;
    const quint64 listingsBefore = m_listings;
    auto page = showPage(Route::Settings, makeSettings(), false);
    const std::optional<QVariant> result = co_await page;
    if (!self || !result)
        co_return;
    // Signing out closes the hub; a being opened from there lists when it closes.
    const QString text = result->isValid() ? result->toString() : QString();
    const bool leaves = text == signOutResult || !normalizeBeingId(text).isEmpty();
    _settingsResult(*result);
    if (self && !leaves)
        relistUnlessDone(listingsBefore);
}

void HubScreen::_settingsResult(const QVariant &result)
{
    const QString text = result.isValid() ? result.toString() : QString();
    if (text == signOutResult) {
        m_router->close(this, signOutResult);
        return;
    }
    // A being id typed in the settings: the one form every screen sends.
    if (const QString beingId = normalizeBeingId(text); !beingId.isEmpty()) {
        showBeing(beingId, beingId, false);
        return;
    }
    _loadNickname();
}

// The controllers of the screens the hub's buttons open.

QObject *HubScreen::makeBrowse()
{
    return new BrowseScreen(*m_node, m_router);
}

QObject *HubScreen::makeCreate()
{
    return new CreateScreen(*m_node, m_router);
}

QObject *HubScreen::makeMap()
{
    return new NetworkMapScreen(m_router);
}

QObject *HubScreen::makeSettings()
{
    return new SettingsScreen(m_platform, m_identity, m_serverLabel, m_serverUrl, m_router);
}

QObject *HubScreen::makeSession(const QString &beingId, const QString &title, bool owner)
{
    Q_UNUSED(title);
    auto *session = new SessionScreen(m_platform, *m_node, beingId, owner, m_router);
    for (const HubCard &card : m_cards.items())
        if (card.beingId == beingId)
            session->setListedRole(card.role);
    return session;
}

} // namespace orvane
