#pragma once
// How a household reads in the dossier and on the person card, the history lines, and the
// arithmetic of the person card's block columns. No widgets here.

#include <string>
#include <vector>

#include "base/json.h"

namespace orvel::client {

// "空挂户"、"人户分离" of the household's flags, or "无".
std::string flags_text(const Json& household);

// The dossier's "户籍户" lines; members counts the living members shown.
std::vector<std::string> household_lines(const Json& household, size_t members);

// The dossier's "房屋" lines.
std::vector<std::string> house_lines(const Json& household, const Json& house);

// "低保信息" / "特困信息" lines of the allowance records.
std::vector<std::string> dibao_lines(const Json& dibao);
std::vector<std::string> tekun_lines(const Json& tekun);

// The person card's household block: its lines, "本户信息" first.
std::vector<std::string> household_block(const Json& dossier);

// One line of each history column; with_detail adds a change's detail (the dossier does).
std::string visit_line(const Json& visit);
std::string attachment_line(const Json& attachment);
std::string change_line(const Json& change, bool with_detail);

// "[{category}] {file_name}", cut to 36 characters with "…": an attachment's button on the card.
std::string attachment_button_text(const Json& attachment);

// The file name the server gives an attachment, every folder part and unsafe character taken
// out; fallback when nothing is left.
std::string safe_file_name(const std::string& name, const std::string& fallback);

// How the person card's blocks flow into columns.
struct BlockFlow {
  int columns = 1;
  int column_width = 180;
  int wrap_width = 140;
  std::vector<int> per_column;  // blocks in each column, in order
};
// The flow of count blocks (30 px each) into a panel of height and width px; nothing to flow
// (an empty per_column) when the width is below 160.
BlockFlow flow_into_columns(int count, int panel_height, int width);

}  // namespace orvel::client
