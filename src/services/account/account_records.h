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
// over the canonical form, when that pub_hex is the key asked for (or, asked
// by tag, begins with the disc), and when the seed it opens gives that
// pub_hex; a node cannot hand over a record that its key's owner did not sign,
// nor another key's record in place of the one asked for.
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
    // sets the session. Only a record whose pub_hex begins with the disc and
    // whose sig verifies under it is tried. When the tag's record does not
    // open (a node answers a tag with its newest record, which a key ground
    // to the same disc can be), the search's other keys that begin with the
    // disc are pulled by key; at most kMaxCandidates openings in all.
    static QCoro::Task<OrvaneIdentity> pullAndUnlock(SecureStorePtr store, QString disc, QString nickname,
                                                     QStringList nodes, QString password);
    // An account opened from the mesh and not yet kept on the device.
    struct PulledAccount {
        OrvaneIdentity identity;
        QString blob;     // its sealed bundle, as the record carried it
        QString nickname; // the nickname it was found by, without a disc
    };
    // The opening half of pullAndUnlock: the same pulls and failures, nothing
    // written and no session set.
    static QCoro::Task<PulledAccount> openByTag(QString disc, QString nickname, QStringList nodes, QString password);

    // A sign-in tag as typed: "name#xxxx", four hexadecimal digits after the
    // last "#" and a name before it. The disc comes back lower-cased.
    struct Tag {
        QString nickname;
        QString disc;
    };
    static std::optional<Tag> splitTag(const QString &typed);
    // What a sign-in form opens for the text typed as the nickname: a full tag
    // by its tag (openByTag), anything else as a nickname (openByHandle).
    static QCoro::Task<PulledAccount> openForSignIn(QString typed, QStringList nodes, QString password);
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
    // Each is pulled by the key the search listed, never by its tag, which
    // another key ground to the same disc could answer.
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
    // The first record for nickname#disc whose key begins with the disc and
    // signed it, or nothing.
    static QCoro::Task<std::optional<nlohmann::ordered_json>> _pullRecord(QString nickname, QString disc,
                                                                          QStringList nodes);
    // The first record pulled by key that is of that key and signed by it, or
    // nothing. Whoever knows the key asks by it: a tag is only 16 bits of a
    // key, and a node answers it with whichever record it picks.
    static QCoro::Task<std::optional<nlohmann::ordered_json>> _pullRecordOf(QString pubHex, QStringList nodes);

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
