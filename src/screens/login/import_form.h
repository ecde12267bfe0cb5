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

public:
    explicit ImportForm(LoginScreen &screen);

    bool confirmReplace() const { return !m_pendingImport.isEmpty(); }
    // The question asked before an import replaces another account.
    static QString importReplaceQuestion();

    Q_INVOKABLE void submit(); // import the payload
    Q_INVOKABLE void paste();  // the clipboard into the import field
    // The answers to confirmReplace.
    Q_INVOKABLE void replaceAnyway();
    Q_INVOKABLE void keepCurrentIdentity();
    // Drops an unanswered question (the form is left).
    void clearPendingImport();

Q_SIGNALS:
    void confirmReplaceChanged();

private:
    QCoro::Task<> _doImport(bool confirmed = false);

    LoginScreen &m_screen;
    // The payload waiting for confirmReplace's answer: it would replace
    // another account on this device.
    QString m_pendingImport;
};

} // namespace orvane
