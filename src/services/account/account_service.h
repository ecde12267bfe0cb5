#pragma once

#include "orvane_identity.h"
#include "platform/secure_store.h"
#include "vault/crypto.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace orvane {

// The rules of a new account and the order in which one comes to be, in one
// place for every front end (the sign-up form, orvane-cli): what a nickname
// and a password must look like, and create-or-secure the key → keep the
// nickname → publish the record. Callers keep only their own state and add
// their own framing ("Couldn't create account: …") to failures.
class AccountService {
public:
    static constexpr int kMinPasswordLength = 8;
    static constexpr int kMaxNicknameLength = 20;

    // The refusal for a nickname, or empty when it is acceptable. Surrounding
    // spaces are ignored; an empty nickname is acceptable (the account is then
    // known by its handle).
    static QString validateNickname(const QString &nickname);
    // The refusal for a new password, or empty.
    static QString validatePassword(const QString &password);
    // The refusal when the confirmation differs from the password, or empty.
    static QString validateConfirmation(const QString &password, const QString &confirm);
    // All three in the order the form reports them: length, match, nickname.
    static QString validateNewAccount(const QString &nickname, const QString &password, const QString &confirm);

    // Where the key of the new account comes from.
    enum class Origin {
        Fresh,  // a new key pair
        Legacy, // the device's unsealed seed, sealed now
    };
    // The steps of createAccount, for a caller that shows progress.
    enum class Step {
        Sealed, // the key is sealed in the store and the session holds it; publishing comes next
    };

    struct Created {
        OrvaneIdentity identity;
        QString nickname; // the one kept: the typed one, or the handle when none was typed
        bool published = false;
    };

    // Seals the key (mint or migrate) with the password, keeps the nickname on
    // the device and publishes the account to the first node that takes it.
    // The nickname is checked first (InvalidArgumentError with the refusal);
    // the password rules are the caller's (it may have no confirmation).
    // A store failure propagates; no node taking the record is `published`
    // false, not a failure. `onStep` is called synchronously; a caller that
    // may go away checks for that itself.
    static QCoro::Task<Created> createAccount(SecureStorePtr store, QString nickname, vault::Password password,
                                              QStringList nodes, Origin origin = Origin::Fresh,
                                              std::function<void(Step)> onStep = {});
};

} // namespace orvane
