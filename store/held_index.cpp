#include "store/held_index.h"

#include <sys/stat.h>

#include "store/binding.h"

namespace store {

std::optional<HeldIndex::Identity> HeldIndex::identity() const {
  struct stat st{};
  if (::stat(file_.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

notefile::Result<Index*> HeldIndex::get() {
  const auto now = identity();
  if (index_ && now && now == opened_) return bound();
  // SQLite leaves the -wal and -shm files at the path alone when it closes
  // a connection whose file has moved: they may be the new file's.
  index_.reset();
  opened_.reset();
  auto opened = Index::open(file_);
  if (!opened) return std::unexpected(opened.error());
  ++opens_;
  index_.emplace(std::move(*opened));
  // Served calls come back to the same pages; only speed rides on it.
  [[maybe_unused]] const auto cached = index_->use_large_cache();
  // The identity seen before opening: should the file be replaced between
  // the two, the next call finds a different one and opens again. A file
  // the open made has none before it.
  opened_ = now ? now : identity();
  return bound();
}

notefile::Result<Index*> HeldIndex::bound() {
  if (vault_) {
    if (auto r = bind_to_vault(*index_, *vault_); !r) return std::unexpected(r.error());
  }
  return &*index_;
}

}  // namespace store
