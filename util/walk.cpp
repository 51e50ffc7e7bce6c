/*
 * list_dir reports each entry of one directory except "." and "..", deciding whether it is a
 * directory. It trusts readdir's d_type and calls fstatat relative to the open directory only when
 * the type is unknown or a link must be followed. The directory handle is closed on every way out,
 * including an exception from the callback.
 */
#include "util/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace util {

namespace {
struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
}  // namespace

bool list_dir(const std::filesystem::path& dir, bool follow_links,
              const std::function<void(const DirEntry&)>& each) {
  std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
  if (!d) return false;
  // This descriptor stays valid only while the loop runs, so a callback must not keep it.
  const int fd = ::dirfd(d.get());
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    // When d_type is known and no link needs following, no extra system call is made.
    if (type == DT_UNKNOWN || (follow_links && type == DT_LNK)) {
      struct stat st{};
      // Without follow_links, AT_SYMLINK_NOFOLLOW keeps an entry of unknown type from being
      // reported as the directory a link points to.
      if (::fstatat(fd, e->d_name, &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        // A dangling link is still an entry (not a directory).
        if (type == DT_UNKNOWN) continue;
      } else if (S_ISDIR(st.st_mode)) {
        type = DT_DIR;
      } else if (type == DT_UNKNOWN) {
        // Any non-directory is marked regular; callers see only is_dir.
        type = DT_REG;
      }
    }
    // `name` points into readdir's buffer, which the next readdir may reuse, so the entry is good
    // only during the callback.
    each(DirEntry{dir, name, fd, type == DT_DIR});
  }
  return true;
}

}  // namespace util
