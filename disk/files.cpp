/*
 * Builds the file-writing steps on a `Disk`: temporary names that fit the directory's name limit,
 * fresh exclusive writes removed again on failure, flushes of files and directories, and the
 * non-replacing move of `NameClaim`. `write_file` builds on `write_fresh`. `NameClaim` keeps two
 * flags across calls that switch off a means once it fails as unsupported, so later moves skip it.
 */
#include "disk/files.h"

#include <unistd.h>

#include <cerrno>

#include "util/unicode.h"

namespace disk {

namespace fs = std::filesystem;

namespace {

// True for the errors by which a file system says it cannot do a kind of
// operation at all (as opposed to failing this once).
bool unsupported(int err) {
#if EOPNOTSUPP != ENOTSUP  // one number on Linux, two on macOS
  if (err == EOPNOTSUPP) return true;
#endif
  // EEXIST is not among these, so `NameClaim::move` returns it rather than trying another means.
  return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EPERM || err == EXDEV || err == EMLINK;
}

}  // namespace

std::size_t name_max(int dir_fd) {
  const long n = ::fpathconf(dir_fd, _PC_NAME_MAX);
  // fpathconf gives -1 when there is no limit or on error; both fall back to 255.
  return n > 0 ? static_cast<std::size_t>(n) : 255;
}

std::string temp_name(std::string_view target_name, std::size_t limit) {
  std::string name = util::to_valid_utf8(target_name);
  if (name.empty()) name = "note.md";
  const std::string suffix = ".tmp-" + std::to_string(::getpid());
  // `room` is the bytes left for the name after the leading dot and the suffix: a limit of 255
  // with the 9-byte suffix ".tmp-1234" leaves 245. A limit too small for the suffix leaves 1.
  const std::size_t room = limit > suffix.size() + 2 ? limit - suffix.size() - 1 : 1;
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return "." + name + suffix;
}

fs::path temp_beside(const fs::path& target) {
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const long n = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return dir / temp_name(target.filename().string(), n > 0 ? static_cast<std::size_t>(n) : 255);
}

Fd open_directory(const fs::path& dir) { return Fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

std::expected<Fd, int> write_fresh(Disk& disk, int dir_fd, const fs::path& name, std::string_view contents) {
  // Removing first, with ENOENT taken as success, clears a leftover or link so that
  // `create_exclusive` can succeed; any other removal error stops here.
  if (const int err = disk.remove(dir_fd, name); err != 0 && err != ENOENT) return std::unexpected(err);
  auto fd = disk.create_exclusive(dir_fd, name);
  if (!fd) return fd;
  if (const int err = disk.write_all(fd->get(), contents); err != 0) {
    (void)fd->close();
    (void)disk.remove(dir_fd, name);
    return std::unexpected(err);
  }
  return fd;
}

int write_file(Disk& disk, int dir_fd, const fs::path& name, std::string_view contents, Flush flush) {
  auto fd = write_fresh(disk, dir_fd, name, contents);
  if (!fd) return fd.error();
  int err = flush == Flush::yes ? disk.flush(fd->get()) : 0;
  // close runs even after a failed flush, but its error counts only when the flush succeeded, so
  // the first error is the one returned.
  if (const int closed = fd->close(); err == 0) err = closed;
  if (err != 0) (void)disk.remove(dir_fd, name);
  return err;
}

int flush_together(Disk& disk, std::span<const int> fds) {
  // Only the first descriptor's file system is flushed, so this one call covers the others only
  // when they sit on that same file system.
  if (fds.empty() || disk.flush_file_system(fds.front()) == 0) return 0;
  for (const int fd : fds) {
    if (const int err = disk.flush(fd); err != 0) return err;
  }
  return 0;
}

int sync_directory(Disk& disk, int dir_fd) {
  const int err = disk.flush(dir_fd);
  // EBADF joins EINVAL and ENOTSUP as counting for success; any other error, such as EIO, is
  // returned.
  return err == EINVAL || err == ENOTSUP || err == EBADF ? 0 : err;
}

int NameClaim::move(int from_dir, const fs::path& from, int to_dir, const fs::path& to) {
  if (use_rename_) {
    const int err = disk_.rename_noreplace(from_dir, from, to_dir, to);
    // Success, EEXIST and any error that `unsupported` does not list end the move here; only an
    // unsupported error turns renaming off for this object and falls through to linking.
    if (err == 0 || err == EEXIST || !unsupported(err)) return err;
    use_rename_ = false;
  }
  if (use_link_) {
    const int err = disk_.link(from_dir, from, to_dir, to);
    if (err == 0) {
      (void)disk_.remove(from_dir, from);
      return 0;
    }
    if (err == EEXIST || !unsupported(err)) return err;
    use_link_ = false;
  }
  // Created exclusively, the placeholder fails with EEXIST if the name is taken; once it stands,
  // the replacing rename can only replace this empty file.
  auto holder = disk_.create_exclusive(to_dir, to);
  if (!holder) return holder.error();
  (void)holder->close();
  if (const int err = disk_.rename(from_dir, from, to_dir, to); err != 0) {
    (void)disk_.remove(to_dir, to);
    return err;
  }
  return 0;
}

}  // namespace disk
