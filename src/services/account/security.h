#pragma once

#include "platform/local_auth.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace orvane {

// The app lock: the password stashed in the secure store behind the device's
// own authentication, the lock flag, and the confirmation prompt that guards
// sensitive actions.
class Security {
public:
    Security(SecureStorePtr secureStore, PreferenceStorePtr preferences, LocalAuthPtr localAuth);

    static inline const QString unlockReason = QStringLiteral("Unlock ORVANE");

    QCoro::Task<bool> bioLock();
    QCoro::Task<> setBioLock(bool on);
    QCoro::Task<bool> hasBioStash();
    // Shows no prompt: callers prompt first where their flow needs it.
    QCoro::Task<> savePwBioGated(QString password);
    QCoro::Task<> clearPwBioGated();
    // The confirmation prompt. True when passed, or when the device has no
    // local authentication at all; false on cancel, failure or any error.
    QCoro::Task<bool> prove(QString reason);
    // The stash, released only after a passed prompt; nothing otherwise
    // (including on a device without local authentication).
    QCoro::Task<std::optional<QString>> readPwAfterBio();
    // The stash without a prompt: only for the background storage peer,
    // which has no screen to prompt on.
    static QCoro::Task<std::optional<QString>> readPwUnauthForIsolate(SecureStorePtr secureStore);

private:
    SecureStorePtr m_secure;
    PreferenceStorePtr m_prefs;
    LocalAuthPtr m_auth;
};

} // namespace orvane
