#pragma once

#include "account_secrets.h"
#include "app_lock.h"
#include "platform/platform.h"
#include "screens/router.h"
#include "services/account/orvane_identity.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

// Everything about the account and the device that is not about one being:
// the app lock and the password, the brain, the nickname, the public key,
// the backup and the move to a new device, opening a being by id, the storage
// peer, the map pin, signing out, and the About panel.
//
// The screen closes with nothing (back), "__signout__", or a being id. The
// app lock and the dialogs that touch the account's secrets have controllers
// of their own (appLock, secrets).
class SettingsScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsController)
    QML_UNCREATABLE("made by the hub")

    Q_PROPERTY(orvane::AppLock *appLock READ appLock CONSTANT)
    Q_PROPERTY(orvane::AccountSecrets *secrets READ secrets CONSTANT)
    Q_PROPERTY(QString nicknameTitle READ nicknameTitle NOTIFY nicknameChanged)
    Q_PROPERTY(QString nicknameSubtitle READ nicknameSubtitle NOTIFY nicknameChanged)
    Q_PROPERTY(QString nickname READ nickname NOTIFY nicknameChanged)
    Q_PROPERTY(QString signInTag READ signInTag NOTIFY nicknameChanged)
    Q_PROPERTY(QString pubHex READ pubHex CONSTANT)
    Q_PROPERTY(QString nodeLabel READ nodeLabel CONSTANT)
    Q_PROPERTY(QString nodesLine READ nodesLine CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(QString mapSite READ mapSite CONSTANT)
    Q_PROPERTY(bool mapEnabled READ mapEnabled NOTIFY mapChanged)
    Q_PROPERTY(QString mapLabel READ mapLabel NOTIFY mapChanged)

public:
    static inline const QString signOutResult = QStringLiteral("__signout__");

    SettingsScreen(Platform platform, OrvaneIdentity identity, QString nodeLabel, QString nodeUrl, Router *router,
                   QObject *parent = nullptr);

    // "{nickname}#{disc}", or "(no nickname yet) · #{disc}".
    static QString signInTagFor(const std::optional<QString> &nickname, const QString &disc);
    // The URL of a seed node's label; the connected node's own URL otherwise.
    static QString peerNodeFor(const QString &label, const QString &connectedUrl);

    AppLock *appLock() const { return m_lock; }
    AccountSecrets *secrets() const { return m_secrets; }
    QString nickname() const { return m_nickname.value_or(QString()); }
    QString nicknameTitle() const;
    QString nicknameSubtitle() const;
    QString signInTag() const { return signInTagFor(m_nickname, m_identity.disc()); }
    QString pubHex() const { return m_identity.pubHex(); }
    QString nodeLabel() const { return m_nodeLabel; }
    QString nodesLine() const;
    QString versionLine() const;
    QString mapSite() const;
    bool mapEnabled() const { return m_mapEnabled; }
    QString mapLabel() const { return m_mapLabel; }
    bool nicknameLoaded() const { return m_nicknameLoaded; }

    // Checks the typed nickname: empty when it will do (the change then
    // starts), else the dialog's error line.
    Q_INVOKABLE QString saveNickname(const QString &text);
    Q_INVOKABLE void copyKey();
    Q_INVOKABLE void shareKey();
    // Trims and normalises; a non-empty id closes the screen with it.
    Q_INVOKABLE void openById(const QString &text);
    // Reads the stored opt-in (mapEnabled, mapLabel) before the dialog opens.
    Q_INVOKABLE void loadMapOptIn();
    // Empty when saved (the dialog closes), else the error line.
    Q_INVOKABLE QString saveMapOptIn(bool on, const QString &label);
    Q_INVOKABLE void openBrain();
    Q_INVOKABLE void openPeer();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void back();

    QCoro::Task<> _start();

Q_SIGNALS:
    void nicknameChanged();
    void mapChanged();
    // The dialog of this name ("password", "backup", "export") has done its
    // work and may close.
    void dialogDone(const QString &name);
    // An action ended (tests wait on it): its name and whether it did its work.
    // The app lock's and the secrets' own actions end here too.
    void actionFinished(const QString &action, bool ok);

private:
    QCoro::Task<> _changeNickname(QString text);
    void toast(const QString &message, bool err = false);
    void finish(const QString &action, bool ok);

    Platform m_platform;
    OrvaneIdentity m_identity;
    QString m_nodeLabel;
    QString m_nodeUrl;
    Router *m_router;

    AppLock *m_lock;
    AccountSecrets *m_secrets;
    std::optional<QString> m_nickname;
    bool m_nicknameLoaded = false;
    bool m_mapEnabled = false;
    QString m_mapLabel;
};

} // namespace orvane
