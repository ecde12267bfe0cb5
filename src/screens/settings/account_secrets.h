#pragma once

#include "platform/platform.h"
#include "screens/router.h"
#include "services/account/orvane_identity.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class AppLock;

// The settings' dialogs that touch the account's secrets: changing the
// password, the encrypted backup, and the export that moves the whole account
// to a new device. Their actions wait, and report through `busy`,
// `dialogError` and dialogDone(name); the view closes a dialog only on
// dialogDone.
class AccountSecrets : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountSecretsController)
    QML_UNCREATABLE("made by the settings screen")

    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString dialogError READ dialogError NOTIFY dialogErrorChanged)
    Q_PROPERTY(QString exportText READ exportText NOTIFY exportChanged)
    Q_PROPERTY(QString exportSizeLine READ exportSizeLine NOTIFY exportChanged)

public:
    // `lock` says whether the device has a prompt to confirm with.
    AccountSecrets(Platform platform, OrvaneIdentity identity, Router *router, const AppLock &lock, QObject *parent);

    // "{size} KB. Paste this into the new install's first-run screen.": the
    // length in characters divided by 1024, one decimal.
    static QString exportSizeFor(const QString &payload);

    bool busy() const { return m_busy; }
    QString dialogError() const { return m_dialogError; }
    QString exportText() const { return m_export; }
    QString exportSizeLine() const { return exportSizeFor(m_export); }

    Q_INVOKABLE void changePassword(const QString &current, const QString &next, const QString &confirm);
    // Backup and export confirm with the device prompt, or with the account
    // password where the device has none (`password` is then checked).
    Q_INVOKABLE void backup(const QString &password);
    // The same backup written to `file` (owner-only) instead of shared.
    Q_INVOKABLE void backupToFile(const QString &password, const QUrl &file);
    Q_INVOKABLE void exportAll(const QString &password);
    Q_INVOKABLE void copyExport();
    Q_INVOKABLE void shareExport();
    Q_INVOKABLE void saveExportTo(const QUrl &file);
    Q_INVOKABLE void forgetExport();
    Q_INVOKABLE void clearDialogError();

    // Sample state for the screenshot command.
    void _setExportSample(const QString &payload);

Q_SIGNALS:
    void busyChanged();
    void dialogErrorChanged();
    void exportChanged();
    // The dialog of this name ("password", "backup", "export") has done its
    // work and may close.
    void dialogDone(const QString &name);
    // An action ended: its name and whether it did its work.
    void actionFinished(const QString &action, bool ok);

private:
    QCoro::Task<> _changePassword(QString current, QString next);
    // Shares the backup, or saves it to `file` when one is given.
    QCoro::Task<> _backup(QString password, QUrl file);
    // Writes a secret to `file`, readable by this user alone, replacing
    // what was there only once all of it is written; toasts the outcome
    // (`what`: "export", "backup").
    bool saveSecret(const QUrl &file, const QString &text, const QString &what);
    QCoro::Task<> _exportAll(QString password);
    QCoro::Task<> _shareSecret(QString text, QString subject);
    // The device prompt with `reason`, or the account password where the
    // device has no prompt. Sets the dialog's error line when not passed.
    QCoro::Task<bool> _confirm(QString reason, QString password);
    void setBusy(bool on);
    void setDialogError(const QString &text);
    void toast(const QString &message, bool err = false);
    void finish(const QString &action, bool ok);

    Platform m_platform;
    OrvaneIdentity m_identity;
    Router *m_router;
    const AppLock &m_lock;
    bool m_busy = false;
    QString m_dialogError;
    QString m_export;
};

} // namespace orvane
