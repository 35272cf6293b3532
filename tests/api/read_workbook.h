#pragma once
// Workbooks the server answers, read back by openpyxl (read_workbook.py), a reader that is not
// ours, so that a test sees what a spreadsheet program would.

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "http/http.h"
#include "support/temp_dir.h"

namespace orvel::testing {

// {"sheets": [{"title", "rows", "types", "merged"}], "active"}; not an object when the reader
// failed.
inline Json read_back(const std::string& bytes) {
  TempDir dir;
  std::string path = (dir.path() / "book.xlsx").string();
  std::ofstream(path, std::ios::binary) << bytes;
  std::string command = "/usr/bin/python3 " ORVEL_TEST_SOURCE_DIR "/api/read_workbook.py " + path;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, got);
  return Json::parse(out, nullptr, false);
}

// A row's cells as text, trailing empty cells dropped.
inline std::vector<std::string> texts(const Json& row) {
  std::vector<std::string> out;
  for (const auto& v : row) out.push_back(v.is_null() ? "" : v.get<std::string>());
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

}  // namespace orvel::testing
