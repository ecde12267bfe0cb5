#include "login_screen.h"

#include "screens/attempt.h"
#include "screens/hub/hub_screen.h"
#include "services/account/security.h"
#include "services/errors.h"
#include "services/mesh/node_directory.h"
#include "services/mesh/provenance.h"
#include "services/peer/peer_config.h"
#include "vault/crypto.h"

namespace orvane {

using vault::wipe;

LoginScreen::LoginScreen(Platform platform, Router *router, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_router(router)
{
    makeForms();
    _boot();
}

LoginScreen::LoginScreen(Platform platform, Router *router, NoBoot)
    : QObject(nullptr), m_platform(std::move(platform)), m_router(router)
{
    makeForms();
}

void LoginScreen::makeForms()
{
    m_unlock = new UnlockForm(*this);
    m_signup = new NewAccountForm(*this, NewAccountForm::Kind::Signup);
    m_migrate = new NewAccountForm(*this, NewAccountForm::Kind::SecureLegacy);
    m_restore = new RestoreForm(*this);
    m_import = new ImportForm(*this);
    connect(m_restore, &RestoreForm::confirmReplaceChanged, this, &LoginScreen::confirmReplaceChanged);
    connect(m_import, &ImportForm::confirmReplaceChanged, this, &LoginScreen::confirmReplaceChanged);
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

LoginScreen *LoginScreen::_sample(Platform platform, Router *router, Mode mode, bool bioLockOn, bool hasBioStash,
                                  const QString &message, bool busy)
{
    auto *screen = new LoginScreen(std::move(platform), router, NoBoot{});
    screen->m_unlock->setBio(bioLockOn, hasBioStash);
    screen->setMode(mode);
    screen->setMessage(message);
    screen->setBusy(busy);
    return screen;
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
    m_unlock->setBio(lock, stash);
    m_unlock->setUsePassword(false);
    setMessage(failure);
    setMode(modeFor(state));
    m_unlock->armAutoBio(lock && stash && state == IdentityState::Encrypted);
    Q_EMIT ready();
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
    m_import->clearPendingImport();
    setMode(Signup);
}

void LoginScreen::backFromRestore()
{
    m_restore->clearPendingPull();
    guarded(this, OrvaneIdentity::peek(m_platform.secureStore), [this](Outcome<IdentityState> state) {
        if (state)
            setMode(modeFor(*state));
        else
            _flash(state.error());
    });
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
    // What the screen's members hold, for the steps below that run even when
    // the screen went while the hub was open.
    const Platform platform = m_platform;
    auto hub = _pushHub(identity);
    // The storage peer the user left on runs again with this account (not
    // awaited: the hub is already showing; the task frees itself when done).
    auto resumed = _resumePeer(platform);
    Q_UNUSED(resumed);
    // Sign-out ("__signout__") and back lead to the same place: the form that
    // fits what the store holds now, with nobody signed in. The session's
    // identity and password go here, whoever closed the hub; the peer stops
    // first, so that no request goes out with a signed-out identity.
    co_await hub;
    if (platform.peerService) {
        auto stopping = platform.peerService->stop();
        co_await stopping;
    }
    OrvaneIdentity::clearSession();
    if (!self)
        co_return false;
    auto peek = attempt(OrvaneIdentity::peek(platform.secureStore));
    const Outcome<IdentityState> stored = co_await peek;
    if (!self)
        co_return false;
    setBusy(false);
    // An unreadable store shows the sign-up form, as an empty one would.
    setMode(modeFor(stored ? *stored : IdentityState::None));
    setMessage(QString());
    m_unlock->setUsePassword(false);
    setPassword(QString());
    setConfirm(QString());
    Q_EMIT returnedFromHub();
    co_return true;
}

} // namespace orvane
