#include "unlock_form.h"

#include "login_screen.h"
#include "screens/attempt.h"
#include "services/account/security.h"
#include "services/errors.h"
#include "vault/crypto.h"

#include <QQuickWindow>

#include <optional>

namespace orvane {

using vault::wipe;

UnlockForm::UnlockForm(LoginScreen &screen) : QObject(&screen), m_screen(screen) {}

bool UnlockForm::systemPrompt() const
{
    const LocalAuthPtr &auth = m_screen.m_platform.localAuth;
    return auth && auth->kind() == LocalAuth::Kind::SystemPassword;
}

void UnlockForm::emitFingerprintIfChanged(bool before)
{
    if (before != showFingerprint())
        Q_EMIT showFingerprintChanged();
}

void UnlockForm::setBio(bool lockOn, bool stash)
{
    const bool before = showFingerprint();
    if (m_bioLockOn == lockOn && m_hasBioStash == stash)
        return;
    m_bioLockOn = lockOn;
    m_hasBioStash = stash;
    Q_EMIT bioChanged();
    emitFingerprintIfChanged(before);
}

void UnlockForm::setUsePassword(bool on)
{
    const bool before = showFingerprint();
    if (m_usePassword == on)
        return;
    m_usePassword = on;
    Q_EMIT usePasswordChanged();
    emitFingerprintIfChanged(before);
}

void UnlockForm::usePasswordInstead()
{
    setUsePassword(true);
}

void UnlockForm::useFingerprintInstead()
{
    setUsePassword(false);
    _doBioUnlock();
}

// ---- the automatic fingerprint unlock ----

void UnlockForm::armAutoBio(bool on)
{
    m_autoBioArmed = on;
    if (m_autoBioArmed && m_window)
        m_window->update(); // make sure a next frame comes
}

void UnlockForm::attachWindow(QObject *window)
{
    auto *quick = qobject_cast<QQuickWindow *>(window);
    if (!quick || quick == m_window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = quick;
    // frameSwapped may come from the render thread: handle it on this one.
    connect(quick, &QQuickWindow::frameSwapped, this, &UnlockForm::frameDrawn, Qt::QueuedConnection);
    if (m_autoBioArmed)
        quick->update();
}

void UnlockForm::frameDrawn()
{
    if (!m_autoBioArmed)
        return;
    m_autoBioArmed = false;
    if (m_window)
        disconnect(m_window, &QQuickWindow::frameSwapped, this, &UnlockForm::frameDrawn);
    if (m_screen.mode() == LoginScreen::Unlock)
        _doBioUnlock();
}

// ---- unlocking ----

void UnlockForm::submit()
{
    if (!m_screen.busy())
        _doUnlock();
}

void UnlockForm::bioUnlock()
{
    _doBioUnlock();
}

QCoro::Task<> UnlockForm::_doUnlock()
{
    QPointer self = this;
    LoginScreen &screen = m_screen;
    if (screen.m_password.isEmpty()) {
        screen._flash(tr("Password required"));
        co_return;
    }
    // The one buffer the password travels in from here on (the field's own
    // text is out of our reach).
    vault::Password password(screen.m_password);
    screen.setBusy(true);
    screen.setMessage(tr("Unlocking…"));
    const Platform platform = screen.m_platform;
    const bool restash = m_bioLockOn && !m_hasBioStash;
    vault::Password stash = restash ? password.clone() : vault::Password();
    std::optional<OrvaneIdentity> identity;
    QString failure;
    std::optional<StoreFailure> storeFailure;
    // A wrong password says so; anything else is not the password's fault.
    try {
        auto opening = OrvaneIdentity::unlock(platform.secureStore, std::move(password));
        identity = co_await opening;
    } catch (const vault::AuthenticationError &) {
        failure = tr("Wrong password");
    } catch (const StoreError &e) {
        if (e.trouble() != StoreTrouble::Other)
            storeFailure = StoreFailure{e.trouble(), e.message(), e.detail()};
        failure = tr("Couldn't unlock: %1").arg(errorText(e));
    } catch (const std::exception &e) {
        // The store could not be read, or holds no bundle that can be opened:
        // not the password's fault, so say what it was.
        failure = tr("Couldn't unlock: %1").arg(errorText(e));
    }
    if (!self)
        co_return;
    if (!identity) {
        screen.setBusy(false);
        if (storeFailure)
            screen._storeFailed(*storeFailure, [self] {
                if (self)
                    self->submit();
            });
        else
            screen._flash(failure);
        co_return;
    }
    if (restash) {
        // The lock is on but its stash went missing: this password is the one
        // that opens the bundle, so it becomes the stash again. The bundle is
        // open either way, so a failure here is reported and the hub opens.
        QString text = stash.toText();
        stash = vault::Password();
        Security security(platform.secureStore, platform.preferences, platform.localAuth);
        auto save = attempt(security.savePwBioGated(text));
        const Outcome<void> saved = co_await save;
        wipe(text);
        if (!self)
            co_return;
        if (!saved)
            screen._flash(tr("Couldn't keep the password for fingerprint unlock: %1").arg(saved.error()));
    }
    auto hub = screen._goHub(*identity);
    identity.reset();
    const bool stillHere = co_await hub;
    if (stillHere)
        screen.setBusy(false);
}

QCoro::Task<> UnlockForm::_doBioUnlock()
{
    QPointer self = this;
    LoginScreen &screen = m_screen;
    if (screen.busy())
        co_return;
    screen.setBusy(true);
    screen.setMessage(systemPrompt() ? tr("Confirm with your system password…") : tr("Hold your finger to unlock…"));
    const Platform platform = screen.m_platform;
    // Whatever failed, the password form takes over and says so.
    const auto fallBack = [this, &screen](const QString &text) {
        screen.setBusy(false);
        setUsePassword(true);
        screen.setMessage(text);
    };
    Security security(platform.secureStore, platform.preferences, platform.localAuth);
    auto read = attempt(security.readPwAfterBio());
    Outcome<std::optional<QString>> stashed = co_await read;
    if (!self)
        co_return;
    if (!stashed || !*stashed) {
        fallBack(tr("Use your password instead"));
        co_return;
    }
    QString &text = **stashed;
    vault::Password typed(text);
    wipe(text);
    auto opening = attempt(OrvaneIdentity::unlock(platform.secureStore, std::move(typed)));
    const Outcome<OrvaneIdentity> identity = co_await opening;
    if (!self)
        co_return;
    if (!identity) {
        fallBack(tr("Bio unlock failed — try your password"));
        co_return;
    }
    auto hub = screen._goHub(*identity);
    co_await hub;
}

} // namespace orvane
