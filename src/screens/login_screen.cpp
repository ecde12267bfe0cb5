#include "login_screen.h"

#include "hub_screen.h"
#include "services/account_records.h"
#include "services/account_service.h"
#include "services/errors.h"
#include "services/migration.h"
#include "services/node_directory.h"
#include "services/peer_config.h"
#include "services/provenance.h"
#include "services/security.h"
#include "services/vault/crypto.h"

#include <QQuickWindow>

namespace orvane {

using vault::wipe;

LoginScreen::LoginScreen(Platform platform, Router *router, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_router(router)
{
    _boot();
}

LoginScreen::~LoginScreen()
{
    wipe(m_password);
    wipe(m_confirm);
    wipe(m_importText);
}

LoginScreen::Mode LoginScreen::modeFor(IdentityState state)
{
    switch (state) {
    case IdentityState::Encrypted:
        return Unlock;
    case IdentityState::Legacy:
        return Migrate;
    case IdentityState::None:
        break;
    }
    return Signup;
}

// ---- state ----

QString LoginScreen::modeName() const
{
    switch (m_mode) {
    case Loading:
        return QStringLiteral("loading");
    case Signup:
        return QStringLiteral("signup");
    case Unlock:
        return QStringLiteral("unlock");
    case Migrate:
        return QStringLiteral("migrate");
    case Restore:
        return QStringLiteral("restore");
    case Import:
        return QStringLiteral("import");
    }
    return {};
}

void LoginScreen::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void LoginScreen::setBusy(bool on)
{
    if (m_busy == on)
        return;
    m_busy = on;
    Q_EMIT busyChanged();
}

void LoginScreen::setMessage(const QString &text)
{
    if (m_message == text)
        return;
    m_message = text;
    Q_EMIT messageChanged();
}

void LoginScreen::emitFingerprintIfChanged(bool before)
{
    if (before != showFingerprint())
        Q_EMIT showFingerprintChanged();
}

void LoginScreen::setBio(bool lockOn, bool stash)
{
    const bool before = showFingerprint();
    if (m_bioLockOn == lockOn && m_hasBioStash == stash)
        return;
    m_bioLockOn = lockOn;
    m_hasBioStash = stash;
    Q_EMIT bioChanged();
    emitFingerprintIfChanged(before);
}

void LoginScreen::setUsePassword(bool on)
{
    const bool before = showFingerprint();
    if (m_usePassword == on)
        return;
    m_usePassword = on;
    Q_EMIT usePasswordChanged();
    emitFingerprintIfChanged(before);
}

void LoginScreen::setNickname(const QString &text)
{
    if (m_nickname == text)
        return;
    m_nickname = text;
    Q_EMIT nicknameChanged();
}

// The fields' texts come from the view and share their characters with the
// QML text field (and whatever the input method kept): wiping ours zeroes
// them only when this is the last reference, and the field's own copy is out
// of our reach. The actions turn the text into a vault::Password at once, so
// no further copies are made on the way to the key derivation.
void LoginScreen::setPassword(const QString &text)
{
    if (m_password == text)
        return;
    wipe(m_password);
    m_password = text;
    Q_EMIT passwordChanged();
}

void LoginScreen::setConfirm(const QString &text)
{
    if (m_confirm == text)
        return;
    wipe(m_confirm);
    m_confirm = text;
    Q_EMIT confirmChanged();
}

void LoginScreen::setImportText(const QString &text)
{
    if (m_importText == text)
        return;
    m_importText = text;
    Q_EMIT importTextChanged();
}

void LoginScreen::_flash(const QString &text)
{
    setMessage(text);
    if (m_router)
        m_router->toast(text, true);
}

LoginScreen::LoginScreen(Platform platform, Router *router, NoBoot)
    : QObject(nullptr), m_platform(std::move(platform)), m_router(router)
{
}

LoginScreen *LoginScreen::_sample(Platform platform, Router *router, Mode mode, bool bioLockOn, bool hasBioStash,
                                  const QString &message, bool busy)
{
    auto *screen = new LoginScreen(std::move(platform), router, NoBoot{});
    screen->setBio(bioLockOn, hasBioStash);
    screen->setMode(mode);
    screen->setMessage(message);
    screen->setBusy(busy);
    return screen;
}

void LoginScreen::_askReplaceSample(OrvaneIdentity incoming)
{
    m_pendingPull = AccountRecords::PulledAccount{std::move(incoming), QString(), QString()};
    Q_EMIT confirmReplaceChanged();
    setMessage(unbackedReplaceQuestion());
}

// ---- start ----

QCoro::Task<> LoginScreen::_boot()
{
    QPointer self = this;
    const Platform platform = m_platform;
    IdentityState state = IdentityState::None;
    bool lock = false;
    bool stash = false;
    QString failure;
    try {
        auto load = NodeDirectory::load(platform.preferences);
        co_await load;
        if (!self)
            co_return;
        // The maintainer checks run on their own; the node pick reads them later.
        auto prime = ProvenanceCheck::primeAll(NodeDirectory::current());
        Q_UNUSED(prime);
        auto peek = OrvaneIdentity::peek(platform.secureStore);
        state = co_await peek;
        if (!self)
            co_return;
        Security security(platform.secureStore, platform.preferences, platform.localAuth);
        auto readLock = security.bioLock();
        lock = co_await readLock;
        if (!self)
            co_return;
        if (lock) {
            auto readStash = security.hasBioStash();
            stash = co_await readStash;
            if (!self)
                co_return;
        }
    } catch (const std::exception &e) {
        // A store that cannot be read leaves the forms usable; say why.
        if (!self)
            co_return;
        failure = errorText(e);
    }
    // A run whose secrets went to a file rather than a keyring says so once
    // per profile.
    if (failure.isEmpty())
        failure = takeSecureStoreNotice(platform);
    setBio(lock, stash);
    setUsePassword(false);
    setMessage(failure);
    setMode(modeFor(state));
    m_autoBioArmed = lock && stash && state == IdentityState::Encrypted;
    Q_EMIT ready();
    if (m_autoBioArmed && m_window)
        m_window->update(); // make sure a next frame comes
}

void LoginScreen::attachWindow(QObject *window)
{
    auto *quick = qobject_cast<QQuickWindow *>(window);
    if (!quick || quick == m_window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = quick;
    // frameSwapped may come from the render thread: handle it on this one.
    connect(quick, &QQuickWindow::frameSwapped, this, &LoginScreen::frameDrawn, Qt::QueuedConnection);
    if (m_autoBioArmed)
        quick->update();
}

void LoginScreen::frameDrawn()
{
    if (!m_autoBioArmed)
        return;
    m_autoBioArmed = false;
    if (m_window)
        disconnect(m_window, &QQuickWindow::frameSwapped, this, &LoginScreen::frameDrawn);
    if (m_mode == Unlock)
        _doBioUnlock();
}

// ---- links ----

void LoginScreen::showRestore()
{
    setMode(Restore);
}
void LoginScreen::showImport()
{
    setMode(Import);
}
void LoginScreen::backFromImport()
{
    clearPendingImport();
    setMode(Signup);
}
void LoginScreen::backFromRestore()
{
    clearPendingPull();
    _backToStoredForm();
}
void LoginScreen::usePasswordInstead()
{
    setUsePassword(true);
}

void LoginScreen::useFingerprintInstead()
{
    setUsePassword(false);
    _doBioUnlock();
}

QCoro::Task<> LoginScreen::_backToStoredForm()
{
    QPointer self = this;
    try {
        auto peek = OrvaneIdentity::peek(m_platform.secureStore);
        const IdentityState state = co_await peek;
        if (!self)
            co_return;
        setMode(modeFor(state));
    } catch (const std::exception &e) {
        if (self)
            _flash(errorText(e));
    }
}

// ---- actions ----

void LoginScreen::unlock()
{
    if (!m_busy)
        _doUnlock();
}
void LoginScreen::bioUnlock()
{
    _doBioUnlock();
}
void LoginScreen::signup()
{
    if (!m_busy)
        _doSignup();
}
void LoginScreen::migrate()
{
    if (!m_busy)
        _doMigrate();
}
void LoginScreen::restore()
{
    if (!m_busy)
        _doRestore();
}
void LoginScreen::importNow()
{
    if (!m_busy)
        _doImport();
}

void LoginScreen::pasteImport()
{
    const QString text = m_platform.clipboard ? m_platform.clipboard->text().trimmed() : QString();
    if (text.isEmpty()) {
        _flash(QStringLiteral("Clipboard is empty"));
        return;
    }
    setImportText(text);
}

QCoro::Task<> LoginScreen::_doUnlock()
{
    QPointer self = this;
    if (m_password.isEmpty()) {
        _flash(QStringLiteral("Password required"));
        co_return;
    }
    // The one buffer the password travels in from here on (the field's own
    // text is out of our reach).
    vault::Password password(m_password);
    setBusy(true);
    setMessage(QStringLiteral("Unlocking…"));
    const Platform platform = m_platform;
    const bool restash = m_bioLockOn && !m_hasBioStash;
    vault::Password stash = restash ? password.clone() : vault::Password();
    std::optional<OrvaneIdentity> identity;
    QString failure;
    try {
        auto opening = OrvaneIdentity::unlock(platform.secureStore, std::move(password));
        identity = co_await opening;
    } catch (const vault::AuthenticationError &) {
        failure = QStringLiteral("Wrong password");
    } catch (const std::exception &e) {
        // The store could not be read, or holds no bundle that can be opened:
        // not the password's fault, so say what it was.
        failure = QStringLiteral("Couldn't unlock: ") + errorText(e);
    }
    if (!self)
        co_return;
    if (!identity) {
        _flash(failure);
        setBusy(false);
        co_return;
    }
    if (restash) {
        // The lock is on but its stash went missing: this password is the one
        // that opens the bundle, so it becomes the stash again. The bundle is
        // open either way, so a failure here is reported and the hub opens.
        QString text = stash.toText();
        stash = vault::Password();
        QString stashFailure;
        try {
            Security security(platform.secureStore, platform.preferences, platform.localAuth);
            auto save = security.savePwBioGated(text);
            co_await save;
        } catch (const std::exception &e) {
            stashFailure = QStringLiteral("Couldn't keep the password for fingerprint unlock: ") + errorText(e);
        }
        wipe(text);
        if (!self)
            co_return;
        if (!stashFailure.isEmpty())
            _flash(stashFailure);
    }
    auto hub = _goHub(*identity);
    identity.reset();
    const bool stillHere = co_await hub;
    if (stillHere)
        setBusy(false);
}

QCoro::Task<> LoginScreen::_doBioUnlock()
{
    QPointer self = this;
    if (m_busy)
        co_return;
    setBusy(true);
    setMessage(QStringLiteral("Hold your finger to unlock…"));
    const Platform platform = m_platform;
    std::optional<QString> password;
    try {
        Security security(platform.secureStore, platform.preferences, platform.localAuth);
        auto read = security.readPwAfterBio();
        password = co_await read;
    } catch (const std::exception &) {
        password.reset();
    }
    if (!self)
        co_return;
    if (!password) {
        setBusy(false);
        setUsePassword(true);
        setMessage(QStringLiteral("Use your password instead"));
        co_return;
    }
    try {
        vault::Password typed(*password);
        wipe(*password);
        auto opening = OrvaneIdentity::unlock(platform.secureStore, std::move(typed));
        OrvaneIdentity identity = co_await opening;
        if (!self)
            co_return;
        auto hub = _goHub(identity);
        co_await hub;
    } catch (const std::exception &) {
        if (!self)
            co_return;
        setBusy(false);
        setUsePassword(true);
        setMessage(QStringLiteral("Bio unlock failed — try your password"));
    }
}

QCoro::Task<> LoginScreen::_doSignup()
{
    auto run = _createOrSecure(false);
    co_await run;
}

QCoro::Task<> LoginScreen::_doMigrate()
{
    auto run = _createOrSecure(true);
    co_await run;
}

// Sign-up and securing a legacy key differ only in how the identity comes to
// be and in their texts; both then keep the nickname, publish the account and
// open the hub.
QCoro::Task<> LoginScreen::_createOrSecure(bool legacy)
{
    QPointer self = this;
    if (const QString refusal = AccountService::validateNewAccount(m_nickname, m_password, m_confirm);
        !refusal.isEmpty()) {
        _flash(refusal);
        co_return;
    }
    vault::Password password(m_password);
    const Platform platform = m_platform;
    setBusy(true);
    setMessage(legacy ? QStringLiteral("Securing your existing key…") : QStringLiteral("Creating your account…"));
    std::optional<AccountService::Created> created;
    QString failure;
    try {
        auto creating = AccountService::createAccount(
            platform.secureStore, m_nickname, std::move(password), NodeDirectory::current(),
            legacy ? AccountService::Origin::Legacy : AccountService::Origin::Fresh, [self](AccountService::Step) {
                if (self)
                    self->setMessage(QStringLiteral("Publishing to the mesh…"));
            });
        created = co_await creating;
    } catch (const std::exception &e) {
        failure = (legacy ? QStringLiteral("Couldn't secure key: ") : QStringLiteral("Couldn't create account: ")) +
                  errorText(e);
        // The key may be sealed already, but nobody is signed in.
        OrvaneIdentity::clearSession();
    }
    if (!self)
        co_return;
    if (!created) {
        _flash(failure);
        setBusy(false);
        co_return;
    }
    // A secured key stays usable either way and says nothing; a new account
    // tells the user it lives on this device only for now.
    if (!created->published && !legacy && m_router)
        m_router->toast(QStringLiteral("Couldn't reach a node to publish — saved locally"), true);
    auto hub = _goHub(created->identity);
    created.reset();
    const bool stillHere = co_await hub;
    if (stillHere)
        setBusy(false);
}

QString LoginScreen::unbackedReplaceQuestion()
{
    return QStringLiteral("This device holds another identity that no node has a copy of. Replacing it loses it for "
                          "good unless you exported it. Replace it?");
}

void LoginScreen::clearPendingImport()
{
    if (m_pendingImport.isEmpty())
        return;
    m_pendingImport.clear();
    emit confirmReplaceChanged();
}

void LoginScreen::clearPendingPull()
{
    if (!m_pendingPull)
        return;
    m_pendingPull.reset();
    m_pendingPassword.clear();
    emit confirmReplaceChanged();
}

QCoro::Task<> LoginScreen::_doRestore()
{
    QPointer self = this;
    clearPendingPull();
    const QString nickname = m_nickname.trimmed();
    const QString password = m_password;
    if (nickname.isEmpty() || password.isEmpty()) {
        _flash(QStringLiteral("Need nickname and password"));
        co_return;
    }
    const Platform platform = m_platform;
    setBusy(true);
    setMessage(QStringLiteral("Looking up your account…"));
    QString failure;
    try {
        const QStringList nodes = NodeDirectory::current();
        // A full tag ("name#xxxx") names one account; a bare nickname may
        // name several.
        auto pull = AccountRecords::openForSignIn(nickname, nodes, password);
        AccountRecords::PulledAccount account = co_await pull;
        if (!self)
            co_return;
        // An identity that exists only on this device is not overwritten unasked.
        auto check = AccountRecords::replacingLosesIdentity(platform.secureStore, account, password, nodes);
        const bool loses = co_await check;
        if (!self)
            co_return;
        if (loses) {
            m_pendingPull = std::move(account);
            m_pendingPassword = password;
            emit confirmReplaceChanged();
            setMessage(unbackedReplaceQuestion());
            setBusy(false);
            co_return;
        }
        auto keeping = _keepRestored(std::move(account), password);
        co_await keeping;
        co_return;
    } catch (const OrvaneError &e) {
        failure = e.kind() == OrvaneError::Kind::State ? e.message()
                                                       : QStringLiteral("Wrong password, or no account by that name");
    } catch (const std::exception &) {
        failure = QStringLiteral("Wrong password, or no account by that name");
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        _flash(failure);
    setBusy(false);
}

void LoginScreen::replaceAnyway()
{
    if (m_busy)
        return;
    if (!m_pendingImport.isEmpty()) {
        clearPendingImport();
        _doImport(true);
        return;
    }
    if (m_pendingPull)
        _doReplaceAnyway();
}

void LoginScreen::keepCurrentIdentity()
{
    if (!m_pendingImport.isEmpty()) {
        clearPendingImport();
        setMessage(QString());
        return;
    }
    if (!m_pendingPull)
        return;
    clearPendingPull();
    setMessage(QString());
}

QCoro::Task<> LoginScreen::_doReplaceAnyway()
{
    AccountRecords::PulledAccount account = std::move(*m_pendingPull);
    const QString password = m_pendingPassword;
    clearPendingPull();
    setBusy(true);
    setMessage(QStringLiteral("Signing in…"));
    co_await _keepRestored(std::move(account), password);
}

QCoro::Task<> LoginScreen::_keepRestored(AccountRecords::PulledAccount account, QString password)
{
    QPointer self = this;
    const Platform platform = m_platform;
    // The nickname without the disc a full tag carried.
    const QString nickname = account.nickname;
    QString failure;
    try {
        auto keeping = AccountRecords::keepPulled(platform.secureStore, std::move(account), password);
        OrvaneIdentity identity = co_await keeping;
        if (!self)
            co_return;
        auto save = AccountRecords::saveHandle(platform.secureStore, nickname);
        co_await save;
        if (!self)
            co_return;
        auto hub = _goHub(identity);
        co_await hub;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        _flash(failure);
    setBusy(false);
}

QString LoginScreen::importReplaceQuestion()
{
    return QStringLiteral("This device already holds another account. Importing replaces it here — unless it is "
                          "backed up or published, it is gone for good. Replace it?");
}

QCoro::Task<> LoginScreen::_doImport(bool confirmed)
{
    QPointer self = this;
    // A new attempt answers an earlier question itself (it asks again if it
    // must): a question left standing would outlive its form.
    clearPendingImport();
    const QString payload = m_importText.trimmed();
    if (payload.isEmpty()) {
        _flash(QStringLiteral("Paste the export payload first"));
        co_return;
    }
    if (!OrvaneMigration::looksLikePayload(payload)) {
        _flash(QStringLiteral("That doesn't look like an ORVANE export"));
        co_return;
    }
    const Platform platform = m_platform;
    setBusy(true);
    setMessage(QStringLiteral("Importing your account…"));
    QString failure;
    try {
        if (!confirmed) {
            // Another account on this device would be gone for good unless
            // it is backed up: asked first.
            const std::optional<QString> incoming = OrvaneMigration::carriedSeed(payload);
            const std::optional<QString> current = co_await platform.secureStore->read(keys::secretSeed);
            if (!self)
                co_return;
            if (incoming && current && !current->isEmpty() && *incoming != *current) {
                m_pendingImport = payload;
                setBusy(false);
                setMessage(importReplaceQuestion());
                emit confirmReplaceChanged();
                co_return;
            }
        }
        auto importing = OrvaneMigration::importPayload(platform.secureStore, payload);
        const OrvaneMigration::ImportResult result = co_await importing;
        if (!self)
            co_return;
        auto peek = OrvaneIdentity::peek(platform.secureStore);
        const IdentityState state = co_await peek;
        if (!self)
            co_return;
        setMode(modeFor(state));
        setMessage(QStringLiteral("Imported %1 keys — sign in with your password.").arg(result.written));
        setImportText(QString());
    } catch (const OrvaneError &e) {
        failure =
            e.kind() == OrvaneError::Kind::Format ? e.message() : QStringLiteral("Import failed: ") + errorText(e);
    } catch (const std::exception &e) {
        failure = QStringLiteral("Import failed: ") + errorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        _flash(failure);
    setBusy(false);
}

// ---- the hub ----

QCoro::Task<QVariant> LoginScreen::_pushHub(OrvaneIdentity identity)
{
    auto *hub = new HubScreen(m_platform, std::move(identity), m_router);
    return m_router->push(Route::Hub, hub);
}

QCoro::Task<> LoginScreen::_resumePeer(Platform platform)
{
    if (!platform.peerService || !platform.preferences)
        co_return;
    // Only the user's own switch says whether it runs: "enabled" is stored
    // when they turn it on and cleared when they turn it off.
    if (!platform.preferences->getBool(PeerConfig::enabledKey).value_or(false))
        co_return;
    auto starting = platform.peerService->start();
    co_await starting;
}

QCoro::Task<bool> LoginScreen::_goHub(OrvaneIdentity identity)
{
    QPointer self = this;
    if (!m_router)
        co_return false;
    auto hub = _pushHub(identity);
    // The storage peer the user left on runs again with this account (not
    // awaited: the hub is already showing; the task frees itself when done).
    auto resumed = _resumePeer(m_platform);
    Q_UNUSED(resumed);
    // Sign-out ("__signout__") and back lead to the same place: the form that
    // fits what the store holds now, with nobody signed in. The session's
    // identity and password go here, whoever closed the hub; the peer stops
    // first, so that no request goes out with a signed-out identity.
    co_await hub;
    if (m_platform.peerService) {
        auto stopping = m_platform.peerService->stop();
        co_await stopping;
    }
    OrvaneIdentity::clearSession();
    if (!self)
        co_return false;
    IdentityState state = IdentityState::None;
    try {
        auto peek = OrvaneIdentity::peek(m_platform.secureStore);
        state = co_await peek;
    } catch (const std::exception &) {
        // An unreadable store shows the sign-up form, as an empty one would.
    }
    if (!self)
        co_return false;
    setBusy(false);
    setMode(modeFor(state));
    setMessage(QString());
    setUsePassword(false);
    setPassword(QString());
    setConfirm(QString());
    Q_EMIT returnedFromHub();
    co_return true;
}

} // namespace orvane
