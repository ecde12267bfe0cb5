/*
 * Turns an answer body into a JSON object and reads text members from it, mapping bad input to the
 * app's error types.
 */
#include "json_answer.h"

#include "errors.h"

namespace orvane {

using nlohmann::ordered_json;

ordered_json parseAnswerObject(const QByteArray &body)
{
    ordered_json value;
    try {
        // A parse failure becomes a FormatError with the parser's message; an array, number or
        // null fails next, naming its type, so "[1]" gives "array".
        value = ordered_json::parse(body.constBegin(), body.constEnd());
    } catch (const ordered_json::parse_error &e) {
        throw FormatError(QStringLiteral("Answer is not valid JSON: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!value.is_object())
        throw OrvaneError(
            OrvaneError::Kind::Type,
            QStringLiteral("Answer must be a JSON object, but is %1").arg(QString::fromUtf8(value.type_name())));
    return value;
}

QString textMember(const ordered_json &object, const char *key, bool *present)
{
    const auto it = object.is_object() ? object.find(key) : object.end();
    const bool isText = it != object.end() && it->is_string();
    // present tells a missing or non-text member from an empty text; both return an empty QString.
    if (present)
        *present = isText;
    return isText ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace orvane
