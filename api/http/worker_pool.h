#pragma once
// The HTTP server's workers. Each open connection holds one worker while it lasts, so the
// pool grows with the connections, up to a bound, and shrinks back when they are gone: a
// burst of connections does not leave new clients waiting, and a quiet desktop keeps only a
// few threads.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace orvel {

class WorkerPool : public httplib::TaskQueue {
 public:
  WorkerPool(size_t min_threads, size_t max_threads,
             std::chrono::milliseconds idle_exit = std::chrono::seconds(30));
  ~WorkerPool() override;

  void enqueue(std::function<void()> job) override;
  // Runs the jobs already queued, then ends every thread; waits for them.
  void shutdown() override;

  size_t thread_count() const;

 private:
  struct Worker {
    std::thread thread;
    bool done = false;
  };
  void run(Worker* self);
  void spawn_locked();
  void reap_locked();

  const size_t min_threads_, max_threads_;
  const std::chrono::milliseconds idle_exit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::list<Worker> workers_;
  size_t idle_ = 0;
  size_t live_ = 0;
  bool stopping_ = false;
};

}  // namespace orvel
