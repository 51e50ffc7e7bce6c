#pragma once
// The one way the layers read directories: list_dir() reads one directory,
// walk_tree() a whole tree on top of it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace util {

struct DirEntry {
  const std::filesystem::path& dir;  // the directory holding the entry
  std::string_view name;  // as stored, not necessarily UTF-8
  int dir_fd;  // an open descriptor of `dir`, for fstatat() and the like
  bool is_dir;  // a directory; through a symbolic link only when links are followed
  std::filesystem::path path() const { return dir / name; }
};

// Calls `each` for every entry of `dir` but "." and "..", in the order the
// directory gives. With `follow_links` a link to a directory counts as one.
// False when the directory cannot be opened; an entry whose type cannot be
// read is left out.
bool list_dir(const std::filesystem::path& dir, bool follow_links,
              const std::function<void(const DirEntry&)>& each);

// Walks the tree below `root` without recursion and with one directory open
// at a time: all entries of a directory are visited before any directory
// below it. `visit(entry, tag)` gets the tag of the directory holding the
// entry (`root_tag` for the root's own entries) and, for a directory,
// returns the tag to enter it with, or nullopt to pass it by. Directories
// that cannot be opened are passed by.
template <class Tag, class Visit>
void walk_tree(const std::filesystem::path& root, Tag root_tag, bool follow_links, Visit&& visit) {
  std::vector<std::pair<std::filesystem::path, Tag>> pending;
  pending.emplace_back(root, std::move(root_tag));
  while (!pending.empty()) {
    auto [dir, tag] = std::move(pending.back());
    pending.pop_back();
    list_dir(dir, follow_links, [&](const DirEntry& e) {
      std::optional<Tag> inner = visit(e, std::as_const(tag));
      if (inner && e.is_dir) pending.emplace_back(e.path(), std::move(*inner));
    });
  }
}

}  // namespace util
