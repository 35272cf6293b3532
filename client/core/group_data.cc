/*
 * Turns the group form's typed values into the body a save sends, and refuses a blank name or an
 * order that is not a whole number. It also formats households and groups as the one-line texts
 * the group windows and the leader picker show. Every field is read through member_text, so a
 * missing key reads as empty text and never fails.
 */
#include "client/core/group_data.h"

#include <charconv>

#include "base/text.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

// The register keeps the order in a 32-bit column: a longer number would be refused by a
// MySQL server only after the form had closed.
bool read_order(const std::string& text, int& order) {
  // An empty order is allowed and stored as 0, so the field may be left blank.
  if (text.empty()) {
    order = 0;
    return true;
  }
  // from_chars refuses a leading '+' and a value beyond int's range (result_out_of_range). The end
  // check refuses trailing text, so "12a" and "3.5" are refused while "-4" passes.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), order);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string trimmed(const Json& entered, const char* key) {
  return trim(member_text(entered, key));
}

}  // namespace

GroupSave group_save(const Json& entered) {
  GroupSave save;
  std::string name = trimmed(entered, "name");
  if (name.empty()) {
    save.refusal = "请填写小组名称";
    return save;
  }
  int order = 0;
  if (!read_order(trimmed(entered, "sort_order"), order)) {
    save.refusal = "排序请填写整数";
    return save;
  }
  save.body = Json{{"name", name},
                   {"code", trimmed(entered, "code")},
                   {"leader_name", trimmed(entered, "leader_name")},
                   {"phone", trimmed(entered, "phone")},
                   {"remark", trimmed(entered, "remark")},
                   {"sort_order", order}};
  return save;
}

std::string group_household_line(const Json& household) {
  return join({"#" + member_text(household, "id"), member_text(household, "household_no"),
               member_text(household, "head_name"), member_text(household, "house_address")},
              "  ");
}

std::string group_households_title(const Json& group, long long total) {
  std::string name = member_text(group, "name");
  // A group with an empty name, for example id 7, is titled 村民小组#7.
  if (name.empty()) name = "村民小组#" + member_text(group, "id");
  return name + " · 户籍户（" + std::to_string(total) + "）";
}

std::string leader_choice_line(const Json& household) {
  std::string address = member_text(household, "house_address");
  if (address.empty()) address = member_text(household, "address");
  return join({"#" + member_text(household, "id"), member_text(household, "household_no"),
               member_text(household, "head_name"), address},
              " ");
}

}  // namespace orvel::client
