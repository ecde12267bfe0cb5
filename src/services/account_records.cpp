/*
 * Publishes and fetches signed account records by plain HTTP GET and POST against a list of nodes,
 * asked in order, and signs in by pulling a record and opening its sealed seed with the password.
 * _recordVerifies rebuilds the canonical JSON from the record's own members and checks its sig
 * under its pub_hex. openFromMesh also requires the opened seed to give that same pub_hex. Each
 * sign-in ends in keep, which overwrites the device's sealed bundle and sets the process session,
 * while saveHandle keeps the nickname separately under keys::handle.
 */
#include "account_records.h"
#include "net_limits.h"

#include "errors.h"
#include "http_client.h"

#include <QDateTime>
#include <QHash>
#include <QUrl>

namespace orvane {

using nlohmann::ordered_json;

namespace {

QString cleanBase(const QString &url)
{
    QString out = url;
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

// Form-style query encoding: everything but the unreserved characters is
// percent-encoded, and a space becomes "+".
QByteArray formEncode(const QString &value)
{
    // toPercentEncoding leaves only letters, digits, "-", ".", "_" and "~" unescaped and encodes
    // the UTF-8 bytes of the rest. Swapping "%20" afterwards turns "a b" into "a+b", while a
    // literal "+" stays "%2B".
    QByteArray out = QUrl::toPercentEncoding(value);
    out.replace("%20", "+");
    return out;
}

QUrl endpoint(const QString &base, const char *path, const QList<QPair<const char *, QString>> &query)
{
    QByteArray url = cleanBase(base).toUtf8() + path;
    char separator = '?';
    for (const auto &[name, value] : query) {
        url += separator;
        url += name;
        url += '=';
        url += formEncode(value);
        separator = '&';
    }
    // The values are already percent-encoded, so the bytes are taken as encoded; StrictMode yields
    // an invalid QUrl for malformed input instead of repairing it.
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

std::optional<QString> textMember(const ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    // A missing key and a non-string value both give nothing, so a number where text is expected
    // reads as absent.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// GET a URL and read the 200 answer as a JSON object; nothing for any other
// status, a time-out, a transport failure or a body that is not an object.
QCoro::Task<std::optional<ordered_json>> getObject(QUrl url)
{
    try {
        auto request = HttpClient::get(url, {}, limits::account);
        const HttpResponse response = co_await std::move(request);
        if (response.status != 200)
            co_return std::nullopt;
        // A body that is not JSON throws from parse and reaches the catch, giving nothing like any
        // other failure.
        auto body = ordered_json::parse(response.body.toStdString());
        if (!body.is_object())
            co_return std::nullopt;
        co_return body;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Nodes answered, but none with a record its owner signed and whose seed is
// the key it names.
struct NoUsableRecord : std::runtime_error {
    NoUsableRecord() : std::runtime_error("no usable account record") {}
};

// What openFromMesh hands to keep: the identity opened from the record, and the record's sealed
// blob, which is written to the store exactly as it came.
struct Opened {
    OrvaneIdentity identity;
    QString blob;
};

QString noAccountFound(const QString &nickname, const QString &disc)
{
    return QStringLiteral("No account found for \"%1#%2\" on any reachable node").arg(nickname, disc);
}

// Pulls nickname#disc node by node and opens the first usable record with
// the password. No node answering at all: StateError. Answers, none usable:
// NoUsableRecord. A wrong password: the opening's own failure.
QCoro::Task<Opened> openFromMesh(QString nickname, QString disc, QStringList nodes, QString password)
{
    // Tells "no node knows this account" (StateError) apart from "records came back but none were
    // usable" (NoUsableRecord).
    bool answered = false;
    for (const QString &node : nodes) {
        // The disc is sent lower-cased, so "AB12" and "ab12" pull the same record.
        const QUrl url = endpoint(node, "/account_pull", {{"handle", nickname}, {"disc", disc.toLower()}});
        auto pull = getObject(url);
        const std::optional<ordered_json> record = co_await std::move(pull);
        if (!record)
            continue;
        answered = true;
        // A record whose signature fails still counts as an answer, but it is skipped.
        if (!AccountRecords::_recordVerifies(*record))
            continue;
        // Dereferencing holds here because _recordVerifies passes only records whose blob and
        // pub_hex are strings.
        const QString blob = *textMember(*record, "blob");
        const QString pubHex = *textMember(*record, "pub_hex");
        // Any failure while opening leaves the loop at once, so later nodes are not tried.
        auto opening = OrvaneIdentity::_decryptSeed(blob, password);
        const vault::SecretBytes seed = co_await std::move(opening);
        OrvaneIdentity identity = OrvaneIdentity::fromSeed(seed);
        // The signature shows only that pub_hex's owner signed these members, not that the blob
        // seals that key's seed, so a seed giving another key is skipped. Hex case is ignored.
        if (identity.pubHex().compare(pubHex, Qt::CaseInsensitive) != 0)
            continue;
        co_return Opened{std::move(identity), blob};
    }
    if (answered)
        throw NoUsableRecord();
    throw StateError(noAccountFound(nickname, disc));
}

QCoro::Task<OrvaneIdentity> keep(SecureStorePtr store, Opened opened, QString password)
{
    // The pulled account replaces whatever the device held.
    co_await store->write(keys::secretSeed, opened.blob);
    // The session is set only after the bundle is written, so a failed write leaves the session
    // unchanged.
    OrvaneIdentity::setSession(opened.identity, password);
    co_return opened.identity;
}

} // namespace

// ---- the record ---------------------------------------------------------------------

std::string AccountRecords::_accountCanonical(const QString &pubHex, const QString &handle, const QString &disc,
                                              const QString &blob, qint64 issued)
{
    // ordered_json keeps insertion order, so keys go in alphabetically and dump() emits compact
    // text. Signer and verifier must produce byte-identical text, so reordering or renaming a key
    // invalidates every published sig.
    ordered_json canonical;
    canonical["blob"] = blob.toStdString();
    canonical["disc"] = disc.toStdString();
    canonical["handle"] = handle.toStdString();
    canonical["issued"] = issued;
    canonical["pub_hex"] = pubHex.toStdString();
    return canonical.dump();
}

ordered_json AccountRecords::_buildRecord(const OrvaneIdentity &identity, const QString &nickname, const QString &blob,
                                          qint64 issued)
{
    // The trimmed nickname goes into both the record and the signed form, so " ann " is published
    // and signed as "ann".
    const QString handle = nickname.trimmed();
    ordered_json record;
    record["pub_hex"] = identity.pubHex().toStdString();
    record["handle"] = handle.toStdString();
    record["disc"] = identity.disc().toStdString();
    record["blob"] = blob.toStdString();
    record["issued"] = issued;
    const std::string canonical = _accountCanonical(identity.pubHex(), handle, identity.disc(), blob, issued);
    // sign() covers the text's UTF-8 bytes, the same bytes _recordVerifies checks through
    // QByteArray::fromStdString.
    record["sig"] = identity.sign(QString::fromStdString(canonical)).toStdString();
    return record;
}

bool AccountRecords::_recordVerifies(const ordered_json &record)
{
    try {
        if (!record.is_object())
            return false;
        const auto pubHex = textMember(record, "pub_hex");
        const auto handle = textMember(record, "handle");
        const auto disc = textMember(record, "disc");
        const auto blob = textMember(record, "blob");
        const auto sig = textMember(record, "sig");
        const auto issued = record.find("issued");
        // issued must be a JSON integer, so a record with a fractional or string timestamp never
        // verifies.
        if (!pubHex || !handle || !disc || !blob || !sig || issued == record.end() || !issued->is_number_integer())
            return false;
        const std::string canonical = _accountCanonical(*pubHex, *handle, *disc, *blob, issued->get<qint64>());
        // The key is the record's own pub_hex, so this proves only that the holder of that key
        // signed these exact members.
        return vault::ed25519VerifyHex(*pubHex, QByteArray::fromStdString(canonical), *sig);
    } catch (...) {
        // Any exception while checking counts as not verifying.
        return false;
    }
}

// ---- on an identity -------------------------------------------------------------------

QCoro::Task<bool> AccountRecords::publishAccount(SecureStorePtr store, OrvaneIdentity identity, QString nickname,
                                                 QStringList nodes)
{
    // Fails when the device holds no sealed bundle, which ends the publish before any node is
    // asked.
    const QString blob = co_await identity.exportEncryptedBundle(store);
    // Stamped with the device clock at publish time, so each publish carries a fresh issued.
    const ordered_json record = _buildRecord(identity, nickname, blob, QDateTime::currentSecsSinceEpoch());
    const QByteArray body = QByteArray::fromStdString(record.dump());
    // The same body goes to each node in turn: the first 200 ends the loop, and any other status
    // or any exception moves on, so false means that no node accepted it.
    for (const QString &node : nodes) {
        try {
            const QUrl url = endpoint(node, "/account_publish", {});
            auto request = HttpClient::post(url, body, {{"Content-Type", "application/json"}}, limits::account);
            const HttpResponse response = co_await std::move(request);
            if (response.status == 200)
                co_return true;
        } catch (...) {
            // Next node.
        }
    }
    co_return false;
}

QCoro::Task<bool> AccountRecords::changeHandle(SecureStorePtr store, OrvaneIdentity identity, QString nickname,
                                               QStringList nodes)
{
    const bool published = co_await publishAccount(store, identity, nickname, nodes);
    // The nickname is saved on the device only after a node accepted it, so a failed publish
    // leaves the saved nickname as it was.
    if (published)
        co_await saveHandle(store, nickname);
    co_return published;
}

QCoro::Task<std::optional<QString>> AccountRecords::pullMyHandleFromMesh(SecureStorePtr store, OrvaneIdentity identity,
                                                                         QStringList nodes)
{
    for (const QString &node : nodes) {
        const QUrl url = endpoint(node, "/account_pull", {{"pub_hex", identity.pubHex()}});
        auto pull = getObject(url);
        const std::optional<ordered_json> record = co_await std::move(pull);
        if (!record)
            continue;
        const auto handle = textMember(*record, "handle");
        // A missing or empty nickname moves on to the next node before the signature is checked.
        if (!handle || handle->isEmpty())
            continue;
        // Only a record this identity signed names its nickname.
        const auto pubHex = textMember(*record, "pub_hex");
        if (!_recordVerifies(*record) || !pubHex || pubHex->compare(identity.pubHex(), Qt::CaseInsensitive) != 0)
            continue;
        // The first verified record of this key wins, and later nodes are not asked.
        co_await saveHandle(store, *handle);
        co_return *handle;
    }
    // Nothing when no node returned a verified record of this key, which includes an empty node
    // list.
    co_return std::nullopt;
}

// ---- signing in from the mesh -------------------------------------------------------------

QCoro::Task<QList<ordered_json>> AccountRecords::searchHandle(QString nickname, QStringList nodes)
{
    // order keeps each key's first-seen position across all nodes, and byKey holds its record. For
    // example, node A gives K1 (issued 10) and then K2, and node B gives K1 (issued 20); the
    // result is K1 with issued 20, then K2.
    QStringList order;
    QHash<QString, ordered_json> byKey;
    auto issuedOf = [](const ordered_json &record) {
        const auto it = record.find("issued");
        // A missing or non-numeric issued counts as 0, so a record with any positive issued
        // replaces it, and a tie keeps the earlier record.
        return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    for (const QString &node : nodes) {
        const QUrl url = endpoint(node, "/account_search", {{"handle", nickname}});
        auto search = getObject(url);
        const std::optional<ordered_json> answer = co_await std::move(search);
        if (!answer)
            continue;
        // A malformed entry ends this node's answer; what it gave before stays.
        const auto accounts = answer->find("accounts");
        if (accounts == answer->end())
            continue;
        if (!accounts->is_array())
            continue;
        for (const auto &entry : *accounts) {
            if (!entry.is_object())
                break;
            const auto pubHex = textMember(entry, "pub_hex");
            if (!pubHex)
                break;
            // Search entries are not signature-checked here; a sign-in checks each one when it
            // pulls it by nickname and disc.
            const auto known = byKey.find(*pubHex);
            if (known == byKey.end()) {
                order.append(*pubHex);
                byKey.insert(*pubHex, entry);
            } else if (issuedOf(entry) > issuedOf(*known)) {
                *known = entry;
            }
        }
    }
    QList<ordered_json> out;
    for (const QString &key : order)
        out.append(byKey.value(key));
    co_return out;
}

QCoro::Task<std::optional<ordered_json>> AccountRecords::_pullRecord(QString nickname, QString disc, QStringList nodes)
{
    for (const QString &node : nodes) {
        const QUrl url = endpoint(node, "/account_pull", {{"handle", nickname}, {"disc", disc.toLower()}});
        auto pull = getObject(url);
        std::optional<ordered_json> record = co_await std::move(pull);
        // A record that fails verification is skipped like a failed request; the record's nickname
        // and disc are not compared with the request.
        if (record && _recordVerifies(*record))
            co_return record;
    }
    co_return std::nullopt;
}

QCoro::Task<OrvaneIdentity> AccountRecords::pullAndUnlock(SecureStorePtr store, QString disc, QString nickname,
                                                          QStringList nodes, QString password)
{
    std::optional<Opened> opened;
    try {
        auto opening = openFromMesh(nickname, disc, nodes, password);
        opened = co_await std::move(opening);
    } catch (const NoUsableRecord &) {
        // Answers with no usable record are reported like no answer at all, so the caller sees one
        // "No account found" message, while other failures pass through.
        throw StateError(noAccountFound(nickname, disc));
    }
    // keep runs outside the try, so a store failure reaches the caller unchanged.
    co_return co_await keep(store, std::move(*opened), password);
}

QCoro::Task<OrvaneIdentity> AccountRecords::pullAndUnlockByHandle(SecureStorePtr store, QString nickname,
                                                                  QStringList nodes, QString password)
{
    const QList<ordered_json> candidates = co_await searchHandle(nickname, nodes);
    if (candidates.isEmpty())
        throw StateError(QStringLiteral("No account named \"%1\" on any reachable node").arg(nickname));
    std::optional<Opened> found;
    for (const ordered_json &candidate : candidates) {
        const QString pub = textMember(candidate, "pub_hex").value_or(QString());
        // The disc is the first four hex digits of the key, so a shorter pub_hex cannot be pulled.
        if (pub.size() < 4)
            continue;
        std::optional<Opened> opened;
        try {
            // Every candidate is tried even after one opens, so that a second match is detected;
            // each try is a full pull plus a seed decryption.
            auto opening = openFromMesh(nickname, pub.left(4), nodes, password);
            opened = co_await std::move(opening);
        } catch (const StateError &) {
            throw; // no node returned the record: the search and the pulls disagree
        } catch (...) {
            continue; // wrong password, or nothing usable: the next candidate
        }
        // Two keys that open with the same password make the nickname ambiguous, so the sign-in
        // stops instead of picking one.
        if (found)
            throw StateError(QStringLiteral("Multiple accounts named \"%1\" decrypt with that password. Sign in "
                                            "with your full tag (handle#xxxx) instead.")
                                 .arg(nickname));
        found = std::move(opened);
    }
    // When nothing opened, a wrong password and an unusable record are not told apart.
    if (!found)
        throw StateError(QStringLiteral("Wrong password, or no account by that name"));
    co_return co_await keep(store, std::move(*found), password);
}

// ---- the nickname on the device --------------------------------------------------------

QCoro::Task<> AccountRecords::saveHandle(SecureStorePtr store, QString nickname)
{
    // Stored trimmed, matching the trimmed handle that _buildRecord signs.
    co_await store->write(keys::handle, nickname.trimmed());
}

QCoro::Task<std::optional<QString>> AccountRecords::savedHandle(SecureStorePtr store)
{
    co_return co_await store->read(keys::handle);
}

} // namespace orvane
