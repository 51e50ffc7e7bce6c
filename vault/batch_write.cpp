#include "vault/batch_write.h"

#include <fcntl.h>

#include <set>
#include <string>

#include "disk/files.h"
#include "util/fs.h"

namespace vault {

namespace fs = std::filesystem;

std::expected<void, BatchFailure> write_batch(const std::vector<BatchFile>& files, disk::Disk& disk) {
  std::vector<fs::path> temps;
  std::vector<disk::Fd> fds;
  auto discard = [&](int err, const std::string& context) {
    fds.clear();
    for (const auto& t : temps) (void)disk.remove(AT_FDCWD, t);
    return std::unexpected(
        BatchFailure{notefile::VaultError::io(context, util::system_error_text(err)), 0, err});
  };
  for (const auto& f : files) {
    temps.push_back(disk::temp_beside(f.target));
    auto fd = disk::write_fresh(disk, AT_FDCWD, temps.back(), f.contents);
    if (!fd) return discard(fd.error(), "write " + util::display_path(temps.back()));
    fds.push_back(std::move(*fd));
  }
  std::vector<int> open;
  for (const auto& fd : fds) open.push_back(fd.get());
  if (const int err = disk::flush_together(disk, open)) {
    return discard(err, "write " + util::display_path(temps.front()));
  }
  fds.clear();

  std::set<fs::path> dirs;
  disk::NameClaim claim(disk);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int err = files[i].fresh ? claim.move(AT_FDCWD, temps[i], AT_FDCWD, files[i].target)
                                   : disk.rename(AT_FDCWD, temps[i], AT_FDCWD, files[i].target);
    if (err != 0) {
      for (std::size_t j = i; j < temps.size(); ++j) (void)disk.remove(AT_FDCWD, temps[j]);
      return std::unexpected(
          BatchFailure{notefile::VaultError::io("commit " + util::display_path(files[i].target),
                                                util::system_error_text(err)),
                       i, err});
    }
    dirs.insert(temps[i].parent_path());
  }
  // The renames are in place; a directory that cannot be flushed leaves
  // them in place all the same.
  for (const auto& d : dirs) {
    const disk::Fd dir = disk::open_directory(d);
    if (dir) (void)disk::sync_directory(disk, dir.get());
  }
  return {};
}

}  // namespace vault
