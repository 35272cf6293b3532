/*
 * Locates, reads and merge-writes the per-user client settings JSON object. merge_client_settings
 * reads the current object first, so each write keeps every key the patch does not name.
 */
#include "client/core/client_settings.h"

#include <exception>

#include "base/atomic_file.h"
#include "base/paths.h"
#include "base/text.h"

namespace orvel::client {

std::filesystem::path client_settings_file() {
  // APPDATA is trimmed before the empty test, so a blank value falls back to HOME, which is used
  // untrimmed.
  std::string base = trim(env_or_empty("APPDATA"));
  if (base.empty()) base = env_or_empty("HOME");
  return std::filesystem::path(base) / "乡簿系统" / "client_settings.json";
}

Json read_client_settings() {
  try {
    Json stored = Json::parse(read_file(client_settings_file()), nullptr, false);
    if (stored.is_object()) return stored;
  } catch (const std::exception&) {
  }
  return Json::object();
}

void merge_client_settings(const Json& patch) {
  Json stored = read_client_settings();
  for (const auto& [key, value] : patch.items()) stored[key] = value;
  auto file = client_settings_file();
  std::filesystem::create_directories(file.parent_path());
  write_file_atomically(file, stored.dump(2) + "\n");
}

}  // namespace orvel::client
