#pragma once

#include "services/account/account_records.h"
#include "services/account/orvane_identity.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class LoginScreen;

// Sign in from the mesh by nickname (or full tag) and password. An account
// found there replaces this device's identity; when that identity is one no
// node has a copy of, the form asks first (confirmReplace) and the user
// replaces it or keeps it.
class RestoreForm : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RestoreController)
    QML_UNCREATABLE("made by the login screen")

    Q_PROPERTY(bool confirmReplace READ confirmReplace NOTIFY confirmReplaceChanged)

public:
    explicit RestoreForm(LoginScreen &screen);

    bool confirmReplace() const { return m_pendingPull.has_value(); }
    // The question confirmReplace shows.
    static QString unbackedReplaceQuestion();

    Q_INVOKABLE void submit();
    // The answers to confirmReplace: replace the device's identity with the
    // opened account, or keep it and stay on the form.
    Q_INVOKABLE void replaceAnyway();
    Q_INVOKABLE void keepCurrentIdentity();
    // Drops an unanswered question (the form is left).
    void clearPendingPull();

    // The sample's form as it asks before replacing an identity no node
    // holds (`incoming` stands for the account found on the mesh).
    void _askReplaceSample(OrvaneIdentity incoming);

Q_SIGNALS:
    void confirmReplaceChanged();

private:
    QCoro::Task<> _doRestore();
    QCoro::Task<> _doReplaceAnyway();
    // Keeps a pulled account on the device, saves the nickname it was found
    // by and opens the hub.
    QCoro::Task<> _keepRestored(AccountRecords::PulledAccount account, QString password);

    LoginScreen &m_screen;
    // The account waiting for confirmReplace's answer, and the password that
    // opened it.
    std::optional<AccountRecords::PulledAccount> m_pendingPull;
    QString m_pendingPassword;
};

} // namespace orvane
