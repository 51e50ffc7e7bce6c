/*
 * Each query is a single stat call, which follows symbolic links; any stat failure, such as a
 * missing path or denied access, reads as false or nullopt rather than an error.
 */
#include "util/file_kind.h"

#include <sys/stat.h>

namespace util {

bool path_exists(const std::filesystem::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

bool is_dir(const std::filesystem::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::filesystem::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FileId> dir_id(const std::filesystem::path& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  // Two paths that reach one directory give equal ids.
  return FileId{st.st_dev, st.st_ino};
}

}  // namespace util
