#pragma once

// The one way outside JSON enters the client: every node answer, cache hint,
// directory, map, provenance statement, and every record read back from a
// store or file is parsed here.
//
// The parser itself copes with any nesting, but what we do with the parsed
// tree afterwards does not: copying it, writing it out again (`dump()`,
// canonical JSON) and walking it recurse once per level, and a few dozen
// kilobytes of "[" inside an answer's size cap are enough to overflow the
// stack. So the bytes are measured for nesting before they are parsed, and
// anything deeper than every answer the client reads fails as malformed.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace orvane {

// Deeper than any answer or record the client reads (the deepest are a few levels).
constexpr int kMaxJsonDepth = 64;

inline const QString kNodeAnswer = QStringLiteral("The node's answer");

// Whether the arrays and objects in `text` nest no deeper than `maxDepth`.
// Brackets inside strings do not count. Only nesting is judged here: text
// that is not JSON at all passes and is refused by the parser.
bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth);

// Parses outside JSON of any kind (object, list, text…). Not JSON or nested
// too deep: FormatError "{what} is malformed: …", where `what` names the
// source ("The node's answer", "The saved drafts", …).
nlohmann::ordered_json parseOutsideJson(std::string_view text, const QString &what = kNodeAnswer);
nlohmann::json parseOutsideJsonUnordered(std::string_view text, const QString &what = kNodeAnswer);

// The same without an exception, for stores and hints that fall back to a
// default when what they read is unusable.
std::optional<nlohmann::ordered_json> tryParseOutsideJson(std::string_view text);
std::optional<nlohmann::json> tryParseOutsideJsonUnordered(std::string_view text);

inline std::string_view viewOf(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace orvane
