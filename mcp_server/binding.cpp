/*
 * Reads a tool call's JSON arguments into typed values. Each reader takes an absent or null
 * argument as its default; otherwise it returns a BadArgument whose message names the argument and
 * shows the bad value. Also builds the JSON Schema pieces and paged answers the bindings share.
 * The schema helpers state the same rules the readers check, such as the folder words and a
 * minimum of 1, so a model that follows the schema is not refused.
 */
#include "mcp_server/binding.h"

#include <algorithm>
#include <charconv>

#include "notefile/folder.h"
#include "util/unicode.h"

namespace mcp_server {

namespace {

// Every reader's failure starts with the argument's name, e.g. argument path is required.
std::unexpected<BadArgument> bad(std::string_view name, std::string_view what) {
  return std::unexpected(BadArgument{"argument `" + std::string(name) + "` " + std::string(what)});
}

// The value as a model would recognise it in a message.
std::string shown(const Json& value) {
  // A dump longer than 60 bytes is cut to 57 plus ..., 60 in all, so a huge value cannot swell the
  // message; the text is made valid UTF-8 first since it comes from the client.
  std::string text = util::to_valid_utf8(util::dump(value));
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

// A static null so that raw can return a reference even for an absent name.
const Json kNull = nullptr;

std::string folder_words() {
  std::string words;
  for (const auto f : notefile::kFolders) {
    if (!words.empty()) words += ", ";
    words += notefile::type_word(f);
  }
  return words;
}

}  // namespace

const Json& Arguments::raw(std::string_view name) const {
  const auto it = args_.find(std::string(name));
  return it == args_.end() ? kNull : *it;
}

Arg<void> Arguments::only(std::initializer_list<std::string_view> names) const {
  // Refuses the first key not among names and lists the accepted ones; with no names at all, any
  // key is refused and the message says the tool takes none.
  for (const auto& [key, value] : args_.items()) {
    if (std::find(names.begin(), names.end(), key) == names.end()) {
      std::string known;
      for (const auto n : names) known += (known.empty() ? "" : ", ") + std::string(n);
      return std::unexpected(
          BadArgument{"unknown argument `" + util::to_valid_utf8(key) + "`" +
                      (known.empty() ? " (this tool takes none)" : " (takes " + known + ")")});
    }
  }
  return {};
}

Arg<std::optional<std::string>> Arguments::string(std::string_view name, bool required) const {
  const Json& v = raw(name);
  // An explicit JSON null counts as absent, so a client may send null for an optional argument.
  if (v.is_null()) {
    if (required) return bad(name, "is required");
    return std::nullopt;
  }
  if (!v.is_string()) return bad(name, "must be a string, got " + shown(v));
  return v.get<std::string>();
}

Arg<bool> Arguments::boolean(std::string_view name) const {
  const Json& v = raw(name);
  // Absent or null reads as false.
  if (v.is_null()) return false;
  if (!v.is_boolean()) return bad(name, "must be true or false, got " + shown(v));
  return v.get<bool>();
}

Arg<std::int64_t> Arguments::positive(std::string_view name, std::int64_t fallback) const {
  const Json& v = raw(name);
  if (v.is_null()) return fallback;
  // Unsigned is checked first, so a value above INT64_MAX, such as 2^64-1, is clamped to INT64_MAX
  // rather than read as negative; zero, negatives, fractions such as 2.5 and non-numbers fall
  // through to the error.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() >= 1) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT64_MAX));
  }
  if (v.is_number_integer() && v.get<std::int64_t>() >= 1) return v.get<std::int64_t>();
  return bad(name, "must be a whole number of at least 1, got " + shown(v));
}

Arg<std::optional<std::string>> Arguments::folder(std::string_view name) const {
  TRY_ARG(given, string(name, false));
  // Only a string that parse_folder accepts passes; the error lists the same folder words that
  // folder_arg puts in the schema's enum.
  if (!given) return std::nullopt;
  if (!notefile::parse_folder(*given))
    return bad(name, "must be one of " + folder_words() + ", got " + shown(raw(name)));
  return given;
}

Arg<std::string> Arguments::choice(std::string_view name, std::span<const std::string_view> choices) const {
  TRY_ARG(given, string(name, false));
  // Absent gives the first choice, so choices must not be empty and must list the default first.
  if (!given) return std::string(choices.front());
  if (std::find(choices.begin(), choices.end(), *given) == choices.end()) {
    std::string words;
    for (const auto c : choices) words += (words.empty() ? "" : ", ") + std::string(c);
    return bad(name, "must be one of " + words + ", got " + shown(raw(name)));
  }
  return *given;
}

Arg<std::vector<std::string>> Arguments::strings(std::string_view name) const {
  const Json& v = raw(name);
  std::vector<std::string> out;
  // An empty array reads the same as an absent one: no strings.
  if (v.is_null()) return out;
  if (!v.is_array()) return bad(name, "must be an array of strings, got " + shown(v));
  for (const auto& s : v) {
    if (!s.is_string()) return bad(name, "must be an array of strings, got " + shown(s) + " in it");
    // A blank string is refused rather than skipped, so the result holds exactly the strings
    // given.
    if (util::is_blank(s.get<std::string>())) return bad(name, "holds a blank string");
    out.push_back(s.get<std::string>());
  }
  return out;
}

Arg<std::int64_t> Arguments::cursor(std::string_view name) const {
  TRY_ARG(given, string(name, false));
  if (!given) return 0;
  std::int64_t offset = -1;
  // The whole text must parse as a non-negative decimal. "12" gives 12, while "12x", "", "-1", "
  // 3", "+3" and a number too large for int64 are refused.
  const auto [end, ec] = std::from_chars(given->data(), given->data() + given->size(), offset);
  if (ec != std::errc() || end != given->data() + given->size() || offset < 0) {
    return bad(name, "is not a cursor this tool gave (pass next_cursor from the previous page), got " +
                         shown(raw(name)));
  }
  return offset;
}

Json str_schema(std::string_view description) {
  return Json{{"type", "string"}, {"description", std::string(description)}};
}
Json nullable(std::string_view type) { return Json{{"type", Json::array({std::string(type), "null"})}}; }
Json typed(std::string_view type) { return Json{{"type", std::string(type)}}; }

Json object_schema(Json properties, std::vector<std::string> required) {
  Json j = Json::object();
  j["type"] = "object";
  j["properties"] = std::move(properties);
  // required is left out when empty; additionalProperties false states in the schema what only()
  // enforces at call time.
  if (!required.empty()) j["required"] = required;
  j["additionalProperties"] = false;
  return j;
}

Json output_schema(Json properties, std::vector<std::string> required) {
  Json j = Json::object();
  j["type"] = "object";
  j["properties"] = std::move(properties);
  if (!required.empty()) j["required"] = required;
  return j;
}

Json array_of(Json items) { return Json{{"type", "array"}, {"items", std::move(items)}}; }

Json with_default(Json schema, Json value) {
  schema["default"] = std::move(value);
  return schema;
}

Json folder_arg(std::string_view description, std::optional<std::string_view> fallback) {
  Json words = Json::array();
  for (const auto f : notefile::kFolders) words.push_back(std::string(notefile::type_word(f)));
  Json j = Json{{"type", "string"}, {"enum", std::move(words)}, {"description", std::string(description)}};
  // The default is stated only when one is given; the enum is built from kFolders just as
  // folder_words is, so schema and reader agree.
  if (fallback) j["default"] = std::string(*fallback);
  return j;
}

Json limit_arg(std::int64_t fallback) {
  // minimum 1 matches what positive() accepts.
  return Json{{"type", "integer"},
              {"minimum", 1},
              {"default", fallback},
              {"description", "most results to return in one page"}};
}

Json cursor_arg() {
  return str_schema("where the page starts: next_cursor of the previous page; the first page when absent");
}

void add_paging_schema(Json& properties) {
  properties["total"] = Json{{"type", "integer"}, {"description", "how many there are in all"}};
  properties["next_cursor"] = str_schema("the cursor of the next page; absent on the last page");
}

Json paged(std::string_view key, const Json& items, std::int64_t offset, std::int64_t limit) {
  const auto total = static_cast<std::int64_t>(items.size());
  Json page = Json::array();
  // Compares limit with total - offset instead of adding them, so even a limit of INT64_MAX cannot
  // overflow. Total 10, offset 8, limit 5 gives end 10 and items 8 and 9. An offset at or past
  // total gives an empty page.
  const std::int64_t end = offset >= total || limit > total - offset ? total : offset + limit;
  for (std::int64_t i = offset; i < end; ++i) page.push_back(items[static_cast<std::size_t>(i)]);
  return page_of(key, std::move(page), offset, total);
}

Json page_of(std::string_view key, Json items, std::int64_t offset, std::int64_t total) {
  // The next cursor is the offset just after the last item given: total 10, offset 0 and 3 items
  // give next_cursor "3". When end reaches total, or offset is at or past it, no cursor is added,
  // which marks the last page.
  const std::int64_t end = offset >= total ? total : offset + static_cast<std::int64_t>(items.size());
  Json j = Json::object();
  j[std::string(key)] = std::move(items);
  j["total"] = total;
  if (end < total) j["next_cursor"] = std::to_string(end);
  return j;
}

}  // namespace mcp_server
