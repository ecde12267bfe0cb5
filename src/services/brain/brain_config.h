#pragma once

#include "platform/secure_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orvane {

// The user's own language-model provider: which one, the user's API key for
// it and optionally a model. Kept on the device only, in the secure store
// (`orvane_brain_config`), and sent to a node with each talk request alone.
// Nothing is cached: every talk reads the store again, so a change in the
// brain settings applies to the very next message.
class BrainConfig {
public:
    struct Provider {
        QString name;  // the value stored under `provider`
        QString title; // what the settings screen shows
        QString line;  // the explanation under the title
    };
    // The providers a user can choose, in the order the settings screen lists them.
    static const QList<Provider> &providers();

    // The stored record, as its JSON object. Nothing when no record is stored
    // or when the stored text is not a JSON object: a damaged record means
    // "use the node's own brain", never a failure. A store that cannot be read
    // fails with StoreError: falling back silently would send the user's
    // words to a model they did not choose.
    static QCoro::Task<std::optional<nlohmann::ordered_json>> load(SecureStorePtr store);

    // The stored record's texts, as the settings screen shows them: a member
    // that is absent or not a text reads as "".
    struct Fields {
        QString provider;
        QString token;
        QString model;
    };
    // The same record read into its fields; nothing when none is stored.
    static QCoro::Task<std::optional<Fields>> loadFields(SecureStorePtr store);

    // Replaces the stored record. `token` and `model` are trimmed and left out
    // when nothing remains. Store failures reach the caller.
    static QCoro::Task<> save(SecureStorePtr store, QString provider, QString token, QString model);

    // Removes the stored record: talks then go out without one, and the node
    // thinks with its own default brain. Store failures reach the caller.
    static QCoro::Task<> clear(SecureStorePtr store);

    // The record `save` writes, keys in the order `provider`, `token`, `model`.
    static nlohmann::ordered_json record(const QString &provider, const QString &token, const QString &model);
};

} // namespace orvane
