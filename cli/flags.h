#pragma once
// The flag grammar shared by every verb.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/fail.h"

namespace cli {

struct Flags {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> switches;

  // `value_names` lists the options that take a value; "n" stands for `-n`,
  // which always takes one.
  static std::expected<Flags, Fail> parse(const Args& args, std::span<const std::string_view> value_names);
  static std::expected<Flags, Fail> parse(const Args& args,
                                          std::initializer_list<std::string_view> value_names) {
    return parse(args, std::span<const std::string_view>(value_names.begin(), value_names.size()));
  }

  // The first (leftmost) value of an option.
  std::optional<std::string> value(std::string_view name) const;
  // Every value of an option, in command-line order.
  std::vector<std::string> all_values(std::string_view name) const;
  bool has(std::string_view switch_name) const;
  bool json() const { return has("json"); }
  std::expected<std::int64_t, Fail> limit(std::int64_t default_count) const;
  std::vector<std::string> tags() const;
};

}  // namespace cli
