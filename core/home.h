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

// home_base from the environment, testing HOME/.vorna on disk (links followed).
std::optional<std::filesystem::path> home_base_live();

// The raw bytes of an environment variable, or none when unset.
std::optional<std::string> env_value(const char* name);

}  // namespace core
