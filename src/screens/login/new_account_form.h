#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class LoginScreen;

// The forms that make an account on this device: sign-up mints a new
// identity, and the secure form seals a legacy key under a password. Both
// then keep the nickname, publish the account and open the hub; they differ
// only in how the identity comes to be and in their texts.
class NewAccountForm : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NewAccountController)
    QML_UNCREATABLE("made by the login screen")

public:
    enum class Kind { Signup, SecureLegacy };
    NewAccountForm(LoginScreen &screen, Kind kind);

    // Creates the account (or secures the key) from the shared fields.
    Q_INVOKABLE void submit();

private:
    QCoro::Task<> _createOrSecure();

    LoginScreen &m_screen;
    const Kind m_kind;
};

} // namespace orvane
