/*
 * Chooses the tool family's home directory from two environment values and an existence flag
 * computed by the caller, with no filesystem access here.
 */
#include "core/home.h"

#include <system_error>

namespace core {

std::optional<std::filesystem::path> home_base(const std::optional<std::string>& vorna_home,
                                               const std::optional<std::string>& home,
                                               bool vorna_dir_exists) {
  // A non-empty VORNA_HOME wins unchanged, with no tilde expansion and no check that it exists.
  if (vorna_home && !vorna_home->empty()) return std::filesystem::path(*vorna_home);
  // The flag counts only when HOME is set; with HOME unset the result is none even if the flag is
  // true.
  if (home && vorna_dir_exists) return std::filesystem::path(*home) / ".vorna";
  return std::nullopt;
}

}  // namespace core
