/*
 * Runs the account-secret dialogs of the settings screen: changing the password, the encrypted
 * backup and the full export. Each public action returns at once while `m_busy` is set, otherwise
 * starts a coroutine that sets busy, awaits its steps, and after every await checks a QPointer to
 * itself, because the controller may be destroyed while it waits. A run that ends with the
 * controller still alive clears busy and reports through `dialogError`, `dialogDone` and
 * `actionFinished`. Backup and export first pass `_confirm`. The export text stays in `m_export`,
 * where copy, share and save use it, until `forgetExport` wipes it.
 */
#include "account_secrets.h"

#include "app_lock.h"
#include "screens/attempt.h"
#include "services/account/account_records.h"
#include "services/account/migration.h"
#include "services/account/security.h"
#include "services/errors.h"
#include "services/files/atomic_file.h"
#include "services/mesh/node_directory.h"
#include "vault/crypto.h"

#include <QFile>
#include <QSaveFile>

namespace orvane {

AccountSecrets::AccountSecrets(Platform platform, OrvaneIdentity identity, Router *router, const AppLock &lock,
                               QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_identity(std::move(identity)), m_router(router), m_lock(lock)
{
}

// The size counts characters, one decimal: a 1536-character payload reads "1.5 KB", an empty one
// "0.0 KB".
QString AccountSecrets::exportSizeFor(const QString &payload)
{
    return tr("%1 KB. Paste this into the new install's first-run screen.")
        .arg(double(payload.size()) / 1024.0, 0, 'f', 1);
}

void AccountSecrets::setBusy(bool on)
{
    // Emits only on a real change, so bindings are not woken for nothing.
    if (m_busy == on)
        return;
    m_busy = on;
    Q_EMIT busyChanged();
}

void AccountSecrets::setDialogError(const QString &text)
{
    if (m_dialogError == text)
        return;
    m_dialogError = text;
    Q_EMIT dialogErrorChanged();
}

void AccountSecrets::clearDialogError()
{
    setDialogError({});
}

void AccountSecrets::toast(const QString &message, bool err)
{
    // Without a router the message is dropped.
    if (m_router)
        m_router->toast(message, err);
}

void AccountSecrets::finish(const QString &action, bool ok)
{
    Q_EMIT actionFinished(action, ok);
}

void AccountSecrets::_setExportSample(const QString &payload)
{
    m_export = payload;
    Q_EMIT exportChanged();
}

// ---- password ----

void AccountSecrets::changePassword(const QString &current, const QString &next, const QString &confirm)
{
    // A second request while one is running is ignored, not queued.
    if (m_busy)
        return;
    // `size()` counts UTF-16 units, so "abcdefgh" passes and "abcdefg" is refused before any work
    // starts.
    if (next.size() < 8) {
        setDialogError(tr("New password must be at least 8 characters"));
        return;
    }
    if (next != confirm) {
        setDialogError(tr("New passwords don't match"));
        return;
    }
    // The task is not kept; its outcome comes back only through the signals and properties.
    _changePassword(current, next);
}

QCoro::Task<> AccountSecrets::_changePassword(QString current, QString next)
{
    // Platform and identity are copied into locals so the later steps never read members of a
    // controller that may be gone.
    QPointer self = this;
    setBusy(true);
    const Platform platform = m_platform;
    const OrvaneIdentity identity = m_identity;
    const QStringList nodes = NodeDirectory::seedUrls();
    // A wrong current password says so; anything else is not its fault.
    QString refusal;
    try {
        auto changing =
            OrvaneIdentity::changePassword(platform.secureStore, vault::Password(current), vault::Password(next));
        co_await changing;
    } catch (const vault::AuthenticationError &) {
        refusal = tr("Wrong current password");
    } catch (const std::exception &e) {
        refusal = errorText(e);
    }
    // A refusal stops everything: no fingerprint stash, no republish. The dialog stays open with
    // the error.
    if (!refusal.isEmpty()) {
        if (self) {
            setDialogError(refusal);
            setBusy(false);
            finish(QStringLiteral("password"), false);
        }
        co_return;
    }

    QString warning;
    try {
        Security security(platform.secureStore, platform.preferences, platform.localAuth);
        auto reading = security.bioLock();
        // The stash is rewritten only when the fingerprint lock reads as on.
        if (co_await reading) {
            // The stash follows the password, or the fingerprint would open nothing.
            auto stashing = security.savePwBioGated(next);
            co_await stashing;
        }
    } catch (const std::exception &e) {
        // This failure does not undo the new password; it only turns the closing toast into a
        // warning.
        warning = tr("Password changed, but the fingerprint unlock could not be updated: %1").arg(errorText(e));
    }
    // Both passwords are wiped only here, because `next` was still needed for the fingerprint
    // stash.
    vault::wipe(next);
    vault::wipe(current);

    // The copy of the account on the mesh is sealed under the old password
    // until it is published again.
    bool republished = true;
    std::optional<QString> nickname;
    try {
        auto saved = AccountRecords::savedHandle(platform.secureStore);
        nickname = co_await saved;
        // With no saved handle, or an empty one, nothing is published and `republished` stays
        // true, so no mesh warning is shown.
        if (nickname && !nickname->isEmpty()) {
            auto publishing = AccountRecords::publishAccount(platform.secureStore, identity, *nickname, nodes);
            republished = co_await publishing;
        }
    } catch (...) {
        republished = false;
    }
    // The password change already happened; only the reporting is skipped when the controller is
    // gone.
    if (!self)
        co_return;
    setBusy(false);
    setDialogError({});
    Q_EMIT dialogDone(QStringLiteral("password"));
    // The fingerprint warning outranks the mesh warning; only one toast is shown.
    if (!warning.isEmpty())
        toast(warning, true);
    else if (!republished)
        toast(tr("Password changed — but no node took the updated account, so the copy on the mesh "
                 "still opens with the old password. Change it again when a node is reachable."),
              true);
    else
        toast(tr("Password changed"));
    finish(QStringLiteral("password"), true);
}

// ---- confirmations, backup and export ----

QCoro::Task<bool> AccountSecrets::_confirm(QString reason, QString password)
{
    QPointer self = this;
    const Platform platform = m_platform;
    // With a device prompt the typed password plays no part; the prompt alone decides.
    if (m_lock.lockAvailable()) {
        Security security(platform.secureStore, platform.preferences, platform.localAuth);
        auto proving = security.prove(reason);
        const bool passed = co_await proving;
        if (!passed && self)
            toast(tr("Not verified"), true);
        co_return passed;
    }
    // No device prompt to ask: the account password stands in for it, checked
    // by opening the device's bundle (a slow derivation, on a worker).
    if (password.isEmpty()) {
        setDialogError(tr("Type your password to confirm it’s you"));
        co_return false;
    }
    bool passed = false;
    try {
        // Only an encrypted bundle can be checked; a missing or plain seed is reported as an
        // error.
        const auto stored = co_await platform.secureStore->read(keys::secretSeed);
        if (!stored || !OrvaneIdentity::_looksEncryptedBundle(*stored))
            throw StateError(tr("No encrypted bundle to export"));
        auto opening = OrvaneIdentity::_decryptSeed(*stored, vault::Password(password));
        const vault::SecretBytes seed = co_await opening;
        // Decrypting proves the password opens this device's bundle; comparing public keys proves
        // the bundle is the signed-in account. A bundle of another account decrypts yet fails
        // here.
        passed = OrvaneIdentity::fromSeed(seed).pubHex() == m_identity.pubHex();
        if (!passed && self)
            setDialogError(tr("This device holds another account"));
    } catch (const vault::AuthenticationError &) {
        if (self)
            setDialogError(tr("Wrong password"));
    } catch (const std::exception &e) {
        if (self)
            setDialogError(errorText(e));
    }
    vault::wipe(password);
    co_return passed;
}

void AccountSecrets::backup(const QString &password)
{
    if (m_busy)
        return;
    _backup(password, {});
}

void AccountSecrets::backupToFile(const QString &password, const QUrl &file)
{
    // An empty file URL is ignored without touching busy.
    if (m_busy || file.isEmpty())
        return;
    _backup(password, file);
}

QCoro::Task<> AccountSecrets::_backup(QString password, QUrl file)
{
    QPointer self = this;
    setBusy(true);
    setDialogError({});
    auto confirming = _confirm(tr("Confirm it’s you to export the backup"), password);
    const bool passed = co_await confirming;
    // Every await is followed by this check, since the dialog and its controller may close
    // meanwhile.
    if (!self)
        co_return;
    if (!passed) {
        setBusy(false);
        finish(QStringLiteral("backup"), false);
        co_return;
    }
    auto exporting = attempt(m_identity.exportEncryptedBundle(m_platform.secureStore));
    const Outcome<QString> bundle = co_await exporting;
    if (!self)
        co_return;
    if (!bundle) {
        setDialogError(bundle.error());
        setBusy(false);
        finish(QStringLiteral("backup"), false);
        co_return;
    }
    setBusy(false);
    // When saving fails, `saveSecret` has already toasted, and the dialog stays open because no
    // `dialogDone` is sent.
    if (!file.isEmpty()) {
        const bool saved = saveSecret(file, *bundle, QStringLiteral("backup"));
        if (saved)
            Q_EMIT dialogDone(QStringLiteral("backup"));
        finish(QStringLiteral("backup"), saved);
        co_return;
    }
    // The dialog closes before the share sheet opens, and the backup is reported done whatever
    // sharing does.
    Q_EMIT dialogDone(QStringLiteral("backup"));
    auto sharing = _shareSecret(*bundle, tr("My ORVANE encrypted backup"));
    co_await sharing;
    if (self)
        finish(QStringLiteral("backup"), true);
}

void AccountSecrets::exportAll(const QString &password)
{
    if (m_busy)
        return;
    _exportAll(password);
}

QCoro::Task<> AccountSecrets::_exportAll(QString password)
{
    QPointer self = this;
    setBusy(true);
    setDialogError({});
    auto confirming = _confirm(tr("Confirm it’s you to export everything"), password);
    const bool passed = co_await confirming;
    if (!self)
        co_return;
    if (!passed) {
        setBusy(false);
        finish(QStringLiteral("export"), false);
        co_return;
    }
    auto exporting = attempt(OrvaneMigration::exportPayload(m_platform.secureStore));
    const Outcome<QString> payload = co_await exporting;
    if (!self)
        co_return;
    // Busy is cleared before the failure toast, so the dialog can be used again at once.
    setBusy(false);
    if (!payload) {
        toast(tr("Export failed: %1").arg(payload.error()), true);
        finish(QStringLiteral("export"), false);
        co_return;
    }
    // The payload stays here until `forgetExport`, so copy, share and save all act on the same
    // text.
    m_export = *payload;
    Q_EMIT exportChanged();
    Q_EMIT dialogDone(QStringLiteral("export"));
    finish(QStringLiteral("export"), true);
}

QCoro::Task<> AccountSecrets::_shareSecret(QString text, QString subject)
{
    QPointer self = this;
    const Platform platform = m_platform;
    // Without a share sheet, or when it fails or has no target, the text goes
    // to the clipboard.
    bool copied = true;
    if (platform.shareSheet) {
        auto sharing = attempt(platform.shareSheet->shareText(text, subject));
        const Outcome<ShareSheet::Outcome> shared = co_await sharing;
        // No share sheet, a failed share, or a share that fell back to the clipboard all lead to
        // copying here.
        copied = !shared || *shared == ShareSheet::Outcome::CopiedToClipboard;
    }
    // Without a clipboard the text is neither copied nor toasted.
    if (copied && platform.clipboard) {
        // On the clipboard it is marked secret and does not stay there.
        platform.clipboard->setSecretText(text);
        if (self)
            toast(tr("No share target — copied to clipboard instead (cleared in a minute)"));
    }
}

void AccountSecrets::copyExport()
{
    // Nothing is toasted when there is no export to copy.
    if (m_export.isEmpty())
        return;
    if (m_platform.clipboard)
        m_platform.clipboard->setSecretText(m_export);
    toast(tr("Export copied"));
}

void AccountSecrets::shareExport()
{
    if (!m_export.isEmpty())
        _shareSecret(m_export, tr("ORVANE account export"));
}

void AccountSecrets::saveExportTo(const QUrl &file)
{
    if (m_export.isEmpty() || file.isEmpty())
        return;
    finish(QStringLiteral("save"), saveSecret(file, m_export, QStringLiteral("export")));
}

bool AccountSecrets::saveSecret(const QUrl &file, const QString &text, const QString &what)
{
    // A URL that is not a local file is used in its string form.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (path.isEmpty())
        return false;
    // Readable by this user alone from the moment it exists, and written
    // whole before it replaces an earlier file: a failure keeps that one.
    QByteArray bytes = text.toUtf8();
    const QString failure = writeFileAtomically(path, bytes, true);
    // The UTF-8 copy is wiped whether or not the write succeeded.
    vault::wipe(bytes);
    if (!failure.isEmpty()) {
        toast(tr("Couldn't save the %1: %2. Any earlier file there is unchanged.").arg(what, failure), true);
        return false;
    }
    // Any `what` other than "export" is labelled "Backup".
    toast(tr("%1 saved to %2").arg(what == QLatin1String("export") ? tr("Export") : tr("Backup"), path));
    return true;
}

void AccountSecrets::forgetExport()
{
    if (m_export.isEmpty())
        return;
    // Overwritten before clearing so the secret does not linger in memory; the signal then empties
    // both the text and the size line.
    vault::wipe(m_export);
    m_export.clear();
    Q_EMIT exportChanged();
}

} // namespace orvane
