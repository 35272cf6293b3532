#pragma once
// What the workbench shows, as data: the count cards and where each row leads, the village
// profile text, and the lines of the roster, to-dos and notices.

#include <string>
#include <vector>

#include "base/json.h"

namespace orvel::client {

// One row of a count card: the label, the number, and the list it opens with its filters.
struct CountRow {
  std::string label;
  long long count = 0;
  std::string kind;
  Json filters = Json::object();
};

struct CountGroup {
  std::string title;
  std::vector<CountRow> rows;
};

// The count cards from the counts of GET /api/stats (a missing count is 0) and the fallback
// counts of the workbench (fallback: its "stats"), dates in the targets from today
// (YYYY-MM-DD). Without party branches the party card shows the three member statuses.
std::vector<CountGroup> count_groups(const Json& stats, const Json& fallback,
                                     const std::string& today);

// "村情介绍": the organisation's village_intro, else the hint that an administrator may write one
// (naming the village, else the display title, when one is known).
std::string intro_text(const Json& org);

// A team member's card line under the name: role and duty joined by " · " (the role defaulting
// to default_role); empty when neither is known.
std::string member_detail(const Json& member, const std::string& default_role = {});

// A notice on the workbench: "★ " when pinned, the title, an ideographic space and the day it
// was published (the first 10 characters of created_at).
std::string notice_line(const Json& notice);

}  // namespace orvel::client
