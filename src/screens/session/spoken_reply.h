#pragma once

#include <QString>

namespace orvane {

// A reply as the voice says it: without code, web addresses and markdown
// marks, its white space folded.
QString cleanForSpeech(const QString &text);
// The first picture a reply shows or links to (a markdown image, the image
// service's address, or an address ending in a picture type), or "".
QString extractImageUrl(const QString &text);

} // namespace orvane
