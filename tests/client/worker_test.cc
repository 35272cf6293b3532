// The rule every screen relies on: work runs off the UI thread, results and failures come back
// on it, and a callback whose owner is gone is dropped.

#include "client/core/worker.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "client/core/api.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;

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
    std::atomic<bool> finished = false;
    bool called = false;
    {
      QObject owner;
      run_task(
          &owner,
          [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            finished = true;
          },
          [&] { called = true; }, [&](const std::string&) { called = true; });
    }
    QTRY_VERIFY(finished.load());
    QTest::qWait(50);
    QVERIFY(!called);
  }

  void a_pool_runs_at_most_its_size_at_once() {
    WorkerPool pool(2);
    QObject owner;
    std::atomic<int> running = 0, most = 0;
    int done = 0;
    for (int i = 0; i < 6; ++i) {
      run_task(
          &owner,
          [&] {
            int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            --running;
          },
          [&] { ++done; }, [](const std::string&) {}, pool);
    }
    QTRY_COMPARE(done, 6);
    QCOMPARE(most.load(), 2);
  }
};

ORVEL_QT_TEST(WorkerTest);
#include "worker_test.moc"
