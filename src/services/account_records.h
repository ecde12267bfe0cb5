#pragma once

#include "orvane_identity.h"
#include "platform/secure_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvane {

// The account published to the nodes as a signed, password-sealed record, so
// that a nickname and the password open it on any device. Nodes are asked one
// after another, straight over HTTP, without a sign-in token.
//
// A pulled record is used only when its sig verifies under its own pub_hex
// over the canonical form, and when the seed it opens gives that pub_hex; a
// node cannot hand over a record that its key's owner did not sign.
class AccountRecords {
public:
    // ---- on an identity ----
    // Signs the device's sealed bundle under the nickname and publishes it to
    // the first node that accepts; true when one did. Throws StateError "No
    // encrypted bundle to export" when the device holds no sealed bundle.
    static QCoro::Task<bool> publishAccount(SecureStorePtr store, OrvaneIdentity identity, QString nickname,
                                            QStringList nodes);
    // publishAccount, and on success keeps the nickname on the device.
    static QCoro::Task<bool> changeHandle(SecureStorePtr store, OrvaneIdentity identity, QString nickname,
                                          QStringList nodes);
    // The nickname the mesh holds for this identity (saved on the device when
    // found), or nothing.
    static QCoro::Task<std::optional<QString>> pullMyHandleFromMesh(SecureStorePtr store, OrvaneIdentity identity,
                                                                    QStringList nodes);

    // ---- signing in from the mesh ----
    // Every node's records for a nickname, one per key, the newest `issued`
    // kept at the key's first position.
    static QCoro::Task<QList<nlohmann::ordered_json>> searchHandle(QString nickname, QStringList nodes);
    // Pulls nickname#disc, opens it with the password, stores the bundle and
    // sets the session.
    static QCoro::Task<OrvaneIdentity> pullAndUnlock(SecureStorePtr store, QString disc, QString nickname,
                                                     QStringList nodes, QString password);
    // Tries every account of the nickname with the password; exactly one must open.
    static QCoro::Task<OrvaneIdentity> pullAndUnlockByHandle(SecureStorePtr store, QString nickname, QStringList nodes,
                                                             QString password);
    // The first usable record for nickname#disc, or nothing.
    static QCoro::Task<std::optional<nlohmann::ordered_json>> _pullRecord(QString nickname, QString disc,
                                                                          QStringList nodes);

    // ---- the nickname on the device ----
    static QCoro::Task<> saveHandle(SecureStorePtr store, QString nickname);
    static QCoro::Task<std::optional<QString>> savedHandle(SecureStorePtr store);

    // ---- the record ----
    // The signed bytes: blob, disc, handle, issued, pub_hex in that order,
    // compact JSON.
    static std::string _accountCanonical(const QString &pubHex, const QString &handle, const QString &disc,
                                         const QString &blob, qint64 issued);
    // The record as published: pub_hex, handle (trimmed), disc, blob, issued, sig.
    static nlohmann::ordered_json _buildRecord(const OrvaneIdentity &identity, const QString &nickname,
                                               const QString &blob, qint64 issued);
    // Whether a record's members have their types and its sig verifies under
    // its pub_hex over the canonical form.
    static bool _recordVerifies(const nlohmann::ordered_json &record);
};

} // namespace orvane
