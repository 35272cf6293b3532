#pragma once
// Running server calls off the UI thread, the one rule every screen follows: the task's inputs
// are copied into it before it starts, the call runs on a worker, and its result or failure
// comes back to the UI thread as a callback. Widgets are touched only in the callbacks. A
// callback whose owner has been destroyed by then is dropped. Workers never hold up the end of
// the process.

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace orvel::client {

// At most max_threads tasks of this pool run at once; the others wait their turn.
class WorkerPool {
 public:
  explicit WorkerPool(int max_threads);
  void start(std::function<void()> job);

 private:
  QThreadPool* pool_;
};

// The pool of one-off tasks: each task gets a thread of its own.
WorkerPool& default_workers();

// The object that receives callbacks on the UI thread. First call on the UI thread.
QObject* ui_dispatcher();

// Runs fn on the UI thread (0 ms later, in event-loop order) unless owner is gone by then.
void post_to_ui(QObject* dispatcher, QPointer<QObject> owner, std::function<void()> fn);

// The error text of a failure thrown by a task: Chinese, one sentence.
std::string failure_text(const std::exception& e);

// Starts work on a worker; then done(result) or failed(text) runs on the UI thread. Call on the
// UI thread. work returns a value or nothing; done takes that value (or nothing).
template <typename Work, typename Done, typename Failed>
void run_task(QObject* owner, Work work, Done done, Failed failed,
              WorkerPool& pool = default_workers()) {
  using Result = std::invoke_result_t<Work&>;
  QObject* dispatcher = ui_dispatcher();
  QPointer<QObject> guard(owner);
  pool.start([dispatcher, guard, work = std::move(work), done = std::move(done),
              failed = std::move(failed)]() mutable {
    try {
      if constexpr (std::is_void_v<Result>) {
        work();
        post_to_ui(dispatcher, guard, [done] { done(); });
      } else {
        auto result = std::make_shared<Result>(work());
        post_to_ui(dispatcher, guard, [done, result] { done(*result); });
      }
    } catch (const std::exception& e) {
      std::string text = failure_text(e);
      post_to_ui(dispatcher, guard, [failed, text] { failed(text); });
    }
  });
}

// How far a long task has come: done of total steps. Called on the worker.
using Progress = std::function<void(int done, int total)>;

// As run_task, for work that reports its progress: work takes a Progress, and each report runs
// progressed(done, total) on the UI thread, all of them before done or failed.
template <typename Work, typename Progressed, typename Done, typename Failed>
void run_task_with_progress(QObject* owner, Work work, Progressed progressed, Done done,
                            Failed failed, WorkerPool& pool = default_workers()) {
  QObject* dispatcher = ui_dispatcher();
  QPointer<QObject> guard(owner);
  Progress report = [dispatcher, guard, progressed](int steps_done, int total) {
    post_to_ui(dispatcher, guard,
               [progressed, steps_done, total] { progressed(steps_done, total); });
  };
  run_task(
      owner, [work = std::move(work), report]() mutable { return work(report); }, std::move(done),
      std::move(failed), pool);
}

}  // namespace orvel::client
