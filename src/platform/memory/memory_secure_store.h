#pragma once

#include "../secure_store.h"

#include <QHash>
#include <QSet>

namespace orvane {

// In-memory secure store for tests, with switches that make it fail the way
// a real keyring can.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Direct access for test set-up and inspection (no failure switches).
    QHash<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    QSet<QString> refusedKeys; // writes to these fail like a store that will not keep them
    int writeCount = 0;
};

} // namespace orvane
