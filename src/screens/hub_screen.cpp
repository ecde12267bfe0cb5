/*
 * Drives the hub page of a signed-in user: choosing a node, signing in to it with failover, and
 * listing the user's beings as cards for the view. start() runs _initialPick, which sets the
 * server and awaits _connect; _connect awaits _refresh, which fills the cards through setBeings.
 * _loadNickname runs alongside to fill the sign-in tag. m_node is set only after a sign-in
 * succeeds (or by _loadSample), and Browse and Create are refused until then. Each coroutine holds
 * a QPointer to the hub and stops after any await that finds the hub destroyed; the pages it opens
 * report back through showPage.
 */
#include "hub_screen.h"

#include "avatar_initial.h"
#include "browse_screen.h"
#include "create_screen.h"
#include "placeholder_screen.h"
#include "server_list/server_list_screen.h"
#include "services/account_records.h"
#include "services/errors.h"
#include "services/node_directory.h"
#include "services/provenance.h"

#include <QPointer>
#include <QSet>
#include <QUrl>

namespace orvane {

namespace {

// Lets a seed listed as "x/" match a server URL given as "x", and vice versa; every trailing slash
// is removed, not just one.
QString stripTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

bool verifiedByMaintainer(const QString &url)
{
    // The predicate handed to pickBest: only servers whose cached provenance result compares equal
    // to true qualify.
    return ProvenanceCheck::cached(url) == true;
}

QString jsonText(const nlohmann::ordered_json &object, const char *key)
{
    // A non-object or a missing or non-string value reads as an empty string, so a malformed
    // summary yields blank fields rather than throwing.
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

QString jsonNumber(const nlohmann::ordered_json &object, const char *key)
{
    auto it = object.find(key);
    // Missing or non-numeric counts show as "0"; a float keeps its fraction (2.5 gives "2.5"), an
    // integer prints plainly (3 gives "3").
    if (it == object.end() || !it->is_number())
        return QStringLiteral("0");
    if (it->is_number_float())
        return QString::number(it->get<double>());
    return QString::number(it->get<qint64>());
}

} // namespace

HubScreen::HubScreen(Platform platform, OrvaneIdentity identity, Router *router, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_identity(std::move(identity)), m_router(router)
{
}

// ---- what the view reads ----

QString HubScreen::serverTooltip() const
{
    return m_automatic ? QStringLiteral("Server: %1 · AUTO").arg(m_serverLabel)
                       : QStringLiteral("Server: %1").arg(m_serverLabel);
}

QString HubScreen::signInTag() const
{
    if (m_nickname && !m_nickname->isEmpty())
        return *m_nickname + QLatin1Char('#') + m_identity.disc();
    return QStringLiteral("(no nickname) · #") + m_identity.disc();
}

QString HubScreen::tagTooltip() const
{
    return QStringLiteral("Sign-in: %1 · tap to copy").arg(signInTag());
}

QString HubScreen::emptyText() const
{
    if (!m_status.isEmpty())
        return m_status;
    return QStringLiteral("No beings here yet.\nTap “New being” to create one.");
}

// Known seeds keep their directory label; any other URL is labelled by its host.
QString HubScreen::_labelFor(const QString &url)
{
    const QString cleaned = stripTrailingSlashes(url);
    for (const auto &seed : NodeDirectory::seeds())
        if (stripTrailingSlashes(seed.url) == cleaned)
            return seed.label;
    return NodeDirectory::hostLabel(QUrl(cleaned));
}

QVariantMap HubScreen::_card(const nlohmann::ordered_json &summary, const QString &avatarBase)
{
    const QString id = jsonText(summary, "being_id");
    QString title = jsonText(summary, "name").trimmed();
    // A being without a name (or with only spaces) is titled by its id.
    if (title.isEmpty())
        title = id;
    const QString role = jsonText(summary, "role");
    auto flag = [&](const char *key) {
        auto it = summary.find(key);
        return it != summary.end() && it->is_boolean() && it->get<bool>();
    };
    const bool synced = flag("sharded");
    QVariantMap card;
    card[QStringLiteral("beingId")] = id;
    card[QStringLiteral("title")] = title;
    card[QStringLiteral("initial")] = avatarInitial(title);
    // Built only when the summary says the being has an avatar and a base is known: base B and id
    // X give "B/public/X/avatar".
    card[QStringLiteral("avatarUrl")] = (flag("has_avatar") && !avatarBase.isEmpty())
                                            ? avatarBase + QStringLiteral("/public/") + id + QStringLiteral("/avatar")
                                            : QString();
    card[QStringLiteral("role")] = role;
    card[QStringLiteral("owner")] = role == QLatin1String("owner");
    card[QStringLiteral("synced")] = synced;
    // With shards 12, holders 4, k 3 and n 6 this reads "synced · 12 shards on 4 peers (k3/n6)".
    card[QStringLiteral("syncText")] = synced ? QStringLiteral("synced · %1 shards on %2 peers (k%3/n%4)")
                                                    .arg(jsonNumber(summary, "shards"), jsonNumber(summary, "holders"),
                                                         jsonNumber(summary, "k"), jsonNumber(summary, "n"))
                                              : QStringLiteral("not synced — save to scatter it");
    return card;
}

QString HubScreen::avatarBase() const
{
    if (!m_serverUrl.isEmpty())
        return m_serverUrl;
    // Without a server URL the label is looked up as a seed name; if none matches, cards get no
    // avatar URL.
    return NodeDirectory::seedUrl(m_serverLabel).value_or(QString());
}

// ---- state changes ----

void HubScreen::setBusy(bool busy, const QString &status)
{
    // Taken before the fields change, so emptyTextChanged fires only when the status text itself
    // changed, while busyChanged fires when either the flag or the text differs.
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

void HubScreen::setBeings(nlohmann::ordered_json beings)
{
    // Anything but an array becomes an empty list, and non-object entries are skipped, so m_cards
    // can hold fewer entries than m_beings.
    m_beings = beings.is_array() ? std::move(beings) : nlohmann::ordered_json::array();
    const QString base = avatarBase();
    m_cards.clear();
    for (const auto &summary : m_beings)
        if (summary.is_object())
            m_cards.append(_card(summary, base));
    Q_EMIT beingsChanged();
}

// ---- start, pick, connect, list ----

void HubScreen::start()
{
    // Guards against a second start: another pick would race the first connect.
    if (m_started)
        return;
    m_started = true;
    _initialPick();
    _loadNickname();
}

QCoro::Task<> HubScreen::_initialPick()
{
    QPointer self = this;
    setBusy(true, QStringLiteral("Choosing the best server…"));
    const auto pinned = NodeDirectory::readAffinity(m_platform.preferences);
    QString pick;
    bool automatic = true;
    // A pinned server from the saved affinity wins and marks the choice as manual; otherwise every
    // node is measured first so pickBest has timings to rank.
    if (!pinned) {
        auto measuring = NodeDirectory::pingAll();
        co_await measuring;
        if (!self)
            co_return;
        pick = NodeDirectory::pickBest(verifiedByMaintainer);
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
    QSet<QString> tried;
    // With no server set yet, the best-ranked node is tried without the provenance filter.
    QString candidate = m_serverUrl.isEmpty() ? NodeDirectory::pickBest() : m_serverUrl;
    for (;;) {
        setBusy(true, QStringLiteral("Connecting to %1…").arg(_labelFor(candidate)));
        const QString base = stripTrailingSlashes(candidate);
        // Stored without trailing slashes so failoverOrder excludes this node however its URL was
        // spelled.
        tried.insert(base);
        OrvaneNode node(base, m_identity, m_platform);
        bool signedIn = false;
        try {
            auto login = node.login();
            signedIn = co_await login;
        } catch (const std::exception &) {
            // A node that cannot sign us in is skipped; the next one is tried.
            signedIn = false;
        }
        // The login await may outlive the hub; nothing below touches it once it is gone.
        if (!self)
            co_return;
        if (signedIn) {
            const bool wasConnected = m_node.has_value();
            m_node = node;
            // The node that answered may be a failover target, so the shown server switches to it
            // while keeping the automatic flag as it was.
            setServer(candidate, m_automatic);
            // Fires only on the first successful sign-in; a later reconnect just replaces m_node.
            if (!wasConnected)
                Q_EMIT connectedChanged();
            auto listing = _refresh();
            co_await listing;
            co_return;
        }
        // Each failed node stays in tried, so with nodes A and B, A failing leaves B next, and B
        // failing too leaves nothing and ends the loop.
        const QStringList next = NodeDirectory::failoverOrder(tried);
        if (next.isEmpty()) {
            setBusy(false, QStringLiteral("No server reachable. Pull down to retry."));
            co_return;
        }
        candidate = next.first();
    }
}

QCoro::Task<> HubScreen::_refresh()
{
    QPointer self = this;
    // Without a node the list cannot be asked for; connecting does the listing itself once signed
    // in.
    if (!m_node) {
        auto connecting = _connect();
        co_await connecting;
        co_return;
    }
    setBusy(true, QStringLiteral("Loading your beings…"));
    // A local copy keeps this request on the node it started with even if m_node is replaced
    // during the await.
    const OrvaneNode node = *m_node;
    try {
        auto listing = node.beings();
        auto answer = co_await listing;
        if (!self)
            co_return;
        auto it = answer.find("beings");
        // An answer without "beings" clears the list rather than keeping the old cards.
        setBeings(it != answer.end() ? *it : nlohmann::ordered_json::array());
        setBusy(false, QString());
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // The status doubles as the empty-list text, so the error shows where the cards would be.
        setBusy(false, QStringLiteral("Error: ") + errorText(e));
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
        // The locally saved handle is tried first; only a missing or empty one asks the seed nodes
        // for it.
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
    // An empty handle counts as none, so the tag shows the no-nickname form.
    if (nickname && nickname->isEmpty())
        nickname.reset();
    m_nickname = nickname;
    Q_EMIT nicknameChanged();
}

QCoro::Task<std::optional<QString>> HubScreen::_pick(std::optional<QString> url)
{
    QPointer self = this;
    // No URL means automatic choice, measured and filtered as at start-up; a given URL is used as
    // a manual pick.
    if (!url) {
        setBusy(true, QStringLiteral("Choosing the best server…"));
        auto measuring = NodeDirectory::pingAll();
        co_await measuring;
        if (!self)
            co_return std::nullopt;
        setServer(NodeDirectory::pickBest(verifiedByMaintainer), true);
    } else {
        setServer(*url, false);
    }
    auto connecting = _connect();
    co_await connecting;
    if (!self)
        co_return std::nullopt;
    // A copy: the task's result takes its value by moving from what it is given.
    const std::optional<QString> landed = m_serverUrl;
    // This is the server the hub shows after connecting: the failover target if one answered, or
    // the picked one if none did.
    co_return landed;
}

PickCallback HubScreen::pickCallback()
{
    QPointer self = this;
    // The callback holds only a QPointer, so a server list that outlives the hub gets nullopt
    // instead of calling into a destroyed object.
    return [self](std::optional<QString> url) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        auto picking = self->_pick(std::move(url));
        co_return co_await picking;
    };
}

void HubScreen::refresh()
{
    // Started without awaiting; the busy flag and status report its progress.
    _refresh();
}

void HubScreen::_loadSample(const QString &serverUrl, const QString &nickname, nlohmann::ordered_json beings)
{
    // Marked started so a later start() does not run the network pick over the sample state.
    m_started = true;
    setServer(serverUrl, true);
    // A node handle only: nothing is asked of it until a button is pressed.
    m_node = OrvaneNode(serverUrl, m_identity, m_platform);
    Q_EMIT connectedChanged();
    m_nickname = nickname.isEmpty() ? std::nullopt : std::optional<QString>(nickname);
    Q_EMIT nicknameChanged();
    setBeings(std::move(beings));
    setBusy(false, QString());
}

// ---- the app bar and the other screens ----

void HubScreen::copyTag()
{
    const QString tag = signInTag();
    // The copy is skipped on platforms without a clipboard, but the toast is shown either way.
    if (m_platform.clipboard)
        m_platform.clipboard->setText(tag);
    m_router->toast(QStringLiteral("Sign-in tag copied: %1").arg(tag));
}

QCoro::Task<std::optional<QVariant>> HubScreen::showPage(QString view, QObject *controller)
{
    QPointer self = this;
    auto page = m_router->push(view, controller);
    // Resumes when the router reports the page closed, with whatever result it gave.
    const QVariant result = co_await page;
    // nullopt means the hub is gone; callers treat it as "do nothing".
    if (!self)
        co_return std::nullopt;
    co_return result;
}

void HubScreen::openServers()
{
    // The current server is passed as nullopt when none has been chosen yet.
    auto *screen =
        new ServerListScreen(m_platform, m_serverUrl.isEmpty() ? std::nullopt : std::optional<QString>(m_serverUrl),
                             pickCallback(), m_router);
    showPage(QStringLiteral("server_list/ServerListScreen.qml"), screen);
}

void HubScreen::openBrowse()
{
    // makeBrowse dereferences m_node, so opening is refused until signed in.
    if (!m_node)
        return;
    QString view;
    QObject *screen = makeBrowse(view);
    showPage(view, screen);
}

void HubScreen::openMap()
{
    QString view;
    QObject *screen = makeMap(view);
    showPage(view, screen);
}

void HubScreen::openSettings()
{
    showSettings();
}

void HubScreen::openCreate()
{
    // makeCreate dereferences m_node as well.
    if (!m_node)
        return;
    showCreate();
}

void HubScreen::openBeing(const QString &beingId, bool owner)
{
    QString title = beingId;
    // The title falls back to the id; if several cards share the id, the last one's title is used.
    for (const auto &card : std::as_const(m_cards)) {
        const auto map = card.toMap();
        if (map.value(QStringLiteral("beingId")).toString() == beingId)
            title = map.value(QStringLiteral("title")).toString();
    }
    showBeing(beingId, title, owner);
}

QCoro::Task<> HubScreen::showCreate()
{
    QString view;
    QObject *screen = makeCreate(view);
    auto page = showPage(view, screen);
    const std::optional<QVariant> result = co_await page;
    // Only a true result, meaning a being was made, reloads the list.
    if (result && result->toBool()) {
        auto listing = _refresh();
        co_await listing;
    }
}

QCoro::Task<> HubScreen::showBeing(QString beingId, QString title, bool owner)
{
    QString view;
    // The session page is given only the title; id and owner are dropped in makeSession.
    QObject *screen = makeSession(beingId, title, owner, view);
    auto page = showPage(view, screen);
    // The being may have changed while it was open.
    if (co_await page)
        _refresh();
}

QCoro::Task<> HubScreen::showSettings()
{
    QString view;
    QObject *screen = makeSettings(view);
    auto page = showPage(view, screen);
    // Acted on only while the hub still exists.
    if (const std::optional<QVariant> result = co_await page)
        _settingsResult(*result);
}

void HubScreen::_settingsResult(const QVariant &result)
{
    const QString text = result.isValid() ? result.toString() : QString();
    // Sign-out closes the hub itself with the same result, for whoever pushed it.
    if (text == signOutResult) {
        m_router->close(this, signOutResult);
        return;
    }
    // Any other text is taken as a being id and opened with the id as its title, not as owner.
    if (!text.isEmpty()) {
        showBeing(text, text, false);
        return;
    }
    // An empty or invalid result reads the nickname again.
    _loadNickname();
}

// The screens the hub's buttons open; those that are not part of this build
// yet open a page that says so.

QObject *HubScreen::makeBrowse(QString &view)
{
    view = QStringLiteral("BrowseScreen.qml");
    return new BrowseScreen(*m_node, m_router);
}

QObject *HubScreen::makeCreate(QString &view)
{
    view = QStringLiteral("CreateScreen.qml");
    return new CreateScreen(*m_node, m_router);
}

QObject *HubScreen::makeMap(QString &view)
{
    view = QStringLiteral("PlaceholderScreen.qml");
    return new PlaceholderScreen(QStringLiteral("Network map"), m_router);
}

QObject *HubScreen::makeSettings(QString &view)
{
    view = QStringLiteral("PlaceholderScreen.qml");
    return new PlaceholderScreen(QStringLiteral("Settings"), m_router);
}

QObject *HubScreen::makeSession(const QString &beingId, const QString &title, bool owner, QString &view)
{
    Q_UNUSED(beingId);
    Q_UNUSED(owner);
    view = QStringLiteral("PlaceholderScreen.qml");
    // The last argument is the page's subtitle.
    return new PlaceholderScreen(title, m_router, nullptr, QStringLiteral("Talking with a being"));
}

} // namespace orvane
