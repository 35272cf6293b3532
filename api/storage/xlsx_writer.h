#pragma once
// Writing XLSX workbooks with libxlsxwriter. Rows are written in order and kept out of memory
// (the library's constant-memory mode), so a sheet of a county's residents costs what one row
// costs. The library writes to a file only: the workbook is made in a private temporary folder
// and removed once its bytes are read. Text is always written as text: a name beginning with
// "=", "+", "-" or "@" stays a name and never becomes a formula.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvel {

// Why a workbook could not be written.
struct XlsxWriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class XlsxBook {
 public:
  XlsxBook();
  ~XlsxBook();
  XlsxBook(const XlsxBook&) = delete;
  XlsxBook& operator=(const XlsxBook&) = delete;

  // A new sheet named name (cut to 31 characters); later writes go to it. Rows of one sheet
  // are written in order.
  void add_sheet(const std::string& name);
  // A row of text cells (an empty text leaves its cell empty).
  void write_row(int row, const std::vector<std::string>& cells);
  // Text across columns first..last of row, merged.
  void write_merged(int row, int first, int last, const std::string& text);
  // Column widths, in characters.
  void set_widths(const std::vector<double>& widths);

  // Closes the workbook and gives its bytes.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvel
