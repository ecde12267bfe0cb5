/*
 * Handles the import part of the login screen: an export payload pasted into the screen's shared
 * import field is checked, written to the secure store, and the screen then switches to the form
 * that fits what the store holds. It reads and writes the LoginScreen's fields, busy flag and
 * message directly rather than keeping its own copies. Two questions can interrupt an import:
 * replacing a different account already on the device (held in m_pendingImport until replaceAnyway
 * or keepCurrentIdentity answers) and the account password when the payload needs one. Each answer
 * or resubmission runs _doImport again from the start.
 */
#include "import_form.h"

#include "login_screen.h"
#include "services/account/migration.h"
#include "services/account/orvane_identity.h"
#include "services/errors.h"
#include "vault/crypto.h"

namespace orvane {

ImportForm::ImportForm(LoginScreen &screen) : QObject(&screen), m_screen(screen) {}

QString ImportForm::importReplaceQuestion()
{
    return tr("This device already holds another account. Importing replaces it here — unless it is "
              "backed up or published, it is gone for good. Replace it?");
}

QString ImportForm::passwordQuestion()
{
    return tr("This computer has no system keyring, so ORVANE keeps your brain key in a file of its own, "
              "sealed under your account. Enter the password of the account you are moving, then "
              "import again.");
}

void ImportForm::setNeedsPassword(bool on)
{
    if (m_needsPassword == on)
        return;
    m_needsPassword = on;
    Q_EMIT needsPasswordChanged();
}

void ImportForm::leave()
{
    clearPendingImport();
    setNeedsPassword(false);
}

void ImportForm::clearPendingImport()
{
    if (m_pendingImport.isEmpty())
        return;
    m_pendingImport.clear();
    Q_EMIT confirmReplaceChanged();
}

void ImportForm::submit()
{
    // Ignored while another action on the screen is running, so two imports never overlap.
    if (!m_screen.busy())
        _doImport();
}

void ImportForm::paste()
{
    const Platform &platform = m_screen.m_platform;
    // Surrounding whitespace from the clipboard is dropped; a missing clipboard counts as empty.
    const QString text = platform.clipboard ? platform.clipboard->text().trimmed() : QString();
    if (text.isEmpty()) {
        m_screen._flash(tr("Clipboard is empty"));
        return;
    }
    m_screen.setImportText(text);
}

void ImportForm::replaceAnyway()
{
    // Acts only on a standing question; the confirmed run skips the replacement check.
    if (m_screen.busy() || m_pendingImport.isEmpty())
        return;
    clearPendingImport();
    _doImport(true);
}

void ImportForm::keepCurrentIdentity()
{
    if (m_pendingImport.isEmpty())
        return;
    clearPendingImport();
    // Clears the replace question from the message line; nothing was written.
    m_screen.setMessage(QString());
}

QCoro::Task<> ImportForm::_doImport(bool confirmed)
{
    QPointer self = this;
    LoginScreen &screen = m_screen;
    // A new attempt answers an earlier question itself (it asks again if it
    // must): a question left standing would outlive its form.
    clearPendingImport();
    // The payload is read from the screen's field each run, so a retry imports whatever the field
    // holds then.
    const QString payload = screen.m_importText.trimmed();
    if (payload.isEmpty()) {
        screen._flash(tr("Paste the export payload first"));
        co_return;
    }
    // A quick shape check before the store is touched, so obvious garbage never sets the screen
    // busy.
    if (!OrvaneMigration::looksLikePayload(payload)) {
        screen._flash(tr("That doesn't look like an ORVANE export"));
        co_return;
    }
    // A copy, so the stores used below stay the same across the awaits.
    const Platform platform = screen.m_platform;
    screen.setBusy(true);
    screen.setMessage(tr("Importing your account…"));
    // A payload in the wrong format says what is wrong with it; anything
    // else is a failed import.
    QString failure;
    std::optional<StoreFailure> storeFailure;
    try {
        if (!confirmed) {
            // Another account on this device would be gone for good unless
            // it is backed up: asked first.
            const std::optional<QString> incoming = OrvaneMigration::carriedSeed(payload);
            const std::optional<QString> current = co_await platform.secureStore->read(keys::secretSeed);
            if (!self)
                co_return;
            // Asks only when the payload carries a seed and the store already holds a different
            // non-empty one; an identical seed or an empty store imports straight away.
            if (incoming && current && !current->isEmpty() && *incoming != *current) {
                m_pendingImport = payload;
                screen.setBusy(false);
                screen.setMessage(importReplaceQuestion());
                Q_EMIT confirmReplaceChanged();
                co_return;
            }
        }
        // Where the store seals the carried brain key under the account, the
        // account's password opens its key first; asked for when missing.
        std::optional<vault::Password> password;
        // When a password is needed and the shared field is empty, the form stops and asks; the
        // next submit runs again with the password typed.
        if (OrvaneMigration::needsPassword(*platform.secureStore, payload)) {
            if (screen.m_password.isEmpty()) {
                setNeedsPassword(true);
                screen.setBusy(false);
                screen.setMessage(passwordQuestion());
                co_return;
            }
            password = vault::Password(screen.m_password);
        }
        auto importing = OrvaneMigration::importPayload(platform.secureStore, payload, std::move(password));
        const OrvaneMigration::ImportResult result = co_await importing;
        if (!self)
            co_return;
        // Reset only after the import succeeded, so a failed attempt keeps asking for the
        // password.
        setNeedsPassword(false);
        // The store is read again so the screen shows unlock, migrate or sign-up according to what
        // the import left there.
        auto peek = OrvaneIdentity::peek(platform.secureStore);
        const IdentityState state = co_await peek;
        if (!self)
            co_return;
        screen.setMode(LoginScreen::modeFor(state));
        screen.setMessage(tr("Imported %1 keys — sign in with your password.").arg(result.written));
        screen.setImportText(QString());
    } catch (const StoreError &e) {
        // Keyring trouble with a known cause goes to the screen's store-trouble panel with a
        // retry; other store errors are flashed.
        if (e.trouble() == StoreTrouble::Other)
            failure = tr("Import failed: %1").arg(errorText(e));
        else
            storeFailure = StoreFailure{e.trouble(), e.message(), e.detail()};
    } catch (const vault::AuthenticationError &) {
        failure = tr("Wrong password — it must be the password of the account you are moving. Nothing "
                     "was imported.");
    } catch (const OrvaneError &e) {
        // Format errors carry a message meant for the user and are shown as they are.
        failure = e.kind() == OrvaneError::Kind::Format ? e.message() : tr("Import failed: %1").arg(errorText(e));
    } catch (const std::exception &e) {
        failure = tr("Import failed: %1").arg(errorText(e));
    }
    if (!self)
        co_return;
    // Reached on every failure path; the success path ends here too, with no failure to show.
    screen.setBusy(false);
    // The key store's trouble is explained in place; Retry imports the
    // payload again (it is still in the field).
    if (storeFailure)
        screen._storeFailed(*storeFailure, [self, confirmed] {
            // Retrying keeps the confirmed flag, so an answered replace question is not asked
            // again.
            if (self)
                self->_doImport(confirmed);
        });
    else if (!failure.isEmpty())
        screen._flash(failure);
}

} // namespace orvane
