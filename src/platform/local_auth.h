#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace orvane {

// Biometric or device-credential confirmation (fingerprint, face, device PIN).
class LocalAuth {
public:
    enum class Outcome { Passed, Failed, Cancelled };
    // What the prompt asks for, so the app's texts can name it.
    enum class Kind {
        Biometric,      // a phone's fingerprint or face, or its PIN
        SystemPassword, // the computer's login password (or a fingerprint its PAM takes)
    };

    struct Options {
        bool biometricOnly = false;  // false: the device PIN/pattern/password is accepted too
        bool stickyAuth = true;      // the prompt survives a brief switch away from the app
        bool useErrorDialogs = true; // the platform may show its own error dialogs
    };

    virtual ~LocalAuth() = default;

    // Whether the device offers any local authentication at all.
    virtual QCoro::Task<bool> isSupported() = 0;
    // Shows the platform prompt with the reason text. Throws on a platform error.
    virtual QCoro::Task<Outcome> authenticate(QString reason, Options options) = 0;
    virtual Kind kind() const { return Kind::Biometric; }
};

using LocalAuthPtr = std::shared_ptr<LocalAuth>;

} // namespace orvane
