#include "http/worker_pool.h"

#include <algorithm>

namespace orvel {

WorkerPool::WorkerPool(size_t min_threads, size_t max_threads, std::chrono::milliseconds idle_exit)
    : min_threads_(min_threads),
      max_threads_(std::max(max_threads, size_t{1})),
      idle_exit_(idle_exit) {
  std::lock_guard lock(mutex_);
  while (live_ < min_threads_) spawn_locked();
}

WorkerPool::~WorkerPool() {
  shutdown();
}

size_t WorkerPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return live_;
}

void WorkerPool::enqueue(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  reap_locked();
  jobs_.push_back(std::move(job));
  if (jobs_.size() > idle_ && live_ < max_threads_) spawn_locked();
  wake_.notify_one();
}

void WorkerPool::shutdown() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    workers.swap(workers_);
  }
  for (auto& w : workers) {
    if (w.thread.joinable()) w.thread.join();
  }
}

// A new thread counts as idle from the start, so a second job queued before it runs does not
// start a thread more than needed.
void WorkerPool::spawn_locked() {
  ++live_;
  ++idle_;
  Worker& w = workers_.emplace_back();
  w.thread = std::thread([this, self = &w] { run(self); });
}

// Joins the threads that ended because they were idle; each has left run() or is about to.
void WorkerPool::reap_locked() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void WorkerPool::run(Worker* self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    bool woke = wake_.wait_for(lock, idle_exit_, [this] { return !jobs_.empty() || stopping_; });
    if (!jobs_.empty()) {
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      --idle_;
      lock.unlock();
      job();
      lock.lock();
      ++idle_;
      continue;
    }
    if (stopping_ || (!woke && live_ > min_threads_)) {
      --idle_;
      --live_;
      self->done = true;
      return;
    }
  }
}

}  // namespace orvel
