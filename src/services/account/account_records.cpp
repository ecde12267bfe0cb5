#include "account_records.h"
#include "services/node/json_intake.h"
#include "services/node/net_limits.h"
#include "services/node/node_url.h"

#include "services/errors.h"
#include "services/node/http_client.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <QUrl>

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

namespace orvane {

using nlohmann::ordered_json;

namespace {

// Form-style query encoding: everything but the unreserved characters is
// percent-encoded, and a space becomes "+".
QByteArray formEncode(const QString &value)
{
    QByteArray out = QUrl::toPercentEncoding(value);
    out.replace("%20", "+");
    return out;
}

QUrl endpoint(const QString &base, const char *path, const QList<QPair<const char *, QString>> &query)
{
    QByteArray url = cleanNodeUrl(base).toUtf8() + path;
    char separator = '?';
    for (const auto &[name, value] : query) {
        url += separator;
        url += name;
        url += '=';
        url += formEncode(value);
        separator = '&';
    }
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

std::optional<QString> textMember(const ordered_json &object, const char *key)
{
    const auto it = object.find(key);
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
        auto body = parseOutsideJson(viewOf(response.body));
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

struct Opened {
    OrvaneIdentity identity;
    QString blob;
};

QString noAccountFound(const QString &nickname, const QString &disc)
{
    return QStringLiteral("No account found for \"%1#%2\" on any reachable node").arg(nickname, disc);
}

// Whether a pulled record is one the asker can use: its owner signed it, and
// it is of the key asked for (expectedPub) or, asked by tag, of a key that
// begins with the disc. A node answers a tag with whichever record it holds
// for it, and a tag is only 16 bits of a key: anyone can grind a key to
// another's tag and sign a record under their nickname.
bool recordFits(const ordered_json &record, const QString &disc, const QString &expectedPub)
{
    if (!AccountRecords::_recordVerifies(record))
        return false;
    const QString pubHex = *textMember(record, "pub_hex");
    if (!expectedPub.isEmpty())
        return pubHex.compare(expectedPub, Qt::CaseInsensitive) == 0;
    return disc.size() == 4 && pubHex.startsWith(disc, Qt::CaseInsensitive);
}

// The pull of one record: by key when the key is known, since a tag names
// whichever key a node picked for it, and otherwise by tag.
QUrl pullUrl(const QString &node, const QString &nickname, const QString &disc, const QString &expectedPub)
{
    if (!expectedPub.isEmpty())
        return endpoint(node, "/account_pull", {{"pub_hex", expectedPub.toLower()}});
    return endpoint(node, "/account_pull", {{"handle", nickname}, {"disc", disc.toLower()}});
}

// The openings one sign-in has made so far, shared by its pulls: a blob
// that failed is not opened again, and at most kMaxCandidates blobs are
// opened in all, as each costs a slow derivation.
struct Openings {
    QSet<QString> failedBlobs;
    int count = 0;
    bool answered = false; // some node answered a pull with a record
};

// Pulls the account node by node — by expectedPub when given, else by
// nickname#disc — and opens the first usable record with the password. A
// record that fits but does not open is passed over for the next node's
// answer (a node may still hold one sealed under an older password).
// No node answering at all: StateError. Answers, none usable: NoUsableRecord.
// Only records that failed to open: the first opening's own failure.
QCoro::Task<Opened> openFromMesh(QString nickname, QString disc, QStringList nodes, QString password,
                                 QString expectedPub = {}, Openings *shared = nullptr)
{
    bool answered = false;
    std::exception_ptr openFailure;
    Openings own;
    Openings &openings = shared ? *shared : own;
    for (const QString &node : nodes) {
        auto pull = getObject(pullUrl(node, nickname, disc, expectedPub));
        const std::optional<ordered_json> record = co_await std::move(pull);
        if (!record)
            continue;
        answered = true;
        openings.answered = true;
        if (!recordFits(*record, disc, expectedPub))
            continue;
        const QString blob = *textMember(*record, "blob");
        const QString pubHex = *textMember(*record, "pub_hex");
        if (openings.failedBlobs.contains(blob) || openings.count >= AccountRecords::kMaxCandidates)
            continue;
        ++openings.count;
        std::optional<OrvaneIdentity> identity;
        try {
            auto opening = OrvaneIdentity::_decryptSeed(blob, password);
            const vault::SecretBytes seed = co_await std::move(opening);
            identity = OrvaneIdentity::fromSeed(seed);
        } catch (...) {
            openings.failedBlobs.insert(blob);
            if (!openFailure)
                openFailure = std::current_exception();
            continue;
        }
        if (identity->pubHex().compare(pubHex, Qt::CaseInsensitive) != 0)
            continue;
        co_return Opened{std::move(*identity), blob};
    }
    if (openFailure)
        std::rethrow_exception(openFailure);
    if (answered)
        throw NoUsableRecord();
    throw StateError(noAccountFound(nickname, disc));
}

QCoro::Task<OrvaneIdentity> keep(SecureStorePtr store, Opened opened, QString password)
{
    // The pulled account replaces whatever the device held.
    co_await store->write(keys::secretSeed, opened.blob);
    opened.identity.keyStore(store);
    OrvaneIdentity::setSession(opened.identity, password);
    co_return opened.identity;
}

} // namespace

// ---- the record ---------------------------------------------------------------------

std::string AccountRecords::_accountCanonical(const QString &pubHex, const QString &handle, const QString &disc,
                                              const QString &blob, qint64 issued)
{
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
    const QString handle = nickname.trimmed();
    ordered_json record;
    record["pub_hex"] = identity.pubHex().toStdString();
    record["handle"] = handle.toStdString();
    record["disc"] = identity.disc().toStdString();
    record["blob"] = blob.toStdString();
    record["issued"] = issued;
    const std::string canonical = _accountCanonical(identity.pubHex(), handle, identity.disc(), blob, issued);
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
        if (!pubHex || !handle || !disc || !blob || !sig || issued == record.end() || !issued->is_number_integer())
            return false;
        const std::string canonical = _accountCanonical(*pubHex, *handle, *disc, *blob, issued->get<qint64>());
        return vault::ed25519VerifyHex(*pubHex, QByteArray::fromStdString(canonical), *sig);
    } catch (...) {
        return false;
    }
}

// ---- on an identity -------------------------------------------------------------------

QCoro::Task<bool> AccountRecords::publishAccount(SecureStorePtr store, OrvaneIdentity identity, QString nickname,
                                                 QStringList nodes)
{
    const QString blob = co_await identity.exportEncryptedBundle(store);
    // Nodes keep the record with the later `issued` and ignore one dated the
    // same second: a second publish right after the first (a password
    // changed just after the nickname) must still replace it.
    static std::atomic<qint64> lastIssued{0};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    qint64 last = lastIssued.load();
    qint64 issued = now;
    do {
        issued = qMax(now, last + 1);
    } while (!lastIssued.compare_exchange_weak(last, issued));
    const ordered_json record = _buildRecord(identity, nickname, blob, issued);
    const QByteArray body = QByteArray::fromStdString(record.dump());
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
    if (published)
        co_await saveHandle(store, nickname);
    co_return published;
}

bool AccountRecords::nicknameValid(const QString &nickname)
{
    if (nickname.isEmpty() || nickname.size() > 20)
        return false;
    for (const QChar c : nickname) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QCoro::Task<std::optional<QString>> AccountRecords::pullMyHandleFromMesh(SecureStorePtr store, OrvaneIdentity identity,
                                                                         QStringList nodes)
{
    for (const QString &node : nodes) {
        auto pull = getObject(pullUrl(node, {}, {}, identity.pubHex()));
        const std::optional<ordered_json> record = co_await std::move(pull);
        if (!record)
            continue;
        const auto handle = textMember(*record, "handle");
        if (!handle || handle->isEmpty())
            continue;
        // Only a record this identity signed names its nickname.
        if (!recordFits(*record, {}, identity.pubHex()))
            continue;
        // Shown as it came, but kept on the device only when it follows the
        // rule a nickname set here would have to follow.
        if (nicknameValid(*handle))
            co_await saveHandle(store, *handle);
        co_return *handle;
    }
    co_return std::nullopt;
}

// ---- signing in from the mesh -------------------------------------------------------------

QCoro::Task<QList<ordered_json>> AccountRecords::searchHandle(QString nickname, QStringList nodes)
{
    QStringList order;
    QHash<QString, ordered_json> byKey;
    auto issuedOf = [](const ordered_json &record) {
        const auto it = record.find("issued");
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
        auto pull = getObject(pullUrl(node, nickname, disc, {}));
        std::optional<ordered_json> record = co_await std::move(pull);
        if (record && recordFits(*record, disc, {}))
            co_return record;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ordered_json>> AccountRecords::_pullRecordOf(QString pubHex, QStringList nodes)
{
    for (const QString &node : nodes) {
        auto pull = getObject(pullUrl(node, {}, {}, pubHex));
        std::optional<ordered_json> record = co_await std::move(pull);
        if (record && recordFits(*record, {}, pubHex))
            co_return record;
    }
    co_return std::nullopt;
}

QCoro::Task<AccountRecords::PulledAccount> AccountRecords::openByTag(QString disc, QString nickname, QStringList nodes,
                                                                     QString password)
{
    Openings openings;
    std::exception_ptr failure;
    try {
        auto opening = openFromMesh(nickname, disc, nodes, password, {}, &openings);
        Opened opened = co_await std::move(opening);
        co_return PulledAccount{std::move(opened.identity), std::move(opened.blob), nickname};
    } catch (const NoUsableRecord &) {
        failure = std::make_exception_ptr(StateError(noAccountFound(nickname, disc)));
    } catch (...) {
        failure = std::current_exception();
    }
    // No node holds the tag: none will list a key for it either (and nodes
    // that do not answer are not waited for twice).
    if (!openings.answered)
        std::rethrow_exception(failure);
    // A node answers a tag with the one record it picked for it, the newest,
    // and anyone can grind a key to this disc and publish this nickname after
    // its owner. The search lists every key under the nickname: those that
    // begin with the disc are pulled by their key. Blobs that already failed
    // are not opened again, so a wrong password costs no further derivation.
    auto searching = searchHandle(nickname, nodes);
    const QList<ordered_json> found = co_await std::move(searching);
    for (const ordered_json &candidate : _rankCandidates(found, QDateTime::currentSecsSinceEpoch())) {
        if (openings.count >= kMaxCandidates)
            break;
        const QString pub = *textMember(candidate, "pub_hex");
        if (!pub.startsWith(disc, Qt::CaseInsensitive))
            continue;
        try {
            auto opening = openFromMesh(nickname, disc, nodes, password, pub, &openings);
            Opened opened = co_await std::move(opening);
            co_return PulledAccount{std::move(opened.identity), std::move(opened.blob), nickname};
        } catch (...) {
            // Not this key: the next one.
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<OrvaneIdentity> AccountRecords::pullAndUnlock(SecureStorePtr store, QString disc, QString nickname,
                                                          QStringList nodes, QString password)
{
    PulledAccount pulled = co_await openByTag(disc, nickname, nodes, password);
    co_return co_await keepPulled(store, std::move(pulled), password);
}

std::optional<AccountRecords::Tag> AccountRecords::splitTag(const QString &typed)
{
    const qsizetype hash = typed.lastIndexOf(QLatin1Char('#'));
    if (hash <= 0 || typed.size() - hash - 1 != 4)
        return std::nullopt;
    const QString disc = typed.mid(hash + 1);
    for (const QChar c : disc) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return std::nullopt;
    }
    return Tag{typed.left(hash), disc.toLower()};
}

QCoro::Task<AccountRecords::PulledAccount> AccountRecords::openForSignIn(QString typed, QStringList nodes,
                                                                         QString password)
{
    if (const std::optional<Tag> tag = splitTag(typed))
        co_return co_await openByTag(tag->disc, tag->nickname, nodes, password);
    co_return co_await openByHandle(typed, nodes, password);
}

QString AccountRecords::tooManyMatches(const QString &nickname)
{
    return QStringLiteral("Too many accounts match \"%1\" — tried the %2 newest. Sign in with your full tag "
                          "(handle#xxxx) instead.")
        .arg(nickname)
        .arg(kMaxCandidates);
}

QList<ordered_json> AccountRecords::_rankCandidates(QList<ordered_json> candidates, qint64 now)
{
    QList<ordered_json> usable;
    for (auto &candidate : candidates) {
        if (textMember(candidate, "pub_hex").value_or(QString()).size() >= 4)
            usable.append(std::move(candidate));
    }
    // A time more than a day ahead is no one's real publication: such records
    // go last, so that a forger cannot push the real account out of the few
    // that are tried by dating theirs in the future.
    auto rank = [now](const ordered_json &record) {
        const auto it = record.find("issued");
        const double issued = it != record.end() && it->is_number() ? it->get<double>() : 0.0;
        const bool future = issued > double(now + kFutureSlackSecs);
        return std::pair<int, double>(future ? 1 : 0, -issued);
    };
    std::stable_sort(usable.begin(), usable.end(),
                     [&rank](const ordered_json &a, const ordered_json &b) { return rank(a) < rank(b); });
    return usable;
}

QCoro::Task<AccountRecords::PulledAccount> AccountRecords::openByHandle(QString nickname, QStringList nodes,
                                                                        QString password)
{
    const QList<ordered_json> found = co_await searchHandle(nickname, nodes);
    if (found.isEmpty())
        throw StateError(QStringLiteral("No account named \"%1\" on any reachable node").arg(nickname));
    const QList<ordered_json> ranked = _rankCandidates(found, QDateTime::currentSecsSinceEpoch());
    const bool stoppedEarly = ranked.size() > kMaxCandidates;

    std::optional<Opened> opened;
    std::optional<QString> missing; // a listed key whose record no node returned
    for (const ordered_json &candidate : ranked.mid(0, kMaxCandidates)) {
        const QString pub = *textMember(candidate, "pub_hex");
        std::optional<Opened> attempt;
        try {
            auto opening = openFromMesh(nickname, pub.left(4), nodes, password, pub);
            attempt = co_await std::move(opening);
        } catch (const StateError &e) {
            // The search and the pulls disagree; another candidate may still open.
            if (!missing)
                missing = e.message();
            continue;
        } catch (...) {
            continue; // wrong password, or nothing usable: the next candidate
        }
        if (opened)
            throw StateError(QStringLiteral("Multiple accounts named \"%1\" decrypt with that password. Sign in "
                                            "with your full tag (handle#xxxx) instead.")
                                 .arg(nickname));
        opened = std::move(attempt);
    }
    if (!opened) {
        if (stoppedEarly)
            throw StateError(tooManyMatches(nickname));
        if (missing)
            throw StateError(*missing);
        throw StateError(QStringLiteral("Wrong password, or no account by that name"));
    }
    co_return PulledAccount{std::move(opened->identity), std::move(opened->blob), nickname};
}

QCoro::Task<OrvaneIdentity> AccountRecords::pullAndUnlockByHandle(SecureStorePtr store, QString nickname,
                                                                  QStringList nodes, QString password)
{
    PulledAccount pulled = co_await openByHandle(nickname, nodes, password);
    co_return co_await keepPulled(store, std::move(pulled), password);
}

QCoro::Task<OrvaneIdentity> AccountRecords::keepPulled(SecureStorePtr store, PulledAccount account, QString password)
{
    co_return co_await keep(store, Opened{std::move(account.identity), std::move(account.blob)}, password);
}

QCoro::Task<bool> AccountRecords::meshHoldsRecordOf(QString pubHex, QStringList nodes)
{
    // A record for the key signed by the key: it opens on any device with its
    // password, whatever nickname it carries.
    const std::optional<ordered_json> record = co_await _pullRecordOf(pubHex, nodes);
    co_return record.has_value();
}

QCoro::Task<std::optional<QString>> AccountRecords::_deviceKey(SecureStorePtr store, QString password)
{
    try {
        const auto stored = co_await store->read(keys::secretSeed);
        if (!stored)
            co_return std::nullopt;
        if (OrvaneIdentity::_looksRawSeed(*stored)) {
            const vault::SecretBytes seed(OrvaneIdentity::_unhex(stored->trimmed().toLower()));
            co_return OrvaneIdentity::fromSeed(seed).pubHex();
        }
        if (!OrvaneIdentity::_looksEncryptedBundle(*stored))
            co_return std::nullopt;
        if (const auto stashed = co_await OrvaneIdentity::tryUnlockFromBioStash(store))
            co_return stashed->pubHex();
        // Many people keep one password for every account.
        auto opening = OrvaneIdentity::_decryptSeed(*stored, password);
        const vault::SecretBytes seed = co_await std::move(opening);
        co_return OrvaneIdentity::fromSeed(seed).pubHex();
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> AccountRecords::replacingLosesIdentity(SecureStorePtr store, PulledAccount incoming, QString password,
                                                         QStringList nodes)
{
    std::optional<QString> stored;
    try {
        stored = co_await store->read(keys::secretSeed);
    } catch (...) {
        co_return true; // what the device holds cannot even be read: do not overwrite it unasked
    }
    if (!stored || stored->trimmed().isEmpty() ||
        (!OrvaneIdentity::_looksRawSeed(*stored) && !OrvaneIdentity::_looksEncryptedBundle(*stored)))
        co_return false; // nothing that is an identity
    if (*stored == incoming.blob)
        co_return false; // the very bundle being pulled
    const std::optional<QString> key = co_await _deviceKey(store, password);
    if (key) {
        if (key->compare(incoming.identity.pubHex(), Qt::CaseInsensitive) == 0)
            co_return false; // the same identity, sealed under another password
        co_return !(co_await meshHoldsRecordOf(*key, nodes));
    }
    // A sealed bundle that neither the typed password nor the app-lock stash
    // opens: its key is unknown, but a record published from this device
    // carries the bundle exactly as stored.
    const std::optional<QString> nickname = co_await savedHandle(store);
    if (nickname && !nickname->isEmpty()) {
        const QList<ordered_json> records = co_await searchHandle(*nickname, nodes);
        for (const ordered_json &record : records) {
            if (textMember(record, "blob") == *stored && _recordVerifies(record))
                co_return false;
        }
    }
    co_return true;
}

// ---- the nickname on the device --------------------------------------------------------

QCoro::Task<> AccountRecords::saveHandle(SecureStorePtr store, QString nickname)
{
    co_await store->write(keys::handle, nickname.trimmed());
}

QCoro::Task<std::optional<QString>> AccountRecords::savedHandle(SecureStorePtr store)
{
    co_return co_await store->read(keys::handle);
}

} // namespace orvane
