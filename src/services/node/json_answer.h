#pragma once

// Reading what a node answered: the body as one JSON object, and text
// and flag members that read as empty or false when absent or of another
// type.

#include "json_intake.h"

namespace orvane {

// The body as a JSON object. Not JSON or too deep: FormatError "The node's
// answer is malformed: …"; JSON of another kind: OrvaneError of kind Type.
nlohmann::ordered_json parseAnswerObject(const QByteArray &body);

// A text member of `object`; empty when it is absent or not a text, and
// `present` (when given) tells which.
QString textMember(const nlohmann::ordered_json &object, const char *key, bool *present = nullptr);

// A flag member of `object`: true only when it is the boolean true.
bool flagOf(const nlohmann::ordered_json &object, const char *key);

} // namespace orvane
