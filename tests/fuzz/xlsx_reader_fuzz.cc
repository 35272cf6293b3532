// Feeds arbitrary bytes to the XLSX reader: it may refuse them (XlsxError) but must never crash,
// read out of bounds or use unbounded memory. Seeds: small workbooks of our writer and broken
// variants of them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/xlsx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvel::XlsxLimits limits;
  limits.max_entry = 4u << 20;
  limits.max_total = 16u << 20;
  try {
    orvel::read_active_sheet(std::string_view(reinterpret_cast<const char*>(data), size), limits);
  } catch (const orvel::XlsxError&) {
  }
  return 0;
}
