#pragma once

#include "platform/secure_store.h"
#include "vault/crypto.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace orvane {

// Moves the local account to a new install as one line of text: the sealed
// seed bundle, the nickname and the brain configuration exactly as the secure
// store holds them. The seed stays sealed under the account password.
class OrvaneMigration {
public:
    static inline const QString magic = QStringLiteral("ORVANE-EXPORT-v1:");

    struct ImportResult {
        int deleted = 0;
        int written = 0;
    };

    // The secure-store keys that travel, in envelope order. The app-lock
    // password never does.
    static const QStringList &carriedKeys();

    static QCoro::Task<QString> exportPayload(SecureStorePtr store);
    static bool looksLikePayload(const QString &text);
    // Checks every carried value first (a damaged seed, an invalid nickname or
    // brain settings that are not a JSON object refuse the whole payload),
    // then writes all of them or, when a write fails, puts the earlier values
    // back. A new seed drops the app-lock stash of the old one.
    //
    // A store that seals some secrets under the account (the app's own file
    // where no keyring answers; see needsPassword) gets the carried
    // account's store key first, from its key opened with `password`
    // (vault::AuthenticationError when it does not open it). Without the
    // password such an import stops before it writes anything (StateError).
    static QCoro::Task<ImportResult> importPayload(SecureStorePtr store, QString text,
                                                   std::optional<vault::Password> password = std::nullopt);
    // Whether importing the payload into this store needs the account's
    // password: it carries a secret the store seals under the account, and
    // the store does not have the key for it yet.
    static bool needsPassword(const SecureStore &store, const QString &text);
    // The sealed seed a payload carries, if any (format errors as importPayload).
    static std::optional<QString> carriedSeed(const QString &text);
};

} // namespace orvane
