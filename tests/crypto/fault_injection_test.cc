// The encrypted database survives interruptions: a write that fails half-way (a full disk),
// the leftovers of a process killed at each step of a seal or an unlock, and a process killed
// at random moments while it unlocks, writes and seals over and over.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

#include "crypto/crypto_fixture.h"
#include "db/sqlite_connection.h"
#include "storage/db_crypto.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using Notes = std::vector<std::string>;

constexpr const char* kPassword = "secret-1";

// Writes beyond limit bytes of any file fail with EFBIG while this lives, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

class FaultInjectionTest : public CryptoTest {
 protected:
  // A register of about 1 MB: big enough that the limit cuts every copy of it short.
  void make_register() {
    add_note("张三");
    grow_database(1 << 20);
  }
  static constexpr rlim_t kLimit = 256 << 10;
};

TEST_F(FaultInjectionTest, FailedEnableWritesNothing) {
  make_register();
  std::string before = file_bytes(work());
  {
    FileSizeLimit full(kLimit);
    EXPECT_NE(error_of([] { db_crypto::enable_encryption(kPassword, false); }), "");
  }
  EXPECT_EQ(entries(), Notes{"orvel.db"});
  EXPECT_TRUE(file_bytes(work()) == before) << "the work file changed";
  EXPECT_FALSE(db_crypto::status().unlocked);
  EXPECT_FALSE(db_crypto::status().enabled);
}

TEST_F(FaultInjectionTest, FailedSealKeepsWorkFileAndContainer) {
  make_register();
  db_crypto::enable_encryption(kPassword, false);
  add_note("李四");
  std::string work_before = file_bytes(work());
  std::string container_before = file_bytes(enc());
  {
    FileSizeLimit full(kLimit);
    EXPECT_FALSE(db_crypto::seal_database());
  }
  EXPECT_TRUE(file_bytes(work()) == work_before) << "the work file changed";
  EXPECT_TRUE(file_bytes(enc()) == container_before) << "the container changed";
  EXPECT_FALSE(fs::exists(enc().string() + ".tmp"));
  // With room again the seal takes everything.
  EXPECT_TRUE(db_crypto::seal_database());
  EXPECT_EQ(notes_in_container(kPassword), (Notes{"张三", "李四"}));
}

TEST_F(FaultInjectionTest, FailedPasswordChangeKeepsTheOldPassword) {
  make_register();
  db_crypto::enable_encryption(kPassword, false);
  {
    FileSizeLimit full(kLimit);
    EXPECT_NE(
        error_of([] { db_crypto::change_encryption_password(kPassword, "new-secret", false); }),
        "");
  }
  EXPECT_EQ(notes_in_container(kPassword), Notes{"张三"});
  EXPECT_TRUE(db_crypto::seal_database());
  EXPECT_EQ(notes_in_container(kPassword), Notes{"张三"});
}

TEST_F(FaultInjectionTest, FailedUnlockKeepsTheContainer) {
  make_register();
  db_crypto::encrypt_file(work(), enc(), kPassword);
  fs::remove(work());
  std::string container_before = file_bytes(enc());
  {
    FileSizeLimit full(kLimit);
    EXPECT_NE(error_of([] { db_crypto::unlock_database(kPassword, false); }), "");
  }
  EXPECT_EQ(entries(), Notes{"orvel.db.enc"});
  EXPECT_TRUE(file_bytes(enc()) == container_before) << "the container changed";
  EXPECT_TRUE(db_crypto::needs_unlock());
  db_crypto::unlock_database(kPassword, false);
  EXPECT_EQ(notes_in_file(work()), Notes{"张三"});
}

// What a process killed at each step of a seal, an unlock or a run leaves in the data
// directory; the next unlock must find every committed note, and the next seal keep them.
TEST_F(FaultInjectionTest, LeftoversOfAKilledProcessAreRecovered) {
  struct Case {
    const char* moment;
    // Turns a freshly enabled database (container and work file with 张三) into what the kill
    // left.
    std::function<void(FaultInjectionTest&)> leave;
    Notes expected;
  };
  const Case cases[] = {
      {"running, never sealed (work file newer than the container)",
       [](FaultInjectionTest& t) { t.add_note("李四"); },
       {"张三", "李四"}},
      {"running, commits still in the journal",
       [](FaultInjectionTest& t) {
         // Copies the database with its journal as a crash leaves it on disk.
         TempDir other;
         fs::copy_file(t.work(), other / "orvel.db");
         auto holder = db::connect_sqlite((other / "orvel.db").string());
         holder->query("SELECT 1");
         {
           db::ConnectionScope w(db::connect_sqlite((other / "orvel.db").string()));
           w->execute("INSERT INTO notes (v) VALUES ('李四')");
         }
         for (const char* suffix : {"", "-wal", "-shm"}) {
           fs::copy_file(other.path() / (std::string("orvel.db") + suffix),
                         t.work().string() + suffix, fs::copy_options::overwrite_existing);
         }
       },
       {"张三", "李四"}},
      {"sealing, the new container half-written",
       [](FaultInjectionTest& t) {
         t.add_note("李四");
         write_bytes(t.enc().string() + ".tmp", file_bytes(t.enc()).substr(0, 1000));
       },
       {"张三", "李四"}},
      {"sealing, container in place, work file not yet deleted",
       [](FaultInjectionTest& t) {
         std::string work_file = file_bytes(t.work());
         ASSERT_TRUE(db_crypto::seal_database());
         write_bytes(t.work().string(), work_file);  // the end came before the deletion
       },
       {"张三"}},
      {"sealing, work file deleted, its empty journal files left",
       [](FaultInjectionTest& t) {
         fs::remove(t.work());
         write_bytes(t.work().string() + "-wal", "");
         write_bytes(t.work().string() + "-shm", std::string(32768, '\0'));
       },
       {"张三"}},
      {"unlocking, the work file half-written",
       [](FaultInjectionTest& t) {
         fs::remove(t.work());
         write_bytes(t.work().string() + ".tmp", "SQLite format 3");
       },
       {"张三"}},
      {"unlocking, a journal of an older database beside the container",
       [](FaultInjectionTest& t) {
         // The journal of a database that had 李四: replayed into the decrypted file it would
         // corrupt it.
         TempDir other;
         fs::copy_file(t.work(), other / "orvel.db");
         auto holder = db::connect_sqlite((other / "orvel.db").string());
         holder->query("SELECT 1");
         {
           db::ConnectionScope w(db::connect_sqlite((other / "orvel.db").string()));
           w->execute("DELETE FROM notes");
         }
         fs::remove(t.work());
         fs::copy_file(other.path() / "orvel.db-wal", t.work().string() + "-wal");
       },
       {"张三"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    for (const auto& e : fs::directory_iterator(dir())) fs::remove_all(e.path());
    add_note("张三");
    db_crypto::enable_encryption(kPassword, false);
    c.leave(*this);

    db_crypto::unlock_database(kPassword, false);
    EXPECT_EQ(notes_in_file(work()), c.expected);
    EXPECT_TRUE(db_crypto::seal_database());
    EXPECT_EQ(notes_in_container(kPassword), c.expected);
    EXPECT_FALSE(fs::exists(work().string() + "-wal"));
    db_crypto::disable_encryption(kPassword);
  }
}

// A child process unlocks, counts one up and seals, again and again, reporting each count it
// sealed; it is killed at a random moment. The next unlock, in a process of its own, must open
// a sound database whose count is no lower than any count reported sealed or seen by an
// earlier unlock: nothing that reached the disk is ever lost.
TEST_F(FaultInjectionTest, KilledAtRandomMomentsLosesNothing) {
  {
    db::ConnectionScope conn(db::connect_sqlite(work().string()));
    conn->execute("CREATE TABLE counter (n INTEGER)");
    conn->execute("INSERT INTO counter VALUES (0)");
  }
  grow_database(2 << 20);
  db_crypto::encrypt_file(work(), enc(), kPassword);
  fs::remove(work());

  // Runs fn in a child process that reports numbers through a pipe.
  auto spawn = [](int* report_fd, const std::function<void(int)>& fn) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      try {
        fn(fds[1]);
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    close(fds[1]);
    *report_fd = fds[0];
    return child;
  };
  auto report = [](int fd, int64_t n) {
    if (write(fd, &n, sizeof n) != sizeof n) _exit(4);
  };
  auto last_reported = [](int fd) {
    int64_t n = -1, last = -1;
    while (read(fd, &n, sizeof n) == sizeof n) last = n;
    close(fd);
    return last;
  };
  auto count_in_work_file = [this] {
    db::ConnectionScope conn(db::connect_sqlite(work().string()));
    return db::to_int(conn->scalar("SELECT n FROM counter")).value_or(-1);
  };

  const unsigned seed = std::random_device{}();
  std::printf("KilledAtRandomMomentsLosesNothing seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(0, 1500);
  int64_t floor = 0;
  bool any_sealed = false;
  for (int round = 0; round < 12; ++round) {
    int fd = -1;
    pid_t worker = spawn(&fd, [&](int out) {
      for (;;) {
        db_crypto::unlock_database(kPassword, false);
        int64_t n = count_in_work_file() + 1;
        {
          db::ConnectionScope conn(db::connect_sqlite(work().string()));
          conn->execute("UPDATE counter SET n = %s", {n});
        }
        if (!db_crypto::seal_database()) _exit(3);
        report(out, n);
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    kill(worker, SIGKILL);
    int status = 0;
    waitpid(worker, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the worker stopped by itself: " << WEXITSTATUS(status);
    int64_t sealed = last_reported(fd);
    any_sealed = any_sealed || sealed >= 0;
    floor = std::max(floor, sealed);

    pid_t checker = spawn(&fd, [&](int out) {
      db_crypto::unlock_database(kPassword, false);
      report(out, count_in_work_file());
    });
    waitpid(checker, &status, 0);
    int64_t found = last_reported(fd);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "round " << round << ": the unlock failed; files "
        << ::testing::PrintToString(entries());
    ASSERT_GE(found, floor) << "round " << round << ": files "
                            << ::testing::PrintToString(entries());
    floor = found;
  }
  EXPECT_TRUE(any_sealed) << "no seal ever finished: the kills came too early to test much";
}

}  // namespace
}  // namespace orvel::testing
