/*
 * Drives the settings screen. On construction it makes the app lock and secrets controllers and
 * forwards their actionFinished, and the secrets' dialogDone, as its own. When a router is present
 * it also starts _start, which waits for the lock's _load, reads the nickname from the secure
 * store with the mesh as fallback, and marks it loaded. The Q_INVOKABLE slots either answer at
 * once with an error line or empty text, or start a coroutine that writes back after a QPointer
 * check. Navigation goes only through the router: push for sub-screens, close with nothing, a
 * being id, or signOutResult.
 */
#include "settings_screen.h"

#include "brain/brain_settings_screen.h"
#include "peer/mesh_backup_screen.h"
#include "screens/attempt.h"
#include "services/account/account_records.h"
#include "services/mesh/map_optin.h"
#include "services/mesh/node_directory.h"
#include "services/node/being_id.h"

namespace orvane {

namespace {

// The public network map's host, fixed at build time; empty when this build
// names none.
QString mapSiteSetting()
{
#ifdef ORVANE_MAP_SITE
    return QStringLiteral(ORVANE_MAP_SITE);
#else
    return {};
#endif
}

} // namespace

SettingsScreen::SettingsScreen(Platform platform, OrvaneIdentity identity, QString nodeLabel, QString nodeUrl,
                               Router *router, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_identity(std::move(identity)),
      m_nodeLabel(std::move(nodeLabel)), m_nodeUrl(std::move(nodeUrl)), m_router(router),
      m_lock(new AppLock(m_platform, router, this)),
      m_secrets(new AccountSecrets(m_platform, m_identity, router, *m_lock, this))
{
    connect(m_lock, &AppLock::actionFinished, this, &SettingsScreen::actionFinished);
    connect(m_secrets, &AccountSecrets::actionFinished, this, &SettingsScreen::actionFinished);
    connect(m_secrets, &AccountSecrets::dialogDone, this, &SettingsScreen::dialogDone);
    // Without a router nothing loads here; _start is public and can be called on its own.
    if (m_router)
        _start();
}

// ---- texts ----

QString SettingsScreen::signInTagFor(const std::optional<QString> &nickname, const QString &disc)
{
    // An empty nickname counts as none and gives the no-nickname form.
    if (nickname && !nickname->isEmpty())
        return *nickname + QLatin1Char('#') + disc;
    return tr("(no nickname yet) · #%1").arg(disc);
}

QString SettingsScreen::peerNodeFor(const QString &label, const QString &connectedUrl)
{
    // A label that matches a seed returns that seed's URL. Otherwise the connected URL is used,
    // and when that is empty too, the first seed's URL, or empty text when there are no seeds.
    for (const SeedNode &seed : NodeDirectory::seeds())
        if (seed.label == label)
            return seed.url;
    // A node outside the built-in table: the one the hub is connected to.
    return connectedUrl.isEmpty() && !NodeDirectory::seeds().isEmpty() ? NodeDirectory::seeds().first().url
                                                                       : connectedUrl;
}

QString SettingsScreen::nicknameTitle() const
{
    return m_nickname && !m_nickname->isEmpty() ? tr("Nickname: %1").arg(*m_nickname) : tr("Pick a nickname");
}

QString SettingsScreen::nicknameSubtitle() const
{
    // Until _start has read the nickname, the subtitle shows loading.
    return m_nicknameLoaded ? tr("Sign-in tag: %1 · tap to change").arg(signInTag()) : tr("Loading…");
}

QString SettingsScreen::nodesLine() const
{
    QStringList labels;
    for (const SeedNode &seed : NodeDirectory::seeds())
        labels << seed.label;
    return tr("Nodes: %1").arg(labels.join(QStringLiteral(", ")));
}

QString SettingsScreen::versionLine() const
{
    return tr("Version %1").arg(QStringLiteral(ORVANE_VERSION));
}

QString SettingsScreen::mapSite() const
{
    const QString site = mapSiteSetting();
    return site.isEmpty() ? tr("the network map") : site;
}

void SettingsScreen::toast(const QString &message, bool err)
{
    if (m_router)
        m_router->toast(message, err);
}

void SettingsScreen::finish(const QString &action, bool ok)
{
    Q_EMIT actionFinished(action, ok);
}

// ---- start ----

QCoro::Task<> SettingsScreen::_start()
{
    QPointer self = this;
    const Platform platform = m_platform;
    const OrvaneIdentity identity = m_identity;
    // Inputs are copied before the first wait, so later steps do not read members of a screen that
    // may be gone.
    const QStringList nodes = NodeDirectory::seedUrls();

    // The lock first: the screen shows nothing else until it is known.
    auto lockReading = m_lock->_load();
    co_await lockReading;
    if (!self)
        co_return;

    std::optional<QString> nickname;
    try {
        auto saved = AccountRecords::savedHandle(platform.secureStore);
        // A saved handle wins; only a missing or empty one is pulled from the mesh.
        nickname = co_await saved;
        if (!nickname || nickname->isEmpty()) {
            auto pulling = AccountRecords::pullMyHandleFromMesh(platform.secureStore, identity, nodes);
            nickname = co_await pulling;
        }
    } catch (...) {
        // Any failure of either read leaves the screen with no nickname rather than an error.
        nickname.reset();
    }
    if (!self)
        co_return;
    m_nickname = nickname && !nickname->isEmpty() ? nickname : std::nullopt;
    m_nicknameLoaded = true;
    Q_EMIT nicknameChanged();
    // start always reports success; having no nickname is a normal state.
    finish(QStringLiteral("start"), true);
}

// ---- nickname ----

QString SettingsScreen::saveNickname(const QString &text)
{
    const QString nickname = text.trimmed();
    // Validation happens before any work, so the dialog gets its error line at once.
    if (!AccountRecords::nicknameValid(nickname))
        return tr("1–20 chars · letters, digits, _ or -");
    // Unchanged text starts nothing but still returns empty, so the dialog treats it as accepted.
    if (nickname != m_nickname.value_or(QString()))
        _changeNickname(nickname);
    return {};
}

QCoro::Task<> SettingsScreen::_changeNickname(QString text)
{
    QPointer self = this;
    const Platform platform = m_platform;
    auto changing =
        attempt(AccountRecords::changeHandle(platform.secureStore, m_identity, text, NodeDirectory::seedUrls()));
    // A thrown error and a false answer both fall through to the local save.
    const Outcome<bool> published = co_await changing;
    if (!self)
        co_return;
    if (published && *published) {
        m_nickname = text;
        Q_EMIT nicknameChanged();
        toast(tr("Nickname set: %1#%2").arg(text, m_identity.disc()));
        finish(QStringLiteral("nickname"), true);
        co_return;
    }
    // No node took it: kept on this device for now.
    auto saving = attempt(AccountRecords::saveHandle(platform.secureStore, text));
    const Outcome<void> saved = co_await saving;
    if (!self)
        co_return;
    if (!saved) {
        // If even the local save fails, the displayed nickname is left as it was.
        toast(saved.error(), true);
        co_return;
    }
    m_nickname = text;
    Q_EMIT nicknameChanged();
    toast(tr("Saved locally — couldn't reach a node to publish"), true);
    finish(QStringLiteral("nickname"), false);
}

// ---- the key ----

void SettingsScreen::copyKey()
{
    if (m_platform.clipboard)
        m_platform.clipboard->setText(m_identity.pubHex());
    toast(tr("Key copied"));
}

void SettingsScreen::shareKey()
{
    if (!m_platform.shareSheet)
        return;
    // The coroutine lambda takes sheet, key and screen as parameters rather than captures.
    // Parameters live in the coroutine frame, while a temporary lambda's captures would be gone
    // once it suspends.
    auto sharing = [](ShareSheetPtr sheet, QString key, QPointer<SettingsScreen> self) -> QCoro::Task<> {
        auto shown = sheet->shareText(key, tr("My ORVANE key"));
        // Only the clipboard fallback is toasted, and only while the screen still exists.
        if (co_await shown == ShareSheet::Outcome::CopiedToClipboard && self)
            self->toast(tr("No share target — copied to clipboard instead"));
    }(m_platform.shareSheet, m_identity.pubHex(), QPointer<SettingsScreen>(this));
    Q_UNUSED(sharing);
}

// ---- the rest ----

void SettingsScreen::openById(const QString &text)
{
    const QString id = normalizeBeingId(text);
    // An id that normalises to empty text is ignored.
    if (!id.isEmpty() && m_router)
        m_router->close(this, id);
}

void SettingsScreen::loadMapOptIn()
{
    // Same parameter pattern as shareKey: it reads the enabled flag, then the label, and a missing
    // label shows as empty.
    auto reading = [](PreferenceStorePtr prefs, QPointer<SettingsScreen> self) -> QCoro::Task<> {
        auto on = MapOptIn::enabled(prefs);
        const bool enabled = co_await on;
        auto text = MapOptIn::label(prefs);
        const std::optional<QString> label = co_await text;
        if (!self)
            co_return;
        self->m_mapEnabled = enabled;
        self->m_mapLabel = label.value_or(QString());
        Q_EMIT self->mapChanged();
    }(m_platform.preferences, QPointer<SettingsScreen>(this));
    Q_UNUSED(reading);
}

QString SettingsScreen::saveMapOptIn(bool on, const QString &label)
{
    const QString trimmed = label.trimmed();
    // Only turning the pin on needs a label of 1 to 32 characters after trimming, e.g. '  relay  '
    // is kept as 'relay'; turning it off accepts any label.
    if (on && (trimmed.isEmpty() || trimmed.size() > 32))
        return tr("Pick a label (1–32 chars) or turn the toggle off.");
    auto saving = [](PreferenceStorePtr prefs, bool on, QString label) -> QCoro::Task<> {
        auto flag = MapOptIn::setEnabled(prefs, on);
        co_await flag;
        auto text = MapOptIn::setLabel(prefs, label);
        co_await text;
    }(m_platform.preferences, on, trimmed);
    Q_UNUSED(saving);
    // The screen shows the new values at once, without waiting for the two store writes started
    // above.
    m_mapEnabled = on;
    m_mapLabel = trimmed;
    Q_EMIT mapChanged();
    toast(on ? tr("Map opt-in saved — pin updates on the next register (within a minute).")
             : tr("Map opt-in off — pin decays within ~5 minutes."));
    return {};
}

void SettingsScreen::openBrain()
{
    if (!m_router)
        return;
    auto shown = m_router->push(Route::BrainSettings, new BrainSettingsScreen(m_platform, m_router));
    Q_UNUSED(shown);
}

void SettingsScreen::openPeer()
{
    if (!m_router)
        return;
    auto shown = m_router->push(
        Route::MeshBackup, new MeshBackupScreen(m_platform, m_identity, peerNodeFor(m_nodeLabel, m_nodeUrl), m_router));
    Q_UNUSED(shown);
}

void SettingsScreen::signOut()
{
    if (m_router)
        m_router->close(this, signOutResult);
}

void SettingsScreen::back()
{
    if (m_router)
        m_router->close(this);
}

} // namespace orvane
