#pragma once
// The one door through which the program writes files. `Disk` is the seam:
// every operation that changes what is on the disk goes through one of its
// virtual functions, so a test can put a disk of its own in place of the
// real one (one that fails, or stops as a killed process would, after so
// many operations). Callers take a `Disk&` whose default is `real()`.
//
// Names are given relative to a directory descriptor, as the *at() calls
// take them; AT_FDCWD with a whole path names a file by its path. Errors
// are error numbers (errno values), 0 meaning success.
#include <fcntl.h>

#include <expected>
#include <filesystem>
#include <string_view>
#include <utility>

namespace disk {

// An open file descriptor, closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      (void)close();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { (void)close(); }

  [[nodiscard]] int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the descriptor now: 0, or the error close reported (a file
  // system may report a failed write only here).
  [[nodiscard]] int close();

 private:
  int fd_;
};

class Disk {
 public:
  virtual ~Disk() = default;

  // Creates `name` in the directory for writing, only if nothing stands
  // there (not even a dangling link) and never through a link
  // (O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode 0666 less the umask).
  [[nodiscard]] virtual std::expected<Fd, int> create_exclusive(int dir_fd,
                                                                const std::filesystem::path& name) = 0;
  // Writes every byte of `data`, going on after short writes and signals.
  [[nodiscard]] virtual int write_all(int fd, std::string_view data) = 0;
  // Flushes a file's (or directory's) data to the storage device:
  // F_FULLFSYNC where the platform has it (fsync there may stop at the
  // drive's cache), else fsync.
  [[nodiscard]] virtual int flush(int fd) = 0;
  // Flushes the whole file system holding the open file (syncfs); ENOSYS
  // where the platform has no such call.
  [[nodiscard]] virtual int flush_file_system(int fd) = 0;
  // Flushes every file system (sync), for when no descriptor is at hand.
  virtual void flush_everything() = 0;
  // Renames, replacing whatever stands at the new name.
  [[nodiscard]] virtual int rename(int from_dir, const std::filesystem::path& from, int to_dir,
                                   const std::filesystem::path& to) = 0;
  // Renames only if nothing stands at the new name (EEXIST otherwise):
  // renameat2 with RENAME_NOREPLACE, or renameatx_np with RENAME_EXCL.
  // ENOSYS where the platform has neither; the file system may refuse it
  // too (EINVAL and the like): see `NameClaim` for a rename that does not
  // depend on it.
  [[nodiscard]] virtual int rename_noreplace(int from_dir, const std::filesystem::path& from, int to_dir,
                                             const std::filesystem::path& to) = 0;
  // A hard link at the new name (EEXIST when something stands there).
  [[nodiscard]] virtual int link(int from_dir, const std::filesystem::path& from, int to_dir,
                                 const std::filesystem::path& to) = 0;
  // Removes a file's name (not a directory).
  [[nodiscard]] virtual int remove(int dir_fd, const std::filesystem::path& name) = 0;
};

// The disk of the system the program runs on. It holds no state, so one
// instance serves every thread.
Disk& real();

}  // namespace disk
