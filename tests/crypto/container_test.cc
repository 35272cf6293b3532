// The container format of the encrypted database and of backups.

#include "crypto/container.h"

#include <gtest/gtest.h>

#include "crypto/crypto_fixture.h"
#include "storage/backup_crypto.h"
#include "storage/db_crypto.h"

namespace orvel::testing {
namespace {

// Database and backup refusals are worded differently. Each kind tells a file that is not its
// container apart from one with a wrong password or changed bytes, and those two cases share one
// message.
constexpr const char* kDbBad = "库密码错误或文件已损坏";
constexpr const char* kDbNotContainer = "不是有效的加密库文件";
constexpr const char* kBackupBad = "备份密码错误或文件已损坏";
constexpr const char* kBackupNotContainer = "不是加密备份文件";

// Turns hex into bytes two digits at a time; an odd last digit is ignored because the loop needs i
// + 1 < size.
std::string from_hex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// Known answers from an independent implementation of the format (Python's hashlib and
// cryptography's AESGCM, salt 00..0f, nonce 64..6f): containers written by any faithful
// implementation open here, and ours stay readable by them.
TEST(ContainerTest, KnownAnswers) {
  // A 32-byte key (64 hex digits) from password and salt; the same inputs must give the same key
  // in every implementation.
  EXPECT_EQ(derive_container_key("password", "salt"),
            from_hex("ca64cfe28ca5559c62fba4afcb19f26889a67d5b135e571bffb087647e01becd"));
  // The hex reads as 8 magic bytes, 16 salt bytes and 12 nonce bytes, followed by the ciphertext
  // and the 16-byte tag.
  EXPECT_EQ(db_crypto::decrypt_bytes(
                from_hex("4f5256454c444231000102030405060708090a0b0c0d0e0f6465666768696a6b6c6d6e"
                         "6f01b18e3d5d80c29101e46ea6c9a289906105e56bd1aa4fc307c50a"),
                "密码secret"),
            "乡簿 test");
  // An empty plaintext: after the 36-byte header only the 16-byte tag remains, and it must still
  // verify.
  EXPECT_EQ(backup_crypto::decrypt_backup_bytes(
                from_hex("4f5256454c424b31000102030405060708090a0b0c0d0e0f6465666768696a6b6c6d6e"
                         "6ffeebb7359a27c75d4334a91f9b9b7dbd"),
                "backup-pw"),
            "");
}

TEST(ContainerTest, LayoutAndRoundTrip) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{100000}}) {
    std::string plain(size, '\0');
    for (size_t i = 0; i < size; ++i) plain[i] = static_cast<char>(i * 7 + 3);
    std::string a = db_crypto::encrypt_bytes(plain, "secret-1");
    std::string b = db_crypto::encrypt_bytes(plain, "secret-1");
    // 8 magic + 16 salt + 12 nonce + plaintext + 16 tag. The ciphertext is exactly as long as the
    // plaintext, e.g. 100052 bytes for 100000.
    ASSERT_EQ(a.size(), 8 + 16 + 12 + size + 16) << size;
    EXPECT_EQ(a.substr(0, 8), "ORVELDB1");
    // Fresh salt and nonce every time.
    EXPECT_NE(a.substr(8, 16), b.substr(8, 16));
    EXPECT_NE(a.substr(24, 12), b.substr(24, 12));
    EXPECT_EQ(db_crypto::decrypt_bytes(a, "secret-1"), plain);
    EXPECT_EQ(db_crypto::decrypt_bytes(b, "secret-1"), plain);
    // Sizes 0 and 1 are skipped: the empty string is found in anything, and a single byte may
    // occur by chance.
    if (size > 1) {
      EXPECT_EQ(a.find(plain), std::string::npos);
    }
  }
}

TEST(ContainerTest, SizeLimits) {
  std::string empty = db_crypto::encrypt_bytes("", "secret-1");
  ASSERT_EQ(empty.size(), 52u);
  EXPECT_EQ(db_crypto::decrypt_bytes(empty, "secret-1"), "");
  // 52 bytes is the smallest container; one byte less is refused as not a container rather than as
  // a wrong password.
  EXPECT_EQ(refusal([&] { db_crypto::decrypt_bytes(empty.substr(0, 51), "secret-1"); }),
            kDbNotContainer);
  EXPECT_EQ(refusal([&] { db_crypto::decrypt_bytes("", "secret-1"); }), kDbNotContainer);
}

TEST(ContainerTest, EveryChangedByteIsRefused) {
  std::string container = db_crypto::encrypt_bytes("户主 张三 430100", "secret-1");
  for (size_t i = 0; i < container.size(); ++i) {
    std::string damaged = container;
    damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
    // A changed magic is no container of this kind any more; every other byte is covered by
    // the key derivation, the nonce or the tag.
    EXPECT_EQ(refusal([&] { db_crypto::decrypt_bytes(damaged, "secret-1"); }),
              i < 8 ? kDbNotContainer : kDbBad)
        << "byte " << i;
  }
  // An extra trailing byte and a wrong password get the same message as damage.
  EXPECT_EQ(refusal([&] { db_crypto::decrypt_bytes(container + "x", "secret-1"); }), kDbBad);
  EXPECT_EQ(refusal([&] { db_crypto::decrypt_bytes(container, "secret-2"); }), kDbBad);
}

TEST(ContainerTest, KindsAreNotInterchangeable) {
  std::string db = db_crypto::encrypt_bytes("data", "secret-1");
  std::string backup = backup_crypto::encrypt_backup_bytes("data", "secret-1");
  // Backups carry their own 8-byte magic; each decryptor checks it, so a file of the other kind is
  // refused as not a container.
  EXPECT_EQ(backup.substr(0, 8), "ORVELBK1");
  EXPECT_EQ(refusal([&] { backup_crypto::decrypt_backup_bytes(db, "secret-1"); }),
            kBackupNotContainer);
  EXPECT_EQ(refusal([&] { db_crypto::decrypt_bytes(backup, "secret-1"); }), kDbNotContainer);

  // Relabelled as the other kind, the tag no longer verifies: the magic is associated data.
  std::string relabelled_db = "ORVELBK1" + db.substr(8);
  std::string relabelled_backup = "ORVELDB1" + backup.substr(8);
  EXPECT_EQ(refusal([&] { backup_crypto::decrypt_backup_bytes(relabelled_db, "secret-1"); }),
            kBackupBad);
  EXPECT_EQ(refusal([&] { db_crypto::decrypt_bytes(relabelled_backup, "secret-1"); }), kDbBad);
}

TEST(ContainerTest, BackupPasswords) {
  std::string container = backup_crypto::encrypt_backup_bytes("备份内容", "secret-1");
  struct Case {
    std::string password;
    std::string refusal;  // "" when it opens
  };
  // Passwords are trimmed of spaces, tabs and U+3000, then need at least 6 characters. "  12345  "
  // counts 5, and 五个汉字啊 counts 5 characters though it is 15 UTF-8 bytes.
  const Case cases[] = {
      {"secret-1", ""},
      {"  secret-1\t", ""},
      {"\u3000secret-1\u3000", ""},
      {"secret-2", kBackupBad},
      {"12345", "备份密码至少 6 位"},
      {"  12345  ", "备份密码至少 6 位"},
      {"五个汉字啊", "备份密码至少 6 位"},
      {"", "备份密码至少 6 位"},
  };
  for (const auto& c : cases) {
    std::string plain;
    EXPECT_EQ(refusal([&] { plain = backup_crypto::decrypt_backup_bytes(container, c.password); }),
              c.refusal)
        << c.password;
    // plain is set only when nothing is thrown, so it is compared only for the cases that open.
    if (c.refusal.empty()) {
      EXPECT_EQ(plain, "备份内容");
    }
  }
  // Six characters are enough, whatever their byte length; the password is checked before the
  // format.
  EXPECT_EQ(backup_crypto::decrypt_backup_bytes(
                backup_crypto::encrypt_backup_bytes("x", "六个汉字密码"), " 六个汉字密码 "),
            "x");
  EXPECT_EQ(refusal([] { backup_crypto::decrypt_backup_bytes("junk", "123"); }),
            "备份密码至少 6 位");
  // Encrypting applies the same rule: " 1234 " trims to 4 characters.
  EXPECT_EQ(refusal([] { backup_crypto::encrypt_backup_bytes("x", " 1234 "); }),
            "备份密码至少 6 位");
}

TEST(ContainerTest, DatabasePasswordsAreTrimmed) {
  // Database passwords are trimmed both when sealing and when opening, so padded and bare forms
  // open the same container.
  std::string container = db_crypto::encrypt_bytes("data", " secret-1 ");
  EXPECT_EQ(db_crypto::decrypt_bytes(container, "secret-1"), "data");
  EXPECT_EQ(db_crypto::decrypt_bytes(container, "\tsecret-1\u3000"), "data");
}

TEST(ContainerTest, RecognisesBackupFiles) {
  TempDir dir;
  auto write = [&](const std::string& name, const std::string& bytes) {
    write_bytes(dir / name, bytes);
    return dir / name;
  };
  // is_encrypted_backup goes by the leading magic. 8 magic bytes alone count but 7 do not, and a
  // database container has the other magic. A missing path or a directory gives false rather than
  // throwing.
  EXPECT_TRUE(backup_crypto::is_encrypted_backup(
      write("a.bak", backup_crypto::encrypt_backup_bytes("", "secret-1"))));
  EXPECT_TRUE(backup_crypto::is_encrypted_backup(write("magic-only", "ORVELBK1")));
  EXPECT_FALSE(backup_crypto::is_encrypted_backup(write("short", "ORVELBK")));
  EXPECT_FALSE(backup_crypto::is_encrypted_backup(
      write("db.enc", db_crypto::encrypt_bytes("", "secret-1"))));
  EXPECT_FALSE(backup_crypto::is_encrypted_backup(write("plain.db", "SQLite format 3")));
  EXPECT_FALSE(backup_crypto::is_encrypted_backup(dir / "missing"));
  EXPECT_FALSE(backup_crypto::is_encrypted_backup(dir.path()));
}

TEST(ContainerTest, FilesRoundTripAndReplaceTheTarget) {
  TempDir dir;
  write_bytes(dir / "plain", "村民名册");
  write_bytes(dir / "old.enc", "an older container");
  // old.enc already exists and is replaced. decrypt_file trims the password like decrypt_bytes,
  // and neither call leaves a .tmp file beside its target.
  db_crypto::encrypt_file(dir / "plain", dir / "old.enc", "secret-1");
  db_crypto::decrypt_file(dir / "old.enc", dir / "back", " secret-1 ");
  EXPECT_EQ(file_bytes(dir / "back"), "村民名册");
  EXPECT_FALSE(std::filesystem::exists(dir / "old.enc.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "back.tmp"));
}

// Files are decrypted a piece at a time; a refusal must leave the target as it was.
TEST(ContainerTest, RefusedFilesLeaveTheTargetAlone) {
  TempDir dir;
  std::string plain(3 << 20, 'x');  // several pieces
  write_bytes(dir / "plain", plain);
  db_crypto::encrypt_file(dir / "plain", dir / "good.enc", "secret-1");
  std::string good = file_bytes(dir / "good.enc");
  // flipped changes the high bit of one byte. Offset 10 lies in the salt (bytes 8..23), 100 in the
  // first piece, size-17 is the last ciphertext byte before the 16-byte tag, and size-1 is inside
  // the tag.
  auto flipped = [&](size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x80);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string container, password, refusal;
  };
  const Case cases[] = {
      {"51 bytes", good.substr(0, 51), "secret-1", kDbNotContainer},
      {"a backup", backup_crypto::encrypt_backup_bytes("x", "secret-1"), "secret-1",
       kDbNotContainer},
      {"wrong password", good, "secret-2", kDbBad},
      {"salt changed", flipped(10), "secret-1", kDbBad},
      {"first piece changed", flipped(100), "secret-1", kDbBad},
      {"last piece changed", flipped(good.size() - 17), "secret-1", kDbBad},
      {"tag changed", flipped(good.size() - 1), "secret-1", kDbBad},
      {"cut short", good.substr(0, good.size() - 1), "secret-1", kDbBad},
      {"longer", good + "x", "secret-1", kDbBad},
  };
  for (const auto& c : cases) {
    write_bytes(dir / "case.enc", c.container);
    // The target is rewritten before each case so any change would show. After a refusal it must
    // still hold these bytes, and no target.tmp may remain.
    write_bytes(dir / "target", "the work file");
    EXPECT_EQ(
        refusal([&] { db_crypto::decrypt_file(dir / "case.enc", dir / "target", c.password); }),
        c.refusal)
        << c.what;
    EXPECT_EQ(file_bytes(dir / "target"), "the work file") << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir / "target.tmp")) << c.what;
  }
  // The unchanged container still decrypts over the same target, so each refusal above came from
  // the container's bytes or password.
  db_crypto::decrypt_file(dir / "good.enc", dir / "target", "secret-1");
  EXPECT_TRUE(file_bytes(dir / "target") == plain);
}

}  // namespace
}  // namespace orvel::testing
