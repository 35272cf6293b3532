#pragma once
// Where this PC's client gets its data (conn_prefs.json in the data directory) and the login
// password it may remember (login_pass.remember, protected for the current OS user; where the
// system offers no such protection nothing is remembered).

#include <filesystem>
#include <optional>
#include <string>

namespace orvel::client {

struct ConnPrefs {
  std::string mode = "local";  // "local": this PC serves the data; "remote": another PC does
  std::string remote_url;
  std::string username = "admin";
  bool remember_password = false;
};

std::filesystem::path conn_prefs_file();
std::filesystem::path login_pass_file();

// The stored preferences, normalised: mode trimmed and lower-cased ("local" unless it is
// "remote"), remote_url trimmed, username trimmed ("admin" when empty), remember_password as a
// truth value. A missing or unreadable file, or one that is not a JSON object, gives defaults.
ConnPrefs load_prefs();

// Writes all four keys, merged with the stored ones: an omitted username or remember_password
// keeps its stored value, a given empty username becomes "admin", mode is normalised as above.
// Failures are ignored.
void save_prefs(const std::string& mode, const std::string& remote_url = {},
                std::optional<std::string> username = std::nullopt,
                std::optional<bool> remember_password = std::nullopt);

// The remembered login password, or nothing (no file, cannot be unprotected, or not supported).
std::optional<std::string> try_load_remembered_login_password();
// Protects and writes the password; failures are ignored.
void save_remembered_login_password(const std::string& password);
// Deletes the remembered password if there is one; failures are ignored.
void clear_remembered_login_password();
// After a password change: stores the new password when remembering is on and the trimmed new
// password is not empty.
void update_remembered_login_if_enabled(const std::string& password);

}  // namespace orvel::client
