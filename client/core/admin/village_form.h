#pragma once
// The village page's data: what its fields send to PUT /api/org, and the preview line of an
// organisation record.

#include <string>

#include "base/json.h"

namespace orvel::client {

struct VillageFields {
  std::string village_name;
  std::string village_code;
  std::string office_lat;
  std::string office_lng;
  std::string village_intro;
};

struct VillageSave {
  std::string refusal;  // empty: body is ready to send
  Json body;
};

// The body of a save: the name, the code and the introduction trimmed; both coordinates as
// numbers, or both null when both fields are blank. Refusals: "请填写村名", and
// "村委会经纬度格式不正确" when either coordinate has text and either is not a number.
VillageSave village_save(const VillageFields& fields);

// The fields as an organisation record fills them.
VillageFields village_fields(const Json& org);

// "预览：{display_title}" ("乡簿系统" when empty), then "（编码 {code}）" with a code and
// " · 村委会 {lat}, {lng}" with both coordinates.
std::string village_preview(const Json& org);

}  // namespace orvel::client
