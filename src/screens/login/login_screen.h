#pragma once

#include "import_form.h"
#include "new_account_form.h"
#include "platform/platform.h"
#include "restore_form.h"
#include "screens/attempt.h"
#include "screens/router.h"
#include "services/account/orvane_identity.h"
#include "unlock_form.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace orvane {

// The first and home screen: it looks at what the device holds and shows the
// form that fits — create an account, unlock (password or fingerprint),
// secure a legacy key, sign in by nickname from the mesh, or import an export
// payload. Every successful path opens the hub with the unlocked identity and
// waits for it to close, then shows the form that fits the store again.
//
// The screen owns what the forms share: which one shows, the busy flag, the
// status line, the typed fields and the way to the hub. Each form's own
// actions live in its controller (unlockForm, signupForm, …).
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
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // The four fields shared by the forms: text typed in one form is still
    // there when another shows the same field.
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY nicknameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY confirmChanged)
    Q_PROPERTY(QString importText READ importText WRITE setImportText NOTIFY importTextChanged)
    // The sign-in or the import waits for the user's answer before it
    // replaces what this device holds (message holds the question).
    Q_PROPERTY(bool confirmReplace READ confirmReplace NOTIFY confirmReplaceChanged)
    // The secure store failed: what happened and what to do (empty when it
    // did not), the service's own words for a details line, and the ways on.
    // Shown in place, once: no toast repeats it.
    Q_PROPERTY(QString storeTrouble READ storeTrouble NOTIFY storeChanged)
    Q_PROPERTY(QString storeDetail READ storeDetail NOTIFY storeChanged)
    Q_PROPERTY(bool canUseOwnFile READ canUseOwnFile NOTIFY storeChanged)
    // Start-up still waits for the store past the grace period: the view says
    // so, and (until the user chooses to keep waiting) offers the own file.
    Q_PROPERTY(bool storeWaiting READ storeWaiting NOTIFY storeChanged)
    Q_PROPERTY(bool storeChoiceShown READ storeChoiceShown NOTIFY storeChanged)
    Q_PROPERTY(orvane::UnlockForm *unlockForm READ unlockForm CONSTANT)
    Q_PROPERTY(orvane::NewAccountForm *signupForm READ signupForm CONSTANT)
    Q_PROPERTY(orvane::NewAccountForm *migrateForm READ migrateForm CONSTANT)
    Q_PROPERTY(orvane::RestoreForm *restoreForm READ restoreForm CONSTANT)
    Q_PROPERTY(orvane::ImportForm *importForm READ importForm CONSTANT)

public:
    LoginScreen(Platform platform, Router *router, QObject *parent = nullptr);
    ~LoginScreen() override;

    Mode mode() const { return m_mode; }
    QString modeName() const;
    bool busy() const { return m_busy; }
    QString message() const { return m_message; }
    QString nickname() const { return m_nickname; }
    void setNickname(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString confirm() const { return m_confirm; }
    void setConfirm(const QString &text);
    QString importText() const { return m_importText; }
    void setImportText(const QString &text);
    bool confirmReplace() const { return m_restore->confirmReplace() || m_import->confirmReplace(); }

    QString storeTrouble() const { return m_storeTrouble; }
    QString storeDetail() const { return m_storeDetail; }
    bool canUseOwnFile() const;
    bool storeWaiting() const { return m_storeWaiting; }
    bool storeChoiceShown() const { return m_storeWaiting && !m_keepWaiting; }

    // After how long start-up says it waits for the store, and when it gives
    // up on it (the store's own calls may never end).
    void setStoreTimings(std::chrono::milliseconds grace, std::chrono::milliseconds deadline);

    UnlockForm *unlockForm() const { return m_unlock; }
    NewAccountForm *signupForm() const { return m_signup; }
    NewAccountForm *migrateForm() const { return m_migrate; }
    RestoreForm *restoreForm() const { return m_restore; }
    ImportForm *importForm() const { return m_import; }

    // The form for what the store holds.
    static Mode modeFor(IdentityState state);

    // ---- links ----
    Q_INVOKABLE void showRestore();     // "Sign in from a different account", "I already have an account"
    Q_INVOKABLE void showImport();      // "Move from another device"
    Q_INVOKABLE void backFromRestore(); // restore's "back": the form for a fresh look at the store
    Q_INVOKABLE void backFromImport();  // import's "back": sign-up

    // ---- the secure store's trouble ----
    // A fresh connection to the store, then what failed, again.
    Q_INVOKABLE void retryStore();
    // The app's own encrypted file from now on, then a fresh look at it.
    Q_INVOKABLE void useOwnFile();
    // Start-up keeps waiting for the store; the choice goes away.
    Q_INVOKABLE void keepWaiting();

    // A screen showing one form with sample state, for screenshots: it does
    // not look at the directory or the store. `busy` shows it mid-operation.
    static LoginScreen *_sample(Platform platform, Router *router, Mode mode, bool bioLockOn = false,
                                bool hasBioStash = false, const QString &message = {}, bool busy = false);

Q_SIGNALS:
    void modeChanged();
    void busyChanged();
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
    void storeChanged();

private:
    // The forms share the screen's state through these.
    friend class UnlockForm;
    friend class NewAccountForm;
    friend class RestoreForm;
    friend class ImportForm;

    struct NoBoot {};
    LoginScreen(Platform platform, Router *router, NoBoot);
    void makeForms();

    QCoro::Task<> _boot();
    // Opens the hub with the identity, waits for it to close, then shows the
    // form that fits the store. Returns false when the screen went away.
    QCoro::Task<bool> _goHub(OrvaneIdentity identity);
    // Starts the storage peer when the user left it on.
    static QCoro::Task<> _resumePeer(Platform platform);
    // The one place that knows which screen the hub is.
    QCoro::Task<QVariant> _pushHub(OrvaneIdentity identity);

    // The status line and an error toast.
    void _flash(const QString &text);
    // A failed operation: the store's trouble in place (with `retry` for the
    // Retry), anything else flashed after `prefix`.
    template <typename T> void _failed(const Outcome<T> &outcome, const QString &prefix, std::function<void()> retry)
    {
        if (const auto &store = outcome.storeFailure(); store && store->trouble != StoreTrouble::Other)
            _storeFailed(*store, std::move(retry));
        else
            _flash(prefix + outcome.error());
    }
    void _storeFailed(const StoreFailure &failure, std::function<void()> retry);
    void _clearStoreTrouble();
    QCoro::Task<> _retryStore();
    QCoro::Task<> _useOwnFile();
    void setStoreWaiting(bool on);
    void setMode(Mode mode);
    void setBusy(bool on);
    void setMessage(const QString &text);

    Platform m_platform;
    Router *m_router;

    Mode m_mode = Loading;
    bool m_busy = false;
    QString m_message;
    QString m_nickname;
    QString m_password;
    QString m_confirm;
    QString m_importText;

    UnlockForm *m_unlock = nullptr;
    NewAccountForm *m_signup = nullptr;
    NewAccountForm *m_migrate = nullptr;
    RestoreForm *m_restore = nullptr;
    ImportForm *m_import = nullptr;

    QString m_storeTrouble;
    QString m_storeDetail;
    std::function<void()> m_retry;
    bool m_storeWaiting = false;
    bool m_keepWaiting = false;
    // Each start-up run has a number; a run that was given up on (deadline,
    // own file) drops whatever its late calls bring.
    int m_bootRun = 0;
    QTimer m_grace;
    QTimer m_deadline;
};

} // namespace orvane
