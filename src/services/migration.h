#pragma once

#include "platform/secure_store.h"

#include <QCoro/QCoroTask>
#include <QString>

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
    static QCoro::Task<ImportResult> importPayload(SecureStorePtr store, QString text);
};

} // namespace orvane
