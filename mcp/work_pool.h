#pragma once
// A fixed number of threads running queued work, with a bounded queue:
// whoever queues more waits for room, so a client that floods the server
// is read no faster than it is served.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mcp {

class WorkPool {
 public:
  WorkPool(std::size_t threads, std::size_t queue_cap);
  // Runs what was queued, then joins the threads.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Queues `work`; waits while the queue is full.
  void run(std::function<void()> work);

 private:
  void serve();

  std::size_t cap_;
  std::mutex mutex_;
  std::condition_variable has_work_;
  std::condition_variable has_room_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mcp
