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

    virtual QCoro::Task<bool> contains(QString key)
    {
        auto value = co_await read(std::move(key));
        co_return value.has_value();
    }
};

using SecureStorePtr = std::shared_ptr<SecureStore>;

} // namespace orvane
