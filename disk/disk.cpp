/*
 * Implements `Disk` with the running system's POSIX calls, plus `Fd::close`. Each operation maps a
 * failed call to its errno and success to 0, and `real()` hands out one shared `RealDisk` that
 * holds no state.
 */
#include "disk/disk.h"

#include <unistd.h>

#include <stdio.h>

#include <cerrno>

namespace disk {

int Fd::close() {
  if (fd_ < 0) return 0;
  // The descriptor is set to -1 before close runs, so a later close, the destructor or a
  // move-assignment never closes the same number again, even after a failed close.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

namespace {

class RealDisk final : public Disk {
 public:
  std::expected<Fd, int> create_exclusive(int dir_fd, const std::filesystem::path& name) override {
    const int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(errno);
    return Fd(fd);
  }

  int write_all(int fd, std::string_view data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n < 0) {
        // A signal that interrupts the call before any byte is written makes it fail with EINTR;
        // the same range is tried again instead of being reported.
        if (errno == EINTR) continue;
        return errno;
      }
      // A short write advances past the bytes accepted: when 10 of 25 bytes are written, the next
      // pass writes the last 15 from offset 10.
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }

  int flush(int fd) override {
#ifdef F_FULLFSYNC
    if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
    // When F_FULLFSYNC fails, fsync is tried instead, and only fsync's result is reported.
    return ::fsync(fd) == 0 ? 0 : errno;
  }

  int flush_file_system(int fd) override {
#ifdef __linux__
    return ::syncfs(fd) == 0 ? 0 : errno;
#else
    (void)fd;
    return ENOSYS;
#endif
  }

  void flush_everything() override { ::sync(); }

  int rename(int from_dir, const std::filesystem::path& from, int to_dir,
             const std::filesystem::path& to) override {
    return ::renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0 ? 0 : errno;
  }

  int rename_noreplace(int from_dir, const std::filesystem::path& from, int to_dir,
                       const std::filesystem::path& to) override {
#if defined(RENAME_NOREPLACE)
    // The #if picks the call when compiling: renameat2 where RENAME_NOREPLACE is defined,
    // renameatx_np where RENAME_EXCL is, else ENOSYS.
    return ::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
#elif defined(RENAME_EXCL)
    return ::renameatx_np(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_EXCL) == 0 ? 0 : errno;
#else
    (void)from_dir, (void)from, (void)to_dir, (void)to;
    return ENOSYS;
#endif
  }

  int link(int from_dir, const std::filesystem::path& from, int to_dir,
           const std::filesystem::path& to) override {
    return ::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) == 0 ? 0 : errno;
  }

  int remove(int dir_fd, const std::filesystem::path& name) override {
    return ::unlinkat(dir_fd, name.c_str(), 0) == 0 ? 0 : errno;
  }
};

}  // namespace

Disk& real() {
  // A function-local static is built once, on the first call, and C++ makes that construction
  // thread-safe.
  static RealDisk disk;
  return disk;
}

}  // namespace disk
