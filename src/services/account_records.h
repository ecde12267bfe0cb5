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
    // A nickname sign-in opens at most this many accounts (each opening is a
    // 64 MiB Argon2id derivation), the newest first.
    static constexpr int kMaxCandidates = 5;
    // A record dated more than this far ahead of the device's clock is ranked
    // after every other.
    static constexpr qint64 kFutureSlackSecs = 24 * 60 * 60;

    // The nickname rule: 1 to 20 characters, letters A–Z and a–z, digits,
    // "_" and "-".
    static bool nicknameValid(const QString &nickname);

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
    // An account opened from the mesh and not yet kept on the device.
    struct PulledAccount {
        OrvaneIdentity identity;
        QString blob; // its sealed bundle, as the record carried it
    };
    // The opening half of pullAndUnlockByHandle: the same search, the same
    // failures, but nothing is written and the session is not set.
    static QCoro::Task<PulledAccount> openByHandle(QString nickname, QStringList nodes, QString password);
    // The keeping half: the bundle replaces the device's, the session is set.
    static QCoro::Task<OrvaneIdentity> keepPulled(SecureStorePtr store, PulledAccount account, QString password);
    // Whether keeping `incoming` would lose an identity for good: the device
    // holds an identity (sealed or legacy) of another key, and no reachable
    // node returns a record of that key. A sealed bundle whose key cannot be
    // learned (neither `password` nor the app-lock stash opens it) counts as
    // lost unless a node's record, found by the saved nickname, carries the
    // very same bundle. Never fails.
    static QCoro::Task<bool> replacingLosesIdentity(SecureStorePtr store, PulledAccount incoming, QString password,
                                                    QStringList nodes);
    // Whether a node returns a record of this key, signed by it.
    static QCoro::Task<bool> meshHoldsRecordOf(QString pubHex, QStringList nodes);
    // The key of the identity the device holds when it can be learned without
    // asking anyone: a legacy seed, or a sealed bundle that the app-lock stash
    // or `password` opens.
    static QCoro::Task<std::optional<QString>> _deviceKey(SecureStorePtr store, QString password);

    // Tries the accounts of the nickname with the password, at most
    // kMaxCandidates of them, newest first; exactly one of those must open.
    // When none opens and more accounts matched, fails with tooManyMatches.
    static QCoro::Task<OrvaneIdentity> pullAndUnlockByHandle(SecureStorePtr store, QString nickname, QStringList nodes,
                                                             QString password);
    // "Too many accounts match …": the nickname sign-in gave up after the
    // newest kMaxCandidates.
    static QString tooManyMatches(const QString &nickname);
    // The search results a nickname sign-in tries, in order: those with a
    // usable pub_hex, newest `issued` first, records dated more than
    // kFutureSlackSecs after `now` (seconds since the epoch) last.
    static QList<nlohmann::ordered_json> _rankCandidates(QList<nlohmann::ordered_json> candidates, qint64 now);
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
