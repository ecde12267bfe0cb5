/*
 * Checks the fields of a new account and runs its creation. The three validators each return a
 * refusal text, or an empty string when the value passes. validateNewAccount chains them and
 * returns the first refusal. createAccount seals the key, stores the nickname and then publishes
 * the record, awaiting each step before the next starts.
 */
#include "account_service.h"

#include "account_records.h"
#include "services/errors.h"

#include <QRegularExpression>

namespace orvane {

namespace {

// Built once as a function-local static and reused by every call. It is anchored at both ends, so
// the whole trimmed nickname must be 1 to kMaxNicknameLength letters, digits, underscores or
// hyphens.
const QRegularExpression &nicknamePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9_-]{1,%1}$").arg(AccountService::kMaxNicknameLength));
    return pattern;
}

} // namespace

QString AccountService::validateNickname(const QString &nickname)
{
    const QString trimmed = nickname.trimmed();
    // A nickname that is empty after trimming passes. For example, "  ada " is checked as "ada"
    // and passes, while "a b" fails on the space.
    if (!trimmed.isEmpty() && !nicknamePattern().match(trimmed).hasMatch())
        return QStringLiteral("Handle: 1–20 chars, letters/digits/_/- only");
    return {};
}

QString AccountService::validatePassword(const QString &password)
{
    // QString::size counts UTF-16 code units, so a seven-unit password is refused and an
    // eight-unit one passes.
    if (password.size() < kMinPasswordLength)
        return QStringLiteral("Password must be at least 8 characters");
    return {};
}

QString AccountService::validateConfirmation(const QString &password, const QString &confirm)
{
    if (confirm != password)
        return QStringLiteral("Passwords don't match");
    return {};
}

QString AccountService::validateNewAccount(const QString &nickname, const QString &password, const QString &confirm)
{
    if (QString refusal = validatePassword(password); !refusal.isEmpty())
        return refusal;
    if (QString refusal = validateConfirmation(password, confirm); !refusal.isEmpty())
        return refusal;
    return validateNickname(nickname);
}

QCoro::Task<AccountService::Created> AccountService::createAccount(SecureStorePtr store, QString nickname,
                                                                   vault::Password password, QStringList nodes,
                                                                   Origin origin, std::function<void(Step)> onStep)
{
    if (const QString refusal = validateNickname(nickname); !refusal.isEmpty())
        throw InvalidArgumentError(refusal);
    // The key first: a nickname or record without a sealed key behind it
    // would name an account that cannot be opened.
    auto sealing = origin == Origin::Legacy ? OrvaneIdentity::migrateLegacy(store, std::move(password))
                                            : OrvaneIdentity::mint(store, std::move(password));
    Created created{co_await sealing, nickname.trimmed(), false};
    if (onStep)
        onStep(Step::Sealed);
    // With no nickname typed, the identity's handle is used, so the stored and published name
    // comes from the key that was just sealed.
    if (created.nickname.isEmpty())
        created.nickname = created.identity.handle();
    // The save is awaited before publishing starts. A store failure here propagates, and publish
    // is never attempted.
    auto save = AccountRecords::saveHandle(store, created.nickname);
    co_await save;
    auto publish = AccountRecords::publishAccount(store, created.identity, created.nickname, nodes);
    created.published = co_await publish;
    co_return created;
}

} // namespace orvane
