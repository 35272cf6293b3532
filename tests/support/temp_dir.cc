/*
 * Creates a uniquely named directory under the system temp folder with mkdtemp and deletes its
 * whole tree on destruction.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <stdexcept>

namespace orvel::testing {

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Errors are ignored, so the destructor never throws.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace orvel::testing
