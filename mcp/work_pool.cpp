/*
 * Runs queued functions on a fixed set of threads. run waits while cap_ items are queued. Each
 * serve thread takes from the front and wakes one waiting caller. Once stopping, a thread exits
 * only when the queue is empty, so work queued before destruction still runs.
 */
#include "mcp/work_pool.h"

namespace mcp {

// Zero threads or a zero cap become 1, so a thread always exists to drain the queue and run can
// never wait forever on a cap of 0.
WorkPool::WorkPool(std::size_t threads, std::size_t queue_cap) : cap_(queue_cap == 0 ? 1 : queue_cap) {
  for (std::size_t i = 0; i < (threads == 0 ? 1 : threads); ++i) threads_.emplace_back([this] { serve(); });
}

WorkPool::~WorkPool() {
  {
    const std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  has_work_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkPool::run(std::function<void()> work) {
  std::unique_lock lock(mutex_);
  has_room_.wait(lock, [this] { return queue_.size() < cap_; });
  queue_.push_back(std::move(work));
  lock.unlock();
  has_work_.notify_one();
}

void WorkPool::serve() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      has_work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    has_room_.notify_one();
    work();
  }
}

}  // namespace mcp
