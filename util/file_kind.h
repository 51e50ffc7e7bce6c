#pragma once
// What a path names, asked of the file system once (links followed).
#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace util {

bool path_exists(const std::filesystem::path& p);
bool is_dir(const std::filesystem::path& p);
bool is_regular_file(const std::filesystem::path& p);

// Device and inode: the identity of a file whatever path reaches it.
struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};
// The identity of a directory; nullopt when `p` is not one.
std::optional<FileId> dir_id(const std::filesystem::path& p);

}  // namespace util
