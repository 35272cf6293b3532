#pragma once
// The organisation's branding and position, as the login answer and the organisation routes
// give it.

#include "base/json.h"
#include "db/connection.h"

namespace orvel {

constexpr const char* kProductTitle = "乡簿系统";
constexpr const char* kDefaultSubtitle = "社区户籍 · 专项档案 · 内网办公";

// The org block of the login answer: village_name, village_code, display_title, subtitle,
// office_lat/office_lng (numbers when both settings parse), office_label. Any failure while
// reading leaves the defaults.
Json login_org_block(db::Connection& conn);
Json login_org_defaults();

// The organisation payload: as the login block plus village_intro, with coordinates only
// when they also lie within -90..90 / -180..180.
Json org_payload(db::Connection& conn);

}  // namespace orvel
