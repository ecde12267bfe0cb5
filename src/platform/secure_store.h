#pragma once

#include "store_error.h"
#include "vault/crypto.h"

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

    // A store that cannot keep a secret safe by itself (the app's own file,
    // where no keyring answers) seals such secrets under the account's store
    // key instead, so it can write or read them only while it has that key.
    // Whether writing `key` waits for the key now (false when it has it, and
    // for every store that keeps secrets safe anyway).
    virtual bool needsAccountKey(const QString &key) const
    {
        Q_UNUSED(key);
        return false;
    }
    // The account's store key (OrvaneIdentity::storeKey), handed over at
    // every unlock and dropped (an empty key) at sign-out.
    virtual void setAccountKey(const vault::SecretBytes &key) { Q_UNUSED(key); }

    virtual QCoro::Task<bool> contains(QString key)
    {
        auto value = co_await read(std::move(key));
        co_return value.has_value();
    }
};

using SecureStorePtr = std::shared_ptr<SecureStore>;

} // namespace orvane
