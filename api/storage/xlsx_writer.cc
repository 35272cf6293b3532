/*
 * Builds an XLSX workbook with libxlsxwriter as a file in a private temporary folder, then hands
 * back its bytes. The constructor opens the workbook in constant-memory mode and makes the bold
 * title format. add_sheet chooses the sheet that write_row, write_merged and set_widths act on, so
 * it must come before them. finish closes the workbook and reads the file back. Every library
 * error code goes through check and becomes an XlsxWriteError carrying the library's own message.
 */
#include "storage/xlsx_writer.h"

#include <xlsxwriter.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "base/private_files.h"
#include "base/text.h"

namespace orvel {

// book stays set until finish takes it, so a workbook dropped unfinished is still closed by the
// destructor, before the folder member goes.
struct XlsxBook::Impl {
  TempFolder folder{"orvel-xlsx"};
  std::filesystem::path file;
  lxw_workbook* book = nullptr;
  lxw_worksheet* sheet = nullptr;
  lxw_format* title = nullptr;

  ~Impl() {
    if (book) workbook_close(book);
  }
};

namespace {

void check(lxw_error error) {
  if (error != LXW_NO_ERROR) throw XlsxWriteError(lxw_strerror(error));
}

}  // namespace

XlsxBook::XlsxBook() : impl_(std::make_unique<Impl>()) {
  impl_->file = impl_->folder.path() / "book.xlsx";
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  std::string folder = impl_->folder.path().string();
  options.tmpdir = folder.data();
  impl_->book = workbook_new_opt(impl_->file.c_str(), &options);
  if (!impl_->book) throw XlsxWriteError("workbook not created");
  impl_->title = workbook_add_format(impl_->book);
  format_set_bold(impl_->title);
}

XlsxBook::~XlsxBook() = default;

void XlsxBook::add_sheet(const std::string& name) {
  // The cut counts UTF-8 characters, not bytes, so a 40-character Chinese name keeps its first 31
  // characters whole; the error message still shows the full name.
  std::string cut = utf8_length(name) > 31 ? utf8_prefix(name, 31) : name;
  impl_->sheet = workbook_add_worksheet(impl_->book, cut.c_str());
  if (!impl_->sheet) throw XlsxWriteError("worksheet not added: " + name);
}

void XlsxBook::write_row(int row, const std::vector<std::string>& cells) {
  for (size_t column = 0; column < cells.size(); ++column) {
    if (cells[column].empty()) continue;
    // worksheet_write_string never reads its text as a formula.
    check(worksheet_write_string(impl_->sheet, static_cast<lxw_row_t>(row),
                                 static_cast<lxw_col_t>(column), cells[column].c_str(), nullptr));
  }
}

void XlsxBook::write_merged(int row, int first, int last, const std::string& text) {
  // A range of one column, or a reversed one, is written as a single bold cell instead of being
  // merged.
  if (last <= first) {
    check(worksheet_write_string(impl_->sheet, static_cast<lxw_row_t>(row),
                                 static_cast<lxw_col_t>(first), text.c_str(), impl_->title));
    return;
  }
  check(worksheet_merge_range(impl_->sheet, static_cast<lxw_row_t>(row),
                              static_cast<lxw_col_t>(first), static_cast<lxw_row_t>(row),
                              static_cast<lxw_col_t>(last), text.c_str(), impl_->title));
}

void XlsxBook::set_widths(const std::vector<double>& widths) {
  for (size_t column = 0; column < widths.size(); ++column) {
    check(worksheet_set_column(impl_->sheet, static_cast<lxw_col_t>(column),
                               static_cast<lxw_col_t>(column), widths[column], nullptr));
  }
}

std::string XlsxBook::finish() {
  lxw_workbook* book = impl_->book;
  // The handle is cleared before closing, so the destructor never closes it a second time, whether
  // workbook_close succeeds or throws.
  impl_->book = nullptr;
  check(workbook_close(book));
  // Read straight into a string of the file's size: a county's workbook is tens of megabytes.
  try {
    return read_file(impl_->file);
  } catch (const std::runtime_error&) {
    throw XlsxWriteError("workbook not read back");
  }
}

}  // namespace orvel
