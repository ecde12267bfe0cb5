/*
 * Turns the carried secure-store entries into one line of text and back. Export reads each key
 * into an ordered JSON object, wraps it in an envelope with "_orvane_export": 1, and returns magic
 * followed by URL-safe Base64 of the envelope's text. Import strips the prefix, decodes and checks
 * the envelope the same way looksLikePayload does, then writes or removes each key through the
 * store passed in.
 */
#include "migration.h"

#include "errors.h"
#include "orvane_identity.h"
#include "services/vault/crypto.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace orvane {

using nlohmann::ordered_json;

// Built once, on first call. This order is the export's member order, since ordered_json keeps
// insertion order, and also the order import applies keys in.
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
        // A key the store does not hold travels as null, and import turns that into a removal on
        // the new install rather than leaving an old value in place.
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
        // mid skips the prefix by its length (17 characters for "ORVANE-EXPORT-v1:"); the caller
        // has already checked that the prefix is there.
        bytes = vault::fromBase64Url(trimmed.mid(OrvaneMigration::magic.size()));
    } catch (const vault::DecodeError &e) {
        throw FormatError(QString::fromUtf8(e.what()));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        throw FormatError(QStringLiteral("Invalid UTF-8 in export payload"));
    try {
        return ordered_json::parse(text.toStdString());
    } catch (const nlohmann::json::exception &e) {
        throw FormatError(QString::fromUtf8(e.what()));
    }
}

bool envelopeWellFormed(const ordered_json &envelope)
{
    if (!envelope.is_object())
        return false;
    const auto version = envelope.find("_orvane_export");
    // Only the integer 1 passes: a version written as 1.0 parses as a float and is refused, as is
    // 2.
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
        // Any failure while decoding or checking reads as "not a payload", so this check never
        // throws.
        return false;
    }
}

QCoro::Task<OrvaneMigration::ImportResult> OrvaneMigration::importPayload(SecureStorePtr store, QString text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(magic))
        throw FormatError(QStringLiteral("Not an ORVANE export — missing magic header"));
    const ordered_json envelope = decodeEnvelope(trimmed);
    if (!envelopeWellFormed(envelope))
        throw FormatError(QStringLiteral("ORVANE export envelope is malformed"));
    const ordered_json &data = envelope.at("data");

    ImportResult result;
    for (const QString &key : carriedKeys()) {
        const auto member = data.find(key.toStdString());
        // A carried key missing from data leaves the store untouched, unlike null, which removes
        // it. A member of another type throws after the keys before it have already been applied.
        if (member == data.end())
            continue;
        if (member->is_null()) {
            co_await store->remove(key);
            ++result.deleted;
        } else if (member->is_string()) {
            co_await store->write(key, QString::fromStdString(member->get<std::string>()));
            ++result.written;
        } else {
            throw OrvaneError(OrvaneError::Kind::Type,
                              QStringLiteral("Export member %1 must be text or null, but is %2")
                                  .arg(key, QString::fromUtf8(member->type_name())));
        }
    }
    co_return result;
}

} // namespace orvane
