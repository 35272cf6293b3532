#pragma once
// client_settings.json: the client's own settings for this OS user, in the folder 乡簿系统
// under APPDATA (else the home folder). A JSON object; writes merge new keys into it.

#include <filesystem>

#include "base/json.h"

namespace orvel::client {

std::filesystem::path client_settings_file();

// The stored object; a missing or unreadable file, or one that is not an object, gives {}.
Json read_client_settings();

// Merges the keys of patch into the stored object and writes it (two-space indentation,
// non-ASCII unescaped), creating the folder when missing. Throws std::runtime_error when the
// file cannot be written.
void merge_client_settings(const Json& patch);

}  // namespace orvel::client
