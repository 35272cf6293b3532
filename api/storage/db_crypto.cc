/*
 * Keeps the database password in a single process-wide slot tied to the container path, and every
 * public state change runs under g_mutex. The private helpers assume the lock is already held,
 * which is why public calls such as change_encryption_password can reuse unlock_locked. "Enabled"
 * means the JSON flag is true or the container exists. Unlock turns the container back into the
 * work file when needed, and seal writes the container from the work file before deleting it. The
 * remembered-password calls delegate to remembered_secret and do not take the lock.
 */
#include "storage/db_crypto.h"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/paths.h"
#include "base/text.h"
#include "crypto/container.h"
#include "crypto/remembered_secret.h"
#include "db/sqlite_connection.h"

namespace orvel::db_crypto {

namespace fs = std::filesystem;

namespace {

// This binds the database magic and the two refusal texts that every container call in this file
// reports.
constexpr ContainerKind kDatabase{MAGIC, "不是有效的加密库文件", "库密码错误或文件已损坏"};
// The explicit length keeps the trailing NUL, so all 16 header bytes are compared.
constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
const char* const kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

// The password of this process belongs to the container it opened: a database elsewhere
// (another ORVEL_SQLITE_PATH) is not unlocked by it.
struct HeldPassword {
  // The container path is captured when the password is held and compared again on each use.
  fs::path enc_path;
  std::string password;
};

std::mutex g_mutex;
std::optional<HeldPassword> g_held;  // guarded by g_mutex

// If enc_db_path() now resolves elsewhere, the held password does not count, and callers see the
// database as locked. The caller must hold g_mutex.
std::optional<std::string> held_password() {
  if (g_held && g_held->enc_path == enc_db_path()) return g_held->password;
  return std::nullopt;
}

void hold_password(const std::string& password) {
  g_held = HeldPassword{enc_db_path(), password};
}

fs::path state_file() {
  return default_data_dir() / "db_crypto.json";
}
fs::path remember_file() {
  return default_data_dir() / "db_crypto.remember";
}

bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

fs::path with_suffix(const fs::path& p, const char* suffix) {
  return p.string() + suffix;
}

// The password is trimmed first, then counted in UTF-8 characters rather than bytes. Six CJK
// characters (18 bytes) pass, while "abc12" is refused.
std::string checked_password(std::string_view password, const char* too_short) {
  std::string trimmed = trim(password);
  if (utf8_length(trimmed) < 6) throw CryptoError(too_short);
  return trimmed;
}

// A missing or unparsable file, a non-object, or a missing or non-boolean "enabled" all read as
// off.
bool read_enabled_flag() {
  try {
    auto state = nlohmann::json::parse(read_file(state_file()));
    auto it = state.find("enabled");
    return state.is_object() && it != state.end() && it->is_boolean() && it->get<bool>();
  } catch (const std::exception&) {
    return false;
  }
}

void write_enabled_flag(bool enabled) {
  write_file_atomically(state_file(), nlohmann::json{{"enabled", enabled}}.dump(2));
}

bool enabled_locked() {
  // A container on disk counts as enabled even when the flag file says off or is missing.
  return read_enabled_flag() || file_exists(enc_db_path());
}

bool is_sqlite_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(kSqliteHeader.size(), '\0');
  // A missing or shorter file fails the read and counts as not SQLite.
  return in.read(head.data(), static_cast<std::streamsize>(head.size())) && head == kSqliteHeader;
}

void check_database_opens(const fs::path& path) {
  // Running a query makes a file whose header is valid but whose body cannot be opened throw.
  db::connect_sqlite(path.string())->query("SELECT COUNT(*) FROM sqlite_master");
}

bool is_usable_database(const fs::path& path) {
  if (!is_sqlite_file(path)) return false;
  try {
    check_database_opens(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Writes the container from the work file. The journal is folded in first: changes still in
// it would otherwise be missing from the copy.
void write_container_from(const fs::path& plain, const std::string& password) {
  // Non-SQLite content is encrypted as it lies, without a checkpoint.
  if (is_sqlite_file(plain)) db::checkpoint_sqlite(plain.string());
  encrypt_container_file(kDatabase, plain, enc_db_path(), password);
}

bool journal_has_writes(const fs::path& path) {
  std::error_code ec;
  // A missing -wal file reports an error here and counts as having no pending writes.
  auto size = fs::file_size(with_suffix(path, "-wal"), ec);
  return !ec && size > 0;
}

void remove_journal_files(const fs::path& path) {
  std::error_code ec;
  for (const char* suffix : kJournalSuffixes) fs::remove(with_suffix(path, suffix), ec);
}

// Makes the container's content the work file. A journal left beside the path belongs to
// another database and would be replayed into this one, so it goes first.
void restore_work_file(const fs::path& plain, const std::string& password) {
  remove_journal_files(plain);
  decrypt_container_file(kDatabase, enc_db_path(), plain, password);
}

void verify_password(const std::string& password) {
  verify_container_file(kDatabase, enc_db_path(), password);
}

void remember_or_forget(bool remember, const std::string& password) {
  if (remember) {
    save_remembered_password(password);
  } else {
    clear_remembered_password();
  }
}

// With a container and a usable work file, the password is only verified and the work file is
// kept. With a container but no usable work file, the container is decrypted over the path. With
// neither file, the call is refused. A work file alone is not checked against any password, and
// the given one simply becomes the held password.
void unlock_locked(std::string_view raw_password, bool remember) {
  std::string password = checked_password(raw_password, "库密码至少 6 位");
  fs::path plain = plain_db_path();
  if (file_exists(enc_db_path())) {
    if (is_usable_database(plain)) {
      verify_password(password);
    } else {
      restore_work_file(plain, password);
    }
  } else if (!file_exists(plain)) {
    throw CryptoError("未找到数据库文件");
  }
  // A restored SQLite file must still open; content that is not SQLite is not checked.
  if (is_sqlite_file(plain)) check_database_opens(plain);
  hold_password(password);
  write_enabled_flag(true);
  remember_or_forget(remember, password);
}

}  // namespace

fs::path plain_db_path() {
  return default_db_path();
}

fs::path enc_db_path() {
  return with_suffix(plain_db_path(), ".enc");
}

void unlock_database(std::string_view password, bool remember) {
  std::lock_guard lock(g_mutex);
  unlock_locked(password, remember);
}

void enable_encryption(std::string_view raw_password, bool remember) {
  std::lock_guard lock(g_mutex);
  std::string password = checked_password(raw_password, "库密码至少 6 位");
  fs::path plain = plain_db_path();
  if (!file_exists(plain)) throw CryptoError("当前没有可加密的数据库文件");
  // The flag and the held password change only after the container is written, so a failed write
  // leaves the state as it was.
  write_container_from(plain, password);
  hold_password(password);
  write_enabled_flag(true);
  remember_or_forget(remember, password);
}

void disable_encryption(std::string_view raw_password) {
  std::lock_guard lock(g_mutex);
  // The password is trimmed but has no length check, so whatever password the container uses can
  // still be given.
  std::string password = trim(raw_password);
  fs::path plain = plain_db_path();
  fs::path enc = enc_db_path();
  // The container is deleted only after the work file is confirmed present or restored from it.
  // Without a container and without a held password, no check is made at all.
  if (file_exists(enc)) {
    // Sealed, the container is the only copy of the data: it becomes the work file again.
    if (file_exists(plain)) {
      verify_password(password);
    } else {
      restore_work_file(plain, password);
    }
  } else if (auto held = held_password(); held && *held != password) {
    throw CryptoError("库密码不正确");
  }
  std::error_code ec;
  // Removing a container that is already absent returns without an error code, so only a real
  // failure throws.
  fs::remove(enc, ec);
  if (ec) throw std::runtime_error("无法删除文件：" + path_text(enc) + "（" + ec.message() + "）");
  g_held.reset();
  write_enabled_flag(false);
  clear_remembered_password();
}

void change_encryption_password(std::string_view raw_old, std::string_view raw_new, bool remember) {
  std::lock_guard lock(g_mutex);
  std::string old_password = trim(raw_old);
  std::string new_password = checked_password(raw_new, "新库密码至少 6 位");
  auto held = held_password();
  // With no password held, the old password must unlock the database, which also turns on the
  // flag. The remember argument is left to the end so the new password is what gets remembered.
  if (!held) {
    unlock_locked(old_password, false);
  } else if (*held != old_password) {
    // A held password that differs can still be overruled by the container accepting old_password;
    // without a container there is nothing else to check against.
    if (!file_exists(enc_db_path())) throw CryptoError("原库密码不正确");
    verify_password(old_password);
  }
  fs::path plain = plain_db_path();
  if (file_exists(plain)) {
    write_container_from(plain, new_password);
  } else if (file_exists(enc_db_path())) {
    // This branch is reached only when no work file exists, and it re-encrypts the container in
    // memory.
    std::string content = decrypt_container(kDatabase, read_file(enc_db_path()), old_password);
    write_file_atomically(enc_db_path(), encrypt_container(kDatabase, content, new_password));
  }
  hold_password(new_password);
  remember_or_forget(remember, new_password);
}

bool seal_database(bool force) {
  std::lock_guard lock(g_mutex);
  auto password = held_password();
  fs::path plain = plain_db_path();
  // Sealing needs three things: encryption on (or force), a held password, and an existing work
  // file. Otherwise nothing is touched.
  if (!(force || enabled_locked()) || !password || !file_exists(plain)) return false;
  try {
    if (is_sqlite_file(plain)) db::checkpoint_sqlite(plain.string());
    // A checkpoint that leaves bytes in the -wal means the database is still being written, so
    // sealing is refused to avoid losing those writes.
    if (journal_has_writes(plain)) return false;
    encrypt_container_file(kDatabase, plain, enc_db_path(), *password);
    write_enabled_flag(true);
  } catch (const std::exception&) {
    return false;
  }
  // Only now that the container is safely in place may the work file go.
  std::error_code ec;
  // Removal errors are ignored, because the container already holds the data. Syncing the folder
  // makes the deletions durable.
  fs::remove(plain, ec);
  remove_journal_files(plain);
  sync_folder(plain.parent_path());
  return true;
}

Status status() {
  std::lock_guard lock(g_mutex);
  Status s;
  s.enabled = enabled_locked();
  s.unlocked = held_password().has_value();
  s.has_enc_file = file_exists(enc_db_path());
  s.has_plain_file = file_exists(plain_db_path());
  // This reports only whether the remember file exists, not whether its secret can be loaded.
  s.remembered = file_exists(remember_file());
  s.plain_path = path_text(plain_db_path());
  s.enc_path = path_text(enc_db_path());
  return s;
}

bool is_encryption_enabled() {
  std::lock_guard lock(g_mutex);
  return enabled_locked();
}

bool needs_unlock() {
  std::lock_guard lock(g_mutex);
  // A flag left on after the container was removed does not ask for a password.
  return enabled_locked() && !held_password() && file_exists(enc_db_path());
}

std::optional<std::string> try_load_remembered_password() {
  return load_remembered_secret(remember_file());
}

void save_remembered_password(std::string_view password) {
  save_remembered_secret(remember_file(), password, "orvel-db");
}

void clear_remembered_password() {
  clear_remembered_secret(remember_file());
}

std::string encrypt_bytes(std::string_view plain, std::string_view password) {
  // These helpers trim the password without the six-character check, and they neither read nor
  // change the held password.
  return encrypt_container(kDatabase, plain, trim(password));
}

std::string decrypt_bytes(std::string_view container, std::string_view password) {
  return decrypt_container(kDatabase, container, trim(password));
}

void encrypt_file(const fs::path& plain_path, const fs::path& container_path,
                  std::string_view password) {
  encrypt_container_file(kDatabase, plain_path, container_path, trim(password));
}

void decrypt_file(const fs::path& container_path, const fs::path& plain_path,
                  std::string_view password) {
  decrypt_container_file(kDatabase, container_path, plain_path, trim(password));
}

}  // namespace orvel::db_crypto
