#include "vault/batch_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "util/fs.h"
#include "util/unicode.h"

namespace vault {

namespace {

namespace fs = std::filesystem;

fs::path temp_path(const fs::path& target) {
  std::string name = util::to_valid_utf8(target.filename().string());
  if (name.empty()) name = "note.md";
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  return dir / ("." + name + ".tmp-" + std::to_string(::getpid()));
}

int flush_fd(int fd) {
#ifdef F_FULLFSYNC
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return ::fsync(fd);
}

// Writes a fresh temporary file (never through a link) and leaves it open.
int write_temp(const fs::path& path, std::string_view contents, int& fd) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Flushes the written files: one file-system-wide flush where the platform
// has it, else each file in turn.
int flush_all(const std::vector<int>& fds) {
#ifdef __linux__
  if (!fds.empty() && ::syncfs(fds.front()) == 0) return 0;
#endif
  for (const int fd : fds) {
    if (flush_fd(fd) != 0) return errno;
  }
  return 0;
}

}  // namespace

std::expected<void, BatchFailure> write_batch(const std::vector<BatchFile>& files,
                                              const std::function<void(std::size_t)>& after_rename) {
  std::vector<fs::path> temps;
  std::vector<int> fds;
  auto discard = [&](int err, const std::string& context) {
    for (const int fd : fds) ::close(fd);
    for (const auto& t : temps) ::unlink(t.c_str());
    return std::unexpected(BatchFailure{VaultError::io(context, util::system_error_text(err)), 0});
  };
  for (const auto& f : files) {
    temps.push_back(temp_path(f.target));
    int fd = -1;
    const int err = write_temp(temps.back(), f.contents, fd);
    if (fd >= 0) fds.push_back(fd);
    if (err) return discard(err, "write " + util::display_path(temps.back()));
  }
  if (const int err = flush_all(fds)) return discard(err, "write " + util::display_path(temps.front()));
  for (const int fd : fds) ::close(fd);
  fds.clear();

  std::set<fs::path> dirs;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (::rename(temps[i].c_str(), files[i].target.c_str()) != 0) {
      const int err = errno;
      for (std::size_t j = i; j < temps.size(); ++j) ::unlink(temps[j].c_str());
      return std::unexpected(BatchFailure{
          VaultError::io("commit " + util::display_path(files[i].target), util::system_error_text(err)), i});
    }
    dirs.insert(temps[i].parent_path());
    if (after_rename) after_rename(i + 1);
  }
  // The renames are in place; a directory that cannot be flushed leaves
  // them in place all the same.
  for (const auto& d : dirs) {
    const int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    flush_fd(fd);
    ::close(fd);
  }
  return {};
}

}  // namespace vault
