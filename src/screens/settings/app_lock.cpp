/*
 * Backs the settings switch that puts opening the app behind the device's own prompt. _load reads
 * once whether a prompt exists and whether the lock is stored on, then clears lockLoading. After
 * that, setLock starts _toggleLock only when nothing is pending. The toggle proves the user
 * through Security, stores or clears the session password behind the prompt, then writes the lock
 * flag, and reports through the router's toasts and actionFinished. Each wait is followed by a
 * QPointer check so a closed screen is not touched.
 */
#include "app_lock.h"

#include "screens/attempt.h"
#include "services/account/orvane_identity.h"
#include "services/account/security.h"
#include "services/errors.h"
#include "vault/crypto.h"

namespace orvane {

AppLock::AppLock(Platform platform, Router *router, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_router(router)
{
}

LocalAuth::Kind AppLock::promptKind() const
{
    // With no local-auth service the kind falls back to Biometric, so the texts use the
    // fingerprint wording.
    return m_platform.localAuth ? m_platform.localAuth->kind() : LocalAuth::Kind::Biometric;
}

QString AppLock::lockLabel() const
{
    if (promptKind() == LocalAuth::Kind::SystemPassword)
        return tr("Require your system password (or fingerprint) to open");
    return tr("Require fingerprint / PIN to open");
}

QString AppLock::lockNote() const
{
    const bool computer = promptKind() == LocalAuth::Kind::SystemPassword;
    // m_lockAvailable is false until _load finishes, so at first the note explains why the switch
    // cannot be used.
    if (m_lockAvailable)
        return computer ? tr("Off by default. Changing this asks for your system password first.")
                        : tr("Off by default. Changing this asks for your phone’s biometrics first.");
    if (computer)
        return tr("This computer offers no system password prompt ORVANE can use here, so you type your password.");
    return tr("This device has no fingerprint or PIN prompt ORVANE can use, so you type your password.");
}

QCoro::Task<> AppLock::_load()
{
    QPointer self = this;
    const Platform platform = m_platform;
    bool available = false;
    // Without a local-auth service the lock counts as unavailable and nothing is asked.
    if (platform.localAuth) {
        auto asking = platform.localAuth->isSupported();
        available = co_await asking;
    }
    // A lock that cannot be read shows as off.
    Security security(platform.secureStore, platform.preferences, platform.localAuth);
    auto reading = attempt(security.bioLock());
    const Outcome<bool> on = co_await reading;
    if (!self)
        co_return;
    m_lockAvailable = available;
    // A failed read gives an empty Outcome, so the lock shows off: on && *on is true only for a
    // read that succeeded with true.
    m_lockOn = on && *on;
    // Clearing lockLoading is what lets setLock act.
    m_lockLoading = false;
    Q_EMIT lockChanged();
}

void AppLock::setLock(bool on)
{
    // Ignored while a toggle runs, before _load ends, with no device prompt, or when the switch
    // already sits at the asked state.
    if (m_lockBusy || m_lockLoading || !m_lockAvailable || on == m_lockOn)
        return;
    _toggleLock(on);
}

QCoro::Task<> AppLock::_toggleLock(bool on)
{
    QPointer self = this;
    // lockBusy holds until the end, so a second toggle cannot start while the prompt is open.
    m_lockBusy = true;
    Q_EMIT lockChanged();
    const Platform platform = m_platform;
    // The router outlives the settings: what the stores did is told even when
    // the screen went during a wait.
    const auto say = [router = m_router](const QString &message, bool err = false) {
        if (router)
            router->toast(message, err);
    };
    Security security(platform.secureStore, platform.preferences, platform.localAuth);
    // Read before the prompt: the settings may be gone when it answers.
    const bool computer = promptKind() == LocalAuth::Kind::SystemPassword;
    bool ok = false;
    try {
        auto proving = security.prove(on ? tr("Scan your fingerprint to turn the lock on")
                                         : tr("Scan your fingerprint to turn the lock off"));
        const bool passed = co_await proving;
        if (!passed) {
            say(computer ? tr("Not confirmed — lock unchanged") : tr("Fingerprint not verified — lock unchanged"),
                true);
        } else if (on) {
            std::optional<QString> password = OrvaneIdentity::sessionPassword();
            // Turning on needs the session's password to stash; without one nothing is written and
            // ok stays false.
            if (!password || password->isEmpty()) {
                say(tr("Couldn't reach session — sign out and back in"), true);
            } else {
                auto stashing = security.savePwBioGated(*password);
                // The local copy of the password is wiped once the save has been started, before
                // the wait.
                vault::wipe(*password);
                co_await stashing;
                // The flag is written only after the password is stored: if storing throws, the
                // catch runs and the flag stays off.
                auto flag = security.setBioLock(true);
                co_await flag;
                ok = true;
                if (self) {
                    m_lockOn = true;
                    say(computer ? tr("App lock on — your system password will open the app")
                                 : tr("App lock on — fingerprint will open the app"));
                }
            }
        } else {
            // Turning off clears the stored password first; the flag goes false only once that has
            // worked.
            auto clearing = security.clearPwBioGated();
            co_await clearing;
            auto flag = security.setBioLock(false);
            co_await flag;
            ok = true;
            if (self) {
                m_lockOn = false;
                say(tr("App lock off — you'll type your password to open"));
            }
        }
    } catch (const std::exception &e) {
        // The switch stays where the stores say it is; say why it did not move.
        if (self)
            say(errorText(e), true);
    }
    if (!self)
        co_return;
    m_lockBusy = false;
    Q_EMIT lockChanged();
    Q_EMIT actionFinished(QStringLiteral("lock"), ok);
}

} // namespace orvane
