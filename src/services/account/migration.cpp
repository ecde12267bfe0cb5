#include "migration.h"
#include "services/node/json_intake.h"

#include "account_records.h"
#include "orvane_identity.h"
#include "services/errors.h"
#include "vault/crypto.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace orvane {

using nlohmann::ordered_json;

const QStringList &OrvaneMigration::carriedKeys()
{
    static const QStringList k{keys::secretSeed, keys::handle, keys::brainConfig, keys::bioLock};
    return k;
}

QCoro::Task<QString> OrvaneMigration::exportPayload(SecureStorePtr store)
{
    ordered_json data = ordered_json::object();
    for (const QString &key : carriedKeys()) {
        const auto value = co_await store->read(key);
        // An unsealed seed would travel readable by anyone who sees the
        // payload: it is sealed under a password first (the login screen's
        // "secure" step), never exported as it is.
        if (key == keys::secretSeed && (!value || !OrvaneIdentity::_looksEncryptedBundle(*value)))
            throw StateError(QStringLiteral("No encrypted bundle to export"));
        data[key.toStdString()] = value ? ordered_json(value->toStdString()) : ordered_json(nullptr);
    }
    ordered_json envelope;
    envelope["_orvane_export"] = 1;
    envelope["data"] = std::move(data);
    std::string text = envelope.dump();
    QByteArray bytes = QByteArray::fromStdString(text);
    const QString payload = magic + vault::base64Url(bytes);
    vault::wipe(text);
    vault::wipe(bytes);
    co_return payload;
}

namespace {

// Decodes the body after the prefix: URL-safe Base64, then strict UTF-8,
// then JSON. Decoder failures surface as format errors with their own text.
ordered_json decodeEnvelope(const QString &trimmed)
{
    QByteArray bytes;
    try {
        bytes = vault::fromBase64Url(trimmed.mid(OrvaneMigration::magic.size()));
    } catch (const vault::DecodeError &e) {
        throw FormatError(QString::fromUtf8(e.what()));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        throw FormatError(QStringLiteral("Invalid UTF-8 in export payload"));
    return parseOutsideJson(text.toStdString(), QStringLiteral("This export"));
}

bool envelopeWellFormed(const ordered_json &envelope)
{
    if (!envelope.is_object())
        return false;
    const auto version = envelope.find("_orvane_export");
    if (version == envelope.end() || !version->is_number_integer() || version->get<long long>() != 1)
        return false;
    const auto data = envelope.find("data");
    return data != envelope.end() && data->is_object();
}

} // namespace

bool OrvaneMigration::looksLikePayload(const QString &text)
{
    try {
        const QString trimmed = text.trimmed();
        if (!trimmed.startsWith(magic))
            return false;
        return envelopeWellFormed(decodeEnvelope(trimmed));
    } catch (...) {
        return false;
    }
}

namespace {

const ordered_json &dataOf(const QString &text, ordered_json &envelope)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(OrvaneMigration::magic))
        throw FormatError(QStringLiteral("Not an ORVANE export — missing magic header"));
    envelope = decodeEnvelope(trimmed);
    if (!envelopeWellFormed(envelope))
        throw FormatError(QStringLiteral("ORVANE export envelope is malformed"));
    return envelope.at("data");
}

// Why a carried value cannot be kept, or empty. Checked for every member
// before anything is written, so a bad payload changes nothing.
QString problemWith(const QString &key, const QString &value)
{
    if (key == keys::secretSeed && !OrvaneIdentity::_looksEncryptedBundle(value) &&
        !OrvaneIdentity::_looksRawSeed(value))
        return QStringLiteral("This export's account key is damaged");
    if (key == keys::handle && !AccountRecords::nicknameValid(value))
        return QStringLiteral("This export's nickname is not a valid nickname");
    if (key == keys::brainConfig) {
        const std::optional<ordered_json> brain = tryParseOutsideJson(value.toStdString());
        if (!brain || !brain->is_object())
            return QStringLiteral("This export's brain settings are damaged");
    }
    return {};
}

} // namespace

std::optional<QString> OrvaneMigration::carriedSeed(const QString &text)
{
    ordered_json envelope;
    const ordered_json &data = dataOf(text, envelope);
    const auto member = data.find(keys::secretSeed.toStdString());
    if (member == data.end() || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

bool OrvaneMigration::needsPassword(const SecureStore &store, const QString &text)
{
    ordered_json envelope;
    const ordered_json &data = dataOf(text, envelope);
    for (const QString &key : carriedKeys()) {
        const auto member = data.find(key.toStdString());
        if (member != data.end() && member->is_string() && store.needsAccountKey(key))
            return true;
    }
    return false;
}

QCoro::Task<OrvaneMigration::ImportResult> OrvaneMigration::importPayload(SecureStorePtr store, QString text,
                                                                          std::optional<vault::Password> password)
{
    ordered_json envelope;
    const ordered_json &data = dataOf(text, envelope);

    // Every value is checked before anything is written.
    struct Change {
        QString key;
        std::optional<QString> value; // nothing: remove the key
    };
    QList<Change> changes;
    for (const QString &key : carriedKeys()) {
        const auto member = data.find(key.toStdString());
        if (member == data.end())
            continue;
        if (member->is_null()) {
            changes.append({key, std::nullopt});
        } else if (member->is_string()) {
            const QString value = QString::fromStdString(member->get<std::string>());
            if (const QString problem = problemWith(key, value); !problem.isEmpty())
                throw FormatError(problem);
            changes.append({key, value});
        } else {
            throw OrvaneError(OrvaneError::Kind::Type,
                              QStringLiteral("Export member %1 must be text or null, but is %2")
                                  .arg(key, QString::fromUtf8(member->type_name())));
        }
    }

    // A secret this store seals under the account: the carried key, opened
    // with the password, gives the store the account's key to seal it with.
    if (needsPassword(*store, text)) {
        const std::optional<QString> seed = carriedSeed(text);
        if (!password || password->empty() || !seed || !OrvaneIdentity::_looksEncryptedBundle(*seed))
            throw StateError(QStringLiteral("This device has no system keyring: the account's password is needed to "
                                            "keep its brain key sealed here"));
        auto opening = OrvaneIdentity::_decryptSeed(*seed, std::move(*password));
        const vault::SecretBytes opened = co_await opening;
        OrvaneIdentity::fromSeed(opened).keyStore(store);
    }

    // The values they replace, to put back should a write fail half way.
    QList<Change> earlier;
    // Earlier values that could not be read: sealed under an account that is
    // not open here. The import replaces them all the same, but a failure
    // half way leaves them as they are rather than guessing.
    QList<bool> unread;
    for (const Change &change : changes) {
        std::optional<QString> before;
        bool unknown = false;
        try {
            before = co_await store->read(change.key);
        } catch (const StoreError &) {
            if (!store->needsAccountKey(change.key))
                throw;
            unknown = true;
        }
        earlier.append({change.key, before});
        unread.append(unknown);
    }

    ImportResult result;
    int applied = 0;
    std::exception_ptr failure;
    try {
        for (const Change &change : changes) {
            if (change.value) {
                co_await store->write(change.key, *change.value);
                ++result.written;
            } else {
                co_await store->remove(change.key);
                ++result.deleted;
            }
            ++applied;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Put back what can be (the one that failed too: it may have half
        // happened); the first failure is the one reported.
        for (int i = qMin(applied, int(earlier.size()) - 1); i >= 0; --i) {
            if (unread[i])
                continue;
            try {
                if (earlier[i].value)
                    co_await store->write(earlier[i].key, *earlier[i].value);
                else
                    co_await store->remove(earlier[i].key);
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }

    // A stashed app-lock password belongs to the account it unlocked: with
    // another seed it would only fail, or open the wrong account's bundle.
    for (int i = 0; i < changes.size(); ++i)
        if (changes[i].key == keys::secretSeed && changes[i].value != earlier[i].value) {
            co_await store->remove(keys::bioPassword);
            break;
        }
    co_return result;
}

} // namespace orvane
