/*
 * Builds a standalone HTML page from a loaded list's title, headers and rows, escaping every text
 * so that list data cannot break the markup. print_html writes the whole document in one pass:
 * styles, heading, record count, a print button hidden by the print media rule, and then one table
 * row per ListRow.
 */
#include "client/core/print_page.h"

namespace orvel::client {

std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Escapes byte by byte; bytes inside multibyte UTF-8 sequences are never these ASCII characters,
  // so Chinese text passes through unchanged.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string print_html(const std::string& title, const std::vector<std::string>& headers,
                       const std::vector<ListRow>& rows) {
  size_t records = 0;
  // Separator rows are drawn but not counted, so five rows with one separator show "共 4 条".
  for (const auto& row : rows) records += row.separator ? 0 : 1;
  std::string t = html_escape(title);
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + t +
      "</title>\n<style>\n"
      "body { font-family: \"Microsoft YaHei\", sans-serif; padding: 24px; }\n"
      "h1 { font-size: 20px; color: #14332E; }\n"
      "table { border-collapse: collapse; width: 100%; font-size: 12px; }\n"
      "th, td { border: 1px solid #D5E0DC; padding: 6px 8px; text-align: left; }\n"
      "th { background: #D5EDE8; }\n"
      "tr.sep td { border-left: none; border-right: none; height: 10px; padding: 0; "
      "background: #E2ECE9; }\n"
      "@media print { .no-print { display: none; } }\n"
      "</style>\n</head>\n<body>\n<h1>乡簿系统 · " +
      t + "名单</h1>\n<p>共 " + std::to_string(records) +
      " 条</p>\n<button class=\"no-print\" onclick=\"window.print()\">打印</button>\n"
      "<table>\n<thead><tr>";
  for (const auto& header : headers) html += "<th>" + html_escape(header) + "</th>";
  html += "</tr></thead>\n<tbody>\n";
  for (const auto& row : rows) {
    if (row.separator) {
      // A separator spans every header column, whatever the row holds; record rows write their
      // cells with no check against the header count.
      html +=
          "<tr class=\"sep\"><td colspan=\"" + std::to_string(headers.size()) + "\"></td></tr>\n";
      continue;
    }
    html += "<tr>";
    for (const auto& cell : row.cells) html += "<td>" + html_escape(cell) + "</td>";
    html += "</tr>\n";
  }
  html += "</tbody>\n</table>\n</body>\n</html>\n";
  return html;
}

std::string print_file_name(const std::string& kind) {
  return "orvel_print_" + kind + ".html";
}

}  // namespace orvel::client
