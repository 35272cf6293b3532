#pragma once
// Archives made in memory from named parts, for workbooks no spreadsheet program would write.

#include <map>
#include <string>

namespace orvel::testing {

std::string zip_of(const std::map<std::string, std::string>& parts);

}  // namespace orvel::testing
