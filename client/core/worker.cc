#include "client/core/worker.h"

#include <QMetaObject>
#include <QThreadPool>

#include "client/core/api_errors.h"

namespace orvel::client {

// Pools live as long as the process: a call still waiting for its time-out must not make the
// window's close wait for it, and a pool that is never destroyed never waits.
WorkerPool::WorkerPool(int max_threads) : pool_(new QThreadPool) {
  pool_->setMaxThreadCount(max_threads);
}

void WorkerPool::start(std::function<void()> job) {
  pool_->start(std::move(job));
}

WorkerPool& default_workers() {
  // Far more than the few loads that ever run together, so no task waits for another.
  static WorkerPool* pool = new WorkerPool(64);
  return *pool;
}

QObject* ui_dispatcher() {
  static QObject* dispatcher = new QObject;
  return dispatcher;
}

void post_to_ui(QObject* dispatcher, QPointer<QObject> owner, std::function<void()> fn) {
  QMetaObject::invokeMethod(
      dispatcher,
      [owner, fn = std::move(fn)] {
        if (owner) fn();
      },
      Qt::QueuedConnection);
}

std::string failure_text(const std::exception& e) {
  return _zh_err(e.what());
}

}  // namespace orvel::client
