#pragma once
// The printable HTML page of a loaded list, handed to the system's browser to print.

#include <string>
#include <vector>

#include "client/core/list_rows.h"

namespace orvel::client {

// The text with &, <, >, " and ' written as HTML entities.
std::string html_escape(const std::string& text);

// A complete UTF-8 HTML document: title, the heading "乡簿系统 · {title}名单", "共 {n} 条" (n =
// the record rows), a "打印" button hidden in the printout, and a table with headers and the
// rows' cells (separator rows drawn as thin empty bands). Every text is escaped.
std::string print_html(const std::string& title, const std::vector<std::string>& headers,
                       const std::vector<ListRow>& rows);

// The file name of a kind's printable page in the temporary folder: orvel_print_{kind}.html.
std::string print_file_name(const std::string& kind);

}  // namespace orvel::client
