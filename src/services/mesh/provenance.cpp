#include "provenance.h"
#include "services/node/json_intake.h"
#include "services/node/net_limits.h"
#include "services/node/node_url.h"

#include "services/node/http_client.h"
#include "vault/crypto.h"

#include <QHash>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#ifndef ORVANE_MAINTAINER_PUBKEY
#error "ORVANE_MAINTAINER_PUBKEY must be defined by the build"
#endif

namespace orvane {

namespace {

// The process-wide cache of verifications and the key they are made against.
struct ProvenanceState {
    QHash<QString, bool> cache;
    QString maintainerKey = QStringLiteral(ORVANE_MAINTAINER_PUBKEY);
};

ProvenanceState &provenanceState()
{
    static ProvenanceState s;
    return s;
}

// Compares two UTF-8 keys by their UTF-16 code units. This differs from byte
// (code point) order only when one key has a character above U+FFFF where the
// other has one in U+E000..U+FFFF.
bool utf16Less(const std::string &a, const std::string &b)
{
    const QString qa = QString::fromStdString(a);
    const QString qb = QString::fromStdString(b);
    return std::lexicographical_compare(qa.begin(), qa.end(), qb.begin(), qb.end(),
                                        [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
}

// A non-integral JSON number as Python's repr writes it: the shortest digits
// that read back as the same double; fixed notation when the decimal point
// falls within 16 places left of the digits' end to 4 zeros after the point
// (1e-05 and 1e+16 switch to an exponent), ".0" on integral values, and an
// exponent of at least two digits with its sign.
std::string pythonFloat(double d)
{
    if (!std::isfinite(d))
        throw std::domain_error("not a finite number");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
    const std::string sci(buffer, result.ptr);
    const std::size_t e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    const int exponent = std::stoi(sci.substr(e + 1));
    std::string sign;
    if (!mantissa.empty() && mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    const int ndigits = int(digits.size());
    const int decpt = exponent + 1; // value = 0.digits * 10^decpt
    std::string out = sign;
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0)
            out += "0." + std::string(std::size_t(-decpt), '0') + digits;
        else if (decpt < ndigits)
            out += digits.substr(0, std::size_t(decpt)) + "." + digits.substr(std::size_t(decpt));
        else
            out += digits + std::string(std::size_t(decpt - ndigits), '0') + ".0";
        return out;
    }
    out += digits.substr(0, 1);
    if (ndigits > 1)
        out += "." + digits.substr(1);
    const int shown = decpt - 1;
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", shown < 0 ? '-' : '+', shown < 0 ? -shown : shown);
    return out + exp;
}

void writeCanonical(const nlohmann::json &value, std::string &out)
{
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        std::vector<std::string> keys;
        keys.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it)
            keys.push_back(it.key());
        std::sort(keys.begin(), keys.end(), utf16Less);
        out += '{';
        bool first = true;
        for (const auto &key : keys) {
            if (!first)
                out += ',';
            first = false;
            out += nlohmann::json(key).dump();
            out += ':';
            writeCanonical(value.at(key), out);
        }
        out += '}';
        break;
    }
    case nlohmann::json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                out += ',';
            first = false;
            writeCanonical(element, out);
        }
        out += ']';
        break;
    }
    case nlohmann::json::value_t::number_float:
        out += pythonFloat(value.get<double>());
        break;
    default:
        // nlohmann writes strings with the short escapes (\b \t \n \f \r),
        // \u00xx for the other control characters and everything else as
        // itself, and refuses malformed UTF-8; integers in plain decimal.
        out += value.dump();
        break;
    }
}

} // namespace

std::string ProvenanceCheck::_canonicalJson(const nlohmann::json &value)
{
    std::string out;
    writeCanonical(value, out);
    return out;
}

QByteArray ProvenanceCheck::_hexDecode(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        if (!c.isSpace())
            digits.append(c);
    }
    return vault::unhex(digits);
}

QString ProvenanceCheck::maintainerKeyHex()
{
    return provenanceState().maintainerKey;
}

std::optional<bool> ProvenanceCheck::cached(const QString &url)
{
    const auto &cache = provenanceState().cache;
    const auto it = cache.constFind(cleanNodeUrl(url));
    if (it == cache.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<bool> ProvenanceCheck::isMaintainerNode(QString url)
{
    const QString key = cleanNodeUrl(url);
    if (const auto known = cached(key))
        co_return *known;
    bool verified = false;
    try {
        auto request = HttpClient::get(QUrl(key + QStringLiteral("/provenance")), {}, limits::provenance);
        const HttpResponse response = co_await std::move(request);
        if (response.status == 200) {
            const auto body = parseOutsideJsonUnordered(viewOf(response.body));
            const auto payload = body.at("payload");
            const auto sig = body.at("sig");
            if (!payload.is_null() && !sig.is_null()) {
                if (!payload.is_object() || !sig.is_string())
                    throw std::runtime_error("provenance of the wrong shape");
                // A signed statement vouches for the node it names, and only
                // that one: any node can copy another's /provenance answer.
                const auto named = payload.find("node");
                if (named == payload.end() || !named->is_string() ||
                    cleanNodeUrl(QString::fromStdString(named->get<std::string>())) != key)
                    throw std::runtime_error("provenance names another node");
                const QByteArray message = QByteArray::fromStdString(_canonicalJson(payload));
                const QByteArray signature = _hexDecode(QString::fromStdString(sig.get<std::string>()));
                const QByteArray publicKey = _hexDecode(provenanceState().maintainerKey);
                verified = vault::ed25519Verify(publicKey, message, signature);
            }
        }
    } catch (...) {
        verified = false;
    }
    provenanceState().cache.insert(key, verified);
    co_return verified;
}

QCoro::Task<> ProvenanceCheck::primeAll(QStringList urls)
{
    std::vector<QCoro::Task<bool>> running;
    running.reserve(std::size_t(urls.size()));
    for (const QString &url : urls)
        running.push_back(isMaintainerNode(url));
    for (auto &task : running)
        co_await std::move(task);
}

void ProvenanceCheck::_reset(std::optional<QString> maintainerKeyHex)
{
    provenanceState().cache.clear();
    provenanceState().maintainerKey = maintainerKeyHex.value_or(QStringLiteral(ORVANE_MAINTAINER_PUBKEY));
}

} // namespace orvane
