#pragma once
// Typed readers of one key of a descriptor's [project] table.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "core/descriptor.h"

namespace core {

// Missing: none; a string: trimmed (possibly empty); else WrongType "a string".
DescriptorResult<std::optional<std::string>> opt_str(const toml::table& t, std::string_view key,
                                                     std::string_view path);
// opt_str, with none or empty text turned into MissingKey.
DescriptorResult<std::string> req_str(const toml::table& t, std::string_view key, std::string_view path);
// Missing: empty; an array of strings: trimmed, empty entries dropped;
// anything else: WrongType "an array of strings".
DescriptorResult<std::vector<std::string>> str_list(const toml::table& t, std::string_view key,
                                                    std::string_view path);

}  // namespace core
