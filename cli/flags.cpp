#include "cli/flags.h"

#include <algorithm>
#include <charconv>

#include "util/quote.h"
#include "util/unicode.h"

namespace cli {

std::expected<Flags, Fail> Flags::parse(const Args& args, std::span<const std::string_view> value_names) {
  Flags f;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() >= 2 && a[0] == '-' && a[1] == '-') {
      std::string name = a.substr(2);
      const bool takes_value =
          name != "n" && std::find(value_names.begin(), value_names.end(), name) != value_names.end();
      if (takes_value) {
        if (i + 1 >= args.size()) return fail("--" + name + " needs a value", 2);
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
  const auto raw = value("n");
  if (!raw) return default_count;
  std::string_view s = *raw;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  bool ok = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  std::int64_t n = 0;
  if (ok) {
    // Parse with the sign so that the most negative value still fits.
    std::string digits = (neg ? "-" : "") + std::string(s);
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    ok = ec == std::errc() && p == digits.data() + digits.size();
  }
  if (!ok || n < 1) return fail("-n takes a positive number, got " + util::quoted(*raw), 2);
  return n;
}

std::vector<std::string> Flags::tags() const {
  std::vector<std::string> out;
  const auto raw = value("tags");
  if (!raw) return out;
  std::string_view s = *raw;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = s.find(',', start);
    const std::string_view piece =
        util::trim(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace cli
