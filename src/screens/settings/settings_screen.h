#pragma once

#include "platform/platform.h"
#include "screens/router.h"
#include "services/orvane_identity.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

// Everything about the account and the device that is not about one being:
// the app lock and the password, the brain, the nickname, the public key,
// the backup and the move to a new device, opening a being by id, the storage
// peer, the map pin, signing out, and the About panel.
//
// The screen closes with nothing (back), "__signout__", or a being id.
// Dialog actions that wait report through `busy`, `dialogError` and
// dialogDone(name); the view closes a dialog only on dialogDone.
class SettingsScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsController)
    QML_UNCREATABLE("made by the hub")

    Q_PROPERTY(bool lockLoading READ lockLoading NOTIFY lockChanged)
    Q_PROPERTY(bool lockOn READ lockOn NOTIFY lockChanged)
    Q_PROPERTY(bool lockBusy READ lockBusy NOTIFY lockChanged)
    // Whether this device has a prompt (fingerprint, face, device PIN) the
    // app can ask; without one the switch is disabled with lockNote saying why,
    // and confirmations ask for the account password instead.
    Q_PROPERTY(bool lockAvailable READ lockAvailable NOTIFY lockChanged)
    Q_PROPERTY(QString lockNote READ lockNote NOTIFY lockChanged)
    Q_PROPERTY(QString nicknameTitle READ nicknameTitle NOTIFY nicknameChanged)
    Q_PROPERTY(QString nicknameSubtitle READ nicknameSubtitle NOTIFY nicknameChanged)
    Q_PROPERTY(QString nickname READ nickname NOTIFY nicknameChanged)
    Q_PROPERTY(QString signInTag READ signInTag NOTIFY nicknameChanged)
    Q_PROPERTY(QString pubHex READ pubHex CONSTANT)
    Q_PROPERTY(QString nodeLabel READ nodeLabel CONSTANT)
    Q_PROPERTY(QString nodesLine READ nodesLine CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(QString mapSite READ mapSite CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString dialogError READ dialogError NOTIFY dialogErrorChanged)
    Q_PROPERTY(QString exportText READ exportText NOTIFY exportChanged)
    Q_PROPERTY(QString exportSizeLine READ exportSizeLine NOTIFY exportChanged)
    Q_PROPERTY(bool mapEnabled READ mapEnabled NOTIFY mapChanged)
    Q_PROPERTY(QString mapLabel READ mapLabel NOTIFY mapChanged)

public:
    static inline const QString signOutResult = QStringLiteral("__signout__");

    SettingsScreen(Platform platform, OrvaneIdentity identity, QString nodeLabel, QString nodeUrl, Router *router,
                   QObject *parent = nullptr);

    // "{nickname}#{disc}", or "(no nickname yet) · #{disc}".
    static QString signInTagFor(const std::optional<QString> &nickname, const QString &disc);
    // "{size} KB. Paste this into the new install's first-run screen.": the
    // length in characters divided by 1024, one decimal.
    static QString exportSizeFor(const QString &payload);
    // The URL of a seed node's label; the connected node's own URL otherwise.
    static QString peerNodeFor(const QString &label, const QString &connectedUrl);

    bool lockLoading() const { return m_lockLoading; }
    bool lockOn() const { return m_lockOn; }
    bool lockBusy() const { return m_lockBusy; }
    bool lockAvailable() const { return m_lockAvailable; }
    QString lockNote() const;
    QString nickname() const { return m_nickname.value_or(QString()); }
    QString nicknameTitle() const;
    QString nicknameSubtitle() const;
    QString signInTag() const { return signInTagFor(m_nickname, m_identity.disc()); }
    QString pubHex() const { return m_identity.pubHex(); }
    QString nodeLabel() const { return m_nodeLabel; }
    QString nodesLine() const;
    QString versionLine() const;
    QString mapSite() const;
    bool busy() const { return m_busy; }
    QString dialogError() const { return m_dialogError; }
    QString exportText() const { return m_export; }
    QString exportSizeLine() const { return exportSizeFor(m_export); }
    bool mapEnabled() const { return m_mapEnabled; }
    QString mapLabel() const { return m_mapLabel; }
    bool nicknameLoaded() const { return m_nicknameLoaded; }

    Q_INVOKABLE void setLock(bool on);
    Q_INVOKABLE void changePassword(const QString &current, const QString &next, const QString &confirm);
    // Checks the typed nickname: empty when it will do (the change then
    // starts), else the dialog's error line.
    Q_INVOKABLE QString saveNickname(const QString &text);
    Q_INVOKABLE void copyKey();
    Q_INVOKABLE void shareKey();
    // Backup and export confirm with the device prompt, or with the account
    // password where the device has none (`password` is then checked).
    Q_INVOKABLE void backup(const QString &password);
    Q_INVOKABLE void exportAll(const QString &password);
    Q_INVOKABLE void copyExport();
    Q_INVOKABLE void shareExport();
    Q_INVOKABLE void saveExportTo(const QUrl &file);
    Q_INVOKABLE void forgetExport();
    // Trims and normalises; a non-empty id closes the screen with it.
    Q_INVOKABLE void openById(const QString &text);
    // Reads the stored opt-in (mapEnabled, mapLabel) before the dialog opens.
    Q_INVOKABLE void loadMapOptIn();
    // Empty when saved (the dialog closes), else the error line.
    Q_INVOKABLE QString saveMapOptIn(bool on, const QString &label);
    Q_INVOKABLE void clearDialogError();
    Q_INVOKABLE void openBrain();
    Q_INVOKABLE void openPeer();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void back();

    // Sample state for the screenshot command, no network.
    void _loadSample(bool lockOn, const QString &nickname);
    void _setExportSample(const QString &payload);

    QCoro::Task<> _start();

Q_SIGNALS:
    void lockChanged();
    void nicknameChanged();
    void busyChanged();
    void dialogErrorChanged();
    void exportChanged();
    void mapChanged();
    // The dialog of this name ("password", "backup", "export") has done its
    // work and may close.
    void dialogDone(const QString &name);
    // An action ended (tests wait on it): its name and whether it did its work.
    void actionFinished(const QString &action, bool ok);

private:
    QCoro::Task<> _toggleLock(bool on);
    QCoro::Task<> _changePassword(QString current, QString next);
    QCoro::Task<> _changeNickname(QString text);
    QCoro::Task<> _backup(QString password);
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
    QString m_nodeLabel;
    QString m_nodeUrl;
    Router *m_router;

    bool m_lockLoading = true;
    bool m_lockOn = false;
    bool m_lockBusy = false;
    bool m_lockAvailable = false;
    std::optional<QString> m_nickname;
    bool m_nicknameLoaded = false;
    bool m_busy = false;
    QString m_dialogError;
    QString m_export;
    bool m_mapEnabled = false;
    QString m_mapLabel;
};

} // namespace orvane
