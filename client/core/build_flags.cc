#include "client/core/build_flags.h"

#include <filesystem>

#include "base/paths.h"
#include "base/text.h"

namespace orvel::client {

bool is_win7_build() {
  std::string flag = to_lower_ascii(trim(env_or_empty("ORVEL_WIN7")));
  if (flag == "1" || flag == "true" || flag == "yes" || flag == "win7") return true;
  fs::path exe = executable_dir();
  for (const fs::path& folder : {exe.parent_path() / "share" / "orvel", exe, exe / "_internal"}) {
    std::error_code ec;
    if (fs::exists(folder / "win7.mode", ec)) return true;
  }
  return false;
}

bool is_win7_client() {
  // Only Windows itself can be older than Windows 8; elsewhere the build decides alone.
  static const bool flag = is_win7_build();
  return flag;
}

bool yibao_enabled() {
  return !is_win7_client();
}

}  // namespace orvel::client
