#pragma once

#include "store_error.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace orvane {

// The platform's secret store: text values under text keys. Every operation
// may fail with StoreError.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The value under key, or nothing when it is absent.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deleting an absent key is not an error.
    virtual QCoro::Task<> remove(QString key) = 0;

    // After a failure: drops the connection to the service behind the store
    // and opens a fresh one on the next call (a keyring that was restarted or
    // repaired would otherwise keep answering through a dead session).
    virtual QCoro::Task<> reconnect() { co_return; }
    // Whether the app's own encrypted file can take over from this store, and
    // the switch: from then on, for this run and the next, secrets go to the
    // file. What the old store holds stays there, unseen.
    virtual bool offersOwnFile() const { return false; }
    virtual QCoro::Task<> useOwnFile() { co_return; }

    virtual QCoro::Task<bool> contains(QString key)
    {
        auto value = co_await read(std::move(key));
        co_return value.has_value();
    }
};

using SecureStorePtr = std::shared_ptr<SecureStore>;

} // namespace orvane
