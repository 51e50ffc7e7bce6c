/*
 * Sorts command-line arguments into positionals, option values and switches in one left-to-right
 * pass, and answers lookups over them. limit and tags hand the raw values to the app parsers.
 */
#include "cli/flags.h"

#include <algorithm>

#include "app/options.h"
#include "util/quote.h"
#include "util/unicode.h"

namespace cli {

std::expected<Flags, Fail> Flags::parse(const Args& args, std::span<const std::string_view> value_names) {
  Flags f;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Any argument beginning with "--" is an option, so "--" alone becomes a switch with an empty
    // name.
    if (a.size() >= 2 && a[0] == '-' && a[1] == '-') {
      std::string name = a.substr(2);
      // "n" is excluded here, so "--n" is always a switch even when it is listed; only "-n" takes
      // the count.
      const bool takes_value =
          name != "n" && std::find(value_names.begin(), value_names.end(), name) != value_names.end();
      if (takes_value) {
        if (i + 1 >= args.size()) return fail("--" + name + " needs a value", 2);
        // The next argument is taken as the value verbatim, even when it starts with "--".
        f.values.emplace_back(std::move(name), args[i + 1]);
        ++i;
      } else {
        f.switches.push_back(std::move(name));
      }
    } else if (a == "-n") {
      if (i + 1 >= args.size()) return fail("-n needs a number", 2);
      f.values.emplace_back("n", args[i + 1]);
      ++i;
    } else {
      // Single-dash arguments other than "-n", and "-" itself, are positional.
      f.positional.push_back(a);
    }
  }
  return f;
}

std::optional<std::string> Flags::value(std::string_view name) const {
  for (const auto& [k, v] : values) {
    if (k == name) return v;
  }
  return std::nullopt;
}

std::vector<std::string> Flags::all_values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : values) {
    if (k == name) out.push_back(v);
  }
  return out;
}

bool Flags::has(std::string_view name) const {
  return std::find(switches.begin(), switches.end(), name) != switches.end();
}

std::expected<std::int64_t, Fail> Flags::limit(std::int64_t default_count) const {
  return app::result_limit(value("n"), default_count);
}

std::vector<std::string> Flags::tags() const {
  const auto raw = value("tags");
  return raw ? app::split_tags(*raw) : std::vector<std::string>{};
}

}  // namespace cli
