#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class LoginScreen;

// Move from another device: the export payload pasted into the shared import
// field is written to this device's stores, and the form for what they now
// hold shows. A payload that would replace another account here asks first
// (confirmReplace).
class ImportForm : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ImportController)
    QML_UNCREATABLE("made by the login screen")

    Q_PROPERTY(bool confirmReplace READ confirmReplace NOTIFY confirmReplaceChanged)
    // This device keeps the account's secrets in the app's own file (no
    // keyring answered), and the payload carries one sealed there under the
    // account: the form asks for the account's password (the screen's
    // shared password field) before it imports.
    Q_PROPERTY(bool needsPassword READ needsPassword NOTIFY needsPasswordChanged)

public:
    explicit ImportForm(LoginScreen &screen);

    bool confirmReplace() const { return !m_pendingImport.isEmpty(); }
    bool needsPassword() const { return m_needsPassword; }
    // Why the password is asked for, in the message line.
    static QString passwordQuestion();
    // The question asked before an import replaces another account.
    static QString importReplaceQuestion();

    Q_INVOKABLE void submit(); // import the payload
    Q_INVOKABLE void paste();  // the clipboard into the import field
    // The answers to confirmReplace.
    Q_INVOKABLE void replaceAnyway();
    Q_INVOKABLE void keepCurrentIdentity();
    // Drops an unanswered question (the form is left).
    void clearPendingImport();
    // The form is left: no question, no password asked for.
    void leave();

Q_SIGNALS:
    void confirmReplaceChanged();
    void needsPasswordChanged();

private:
    QCoro::Task<> _doImport(bool confirmed = false);
    void setNeedsPassword(bool on);

    LoginScreen &m_screen;
    // The payload waiting for confirmReplace's answer: it would replace
    // another account on this device.
    QString m_pendingImport;
    bool m_needsPassword = false;
};

} // namespace orvane
