#pragma once

#include <cstddef>
#include <string_view>

namespace orvane::vault {

// How deep the arrays and objects of a JSON text nest, brackets inside strings
// not counted. Parsing is iterative, but copying, writing and freeing a value
// recurse once per level, so both ends of the wire measure outside text with
// this before they build a value from it. Text that is not JSON is measured
// all the same; the parser refuses it afterwards.
std::size_t jsonNestingDepth(std::string_view text);

} // namespace orvane::vault
