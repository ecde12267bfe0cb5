#include "settings_screen.h"

#include "brain/brain_settings_screen.h"
#include "peer/mesh_backup_screen.h"
#include "services/account_records.h"
#include "services/being_id.h"
#include "services/errors.h"
#include "services/map_optin.h"
#include "services/migration.h"
#include "services/node_directory.h"
#include "services/security.h"
#include "services/vault/crypto.h"

#include <QFile>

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
      m_nodeLabel(std::move(nodeLabel)), m_nodeUrl(std::move(nodeUrl)), m_router(router)
{
    if (m_router)
        _start();
}

// ---- texts ----

QString SettingsScreen::signInTagFor(const std::optional<QString> &nickname, const QString &disc)
{
    if (nickname && !nickname->isEmpty())
        return *nickname + QLatin1Char('#') + disc;
    return QStringLiteral("(no nickname yet) · #") + disc;
}

QString SettingsScreen::exportSizeFor(const QString &payload)
{
    return QStringLiteral("%1 KB. Paste this into the new install's first-run screen.")
        .arg(double(payload.size()) / 1024.0, 0, 'f', 1);
}

QString SettingsScreen::peerNodeFor(const QString &label, const QString &connectedUrl)
{
    for (const SeedNode &seed : NodeDirectory::seeds())
        if (seed.label == label)
            return seed.url;
    // A node outside the built-in table: the one the hub is connected to.
    return connectedUrl.isEmpty() && !NodeDirectory::seeds().isEmpty() ? NodeDirectory::seeds().first().url
                                                                       : connectedUrl;
}

QString SettingsScreen::lockNote() const
{
    if (m_lockAvailable)
        return QStringLiteral("Off by default. Changing this asks for your phone’s biometrics first.");
    return QStringLiteral("This device has no fingerprint or PIN prompt ORVANE can use, so you type your password.");
}

QString SettingsScreen::nicknameTitle() const
{
    return m_nickname && !m_nickname->isEmpty() ? QStringLiteral("Nickname: ") + *m_nickname
                                                : QStringLiteral("Pick a nickname");
}

QString SettingsScreen::nicknameSubtitle() const
{
    return m_nicknameLoaded ? QStringLiteral("Sign-in tag: %1 · tap to change").arg(signInTag())
                            : QStringLiteral("Loading…");
}

QString SettingsScreen::nodesLine() const
{
    QStringList labels;
    for (const SeedNode &seed : NodeDirectory::seeds())
        labels << seed.label;
    return QStringLiteral("Nodes: ") + labels.join(QStringLiteral(", "));
}

QString SettingsScreen::versionLine() const
{
    return QStringLiteral("Version ") + QStringLiteral(ORVANE_VERSION);
}

QString SettingsScreen::mapSite() const
{
    const QString site = mapSiteSetting();
    return site.isEmpty() ? QStringLiteral("the network map") : site;
}

void SettingsScreen::setBusy(bool on)
{
    if (m_busy == on)
        return;
    m_busy = on;
    Q_EMIT busyChanged();
}

void SettingsScreen::setDialogError(const QString &text)
{
    if (m_dialogError == text)
        return;
    m_dialogError = text;
    Q_EMIT dialogErrorChanged();
}

void SettingsScreen::clearDialogError()
{
    setDialogError({});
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
    const QStringList nodes = NodeDirectory::seedUrls();

    // The lock first: the screen shows nothing else until it is known.
    bool available = false;
    if (platform.localAuth) {
        auto asking = platform.localAuth->isSupported();
        available = co_await asking;
    }
    bool on = false;
    try {
        Security security(platform.secureStore, platform.preferences, platform.localAuth);
        auto reading = security.bioLock();
        on = co_await reading;
    } catch (...) {
        on = false;
    }
    if (!self)
        co_return;
    m_lockAvailable = available;
    m_lockOn = on;
    m_lockLoading = false;
    Q_EMIT lockChanged();

    std::optional<QString> nickname;
    try {
        auto saved = AccountRecords::savedHandle(platform.secureStore);
        nickname = co_await saved;
        if (!nickname || nickname->isEmpty()) {
            auto pulling = AccountRecords::pullMyHandleFromMesh(platform.secureStore, identity, nodes);
            nickname = co_await pulling;
        }
    } catch (...) {
        nickname.reset();
    }
    if (!self)
        co_return;
    m_nickname = nickname && !nickname->isEmpty() ? nickname : std::nullopt;
    m_nicknameLoaded = true;
    Q_EMIT nicknameChanged();
    finish(QStringLiteral("start"), true);
}

// ---- the lock ----

void SettingsScreen::setLock(bool on)
{
    if (m_lockBusy || m_lockLoading || !m_lockAvailable || on == m_lockOn)
        return;
    _toggleLock(on);
}

QCoro::Task<> SettingsScreen::_toggleLock(bool on)
{
    QPointer self = this;
    m_lockBusy = true;
    Q_EMIT lockChanged();
    const Platform platform = m_platform;
    Security security(platform.secureStore, platform.preferences, platform.localAuth);
    bool ok = false;
    try {
        auto proving = security.prove(on ? QStringLiteral("Scan your fingerprint to turn the lock on")
                                         : QStringLiteral("Scan your fingerprint to turn the lock off"));
        const bool passed = co_await proving;
        if (!passed) {
            toast(QStringLiteral("Fingerprint not verified — lock unchanged"), true);
        } else if (on) {
            std::optional<QString> password = OrvaneIdentity::sessionPassword();
            if (!password || password->isEmpty()) {
                toast(QStringLiteral("Couldn't reach session — sign out and back in"), true);
            } else {
                auto stashing = security.savePwBioGated(*password);
                vault::wipe(*password);
                co_await stashing;
                auto flag = security.setBioLock(true);
                co_await flag;
                ok = true;
                if (self) {
                    m_lockOn = true;
                    toast(QStringLiteral("App lock on — fingerprint will open the app"));
                }
            }
        } else {
            auto clearing = security.clearPwBioGated();
            co_await clearing;
            auto flag = security.setBioLock(false);
            co_await flag;
            ok = true;
            if (self) {
                m_lockOn = false;
                toast(QStringLiteral("App lock off — you'll type your password to open"));
            }
        }
    } catch (const std::exception &e) {
        // The switch stays where the stores say it is; say why it did not move.
        if (self)
            toast(errorText(e), true);
    }
    if (!self)
        co_return;
    m_lockBusy = false;
    Q_EMIT lockChanged();
    finish(QStringLiteral("lock"), ok);
}

// ---- password ----

void SettingsScreen::changePassword(const QString &current, const QString &next, const QString &confirm)
{
    if (m_busy)
        return;
    if (next.size() < 8) {
        setDialogError(QStringLiteral("New password must be at least 8 characters"));
        return;
    }
    if (next != confirm) {
        setDialogError(QStringLiteral("New passwords don't match"));
        return;
    }
    _changePassword(current, next);
}

QCoro::Task<> SettingsScreen::_changePassword(QString current, QString next)
{
    QPointer self = this;
    setBusy(true);
    const Platform platform = m_platform;
    const OrvaneIdentity identity = m_identity;
    const QStringList nodes = NodeDirectory::seedUrls();
    try {
        auto changing =
            OrvaneIdentity::changePassword(platform.secureStore, vault::Password(current), vault::Password(next));
        co_await changing;
    } catch (const vault::AuthenticationError &) {
        if (self) {
            setDialogError(QStringLiteral("Wrong current password"));
            setBusy(false);
            finish(QStringLiteral("password"), false);
        }
        co_return;
    } catch (const std::exception &e) {
        // Not the password's fault: say what it was.
        if (self) {
            setDialogError(errorText(e));
            setBusy(false);
            finish(QStringLiteral("password"), false);
        }
        co_return;
    }

    QString warning;
    try {
        Security security(platform.secureStore, platform.preferences, platform.localAuth);
        auto reading = security.bioLock();
        if (co_await reading) {
            // The stash follows the password, or the fingerprint would open nothing.
            auto stashing = security.savePwBioGated(next);
            co_await stashing;
        }
    } catch (const std::exception &e) {
        warning = QStringLiteral("Password changed, but the fingerprint unlock could not be updated: ") + errorText(e);
    }
    vault::wipe(next);
    vault::wipe(current);

    // The copy of the account on the mesh is sealed under the old password
    // until it is published again.
    bool republished = true;
    std::optional<QString> nickname;
    try {
        auto saved = AccountRecords::savedHandle(platform.secureStore);
        nickname = co_await saved;
        if (nickname && !nickname->isEmpty()) {
            auto publishing = AccountRecords::publishAccount(platform.secureStore, identity, *nickname, nodes);
            republished = co_await publishing;
        }
    } catch (...) {
        republished = false;
    }
    if (!self)
        co_return;
    setBusy(false);
    setDialogError({});
    Q_EMIT dialogDone(QStringLiteral("password"));
    if (!warning.isEmpty())
        toast(warning, true);
    else if (!republished)
        toast(QStringLiteral("Password changed — but no node took the updated account, so the copy on the mesh "
                             "still opens with the old password. Change it again when a node is reachable."),
              true);
    else
        toast(QStringLiteral("Password changed"));
    finish(QStringLiteral("password"), true);
}

// ---- nickname ----

QString SettingsScreen::saveNickname(const QString &text)
{
    const QString nickname = text.trimmed();
    if (!AccountRecords::nicknameValid(nickname))
        return QStringLiteral("1–20 chars · letters, digits, _ or -");
    if (nickname != m_nickname.value_or(QString()))
        _changeNickname(nickname);
    return {};
}

QCoro::Task<> SettingsScreen::_changeNickname(QString text)
{
    QPointer self = this;
    const Platform platform = m_platform;
    bool published = false;
    try {
        auto changing = AccountRecords::changeHandle(platform.secureStore, m_identity, text, NodeDirectory::seedUrls());
        published = co_await changing;
    } catch (...) {
        published = false;
    }
    if (!self)
        co_return;
    if (published) {
        m_nickname = text;
        Q_EMIT nicknameChanged();
        toast(QStringLiteral("Nickname set: %1#%2").arg(text, m_identity.disc()));
        finish(QStringLiteral("nickname"), true);
        co_return;
    }
    try {
        auto saving = AccountRecords::saveHandle(platform.secureStore, text);
        co_await saving;
    } catch (const std::exception &e) {
        if (self)
            toast(errorText(e), true);
        co_return;
    }
    if (!self)
        co_return;
    m_nickname = text;
    Q_EMIT nicknameChanged();
    toast(QStringLiteral("Saved locally — couldn't reach a node to publish"), true);
    finish(QStringLiteral("nickname"), false);
}

// ---- the key ----

void SettingsScreen::copyKey()
{
    if (m_platform.clipboard)
        m_platform.clipboard->setText(m_identity.pubHex());
    toast(QStringLiteral("Key copied"));
}

void SettingsScreen::shareKey()
{
    if (!m_platform.shareSheet)
        return;
    auto sharing = [](ShareSheetPtr sheet, QString key, QPointer<SettingsScreen> self) -> QCoro::Task<> {
        auto shown = sheet->shareText(key, QStringLiteral("My ORVANE key"));
        if (co_await shown == ShareSheet::Outcome::CopiedToClipboard && self)
            self->toast(QStringLiteral("No share target — copied to clipboard instead"));
    }(m_platform.shareSheet, m_identity.pubHex(), QPointer<SettingsScreen>(this));
    Q_UNUSED(sharing);
}

// ---- confirmations, backup and export ----

QCoro::Task<bool> SettingsScreen::_confirm(QString reason, QString password)
{
    QPointer self = this;
    const Platform platform = m_platform;
    if (m_lockAvailable) {
        Security security(platform.secureStore, platform.preferences, platform.localAuth);
        auto proving = security.prove(reason);
        const bool passed = co_await proving;
        if (!passed && self)
            toast(QStringLiteral("Not verified"), true);
        co_return passed;
    }
    // No device prompt to ask: the account password stands in for it, checked
    // by opening the device's bundle (a slow derivation, on a worker).
    if (password.isEmpty()) {
        setDialogError(QStringLiteral("Type your password to confirm it’s you"));
        co_return false;
    }
    bool passed = false;
    try {
        const auto stored = co_await platform.secureStore->read(keys::secretSeed);
        if (!stored || !OrvaneIdentity::_looksEncryptedBundle(*stored))
            throw StateError(QStringLiteral("No encrypted bundle to export"));
        auto opening = OrvaneIdentity::_decryptSeed(*stored, vault::Password(password));
        const vault::SecretBytes seed = co_await opening;
        passed = OrvaneIdentity::fromSeed(seed).pubHex() == m_identity.pubHex();
        if (!passed && self)
            setDialogError(QStringLiteral("This device holds another account"));
    } catch (const vault::AuthenticationError &) {
        if (self)
            setDialogError(QStringLiteral("Wrong password"));
    } catch (const std::exception &e) {
        if (self)
            setDialogError(errorText(e));
    }
    vault::wipe(password);
    co_return passed;
}

void SettingsScreen::backup(const QString &password)
{
    if (m_busy)
        return;
    _backup(password);
}

QCoro::Task<> SettingsScreen::_backup(QString password)
{
    QPointer self = this;
    setBusy(true);
    setDialogError({});
    auto confirming = _confirm(QStringLiteral("Confirm it’s you to export the backup"), password);
    const bool passed = co_await confirming;
    if (!self)
        co_return;
    if (!passed) {
        setBusy(false);
        finish(QStringLiteral("backup"), false);
        co_return;
    }
    QString bundle;
    try {
        auto exporting = m_identity.exportEncryptedBundle(m_platform.secureStore);
        bundle = co_await exporting;
    } catch (const std::exception &e) {
        if (self) {
            setDialogError(errorText(e));
            setBusy(false);
            finish(QStringLiteral("backup"), false);
        }
        co_return;
    }
    if (!self)
        co_return;
    setBusy(false);
    Q_EMIT dialogDone(QStringLiteral("backup"));
    auto sharing = _shareSecret(bundle, QStringLiteral("My ORVANE encrypted backup"));
    co_await sharing;
    if (self)
        finish(QStringLiteral("backup"), true);
}

void SettingsScreen::exportAll(const QString &password)
{
    if (m_busy)
        return;
    _exportAll(password);
}

QCoro::Task<> SettingsScreen::_exportAll(QString password)
{
    QPointer self = this;
    setBusy(true);
    setDialogError({});
    auto confirming = _confirm(QStringLiteral("Confirm it’s you to export everything"), password);
    const bool passed = co_await confirming;
    if (!self)
        co_return;
    if (!passed) {
        setBusy(false);
        finish(QStringLiteral("export"), false);
        co_return;
    }
    QString payload;
    try {
        auto exporting = OrvaneMigration::exportPayload(m_platform.secureStore);
        payload = co_await exporting;
    } catch (const std::exception &e) {
        if (self) {
            setBusy(false);
            toast(QStringLiteral("Export failed: ") + errorText(e), true);
            finish(QStringLiteral("export"), false);
        }
        co_return;
    }
    if (!self)
        co_return;
    setBusy(false);
    m_export = payload;
    Q_EMIT exportChanged();
    Q_EMIT dialogDone(QStringLiteral("export"));
    finish(QStringLiteral("export"), true);
}

QCoro::Task<> SettingsScreen::_shareSecret(QString text, QString subject)
{
    QPointer self = this;
    const Platform platform = m_platform;
    bool copied = true;
    if (platform.shareSheet) {
        try {
            auto sharing = platform.shareSheet->shareText(text, subject);
            copied = co_await sharing == ShareSheet::Outcome::CopiedToClipboard;
        } catch (...) {
            copied = true;
        }
    }
    if (copied && platform.clipboard) {
        // On the clipboard it is marked secret and does not stay there.
        platform.clipboard->setSecretText(text);
        if (self)
            toast(QStringLiteral("No share target — copied to clipboard instead (cleared in a minute)"));
    }
}

void SettingsScreen::copyExport()
{
    if (m_export.isEmpty())
        return;
    if (m_platform.clipboard)
        m_platform.clipboard->setSecretText(m_export);
    toast(QStringLiteral("Export copied"));
}

void SettingsScreen::shareExport()
{
    if (!m_export.isEmpty())
        _shareSecret(m_export, QStringLiteral("ORVANE account export"));
}

void SettingsScreen::saveExportTo(const QUrl &file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (m_export.isEmpty() || path.isEmpty())
        return;
    // Readable by this user alone from the moment it exists.
    QFile::remove(path);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(m_export.toUtf8()) != m_export.toUtf8().size() || !out.flush()) {
        toast(QStringLiteral("Couldn't save the export: ") + out.errorString(), true);
        finish(QStringLiteral("save"), false);
        return;
    }
    out.close();
    toast(QStringLiteral("Export saved to ") + path);
    finish(QStringLiteral("save"), true);
}

void SettingsScreen::forgetExport()
{
    if (m_export.isEmpty())
        return;
    vault::wipe(m_export);
    m_export.clear();
    Q_EMIT exportChanged();
}

// ---- the rest ----

void SettingsScreen::openById(const QString &text)
{
    const QString id = normalizeBeingId(text);
    if (!id.isEmpty() && m_router)
        m_router->close(this, id);
}

void SettingsScreen::loadMapOptIn()
{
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
    if (on && (trimmed.isEmpty() || trimmed.size() > 32))
        return QStringLiteral("Pick a label (1–32 chars) or turn the toggle off.");
    auto saving = [](PreferenceStorePtr prefs, bool on, QString label) -> QCoro::Task<> {
        auto flag = MapOptIn::setEnabled(prefs, on);
        co_await flag;
        auto text = MapOptIn::setLabel(prefs, label);
        co_await text;
    }(m_platform.preferences, on, trimmed);
    Q_UNUSED(saving);
    m_mapEnabled = on;
    m_mapLabel = trimmed;
    Q_EMIT mapChanged();
    toast(on ? QStringLiteral("Map opt-in saved — pin updates on the next register (within a minute).")
             : QStringLiteral("Map opt-in off — pin decays within ~5 minutes."));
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

// ---- samples ----

void SettingsScreen::_loadSample(bool lockOn, const QString &nickname)
{
    m_lockLoading = false;
    m_lockOn = lockOn;
    Q_EMIT lockChanged();
    m_nickname = nickname.isEmpty() ? std::nullopt : std::optional<QString>(nickname);
    m_nicknameLoaded = true;
    Q_EMIT nicknameChanged();
}

void SettingsScreen::_setExportSample(const QString &payload)
{
    m_export = payload;
    Q_EMIT exportChanged();
}

} // namespace orvane
