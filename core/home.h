#pragma once
// The tool family's home directory.
#include <filesystem>
#include <optional>
#include <string>

namespace core {

// VORNA_HOME when set and not empty (verbatim); otherwise HOME/.vorna when
// HOME is set and that directory exists (`vorna_dir_exists`); otherwise none.
std::optional<std::filesystem::path> home_base(const std::optional<std::string>& vorna_home,
                                               const std::optional<std::string>& home, bool vorna_dir_exists);

}  // namespace core
