/*
 * Reads whole files and descriptors into strings, optionally capped in size, and turns error
 * numbers into message text. The path-based readers open the file and reject directories (or, for
 * read_regular_file_text, anything not regular). They then hand the descriptor to read_fd_bytes,
 * which loops over 64 KiB reads. The text variants check UTF-8 afterwards, and every failure comes
 * back as a string in std::expected.
 */
#include "util/fs.h"

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "util/unicode.h"

namespace util {

std::string display_path(const std::filesystem::path& p) { return to_valid_utf8(p.native()); }

std::string system_error_text(int err) {
  char buf[256];
  // GNU strerror_r returns a pointer that may or may not be buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  const char* msg = strerror_r(err, buf, sizeof buf);
  return msg;
#else
  // The XSI form writes into buf and returns nonzero when it cannot, so a fallback message is
  // built from the number.
  if (strerror_r(err, buf, sizeof buf) != 0) return "Unknown error " + std::to_string(err);
  return buf;
#endif
}

std::string error_text(const std::error_code& ec) {
  // System and generic codes carry errno values, so they get the same strerror text as the
  // readers' own errors; other categories keep their own message.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return system_error_text(ec.value());
  }
  return ec.message();
}

std::expected<std::string, std::string> read_fd_bytes(int fd, std::size_t max_bytes, std::string_view what) {
  const auto too_large = [&] { return std::unexpected("larger than " + std::string(what)); };
  std::string out;
  struct stat st{};
  // The stat size is only a hint: it refuses an oversized regular file before reading and reserves
  // memory, but pipes, devices and growing files are still bounded by the check in the loop.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return too_large();
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (n == 0) break;
    // Checked before appending, so excess bytes are never stored: with max_bytes 10 and a first
    // read of 16 bytes, 0 + 16 > 10 refuses at once.
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) return too_large();
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& p, std::size_t max_bytes,
                                                        std::string_view what) {
  int fd;
  do {
    fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  struct stat st{};
  // A directory can be opened read-only, so it is refused here with the EISDIR message before any
  // read.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::unexpected(system_error_text(EISDIR));
  }
  auto r = read_fd_bytes(fd, max_bytes, what);
  ::close(fd);
  return r;
}

std::expected<std::string, std::string> read_fd_bytes(int fd) {
  // The largest size_t makes the cap unreachable, so the empty `what` never shows up in an error.
  return read_fd_bytes(fd, std::numeric_limits<std::size_t>::max(), "");
}

std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& p) {
  return read_file_bytes(p, std::numeric_limits<std::size_t>::max(), "");
}

std::expected<std::string, std::string> read_file_text(const std::filesystem::path& p, std::size_t max_bytes,
                                                       std::string_view what) {
  auto r = read_file_bytes(p, max_bytes, what);
  if (r && !valid_utf8(*r)) return std::unexpected(std::string(kInvalidUtf8));
  return r;
}

std::expected<std::string, std::string> read_regular_file_text(const std::filesystem::path& p) {
  int fd;
  do {
    // Non-blocking, so that opening a named pipe cannot wait for a writer.
    fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // When fstat itself fails, st stays zeroed, S_ISDIR is false and the error reported is EINVAL.
    const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return std::unexpected(system_error_text(err));
  }
  auto r = read_fd_bytes(fd);
  ::close(fd);
  if (r && !valid_utf8(*r)) return std::unexpected(std::string(kInvalidUtf8));
  return r;
}

std::expected<std::string, std::string> read_file_text(const std::filesystem::path& p) {
  auto r = read_file_bytes(p);
  if (r && !valid_utf8(*r)) return std::unexpected(std::string(kInvalidUtf8));
  return r;
}

}  // namespace util
