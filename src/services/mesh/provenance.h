#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orvane {

// Whether a node carries a statement signed by the network's maintainer: the
// node serves {payload, sig}, and sig must verify under the maintainer key
// built into the program over the canonical JSON of payload, and payload's
// "node" must be the URL that was asked (trailing slashes aside), so that a
// node replaying another's statement is not taken for it. Results, negative
// ones included, are kept for the life of the process.
class ProvenanceCheck {
public:
    // Never fails: every problem is a cached false.
    static QCoro::Task<bool> isMaintainerNode(QString url);
    // The cached answer for a node, or nothing when it was never examined.
    static std::optional<bool> cached(const QString &url);
    // Checks every node at the same time; finishes when all are done.
    static QCoro::Task<> primeAll(QStringList urls);

    // Canonical text: object keys sorted by UTF-16 code units, recursively; no
    // white space; strings escaped as JSON requires and nothing more (non-ASCII
    // as itself); integers in decimal; other numbers in the shortest form that
    // reads back the same, with ".0" on integral values and an exponent from
    // 1e16 up and below 1e-4 (Python's repr), e.g. 1.0, 0.1, 1e+16, 1e-05.
    // Throws on text that is not valid UTF-8. The JSON reader keeps integers
    // only up to 64 bits; a larger one arrives as a float, is written as one,
    // and the statement then fails to verify.
    static std::string _canonicalJson(const nlohmann::json &value);
    // Hex digits with any white space between them; throws on an odd count or
    // a non-hex character.
    static QByteArray _hexDecode(const QString &text);

    // The key every statement is checked against (a build setting).
    static QString maintainerKeyHex();

    // Forgets every result and, when given, checks against another key from
    // now on (tests, and local meshes with their own maintainer).
    static void _reset(std::optional<QString> maintainerKeyHex = std::nullopt);
};

} // namespace orvane
