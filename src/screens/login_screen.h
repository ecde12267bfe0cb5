#pragma once

#include "platform/platform.h"
#include "router.h"
#include "services/account_records.h"
#include "services/orvane_identity.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace orvane {

// The first and home screen: it looks at what the device holds and shows the
// form that fits — create an account, unlock (password or fingerprint),
// secure a legacy key, sign in by nickname from the mesh, or import an export
// payload. Every successful path opens the hub with the unlocked identity and
// waits for it to close, then shows the form that fits the store again.
class LoginScreen : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LoginController)
    QML_UNCREATABLE("made by the app at start")

public:
    enum Mode { Loading, Signup, Unlock, Migrate, Restore, Import };
    Q_ENUM(Mode)

private:
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    // The mode as a word ("loading", "signup", "unlock", "migrate", "restore",
    // "import") for the view.
    Q_PROPERTY(QString modeName READ modeName NOTIFY modeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool bioLockOn READ bioLockOn NOTIFY bioChanged)
    Q_PROPERTY(bool hasBioStash READ hasBioStash NOTIFY bioChanged)
    Q_PROPERTY(bool usePassword READ usePassword WRITE setUsePassword NOTIFY usePasswordChanged)
    // The unlock form offers the fingerprint button rather than the password.
    Q_PROPERTY(bool showFingerprint READ showFingerprint NOTIFY showFingerprintChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The four fields shared by the forms: text typed in one form is still
    // there when another shows the same field.
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY nicknameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY confirmChanged)
    Q_PROPERTY(QString importText READ importText WRITE setImportText NOTIFY importTextChanged)
    // A sign-in from the mesh opened an account, but keeping it would lose the
    // device's other identity, which no node has a copy of: the restore form
    // asks (message holds the question) before anything is replaced.
    Q_PROPERTY(bool confirmReplace READ confirmReplace NOTIFY confirmReplaceChanged)

public:
    LoginScreen(Platform platform, Router *router, QObject *parent = nullptr);
    ~LoginScreen() override;

    Mode mode() const { return m_mode; }
    QString modeName() const;
    bool busy() const { return m_busy; }
    bool bioLockOn() const { return m_bioLockOn; }
    bool hasBioStash() const { return m_hasBioStash; }
    bool usePassword() const { return m_usePassword; }
    void setUsePassword(bool on);
    bool showFingerprint() const { return m_bioLockOn && m_hasBioStash && !m_usePassword; }
    QString message() const { return m_message; }
    QString nickname() const { return m_nickname; }
    void setNickname(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString confirm() const { return m_confirm; }
    void setConfirm(const QString &text);
    QString importText() const { return m_importText; }
    void setImportText(const QString &text);
    bool confirmReplace() const { return m_pendingPull.has_value() || !m_pendingImport.isEmpty(); }

    // The question confirmReplace shows.
    static QString unbackedReplaceQuestion();
    // The question asked before an import replaces another account.
    static QString importReplaceQuestion();

    // The form for what the store holds.
    static Mode modeFor(IdentityState state);

    // ---- actions of the forms ----
    Q_INVOKABLE void unlock();      // password unlock
    Q_INVOKABLE void bioUnlock();   // fingerprint unlock
    Q_INVOKABLE void signup();      // create an account
    Q_INVOKABLE void migrate();     // secure a legacy key
    Q_INVOKABLE void restore();     // sign in by nickname from the mesh
    Q_INVOKABLE void importNow();   // import an export payload
    Q_INVOKABLE void pasteImport(); // the clipboard into the import field
    // The answers to confirmReplace: replace the device's identity with the
    // opened account, or keep it and stay on the form.
    Q_INVOKABLE void replaceAnyway();
    Q_INVOKABLE void keepCurrentIdentity();

    // ---- links ----
    Q_INVOKABLE void showRestore();           // "Sign in from a different account", "I already have an account"
    Q_INVOKABLE void showImport();            // "Move from another device"
    Q_INVOKABLE void backFromRestore();       // restore's "back": the form for a fresh look at the store
    Q_INVOKABLE void backFromImport();        // import's "back": sign-up
    Q_INVOKABLE void usePasswordInstead();    // "Use password instead"
    Q_INVOKABLE void useFingerprintInstead(); // "Use fingerprint instead"

    // The view hands over its window so the automatic fingerprint unlock can
    // start once the first frame after start-up has been drawn.
    Q_INVOKABLE void attachWindow(QObject *window);
    // A frame of this screen was drawn (the window reports it; tests call it).
    Q_INVOKABLE void frameDrawn();
    // Whether start-up asked for the fingerprint unlock after the next frame.
    bool autoBioPending() const { return m_autoBioArmed; }

    // A screen showing one form with sample state, for screenshots: it does
    // not look at the directory or the store. `busy` shows it mid-operation.
    static LoginScreen *_sample(Platform platform, Router *router, Mode mode, bool bioLockOn = false,
                                bool hasBioStash = false, const QString &message = {}, bool busy = false);
    // The sample's restore form as it asks before replacing an identity no
    // node holds (`incoming` stands for the account found on the mesh).
    void _askReplaceSample(OrvaneIdentity incoming);

Q_SIGNALS:
    void modeChanged();
    void busyChanged();
    void bioChanged();
    void usePasswordChanged();
    void showFingerprintChanged();
    void messageChanged();
    void nicknameChanged();
    void passwordChanged();
    void confirmChanged();
    void importTextChanged();
    void confirmReplaceChanged();
    // Start-up finished and a form is shown.
    void ready();
    // The hub closed and the login form is back (tests wait on it).
    void returnedFromHub();

private:
    struct NoBoot {};
    LoginScreen(Platform platform, Router *router, NoBoot);

    QCoro::Task<> _boot();
    QCoro::Task<> _doUnlock();
    QCoro::Task<> _doBioUnlock();
    QCoro::Task<> _doSignup();
    QCoro::Task<> _doMigrate();
    QCoro::Task<> _createOrSecure(bool legacy);
    QCoro::Task<> _doRestore();
    // Keeps a pulled account on the device, saves the nickname it was found
    // by and opens the hub.
    QCoro::Task<> _keepRestored(AccountRecords::PulledAccount account, QString password);
    QCoro::Task<> _doReplaceAnyway();
    void clearPendingPull();
    void clearPendingImport();
    QCoro::Task<> _doImport(bool confirmed = false);
    QCoro::Task<> _backToStoredForm();
    // Opens the hub with the identity, waits for it to close, then shows the
    // form that fits the store. Returns false when the screen went away.
    QCoro::Task<bool> _goHub(OrvaneIdentity identity);
    // Starts the storage peer when the user left it on.
    static QCoro::Task<> _resumePeer(Platform platform);
    // The one place that knows which screen the hub is.
    QCoro::Task<QVariant> _pushHub(OrvaneIdentity identity);

    void _flash(const QString &text);
    void setMode(Mode mode);
    void setBusy(bool on);
    void setMessage(const QString &text);
    void setBio(bool lockOn, bool stash);
    void emitFingerprintIfChanged(bool before);

    Platform m_platform;
    Router *m_router;
    QPointer<QQuickWindow> m_window;

    Mode m_mode = Loading;
    bool m_busy = false;
    bool m_bioLockOn = false;
    bool m_hasBioStash = false;
    bool m_usePassword = false;
    bool m_autoBioArmed = false;
    QString m_message;
    QString m_nickname;
    QString m_password;
    QString m_confirm;
    QString m_importText;
    // An import waiting for confirmReplace's answer: the payload would replace
    // another account on this device.
    QString m_pendingImport;
    // The account waiting for confirmReplace's answer, and the password that
    // opened it.
    std::optional<AccountRecords::PulledAccount> m_pendingPull;
    QString m_pendingPassword;
};

} // namespace orvane
