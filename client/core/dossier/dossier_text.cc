/*
 * Builds the display strings of a household's dossier and person card from JSON records, plus the
 * column flow of the person card's blocks. Each line joins member_text values with fixed Chinese
 * labels, putting "-" or a named default where a field is empty. house_address prefers the house
 * record's address over the household's. safe_file_name and flow_into_columns stand apart: one
 * cleans a server-given name, the other divides a block count among columns.
 */
#include "client/core/dossier/dossier_text.h"

#include <algorithm>

#include "base/text.h"
#include "client/core/forms/household_save.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

std::string or_dash(const std::string& text) {
  return text.empty() ? "-" : text;
}

std::string or_default(const std::string& text, const char* fallback) {
  return text.empty() ? fallback : text;
}

std::string house_address(const Json& household, const Json& house) {
  std::string address = member_text(house, "address");
  return address.empty() ? member_text(household, "house_address") : address;
}

}  // namespace

std::string flags_text(const Json& household) {
  std::vector<std::string> flags;
  if (truthy(household.value("is_vacant", Json()))) flags.push_back("空挂户");
  if (truthy(household.value("is_separated", Json()))) flags.push_back("人户分离");
  return flags.empty() ? "无" : join(flags, "、");
}

std::vector<std::string> household_lines(const Json& household, size_t members) {
  // A member_count that is not above zero is replaced by the caller's count of living members
  // shown.
  long long count = as_number(household.value("member_count", Json()));
  if (count <= 0) count = static_cast<long long>(members);
  return {"户号：" + or_dash(member_text(household, "household_no")) + "　　户主：" +
              or_dash(member_text(household, "head_name")) + "　　人口数：" + std::to_string(count),
          "户主耕地：" + shortest_number(household.value("land_area", Json(0))) +
              " 亩　　村民小组：" + or_default(member_text(household, "group_name"), "未分组") +
              "　　专项：" + or_default(member_text(household, "special_tags"), "无"),
          "标记：" + flags_text(household) + "　　实际住址：" +
              or_dash(member_text(household, "actual_address")),
          "备注：" + or_dash(member_text(household, "remark"))};
}

std::vector<std::string> house_lines(const Json& household, const Json& house) {
  // Without a house record only one line is given: the household's house_address, else "未关联房屋".
  if (!house.is_object()) {
    return {or_default(member_text(household, "house_address"), "未关联房屋")};
  }
  return {member_text(house, "building") + "栋 " + member_text(house, "unit") + "单元 " +
              member_text(house, "room_no"),
          "地址：" + or_dash(house_address(household, house))};
}

std::vector<std::string> dibao_lines(const Json& dibao) {
  return {
      "类别：" + or_dash(member_text(dibao, "category")) + "　人数：" +
          or_dash(member_text(dibao, "member_count")) + "　月金：" +
          shortest_number(dibao.value("monthly_amount", Json(0))),
      "开始：" + or_dash(member_text(dibao, "start_date")) + "　" + member_text(dibao, "remark")};
}

std::vector<std::string> tekun_lines(const Json& tekun) {
  return {
      "供养：" + or_dash(member_text(tekun, "support_type")) + "　月金：" +
          shortest_number(tekun.value("monthly_amount", Json(0))),
      "开始：" + or_dash(member_text(tekun, "start_date")) + "　" + member_text(tekun, "remark")};
}

std::vector<std::string> household_block(const Json& dossier) {
  const Json household = dossier.value("household", Json::object());
  const Json house = dossier.value("house", Json());
  std::vector<std::string> lines = {
      "本户信息",
      "户号：" + or_dash(member_text(household, "household_no")),
      "户主：" + or_dash(member_text(household, "head_name")),
      "村民小组：" + or_default(member_text(household, "group_name"), "未分组"),
      "专项：" + or_default(member_text(household, "special_tags"), "无"),
      "标记：" + flags_text(household),
      "实际住址：" + or_dash(member_text(household, "actual_address"))};
  if (house.is_object()) {
    lines.push_back("房屋：" + member_text(house, "building") + " " + member_text(house, "unit") +
                    "单元 " + member_text(house, "room_no") + "　" +
                    house_address(household, house));
  } else {
    lines.push_back("房屋：" + or_default(member_text(household, "house_address"), "未关联"));
  }
  return lines;
}

std::string visit_line(const Json& visit) {
  return member_text(visit, "visit_date") + "　" + member_text(visit, "visit_type") + "　" +
         member_text(visit, "resident_name") + "　" + member_text(visit, "reason") + " → " +
         member_text(visit, "result");
}

std::string attachment_line(const Json& attachment) {
  return "#" + member_text(attachment, "id") + " [" +
         or_default(member_text(attachment, "category"), "其他") + "] " +
         member_text(attachment, "file_name");
}

std::string change_line(const Json& change, bool with_detail) {
  std::string line = member_text(change, "created_at") + "　" + member_text(change, "action") +
                     "　" + member_text(change, "field_name") + " " +
                     member_text(change, "old_value") + "→" + member_text(change, "new_value");
  if (with_detail) line += "　" + member_text(change, "detail");
  return line;
}

std::string attachment_button_text(const Json& attachment) {
  std::string text = "[" + or_default(member_text(attachment, "category"), "其他") + "] " +
                     member_text(attachment, "file_name");
  // Text longer than 36 by utf8_length keeps its first 36 plus the ellipsis, so the result can
  // reach 37.
  return utf8_length(text) > 36 ? utf8_prefix(text, 36) + "…" : text;
}

std::string safe_file_name(const std::string& name, const std::string& fallback) {
  // Only the part after the last slash or backslash is kept, so "a/b\\c.txt" gives "c.txt".
  size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string out;
  for (char c : base) {
    unsigned char u = static_cast<unsigned char>(c);
    // Control bytes below 0x20 and the characters Windows reserves in file names are dropped;
    // bytes of 0x80 and above pass through, so UTF-8 names survive.
    if (u < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '|') {
      continue;
    }
    out += c;
  }
  out = trim(out);
  while (!out.empty() && out.front() == '.') out.erase(out.begin());
  return out.empty() ? fallback : out;
}

BlockFlow flow_into_columns(int count, int panel_height, int width) {
  BlockFlow flow;
  // Below 160 px the flow keeps its defaults with an empty per_column.
  if (width < 160) return flow;
  // Example: width 500 gives 2 columns of clamp((500-16-16)/2) = 234 px, with wrap width 234-28 =
  // 206.
  flow.columns = width >= 700 ? 3 : width >= 440 ? 2 : 1;
  flow.column_width = std::clamp((width - 16 - 8 * flow.columns) / flow.columns, 180, 380);
  flow.wrap_width = std::max(140, flow.column_width - 28);
  // A panel under 120 px counts as 360 px high; then available is 332, giving 332/30 = 11 blocks
  // per column.
  int height = panel_height < 120 ? 360 : panel_height;
  int available = std::max(80, height - 28);
  int per_column = std::max(1, available / 30);
  int left = count;
  for (int column = 0; column < flow.columns && left > 0; ++column) {
    // The last column takes whatever is left, so it can exceed per_column: 40 blocks over 3
    // columns of 11 split 11, 11, 18. The loop stops once blocks run out, so per_column can be
    // shorter than columns, and empty for a count of 0.
    int take = column == flow.columns - 1 ? left : std::min(left, per_column);
    flow.per_column.push_back(take);
    left -= take;
  }
  return flow;
}

}  // namespace orvel::client
