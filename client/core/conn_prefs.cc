/*
 * Stores the connection choice as a JSON object in the data directory, and the remembered login
 * password in a separate protected file. load_prefs normalises every field it reads. save_prefs
 * reloads those normalised values so that an omitted username or remember flag is carried over.
 * update_remembered_login_if_enabled reads the saved flag before writing the password. The three
 * password helpers pass straight through to the remembered-secret routines with one fixed file and
 * label.
 */
#include "client/core/conn_prefs.h"

#include <exception>

#include "base/atomic_file.h"
#include "base/json.h"
#include "base/text.h"
#include "client/core/json_text.h"
#include "crypto/remembered_secret.h"
#include "host/local_host.h"

namespace orvel::client {

namespace {

// Any mode other than "remote" after trimming and lower-casing, empty included, becomes "local";
// e.g. " Remote " gives "remote".
std::string normal_mode(const Json& value) {
  std::string mode = to_lower_ascii(trim(json_text(value)));
  return mode == "remote" ? "remote" : "local";
}

std::string normal_username(const std::string& username) {
  std::string trimmed = trim(username);
  return trimmed.empty() ? "admin" : trimmed;
}

}  // namespace

std::filesystem::path conn_prefs_file() {
  return host::data_dir() / "conn_prefs.json";
}

std::filesystem::path login_pass_file() {
  return host::data_dir() / "login_pass.remember";
}

ConnPrefs load_prefs() {
  ConnPrefs prefs;
  Json stored;
  try {
    // A read that throws leaves the defaults; a parse result that is not an object is turned away
    // on the next line.
    stored = Json::parse(read_file(conn_prefs_file()), nullptr, false);
  } catch (const std::exception&) {
    return prefs;
  }
  if (!stored.is_object()) return prefs;
  prefs.mode = normal_mode(stored.value("mode", Json()));
  prefs.remote_url = trim(json_text(stored.value("remote_url", Json())));
  prefs.username = normal_username(json_text(stored.value("username", Json())));
  prefs.remember_password = truthy(stored.value("remember_password", Json()));
  return prefs;
}

void save_prefs(const std::string& mode, const std::string& remote_url,
                std::optional<std::string> username, std::optional<bool> remember_password) {
  ConnPrefs stored = load_prefs();
  Json out;
  out["mode"] = normal_mode(mode);
  out["remote_url"] = trim(remote_url);
  // stored went through normal_username, so a carried-over name is never empty.
  out["username"] = username ? normal_username(*username) : stored.username;
  out["remember_password"] = remember_password.value_or(stored.remember_password);
  try {
    write_file_atomically(conn_prefs_file(), out.dump(2) + "\n");
  } catch (const std::exception&) {
    // The choice is only a convenience for the next start.
  }
}

std::optional<std::string> try_load_remembered_login_password() {
  return load_remembered_secret(login_pass_file());
}

void save_remembered_login_password(const std::string& password) {
  save_remembered_secret(login_pass_file(), password, "orvel-login");
}

void clear_remembered_login_password() {
  clear_remembered_secret(login_pass_file());
}

void update_remembered_login_if_enabled(const std::string& password) {
  if (load_prefs().remember_password && !trim(password).empty()) {
    save_remembered_login_password(password);
  }
}

}  // namespace orvel::client
