/*
 * Signs in from the mesh with the screen's shared nickname and password. _doRestore pulls the
 * account and asks whether replacing the device's identity would lose one that no node holds. If
 * it would, the account and password wait in m_pendingPull and m_pendingPassword until
 * replaceAnyway or keepCurrentIdentity answers. Otherwise, or after replaceAnyway, _keepRestored
 * stores the account, saves the nickname and opens the hub. After each awaited step a QPointer to
 * the form is checked before the screen is touched. Failures clear busy and either show the
 * store's trouble with a Retry that submits again, or flash a message.
 */
#include "restore_form.h"

#include "login_screen.h"
#include "screens/attempt.h"
#include "services/errors.h"
#include "services/mesh/node_directory.h"

namespace orvane {

RestoreForm::RestoreForm(LoginScreen &screen) : QObject(&screen), m_screen(screen) {}

QString RestoreForm::unbackedReplaceQuestion()
{
    return tr("This device holds another identity that no node has a copy of. Replacing it loses it for "
              "good unless you exported it. Replace it?");
}

// Emits only when a question was pending, so callers may call it whether or not one waits.
void RestoreForm::clearPendingPull()
{
    if (!m_pendingPull)
        return;
    m_pendingPull.reset();
    m_pendingPassword.clear();
    Q_EMIT confirmReplaceChanged();
}

void RestoreForm::_askReplaceSample(OrvaneIdentity incoming)
{
    m_pendingPull = AccountRecords::PulledAccount{std::move(incoming), QString(), QString()};
    Q_EMIT confirmReplaceChanged();
    m_screen.setMessage(unbackedReplaceQuestion());
}

void RestoreForm::submit()
{
    if (!m_screen.busy())
        _doRestore();
}

QCoro::Task<> RestoreForm::_doRestore()
{
    QPointer self = this;
    LoginScreen &screen = m_screen;
    // A new attempt drops an unanswered question from the last one, so an older pulled account
    // cannot be replaced in later.
    clearPendingPull();
    const QString nickname = screen.m_nickname.trimmed();
    const QString password = screen.m_password;
    // Only the nickname is trimmed; a password of spaces is kept as typed.
    if (nickname.isEmpty() || password.isEmpty()) {
        screen._flash(tr("Need nickname and password"));
        co_return;
    }
    const Platform platform = screen.m_platform;
    screen.setBusy(true);
    screen.setMessage(tr("Looking up your account…"));
    QString failure;
    std::optional<StoreFailure> storeFailure;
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
        // Busy is cleared while the question waits, because replaceAnyway refuses to run while
        // busy.
        if (loses) {
            m_pendingPull = std::move(account);
            m_pendingPassword = password;
            Q_EMIT confirmReplaceChanged();
            screen.setMessage(unbackedReplaceQuestion());
            screen.setBusy(false);
            co_return;
        }
        auto keeping = _keepRestored(std::move(account), password);
        co_await keeping;
        co_return;
    } catch (const StoreError &e) {
        // The device's key store, not the password or the name: said as such.
        storeFailure = StoreFailure{e.trouble(), e.message(), e.detail()};
    } catch (const OrvaneError &e) {
        // Only State errors show their own message; every other error, like any other exception
        // below, reads as the same wrong-password-or-name text.
        failure = e.kind() == OrvaneError::Kind::State ? e.message() : tr("Wrong password, or no account by that name");
    } catch (const std::exception &) {
        failure = tr("Wrong password, or no account by that name");
    }
    if (!self)
        co_return;
    screen.setBusy(false);
    // A store failure of kind Other has no in-place view, so its message is flashed like any other
    // failure.
    if (storeFailure && storeFailure->trouble != StoreTrouble::Other)
        screen._storeFailed(*storeFailure, [self] {
            if (self)
                self->submit();
        });
    else
        screen._flash(storeFailure ? storeFailure->message : failure);
}

void RestoreForm::replaceAnyway()
{
    // Both guards matter: a second tap while signing in, or a tap after the question was dropped,
    // does nothing.
    if (!m_screen.busy() && m_pendingPull)
        _doReplaceAnyway();
}

void RestoreForm::keepCurrentIdentity()
{
    if (!m_pendingPull)
        return;
    clearPendingPull();
    m_screen.setMessage(QString());
}

QCoro::Task<> RestoreForm::_doReplaceAnyway()
{
    // The account is moved out and the password copied before clearPendingPull resets both.
    AccountRecords::PulledAccount account = std::move(*m_pendingPull);
    const QString password = m_pendingPassword;
    clearPendingPull();
    m_screen.setBusy(true);
    m_screen.setMessage(tr("Signing in…"));
    co_await _keepRestored(std::move(account), password);
}

QCoro::Task<> RestoreForm::_keepRestored(AccountRecords::PulledAccount account, QString password)
{
    QPointer self = this;
    LoginScreen &screen = m_screen;
    const Platform platform = screen.m_platform;
    // The nickname without the disc a full tag carried.
    const QString nickname = account.nickname;
    // Key-store trouble is explained in place, with a Retry that signs in again.
    const auto retry = [self] {
        if (self)
            self->submit();
    };
    auto keeping = attempt(AccountRecords::keepPulled(platform.secureStore, std::move(account), password));
    const Outcome<OrvaneIdentity> identity = co_await keeping;
    if (!self)
        co_return;
    if (!identity) {
        screen.setBusy(false);
        // An empty prefix flashes the outcome's error as it is.
        screen._failed(identity, QString(), retry);
        co_return;
    }
    auto save = attempt(AccountRecords::saveHandle(platform.secureStore, nickname));
    const Outcome<void> saved = co_await save;
    if (!self)
        co_return;
    if (!saved) {
        screen.setBusy(false);
        screen._failed(saved, QString(), retry);
        co_return;
    }
    auto hub = screen._goHub(*identity);
    co_await hub;
    // The hub has closed; busy is cleared only if the form still exists.
    if (self)
        screen.setBusy(false);
}

} // namespace orvane
