#pragma once
// Writing files through a `Disk`: fresh temporary files beside their
// targets, flushing them and their directories, and claiming a name without
// replacing what stands there.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "disk/disk.h"

namespace disk {

// The longest file name the open directory takes (255 when it cannot say).
[[nodiscard]] std::size_t name_max(int dir_fd);

// ".{name}.tmp-{pid}" for a target named `target_name` (bytes that are not
// UTF-8 replaced, "note.md" when empty). When that would pass `limit`
// bytes, the target's name is cut at a character boundary, so the
// temporary name fits wherever the target's own name does.
[[nodiscard]] std::string temp_name(std::string_view target_name, std::size_t limit = 255);

// The temporary file beside a target path, named as `temp_name` does for
// the target's directory.
[[nodiscard]] std::filesystem::path temp_beside(const std::filesystem::path& target);

// Opens a directory for the *at() calls, following links; an empty
// descriptor (errno set) when it cannot be opened.
[[nodiscard]] Fd open_directory(const std::filesystem::path& dir);

// Writes `contents` to a fresh file `name` in the directory. Whatever
// stands at the name first (a leftover of a killed run, or a planted link)
// is removed, and the file is created exclusively without following links,
// so the contents can only land in this directory. Returns the open file,
// not yet flushed; on failure the error, with the file removed again.
[[nodiscard]] std::expected<Fd, int> write_fresh(Disk& disk, int dir_fd, const std::filesystem::path& name,
                                                 std::string_view contents);

enum class Flush { no, yes };

// `write_fresh`, then (with Flush::yes) a flush to the storage device and
// the close; 0, or the first error, with the file removed again.
[[nodiscard]] int write_file(Disk& disk, int dir_fd, const std::filesystem::path& name,
                             std::string_view contents, Flush flush);

// Flushes several open files: one flush of the file system where the
// platform has it, else each file in turn; 0 or the first error.
[[nodiscard]] int flush_together(Disk& disk, std::span<const int> fds);

// Makes renames in the directory durable. Some file systems cannot flush a
// directory (EINVAL, ENOTSUP); the renames have happened then, and that
// counts as success.
[[nodiscard]] int sync_directory(Disk& disk, int dir_fd);

// Moves a written file to a name nothing stands at, by the first means the
// file system offers: a rename that refuses to replace, a hard link (the
// old name then removed), or an empty file created exclusively to hold the
// name, which a rename then replaces. On no file system can the move thus
// replace a file. It remembers which means failed as unsupported, so one
// object serves a run of moves on one file system.
class NameClaim {
 public:
  explicit NameClaim(Disk& disk = real()) : disk_(disk) {}

  // 0 once the file stands at `to` and the old name is gone; EEXIST when
  // something stood at `to` (the file then left at `from`); else the error.
  [[nodiscard]] int move(int from_dir, const std::filesystem::path& from, int to_dir,
                         const std::filesystem::path& to);

 private:
  Disk& disk_;
  bool use_rename_ = true;
  bool use_link_ = true;
};

}  // namespace disk
