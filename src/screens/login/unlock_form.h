#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace orvane {

class LoginScreen;

// The login screen's unlock form: the password, or the fingerprint where the
// app lock is on and its stash is there. Start-up may ask for the fingerprint
// unlock at once; it then waits for the first frame to be drawn, so the
// prompt never comes over an empty window.
class UnlockForm : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(UnlockController)
    QML_UNCREATABLE("made by the login screen")

    Q_PROPERTY(bool bioLockOn READ bioLockOn NOTIFY bioChanged)
    Q_PROPERTY(bool hasBioStash READ hasBioStash NOTIFY bioChanged)
    Q_PROPERTY(bool usePassword READ usePassword WRITE setUsePassword NOTIFY usePasswordChanged)
    // The form offers the fingerprint button rather than the password.
    Q_PROPERTY(bool showFingerprint READ showFingerprint NOTIFY showFingerprintChanged)
    // The device's prompt is the computer's own password (polkit) rather
    // than a phone's fingerprint: the texts name what is asked for.
    Q_PROPERTY(bool systemPrompt READ systemPrompt CONSTANT)

public:
    explicit UnlockForm(LoginScreen &screen);

    bool bioLockOn() const { return m_bioLockOn; }
    bool hasBioStash() const { return m_hasBioStash; }
    bool usePassword() const { return m_usePassword; }
    void setUsePassword(bool on);
    bool showFingerprint() const { return m_bioLockOn && m_hasBioStash && !m_usePassword; }
    bool systemPrompt() const;

    Q_INVOKABLE void submit();                // password unlock
    Q_INVOKABLE void bioUnlock();             // fingerprint unlock
    Q_INVOKABLE void usePasswordInstead();    // "Use password instead"
    Q_INVOKABLE void useFingerprintInstead(); // "Use fingerprint instead"

    // The view hands over its window so the automatic fingerprint unlock can
    // start once the first frame after start-up has been drawn.
    Q_INVOKABLE void attachWindow(QObject *window);
    // A frame of this screen was drawn (the window reports it; tests call it).
    Q_INVOKABLE void frameDrawn();
    // Whether start-up asked for the fingerprint unlock after the next frame.
    bool autoBioPending() const { return m_autoBioArmed; }

    // What start-up found: the lock and its stash, and whether the
    // fingerprint unlock starts after the next frame.
    void setBio(bool lockOn, bool stash);
    void armAutoBio(bool on);

Q_SIGNALS:
    void bioChanged();
    void usePasswordChanged();
    void showFingerprintChanged();

private:
    QCoro::Task<> _doUnlock();
    QCoro::Task<> _doBioUnlock();
    void emitFingerprintIfChanged(bool before);

    LoginScreen &m_screen;
    QPointer<QQuickWindow> m_window;
    bool m_bioLockOn = false;
    bool m_hasBioStash = false;
    bool m_usePassword = false;
    bool m_autoBioArmed = false;
};

} // namespace orvane
