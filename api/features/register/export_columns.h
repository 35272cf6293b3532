#pragma once
// The one table of the spreadsheet exchange: for each register list, its columns in order (key
// and Chinese label). It drives the export's columns, the import template and the recognition
// of an imported sheet's header.

#include <set>
#include <string>
#include <vector>

namespace orvel {

struct ExportColumn {
  std::string key;
  std::string label;
};

struct ExportKind {
  std::string kind;
  std::vector<ExportColumn> columns;
  std::set<std::string> not_in_template;  // computed columns an import cannot take
};

// The table, and the entry of kind (nullptr when the kind is not exported).
const std::vector<ExportKind>& EXPORT_COLS();
const ExportKind* find_export_kind(const std::string& kind);

// The template's columns of an entry: its columns without the computed ones.
std::vector<ExportColumn> template_columns(const ExportKind& kind);

}  // namespace orvel
