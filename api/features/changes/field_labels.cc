/*
 * Maps register column names to the labels shown in the change history, using a fixed table of
 * fourteen pairs that field_label searches in order.
 */
#include "features/changes/field_labels.h"

namespace orvel {

const std::array<FieldLabel, 14> FIELD_LABELS = {{
    {"name", "姓名"},
    {"id_card", "身份证号"},
    {"phone", "手机号"},
    {"gender", "性别"},
    {"relation", "与户主关系"},
    {"household_id", "户籍户"},
    {"remark", "备注"},
    {"household_no", "户号"},
    {"head_name", "户主"},
    {"house_id", "房屋"},
    {"building", "楼栋"},
    {"unit", "单元"},
    {"room_no", "门牌"},
    {"address", "地址"},
}};

std::string field_label(std::string_view field) {
  for (const auto& entry : FIELD_LABELS) {
    // The scan stops at the first matching entry.
    if (entry.field == field) return std::string(entry.label);
  }
  return std::string(field);
}

}  // namespace orvel
