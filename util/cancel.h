#pragma once
// Stopping work another thread asked to stop. A long-lived server runs a
// request on a worker thread inside a CancelScope; deep below, work that can
// stop early (a download) asks cancel_requested() and gives up when it is
// set. Work outside any scope is never cancelled.
#include <atomic>

namespace util {

// While it lives, `flag` is what cancel_requested() reads on this thread.
class CancelScope {
 public:
  explicit CancelScope(const std::atomic<bool>* flag);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// Whether the work running on this thread was asked to stop.
bool cancel_requested();

}  // namespace util
