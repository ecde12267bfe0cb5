#pragma once

#include <QString>

namespace orvane {

// The one form of a being id that every screen sends: trimmed, lower case,
// and every run of characters outside a-z, 0-9, "_" and "-" replaced by a
// single "-". A being is keyed by this text on every node, so two spellings
// the user would call the same ("Atlas ", "atlas") must give the same id.
//
// The result may be empty (nothing but blanks was typed); each screen decides
// how to refuse that before any request goes out.
QString normalizeBeingId(const QString &typed);

// Whether a text from elsewhere (a node's answer) is a being id that can go
// into a URL path as it stands: 1 to 100 of a-z, 0-9, "_" and "-".
bool isBeingId(const QString &text);

} // namespace orvane
