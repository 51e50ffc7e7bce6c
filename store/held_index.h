#pragma once
// An index kept open across calls by a process that serves many of them.
// Another process may write the same file meanwhile, or rebuild or replace
// it. Writes into the same file are SQLite's to show: a connection sees
// every commit made before its next read begins. A file replaced (a new
// file renamed over the path, or the old one removed and made again) is
// another inode, which the open connection would never see; it is noticed
// by the file's identity (device and inode), checked on every use, and the
// path opened again. Held for a vault, the index is bound to it (see
// store/binding.h) and the binding checked on every use: another process
// may have rebuilt the file for its own vault meanwhile.
#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>

#include "notefile/error.h"
#include "store/index.h"

namespace store {

class HeldIndex {
 public:
  explicit HeldIndex(std::filesystem::path file, std::optional<std::filesystem::path> vault = std::nullopt)
      : file_(std::move(file)), vault_(std::move(vault)) {}
  HeldIndex(const HeldIndex&) = delete;
  HeldIndex& operator=(const HeldIndex&) = delete;

  // The open index: opened on first use, and again when the file at the
  // path is no longer the one open. A failed open is tried again next time.
  // The index stays valid until the next call. Threads that share the held
  // index take lock() first and keep it while they use the index: one
  // connection serves one statement at a time, and get() may reopen it. Held for a vault, the index
  // holds that vault's notes only: it is bound (and rebuilt) when it was
  // another vault's.
  notefile::Result<Index*> get();

  // Excludes every other thread from get() and the index it gave until the
  // lock is released; the same thread may take it again.
  std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

  // How many times the file has been opened.
  int opens() const { return opens_; }

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
  };
  std::optional<Identity> identity() const;

  notefile::Result<Index*> bound();

  std::recursive_mutex mutex_;
  std::filesystem::path file_;
  std::optional<std::filesystem::path> vault_;
  std::optional<Index> index_;
  std::optional<Identity> opened_;
  int opens_ = 0;
};

}  // namespace store
