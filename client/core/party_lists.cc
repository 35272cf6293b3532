/*
 * Builds the ListKind descriptions that the list page uses for the four cadre team rosters and for
 * the party branches, roster and awards. Each kind names its loader from the calls headers, its
 * filters, its toolbar actions, any fixed query parameters and its columns; loading and drawing
 * are left to the list page. The four team rosters share one builder and differ only in kind,
 * team_type, and whether the grid column takes the place of the address column.
 */
#include "client/core/party_lists.h"

#include <utility>

#include "client/core/calls/party.h"
#include "client/core/calls/teams.h"
#include "client/core/teams/team_forms.h"

namespace orvel::client {

namespace {

// A roster column: the long free texts 120 px wide, the others 88.
ListColumn roster_column(std::string key, std::string header, bool wide,
                         std::string (*text)(const Json&) = nullptr) {
  ListColumn column = list_column(std::move(key), std::move(header), wide ? 120 : 88, text);
  // Free-text columns stretch with the window except id_card, which keeps its 120 px; narrow
  // columns never stretch.
  column.stretches = wide && column.key != "id_card";
  return column;
}

// Grid workers get a 负责网格 column after the duties and have no address column, so both variants
// have ten columns.
std::vector<ListColumn> team_columns(bool with_grid) {
  std::vector<ListColumn> columns = {
      roster_column("id", "编号", false),        roster_column("name", "姓名", true),
      roster_column("id_card", "身份证", true),  roster_column("phone", "手机", false),
      roster_column("role_title", "职务", true), roster_column("duty_desc", "分管分工", true)};
  if (with_grid) columns.push_back(roster_column("grid_name", "负责网格", true));
  columns.push_back(roster_column("term_start", "任期起", false));
  columns.push_back(roster_column("term_end", "任期止", false));
  columns.push_back(roster_column("is_current_label", "状态", false, member_status_text));
  if (!with_grid) columns.push_back(roster_column("address", "地址", true));
  return stretching_last(std::move(columns));
}

// kind names the list, and team_type is sent with every load as a fixed parameter next to
// online=true. Only "grid" switches to the grid columns. In the current_only filter only 全部 has a
// code, "false".
ListKind team_roster(std::string kind, const std::string& team_type) {
  return {.kind = std::move(kind),
          .load = list_team_members,
          .filters = {{.name = "current_only",
                       .param = "current_only",
                       .send = FilterSend::coded,
                       .choices = {"仅看在任", "全部"},
                       .codes = {{"全部", "false"}},  // in office only: the server's default
                       .reloads = true}},
          .actions = {ListAction::member_delete, ListAction::member_toggle, ListAction::member_edit,
                      ListAction::member_add},
          .paged = true,
          .row_open = RowOpen::member_edit,
          .of_people = false,
          .search_placeholder = "姓名/拼音/首字母/身份证/职务",
          .fixed_params = {{"team_type", team_type}, {"online", "true"}},
          .columns = team_columns(team_type == "grid")};
}

}  // namespace

// The three party kinds set own_page to false, which the team rosters leave unset. party_branches
// is the only kind here that sends no fixed parameters, and party_awards is the only one with a
// typed filter, a year sent as digits.
std::vector<ListKind> party_list_kinds() {
  return {
      team_roster("committee_members", "committee"),
      team_roster("stationed_cadres", "stationed"),
      team_roster("finance_team", "finance"),
      team_roster("grid_workers", "grid"),
      {.kind = "party_branches",
       .load = list_party_branches,
       .actions = {ListAction::branch_add, ListAction::branch_edit, ListAction::branch_delete},
       .paged = true,
       .own_page = false,
       .of_people = false,
       .search_placeholder = "支部/书记姓名/拼音/首字母",
       .columns =
           stretching_last({list_column("name", "支部", 100), list_column("full_count", "正式", 44),
                            list_column("probation_count", "预备", 44),
                            list_column("activist_count", "积极", 44)})},
      {.kind = "party_roster",
       .load = list_party_roster,
       .actions = {ListAction::party_convert, ListAction::party_award_member,
                   ListAction::party_delete, ListAction::party_edit},
       .paged = true,
       .own_page = false,
       .of_people = false,
       .search_placeholder = "姓名/拼音/首字母/身份证",
       .fixed_params = {{"online", "true"}},
       .columns = stretching_last(
           {list_column("id", "编号", 60), list_column("name", "姓名", 100),
            list_column("id_card", "身份证", 150), list_column("phone", "手机", 110),
            list_column("join_date", "入党日期", 100), list_column("duty", "职务", 100),
            list_column("introducer", "介绍人", 100)})},
      {.kind = "party_awards",
       .load = list_party_awards,
       .filters =
           {{.name = "year", .param = "year", .send = FilterSend::digits, .placeholder = "年度"}},
       .actions = {ListAction::award_delete, ListAction::award_add},
       .paged = true,
       .own_page = false,
       .of_people = false,
       .search_placeholder = "姓名/拼音/首字母/称号",
       .fixed_params = {{"online", "true"}},
       .columns = stretching_last(
           {list_column("id", "编号", 60), list_column("award_year", "年度", 70),
            list_column("name", "姓名", 100), list_column("party_branch", "支部", 120),
            list_column("award_title", "称号", 120), list_column("award_level", "层级", 80),
            list_column("award_date", "表彰日", 100), list_column("remark", "备注", 120)})},
  };
}

}  // namespace orvel::client
