#pragma once
// A disk for tests, put in place of the real one through the `disk::Disk`
// seam: it passes every operation to the real disk, and can be told to
// behave as a file system without exclusive renames or hard links, to let a
// file appear at a name just before the program claims it, or to stop as a
// killed process would after so many renames.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "disk/disk.h"

namespace testing_support {

class DiskDouble : public disk::Disk {
 public:
  // Like a FAT or some network mounts: rename_noreplace fails with EINVAL
  // and link with EPERM, as the shim in tests/shims does for the program.
  bool no_exclusive_rename = false;
  bool no_hard_links = false;
  // Called with the name about to be claimed without replacing (by a
  // rename that does not replace, a hard link, or an exclusive create),
  // before the claim: a test creates a file there to stand for another
  // writer that got there first.
  std::function<void(const std::filesystem::path& name)> before_claim;
  // After this many renames (of any kind, hard links included) have put
  // files in place, every operation fails with EIO and changes nothing:
  // what a killed process leaves behind.
  std::optional<std::size_t> crash_after_renames;

  std::size_t renames = 0;  // renames done so far
  bool crashed() const { return crash_after_renames && renames >= *crash_after_renames; }

  std::expected<disk::Fd, int> create_exclusive(int dir_fd, const std::filesystem::path& name) override {
    if (crashed()) return std::unexpected(EIO);
    if (before_claim) before_claim(name);
    return real_.create_exclusive(dir_fd, name);
  }
  int write_all(int fd, std::string_view data) override {
    return crashed() ? EIO : real_.write_all(fd, data);
  }
  int flush(int fd) override { return crashed() ? EIO : real_.flush(fd); }
  int flush_file_system(int fd) override { return crashed() ? EIO : real_.flush_file_system(fd); }
  void flush_everything() override {
    if (!crashed()) real_.flush_everything();
  }
  int rename(int from_dir, const std::filesystem::path& from, int to_dir,
             const std::filesystem::path& to) override {
    if (crashed()) return EIO;
    return counted(real_.rename(from_dir, from, to_dir, to));
  }
  int rename_noreplace(int from_dir, const std::filesystem::path& from, int to_dir,
                       const std::filesystem::path& to) override {
    if (crashed()) return EIO;
    if (no_exclusive_rename) return EINVAL;
    if (before_claim) before_claim(to);
    return counted(real_.rename_noreplace(from_dir, from, to_dir, to));
  }
  int link(int from_dir, const std::filesystem::path& from, int to_dir,
           const std::filesystem::path& to) override {
    if (crashed()) return EIO;
    if (no_hard_links) return EPERM;
    if (before_claim) before_claim(to);
    return counted(real_.link(from_dir, from, to_dir, to));
  }
  int remove(int dir_fd, const std::filesystem::path& name) override {
    return crashed() ? EIO : real_.remove(dir_fd, name);
  }

 private:
  int counted(int err) {
    if (err == 0) ++renames;
    return err;
  }
  disk::Disk& real_ = disk::real();
};

}  // namespace testing_support
