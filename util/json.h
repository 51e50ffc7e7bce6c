#pragma once
// JSON output: compact, members in insertion order, non-ASCII as UTF-8.
// Floating-point numbers come out in the shortest round-trip form with a
// fraction or exponent (0.0); NaN and infinities as null.
#include <nlohmann/json.hpp>
#include <string>

namespace util {

using Json = nlohmann::ordered_json;

// Parses outside JSON. Text that is not JSON, or that nests arrays and
// objects deeper than max_depth (the library copies and destroys values
// recursively, so hostile depth would exhaust the stack), gives a discarded
// value.
Json parse_untrusted(std::string_view text, std::size_t max_depth = 256);

// One compact line, without a line feed. Invalid UTF-8 inside strings is
// replaced by U+FFFD rather than failing.
std::string dump(const Json& j);

}  // namespace util
