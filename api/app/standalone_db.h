#pragma once

#include <filesystem>

#include "base/config.h"

namespace orvel {

// The standalone database path (default_db_path), created with the base schema and the first
// administrator when the file is missing or smaller than 100 bytes (an interrupted earlier
// start). A larger file is never touched. Throws on failure (no schema file, unwritable folder).
std::filesystem::path ensure_standalone_db(const Config& config);

}  // namespace orvel
