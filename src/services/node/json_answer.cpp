/*
 * Parses JSON that came from outside in two shapes: ordered_json keeps members in their order,
 * while nlohmann::json sorts them. Text nested deeper than a limit is refused before the parser
 * sees it. Each shape has a throwing form, which raises FormatError, and a try form that gives
 * nothing instead. The member readers at the end treat a wrong type as absent.
 */
#include "json_answer.h"

#include "services/errors.h"
#include "vault/json_depth.h"

#include <algorithm>

namespace orvane {

using nlohmann::ordered_json;

bool jsonDepthWithin(std::string_view text, int maxDepth)
{
    // A negative limit is taken as 0.
    return vault::jsonNestingDepth(text) <= std::size_t(std::max(0, maxDepth));
}

namespace {

template <typename Json> Json parseChecked(std::string_view text, const QString &what)
{
    if (!jsonDepthWithin(text))
        throw FormatError(
            QStringLiteral("%1 is malformed: it nests deeper than %2 levels").arg(what).arg(kMaxJsonDepth));
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const typename Json::parse_error &e) {
        // The parser's own text is long and technical; where it stopped is
        // what a developer needs, and a person only needs to know it broke.
        throw FormatError(QStringLiteral("%1 is malformed: not valid JSON (at byte %2)").arg(what).arg(e.byte));
    }
}

template <typename Json> std::optional<Json> tryParse(std::string_view text)
{
    if (!jsonDepthWithin(text))
        return std::nullopt;
    // With exceptions off, the parser returns a discarded value on bad text rather than throwing.
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

} // namespace

ordered_json parseOutsideJson(std::string_view text, const QString &what)
{
    return parseChecked<ordered_json>(text, what);
}

nlohmann::json parseOutsideJsonUnordered(std::string_view text, const QString &what)
{
    return parseChecked<nlohmann::json>(text, what);
}

std::optional<ordered_json> tryParseOutsideJson(std::string_view text)
{
    return tryParse<ordered_json>(text);
}

std::optional<nlohmann::json> tryParseOutsideJsonUnordered(std::string_view text)
{
    return tryParse<nlohmann::json>(text);
}

ordered_json parseAnswerObject(const QByteArray &body)
{
    ordered_json value = parseOutsideJson(viewOf(body));
    // An answer such as [] is refused with a Type error naming its kind, here "array".
    if (!value.is_object())
        throw OrvaneError(
            OrvaneError::Kind::Type,
            QStringLiteral("Answer must be a JSON object, but is %1").arg(QString::fromUtf8(value.type_name())));
    return value;
}

QString textMember(const ordered_json &object, const char *key, bool *present)
{
    const auto it = object.is_object() ? object.find(key) : object.end();
    // A member of the wrong type, such as a number, reads as absent: empty text and *present
    // false.
    const bool isText = it != object.end() && it->is_string();
    if (present)
        *present = isText;
    return isText ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool flagOf(const ordered_json &object, const char *key)
{
    const auto it = object.is_object() ? object.find(key) : object.end();
    // Only JSON true counts; the string "true" or the number 1 gives false.
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace orvane
