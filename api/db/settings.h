#pragma once
// The app_settings table (k -> v).

#include <optional>
#include <string>

#include "db/connection.h"

namespace orvel {

std::optional<std::string> get_setting(db::Connection& conn, const std::string& key);
// Upsert of one key.
void set_setting(db::Connection& conn, const std::string& key, const std::string& value);

}  // namespace orvel
