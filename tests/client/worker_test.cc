// The rule every screen relies on: work runs off the UI thread, results, progress and failures
// come back on it, and a callback whose owner is gone is dropped.

#include "client/core/worker.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "client/core/api.h"
#include "support/gate.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using orvel::testing::Gate;

class WorkerTest : public QObject {
  Q_OBJECT

 private slots:
  void results_come_back_on_the_ui_thread() {
    QObject owner;
    QThread* ui = QThread::currentThread();
    QThread* worked_on = nullptr;
    QThread* done_on = nullptr;
    int result = 0;
    run_task(
        &owner,
        [&] {
          worked_on = QThread::currentThread();
          return 42;
        },
        [&](int value) {
          done_on = QThread::currentThread();
          result = value;
        },
        [](const std::string&) { QFAIL("no failure expected"); });
    QTRY_COMPARE(result, 42);
    QVERIFY(worked_on != ui);
    QCOMPARE(done_on, ui);
  }

  void failures_come_back_as_chinese_text_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("api error") << 0 << "只读账号无写权限";
    QTest::newRow("english") << 1 << "操作失败：Invalid state";
  }
  void failures_come_back_as_chinese_text() {
    QFETCH(int, kind);
    QObject owner;
    QString shown;
    run_task(
        &owner,
        [kind] {
          if (kind == 0) throw ApiError(403, "只读账号无写权限");
          throw std::runtime_error("Invalid state");
        },
        [] { QFAIL("no result expected"); },
        [&](const std::string& text) { shown = QString::fromStdString(text); });
    QFETCH(QString, expected);
    QTRY_COMPARE(shown, expected);
  }

  void callbacks_of_a_destroyed_owner_are_dropped() {
    // One thread: the second task's callback is posted after the first task's, so once it has
    // run the first one has had its turn.
    WorkerPool pool(1);
    Gate owner_gone;
    bool called = false;
    {
      QObject owner;
      run_task(
          &owner, [&] { owner_gone.wait(); }, [&] { called = true; },
          [&](const std::string&) { called = true; }, pool);
    }
    owner_gone.open();
    QObject witness;
    bool flushed = false;
    run_task(
        &witness, [] {}, [&] { flushed = true; }, [](const std::string&) {}, pool);
    QTRY_VERIFY(flushed);
    QVERIFY(!called);
  }

  void a_pool_runs_at_most_its_size_at_once() {
    // Each task holds its thread until the test lets one go; shared, so that a task still held
    // when the test fails early finds its state alive.
    struct Turnstile {
      std::mutex mutex;
      std::condition_variable changed;
      int running = 0, most = 0, released = 0;
    };
    auto turnstile = std::make_shared<Turnstile>();
    auto release_all = qScopeGuard([turnstile] {
      std::lock_guard lock(turnstile->mutex);
      turnstile->released = 1000;
      turnstile->changed.notify_all();
    });
    WorkerPool pool(2);
    QObject owner;
    int done = 0;
    for (int i = 0; i < 6; ++i) {
      run_task(
          &owner,
          [turnstile] {
            std::unique_lock lock(turnstile->mutex);
            turnstile->most = std::max(turnstile->most, ++turnstile->running);
            turnstile->changed.notify_all();
            turnstile->changed.wait(lock, [&] { return turnstile->released > 0; });
            --turnstile->released;
            --turnstile->running;
          },
          [&] { ++done; }, [](const std::string&) {}, pool);
    }
    for (int left = 6; left > 0; --left) {
      std::unique_lock lock(turnstile->mutex);
      // As many as the pool allows are running before one is let go.
      QVERIFY(turnstile->changed.wait_for(lock, std::chrono::seconds(30), [&] {
        return turnstile->running - turnstile->released >= std::min(2, left);
      }));
      ++turnstile->released;
      turnstile->changed.notify_all();
    }
    QTRY_COMPARE(done, 6);
    QCOMPARE(turnstile->most, 2);
  }

  void progress_comes_back_in_order_before_the_result() {
    QObject owner;
    QThread* ui = QThread::currentThread();
    QStringList seen;
    bool on_ui = true;
    run_task_with_progress(
        &owner,
        [](const Progress& report) {
          for (int i = 1; i <= 3; ++i) report(i, 3);
          return QString("done");
        },
        [&](int done, int total) {
          on_ui = on_ui && QThread::currentThread() == ui;
          seen << QString("%1/%2").arg(done).arg(total);
        },
        [&](const QString& result) { seen << result; },
        [&](const std::string& text) { seen << QString::fromStdString(text); });
    QTRY_COMPARE(seen.size(), 4);
    QCOMPARE(seen, QStringList({"1/3", "2/3", "3/3", "done"}));
    QVERIFY(on_ui);
  }
};

ORVEL_QT_TEST(WorkerTest);
#include "worker_test.moc"
