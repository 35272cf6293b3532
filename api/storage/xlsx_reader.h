#pragma once
// Reading the cells of an XLSX workbook that arrives from outside: the active sheet's stored
// values (never formulas), as the importers need them. The archive is held to bounds before
// anything is unpacked, and every reference in it is checked, so a hostile or broken file is an
// XlsxError and never a crash or unbounded memory.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// Why a workbook cannot be read, in one Chinese sentence.
struct XlsxError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct XlsxLimits {
  size_t max_file = 20u << 20;    // the upload
  size_t max_entries = 10000;     // files in the archive
  size_t max_entry = 64u << 20;   // one file unpacked
  size_t max_total = 256u << 20;  // all files unpacked
};

struct XlsxCell {
  enum class Kind { empty, text, number, boolean, date };
  Kind kind = Kind::empty;
  std::string text;   // the value as text: numbers as stored, booleans "TRUE"/"FALSE", dates
                      // "YYYY-MM-DD" (with " HH:MM:SS" when the day has a time)
  double number = 0;  // numbers and dates (the serial)
};

// A row from column A; cells the sheet leaves out are empty.
using XlsxRow = std::vector<XlsxCell>;

// Rows from the sheet's first row.
using XlsxRows = std::vector<XlsxRow>;

// Each row of the active sheet that has a cell, in order, with its place (from 0), while the
// sheet is unpacked: a large workbook is read without holding its rows. A broken part found
// late is an XlsxError after the rows before it were handed over.
void each_sheet_row(std::string_view bytes, const std::function<void(size_t, XlsxRow&)>& each,
                    const XlsxLimits& limits = {});

// The active sheet of the workbook in bytes (the first when the workbook names none).
XlsxRows read_active_sheet(std::string_view bytes, const XlsxLimits& limits = {});

// The date of a 1900-system serial: 60 is the 29 February 1900 that never was (read as 28
// February), so the usual tables agree from 61 on. "YYYY-MM-DD", with " HH:MM:SS" when the
// serial has a fraction of a day; empty for a serial below 1 or beyond 9999-12-31.
std::string excel_serial_text(double serial);

}  // namespace orvel
