/*
 * Parses outside JSON in two passes: a cheap scan rejects nesting deeper than the limit, then
 * nlohmann parses without exceptions; dumping replaces invalid UTF-8 instead of throwing.
 */
#include "util/json.h"

namespace util {

namespace {

// The deepest nesting of arrays and objects, brackets inside strings aside.
bool nesting_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace

Json parse_untrusted(std::string_view text, std::size_t max_depth) {
  if (!nesting_within(text, max_depth)) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

std::string dump(const Json& j) { return j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace); }

}  // namespace util
