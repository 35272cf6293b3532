// The encrypted database's states (off, on and unlocked, on and sealed) and the operations
// between them.

#include "storage/db_crypto.h"

#include <gtest/gtest.h>

#include "crypto/crypto_fixture.h"
#include "db/sqlite_connection.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using Notes = std::vector<std::string>;

// The one refusal text expected both for a wrong password and for a damaged container, so a caller
// gets the same message for either; it is compared verbatim with what refusal() returns.
constexpr const char* kBad = "库密码错误或文件已损坏";

// Adds no members: each test runs on CryptoTest's directory and note helpers under its own suite
// name.
class DbCryptoTest : public CryptoTest {};

// Walks the database from off to on-and-unlocked to sealed, checking the status fields at each
// stage.
TEST_F(DbCryptoTest, EnableThenSealLeavesOnlyTheContainer) {
  add_note("张三");
  auto off = db_crypto::status();
  EXPECT_FALSE(off.enabled);
  EXPECT_FALSE(off.unlocked);
  EXPECT_TRUE(off.has_plain_file);
  EXPECT_FALSE(off.has_enc_file);
  EXPECT_EQ(off.plain_path, work().string());
  // Both paths are reported even while encryption is off, and they match the fixture's work() and
  // enc() paths.
  EXPECT_EQ(off.enc_path, enc().string());

  // The password carries a space at each end, yet the container later opens with "secret-1":
  // spaces around a password are trimmed before it is used.
  db_crypto::enable_encryption(" secret-1 ", false);
  // The state file is compared byte for byte, so any change to its JSON layout (two-space indent,
  // no trailing newline) fails this check.
  EXPECT_EQ(file_bytes(state_file()), "{\n  \"enabled\": true\n}");
  auto on = db_crypto::status();
  // Right after enabling, the work file and the container both exist and the database counts as
  // unlocked, so needs_unlock is false.
  EXPECT_TRUE(on.enabled && on.unlocked && on.has_plain_file && on.has_enc_file);
  EXPECT_FALSE(db_crypto::needs_unlock());
  EXPECT_EQ(notes_in_container("secret-1"), Notes{"张三"});

  // The server keeps working on the work file; the seal takes what it holds at the end.
  add_note("李四");
  // A seal returns true only when it found a work file to seal; afterwards the directory holds
  // just the state file and the container.
  EXPECT_TRUE(db_crypto::seal_database());
  EXPECT_EQ(entries(), (Notes{"db_crypto.json", "orvel.db.enc"}));
  EXPECT_EQ(notes_in_container("secret-1"), (Notes{"张三", "李四"}));
  EXPECT_TRUE(db_crypto::is_encryption_enabled());
  // Sealing again finds no work file.
  EXPECT_FALSE(db_crypto::seal_database());
}

TEST_F(DbCryptoTest, SealNeedsEncryptionAPasswordAndAWorkFile) {
  add_note("张三");
  // Encryption is off, so the seal refuses even though a work file exists.
  EXPECT_FALSE(db_crypto::seal_database());
  EXPECT_FALSE(db_crypto::seal_database(true));  // no password held
  // A work file alone unlocks with any acceptable password, which becomes the database's.
  db_crypto::unlock_database("secret-1", false);
  EXPECT_TRUE(db_crypto::status().enabled);
  EXPECT_FALSE(fs::exists(enc()));
  EXPECT_TRUE(db_crypto::seal_database());
  EXPECT_EQ(notes_in_container("secret-1"), Notes{"张三"});
}

TEST_F(DbCryptoTest, UnlockSealedDatabase) {
  make_sealed({"张三"}, "secret-1");
  EXPECT_TRUE(db_crypto::needs_unlock());
  auto sealed = db_crypto::status();
  EXPECT_TRUE(sealed.enabled);
  EXPECT_FALSE(sealed.unlocked);
  EXPECT_FALSE(sealed.has_plain_file);

  // Each case pairs a password with the exact message the unlock must raise.
  struct Case {
    std::string password;
    std::string refusal;
  };
  // Length is checked after trimming: "  12345 " trims to five characters, under the six required,
  // so it gets the length message, while "secret-1x" has enough characters and gets kBad.
  const Case refusals[] = {
      {"", "库密码至少 6 位"},
      {"  12345 ", "库密码至少 6 位"},
      {"wrong-password", kBad},
      {"secret-1x", kBad},
  };
  for (const auto& c : refusals) {
    EXPECT_EQ(refusal([&] { db_crypto::unlock_database(c.password, false); }), c.refusal)
        << c.password;
    // A refused unlock must leave no work file behind and keep the database sealed.
    EXPECT_FALSE(fs::exists(work()));
    EXPECT_TRUE(db_crypto::needs_unlock());
  }

  // U+3000 is the ideographic space; it is trimmed like an ASCII space, so this unlocks with
  // "secret-1".
  db_crypto::unlock_database("\u3000secret-1 ", false);
  EXPECT_EQ(notes_in_file(work()), Notes{"张三"});
  EXPECT_FALSE(db_crypto::needs_unlock());
  EXPECT_TRUE(db_crypto::status().unlocked);
  // Unlocking leaves the state file as it was, with enabled true.
  EXPECT_EQ(file_bytes(state_file()), "{\n  \"enabled\": true\n}");
}

TEST_F(DbCryptoTest, UnlockRefusals) {
  // With neither a work file nor a container in the directory, the unlock refuses with a "not
  // found" message.
  EXPECT_EQ(refusal([] { db_crypto::unlock_database("secret-1", false); }), "未找到数据库文件");
  // A damaged SQLite work file is reported, and no password is taken for it.
  write_bytes(work(), std::string("SQLite format 3\0", 16) + std::string(4096, 'x'));
  // The file is SQLite's 16-byte header followed by 4096 filler bytes; any error will do here, and
  // afterwards the database must not count as unlocked.
  EXPECT_NE(error_of([] { db_crypto::unlock_database("secret-1", false); }), "");
  EXPECT_FALSE(db_crypto::status().unlocked);
  // A container that is not one.
  write_bytes(enc(), "ORVELDB1 too short");
  // The container's own message is expected even though the damaged work file is still present
  // beside it.
  EXPECT_EQ(refusal([] { db_crypto::unlock_database("secret-1", false); }), "不是有效的加密库文件");
}

TEST_F(DbCryptoTest, EnableRefusalsChangeNothing) {
  // There is no work file yet, so there is nothing to encrypt.
  EXPECT_EQ(refusal([] { db_crypto::enable_encryption("secret-1", false); }),
            "当前没有可加密的数据库文件");
  add_note("张三");
  EXPECT_EQ(refusal([] { db_crypto::enable_encryption(" 12345 ", false); }), "库密码至少 6 位");
  // Both refusals leave the directory as it was: only the work file, and no state file.
  EXPECT_EQ(entries(), Notes{"orvel.db"});
  EXPECT_FALSE(db_crypto::status().enabled);
}

TEST_F(DbCryptoTest, DisableChecksThePassword) {
  add_note("张三");
  db_crypto::enable_encryption("secret-1", false);
  // A wrong password leaves encryption on, the container in place and the session unlocked.
  EXPECT_EQ(refusal([] { db_crypto::disable_encryption("wrong-password"); }), kBad);
  EXPECT_TRUE(db_crypto::is_encryption_enabled());
  EXPECT_TRUE(fs::exists(enc()));
  EXPECT_TRUE(db_crypto::status().unlocked);

  // The spaces are trimmed here too; afterwards the container is gone, the work file remains and
  // the state file records enabled false.
  db_crypto::disable_encryption(" secret-1 ");
  EXPECT_EQ(entries(), (Notes{"db_crypto.json", "orvel.db"}));
  EXPECT_EQ(file_bytes(state_file()), "{\n  \"enabled\": false\n}");
  auto off = db_crypto::status();
  EXPECT_FALSE(off.enabled || off.unlocked);
  // Once encryption is off, a seal is refused.
  EXPECT_FALSE(db_crypto::seal_database());
  EXPECT_EQ(notes_in_file(work()), Notes{"张三"});
}

TEST_F(DbCryptoTest, DisableWithoutContainerComparesTheHeldPassword) {
  add_note("张三");
  db_crypto::unlock_database("secret-1", false);
  // With no container, the password is compared with the one held since the unlock, and a mismatch
  // gets a different message from kBad.
  EXPECT_EQ(refusal([] { db_crypto::disable_encryption("other-pass"); }), "库密码不正确");
  EXPECT_TRUE(db_crypto::is_encryption_enabled());
  db_crypto::disable_encryption("secret-1");
  EXPECT_FALSE(db_crypto::is_encryption_enabled());
}

TEST_F(DbCryptoTest, DisableWhileSealedKeepsTheData) {
  make_sealed({"张三"}, "secret-1");
  // Disabling from the sealed state decrypts the container into a work file before dropping it.
  db_crypto::disable_encryption("secret-1");
  EXPECT_FALSE(fs::exists(enc()));
  EXPECT_EQ(notes_in_file(work()), Notes{"张三"});
}

TEST_F(DbCryptoTest, ChangePassword) {
  add_note("张三");
  db_crypto::enable_encryption("secret-1", false);
  struct Case {
    std::string old_password, new_password, refusal;
  };
  // The new password's length is checked, and the old password is checked against the container;
  // after each refusal, the container still opens with the old password.
  const Case refusals[] = {
      {"secret-1", " 12345 ", "新库密码至少 6 位"},
      {"wrong-old", "new-secret", kBad},  // checked against the container
  };
  for (const auto& c : refusals) {
    EXPECT_EQ(refusal([&] {
                db_crypto::change_encryption_password(c.old_password, c.new_password, false);
              }),
              c.refusal);
    EXPECT_EQ(notes_in_container("secret-1"), Notes{"张三"});
  }
  // Each password carries a space at one end, and both are trimmed.
  db_crypto::change_encryption_password(" secret-1", "new-secret ", false);
  EXPECT_EQ(notes_in_container("new-secret"), Notes{"张三"});
  // Opening the container with the old password now raises kBad.
  EXPECT_EQ(refusal([&] { notes_in_container("secret-1"); }), kBad);
  // The seal uses the new password too.
  add_note("李四");
  EXPECT_TRUE(db_crypto::seal_database());
  EXPECT_EQ(notes_in_container("new-secret"), (Notes{"张三", "李四"}));
}

TEST_F(DbCryptoTest, ChangePasswordWithoutContainerComparesTheHeldPassword) {
  add_note("张三");
  db_crypto::unlock_database("secret-1", false);
  EXPECT_EQ(
      refusal([] { db_crypto::change_encryption_password("other-pass", "new-secret", false); }),
      "原库密码不正确");
  db_crypto::change_encryption_password("secret-1", "new-secret", false);
  EXPECT_EQ(notes_in_container("new-secret"), Notes{"张三"});
}

TEST_F(DbCryptoTest, ChangePasswordOfSealedDatabaseUnlocksFirst) {
  make_sealed({"张三"}, "secret-1");
  // A wrong old password unlocks nothing. The right one leaves the database unlocked, with the
  // container re-encrypted under the new password.
  EXPECT_EQ(
      refusal([] { db_crypto::change_encryption_password("wrong-old", "new-secret", false); }),
      kBad);
  db_crypto::change_encryption_password("secret-1", "new-secret", false);
  EXPECT_EQ(notes_in_file(work()), Notes{"张三"});
  EXPECT_EQ(notes_in_container("new-secret"), Notes{"张三"});
}

// Commits still in the write-ahead journal belong in every copy of the database.
TEST_F(DbCryptoTest, JournalIsFoldedIntoEveryCopy) {
  add_note("张三");
  // An open connection keeps SQLite from folding the journal when the writers close.
  auto holder = db::connect_sqlite(work().string());
  holder->query("SELECT COUNT(*) FROM notes");
  add_note("李四");
  // Confirms the setup: without commits waiting in the journal, the test would pass without
  // exercising the fold.
  ASSERT_GT(fs::file_size(work().string() + "-wal"), 0u);

  db_crypto::enable_encryption("secret-1", false);
  // 李四 reaches the container even though that commit was still only in the -wal journal.
  EXPECT_EQ(notes_in_container("secret-1"), (Notes{"张三", "李四"}));
  add_note("王五");
  ASSERT_GT(fs::file_size(work().string() + "-wal"), 0u);
  EXPECT_TRUE(db_crypto::seal_database());
  EXPECT_EQ(notes_in_container("secret-1"), (Notes{"张三", "李四", "王五"}));
  EXPECT_EQ(entries(), (Notes{"db_crypto.json", "orvel.db.enc"}));
}

TEST_F(DbCryptoTest, RememberedPasswordsNeedPlatformProtection) {
  add_note("张三");
  // The true argument asks for the password to be remembered.
  db_crypto::enable_encryption("secret-1", true);
  // No per-user protection on this system: nothing is written, nothing is loaded.
  EXPECT_FALSE(fs::exists(remember_file()));
  EXPECT_FALSE(db_crypto::try_load_remembered_password());
  EXPECT_FALSE(db_crypto::status().remembered);

  write_bytes(remember_file(), "a blob of another system");
  // The remembered field follows the file's existence alone: a foreign blob counts as remembered
  // yet cannot be loaded.
  EXPECT_TRUE(db_crypto::status().remembered);
  EXPECT_FALSE(db_crypto::try_load_remembered_password());
  // Unlocking without remembering forgets what was remembered.
  db_crypto::unlock_database("secret-1", false);
  EXPECT_FALSE(fs::exists(remember_file()));
}

}  // namespace
}  // namespace orvel::testing
