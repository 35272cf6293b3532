/*
 * Turns the export dialog's entries and the residents list's current query into the export query
 * and a proposed file name. It refuses instead when an age bound is not all digits.
 */
#include "client/core/forms/condition_export.h"

#include "base/text.h"
#include "client/core/json_text.h"

namespace orvel::client {

ConditionExport condition_export(const Json& entered, const Params& list_params) {
  ConditionExport out;
  std::string low = trim(member_text(entered, "age_min"));
  std::string high = trim(member_text(entered, "age_max"));
  // A refusal leaves params and file_name empty. Callers check refusal before using them.
  if (!low.empty() && !is_all_digits(low)) return {{}, "", "年龄下限请填数字"};
  if (!high.empty() && !is_all_digits(high)) return {{}, "", "年龄上限请填数字"};
  bool full = member_text(entered, "age_rule").find("足月") != std::string::npos;
  std::string status = member_text(entered, "life_status");
  // The list's paging, life status and age keys are dropped so the dialog's values replace them
  // instead of appearing twice. All other keys keep their order.
  for (const auto& [key, value] : list_params) {
    if (key == "page" || key == "page_size" || key == "life_status" || key == "age_mode" ||
        key == "age_min" || key == "age_max") {
      continue;
    }
    out.params.emplace_back(key, value);
  }
  out.params.emplace_back("page", "1");
  out.params.emplace_back("page_size", "5000");
  out.params.emplace_back("life_status", status.empty() ? "在世" : status);
  out.params.emplace_back("age_mode", full ? "full" : "year");
  if (!low.empty()) out.params.emplace_back("age_min", low);
  if (!high.empty()) out.params.emplace_back("age_max", high);
  // For example, low "18", high blank and the 足月 rule give "居民_18~*岁_足月.xlsx".
  out.file_name = "居民_" + (low.empty() ? "*" : low) + "~" + (high.empty() ? "*" : high) + "岁_" +
                  (full ? "足月" : "按年份") + ".xlsx";
  return out;
}

}  // namespace orvel::client
