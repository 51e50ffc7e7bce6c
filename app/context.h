#pragma once
// What every operation is given besides its request: the places a front end
// resolved, and the index a long-lived front end keeps open.
#include <mutex>
#include <optional>

#include "app/failure.h"
#include "app/places.h"
#include "store/held_index.h"
#include "store/index.h"

namespace app {

struct Context {
  Places places;
  // The index a server keeps open across calls; null for a one-shot
  // command, whose operations open the file for themselves.
  store::HeldIndex* held_index = nullptr;
};

// The index an operation reads: the context's held one, or the file opened
// for this call alone.
// A held index stays locked to this thread while the lease lives.
class IndexLease {
 public:
  IndexLease(store::Index& held, std::unique_lock<std::recursive_mutex> lock)
      : lock_(std::move(lock)), held_(&held) {}
  explicit IndexLease(store::Index&& own) : own_(std::move(own)) {}

  store::Index& get() { return own_ ? *own_ : *held_; }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  std::optional<store::Index> own_;
  store::Index* held_ = nullptr;
};

[[nodiscard]] Expected<IndexLease> open_index(const Context& context);

}  // namespace app
