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

namespace {
// A keyring that answers at all does so at once; past this the user hears
// that it is being waited for, and may choose the app's own file.
constexpr std::chrono::milliseconds kStoreGrace = std::chrono::seconds(3);
// The whole start-up wait for the store, a user at an unlock prompt included.
constexpr std::chrono::milliseconds kStoreDeadline = std::chrono::minutes(2);
} // namespace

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
    m_grace.setSingleShot(true);
    m_grace.setInterval(kStoreGrace);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(kStoreDeadline);
    connect(&m_grace, &QTimer::timeout, this, [this] {
        if (m_mode == Loading && m_storeTrouble.isEmpty())
            setStoreWaiting(true);
    });
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // The run goes on in the background; what it brings is dropped.
        ++m_bootRun;
        m_grace.stop();
        setStoreWaiting(false);
        _storeFailed(StoreFailure{StoreTrouble::NoAnswer,
                                  tr("Your key ring did not answer. It may be waiting to be unlocked, or it has "
                                     "stopped. Unlock or restart it and try again, or keep your key in ORVANE’s own "
                                     "encrypted file."),
                                  QString()},
                     [this] { _boot(); });
    });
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
    const int run = ++m_bootRun;
    const auto gone = [&] { return !self || run != m_bootRun; };
    const Platform platform = m_platform;
    setMode(Loading);
    _clearStoreTrouble();
    m_keepWaiting = false;
    setStoreWaiting(false);
    m_grace.start();
    m_deadline.start();
    IdentityState state = IdentityState::None;
    bool lock = false;
    bool stash = false;
    QString failure;
    std::optional<StoreFailure> storeFailure;
    try {
        auto load = NodeDirectory::load(platform.preferences);
        co_await load;
        if (gone())
            co_return;
        // The maintainer checks run on their own; the node pick reads them later.
        auto prime = ProvenanceCheck::primeAll(NodeDirectory::current());
        Q_UNUSED(prime);
        auto peek = OrvaneIdentity::peek(platform.secureStore);
        state = co_await peek;
        if (gone())
            co_return;
        Security security(platform.secureStore, platform.preferences, platform.localAuth);
        auto readLock = security.bioLock();
        lock = co_await readLock;
        if (gone())
            co_return;
        if (lock) {
            auto readStash = security.hasBioStash();
            stash = co_await readStash;
            if (gone())
                co_return;
        }
    } catch (const StoreError &e) {
        if (gone())
            co_return;
        if (e.trouble() != StoreTrouble::Other)
            storeFailure = StoreFailure{e.trouble(), e.message(), e.detail()};
        else
            failure = errorText(e);
    } catch (const std::exception &e) {
        // A store that cannot be read leaves the forms usable; say why.
        if (gone())
            co_return;
        failure = errorText(e);
    }
    m_grace.stop();
    m_deadline.stop();
    setStoreWaiting(false);
    if (storeFailure) {
        // No form while the store is out of reach: sign-up would seal a new
        // key beside one the keyring may well hold.
        _storeFailed(*storeFailure, [this] { _boot(); });
        co_return;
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

// ---- the secure store's trouble ----

void LoginScreen::setStoreTimings(std::chrono::milliseconds grace, std::chrono::milliseconds deadline)
{
    m_grace.setInterval(grace);
    m_deadline.setInterval(deadline);
}

bool LoginScreen::canUseOwnFile() const
{
    return m_platform.secureStore && m_platform.secureStore->offersOwnFile();
}

void LoginScreen::setStoreWaiting(bool on)
{
    if (on == m_storeWaiting)
        return;
    m_storeWaiting = on;
    Q_EMIT storeChanged();
}

void LoginScreen::_storeFailed(const StoreFailure &failure, std::function<void()> retry)
{
    // The service's words are for the details line; the message says what to do.
    m_storeTrouble = failure.message;
    m_storeDetail = failure.detail;
    m_retry = std::move(retry);
    setMessage(QString());
    Q_EMIT storeChanged();
}

void LoginScreen::_clearStoreTrouble()
{
    if (m_storeTrouble.isEmpty() && m_storeDetail.isEmpty())
        return;
    m_storeTrouble.clear();
    m_storeDetail.clear();
    Q_EMIT storeChanged();
}

void LoginScreen::retryStore()
{
    if (!m_busy && !m_storeTrouble.isEmpty())
        _retryStore();
}

QCoro::Task<> LoginScreen::_retryStore()
{
    QPointer self = this;
    auto again = std::move(m_retry);
    m_retry = nullptr;
    setBusy(true);
    if (SecureStorePtr store = m_platform.secureStore) {
        auto reconnecting = attempt(store->reconnect());
        co_await reconnecting;
    }
    if (!self)
        co_return;
    setBusy(false);
    _clearStoreTrouble();
    if (again)
        again();
}

void LoginScreen::useOwnFile()
{
    if (!m_busy && canUseOwnFile())
        _useOwnFile();
}

QCoro::Task<> LoginScreen::_useOwnFile()
{
    QPointer self = this;
    // The start-up run that waits on the keyring is given up on.
    ++m_bootRun;
    m_grace.stop();
    m_deadline.stop();
    setStoreWaiting(false);
    setBusy(true);
    auto switching = attempt(m_platform.secureStore->useOwnFile());
    const Outcome<void> switched = co_await switching;
    if (!self)
        co_return;
    setBusy(false);
    if (!switched) {
        _failed(switched, tr("Couldn't switch to ORVANE’s own file: "), [this] { _boot(); });
        co_return;
    }
    m_retry = nullptr;
    // A fresh look at what the file holds: an empty file means sign-up.
    _boot();
}

void LoginScreen::keepWaiting()
{
    if (m_keepWaiting)
        return;
    m_keepWaiting = true;
    Q_EMIT storeChanged();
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
    m_import->leave();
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
    // What the store sealed under the account stays sealed until the next unlock.
    if (platform.secureStore)
        platform.secureStore->setAccountKey({});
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
