#pragma once

#include <QString>

#include <stdexcept>

namespace orvane {

// What went wrong with a keyring, in the terms the user can act on. Screens
// offer a retry and, where the store can, the app's own encrypted file.
enum class StoreTrouble {
    Other,          // anything else (a preference file, a full disk, …)
    NoKeyring,      // no keyring service, or none QtKeychain can use
    KeyringLocked,  // locked, and the unlock prompt was dismissed or denied
    NoLoginKeyring, // the keyring has no "login" (default) collection to write to
    NoAnswer,       // the keyring did not answer in time
    ConnectionLost, // the keyring restarted under us: our session with it is gone
    Refused,        // the keyring said no for a reason of its own
};

// A failure of the device's secure store or preference store. Callers let it
// propagate unchanged; screens show its message, which says what happened
// and what to do. The service's own words, when there are any, are kept
// apart in detail() for a details line and the log, never as the message.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
    StoreError(StoreTrouble trouble, const QString &message, QString detail)
        : std::runtime_error(message.toStdString()), m_trouble(trouble), m_detail(std::move(detail))
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
    StoreTrouble trouble() const { return m_trouble; }
    QString detail() const { return m_detail; }

private:
    StoreTrouble m_trouble = StoreTrouble::Other;
    QString m_detail;
};

} // namespace orvane
