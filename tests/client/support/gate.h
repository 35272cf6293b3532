#pragma once
// A gate threads wait at until the test opens it: how a stub server holds an answer, or a task
// holds still, while the test looks at what the client does meanwhile, instead of sleeping for a
// guessed time.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvel::testing {

class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

  // Waits until the gate is open; false when it stays shut for timeout (a test that failed
  // before opening it must not hang its server).
  bool wait(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, timeout, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace orvel::testing
