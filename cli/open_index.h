#pragma once
// The index a verb reads: the one its caller keeps open (lent through the
// call's Capture), or the file opened for this call alone.
#include <optional>

#include "vault/error.h"
#include "vault/index.h"

namespace cli {

class OpenIndex {
 public:
  explicit OpenIndex(vault::Index& held) : held_(&held) {}
  explicit OpenIndex(vault::Index&& own) : own_(std::move(own)) {}

  vault::Index& get() { return own_ ? *own_ : *held_; }

 private:
  std::optional<vault::Index> own_;
  vault::Index* held_ = nullptr;
};

vault::Result<OpenIndex> open_index();

}  // namespace cli
