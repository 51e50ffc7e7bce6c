#include "core/home.h"

#include <cstdlib>
#include <system_error>

#include "util/file_kind.h"

namespace core {

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<std::filesystem::path> home_base(const std::optional<std::string>& vorna_home,
                                               const std::optional<std::string>& home,
                                               bool vorna_dir_exists) {
  if (vorna_home && !vorna_home->empty()) return std::filesystem::path(*vorna_home);
  if (home && vorna_dir_exists) return std::filesystem::path(*home) / ".vorna";
  return std::nullopt;
}

std::optional<std::filesystem::path> home_base_live() {
  const auto vorna_home = env_value("VORNA_HOME");
  const auto home = env_value("HOME");
  bool exists = false;
  if (home) {
    exists = util::is_dir(std::filesystem::path(*home) / ".vorna");
  }
  return home_base(vorna_home, home, exists);
}

}  // namespace core
