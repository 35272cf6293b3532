/*
 * Builds the table of every register list once and answers lookups in it. make_kinds describes the
 * resident, household, house, group and special-register lists. list_kinds appends the office,
 * admin and party lists from their own modules, and passes the built-in and party lists through
 * with_tab so that a register tab supplies title and columns. find_list_kind, find_filter and
 * list_title read that table. action_button maps each toolbar action to its fixed button, and
 * may_use decides from the user's rights whether the button is offered.
 */
#include "client/core/list_kinds.h"

#include <map>
#include <set>

#include "client/core/calls/groups.h"
#include "client/core/calls/households.h"
#include "client/core/calls/houses.h"
#include "client/core/calls/residents.h"
#include "client/core/calls/special_registers.h"
#include "client/core/navigation.h"
#include "client/core/office_lists.h"
#include "client/core/admin_lists.h"
#include "client/core/party_lists.h"

namespace orvel::client {

namespace {

// Widths in px of the columns that are not 100 wide.
const std::map<std::string, int> kWidths = {
    {"id", 60},
    {"id_card", 150},
    {"phone", 110},
    {"life_status", 70},
    {"special_tags", 150},
    {"flag_tags", 100},
    {"house_address", 150},
    {"actual_address", 140},
    {"address", 150},
    {"group_name", 100},
    {"household_no", 90},
    {"household_count", 80},
    {"leader_name", 90},
    {"land_area", 90},
    {"name", 100},
    {"military_type", 100},
    {"rank_title", 100},
    {"merit_info", 120},
    {"service_status", 90},
    {"enlist_date", 110},
    {"discharge_date", 110},
    {"disability_type", 100},
    {"disability_level", 90},
    {"category", 100},
    {"support_type", 100},
    {"monthly_amount", 90},
    {"member_count", 70},
    {"age", 50},
    {"gender", 50},
    {"relation", 80},
    {"head_name", 80},
};

// Columns of long free text: they take the room a wider window gives.
const std::set<std::string> kStretching = {
    "name", "address", "house_address", "actual_address", "merit_info", "remark", "special_tags"};

// Both special-register filters send the server's register name; "退役军人" is how the
// dashboards name soldiers.
const std::vector<std::pair<std::string, std::string>> kSpecialCodes = {
    {"军人", "veteran"},    {"退役军人", "veteran"}, {"党建", "party"},
    {"残疾人", "disabled"}, {"低保户", "dibao"},     {"特困户", "tekun"}};

// An entry filter: its text is trimmed and sent as building even when empty
// (FilterSend::trimmed_text), shown with the placeholder 楼栋.
ListFilter building_filter() {
  return {.name = "building",
          .param = "building",
          .send = FilterSend::trimmed_text,
          .placeholder = "楼栋"};
}

// Only the two fixed choices are listed here. FilterSend::group sends "none" for 未分组, nothing for
// 全部小组, and the id before "·" for any further choice.
ListFilter group_filter() {
  return {.name = "group",
          .param = "group_id",
          .send = FilterSend::group,
          .choices = {"全部小组", "未分组"}};
}

// Each caller passes its own choices, headed by the 全部专项 default. kSpecialCodes holds every
// register name either list offers, and a choice it does not code sends nothing.
ListFilter special_filter(std::vector<std::string> choices) {
  return {.name = "special",
          .param = "special",
          .send = FilterSend::coded,
          .choices = std::move(choices),
          .codes = kSpecialCodes,
          .set_by_jumps = true};
}

// 全部关系 comes first as the unfiltered default, then each relation of HEAD_RELATION_OPTIONS in its
// own order.
std::vector<std::string> relation_choices() {
  std::vector<std::string> choices = {"全部关系"};
  choices.insert(choices.end(), HEAD_RELATION_OPTIONS.begin(), HEAD_RELATION_OPTIONS.end());
  return choices;
}

// Makes one column per key of the tab, in the tab's order. The header comes from column_label; the
// print header comes from COL_LABELS, else the key itself. The width comes from kWidths, else 100,
// and the long-text keys of kStretching stretch.
std::vector<ListColumn> columns_of(const RegisterTab& tab) {
  std::vector<ListColumn> columns;
  for (const auto& key : tab.columns) {
    auto common = COL_LABELS.find(key);
    auto width = kWidths.find(key);
    columns.push_back({.key = key,
                       .header = column_label(tab, key),
                       .print_header = common == COL_LABELS.end() ? key : common->second,
                       .width = width == kWidths.end() ? 100 : width->second,
                       .stretches = kStretching.count(key) > 0});
  }
  // The last column always stretches, so the table fills a wider window even with no long-text
  // column. For example, a tab ending in phone gets phone stretching from its 110 px base.
  if (!columns.empty()) columns.back().stretches = true;
  return columns;
}

ListKind with_tab(ListKind list_kind) {
  // The tab may be nullptr; the list then keeps no tab and its own columns, and list_title falls
  // back to the page header.
  list_kind.tab = find_register_tab(list_kind.kind);
  // A list naming its own columns keeps them (the team rosters' short headers).
  if (list_kind.tab && list_kind.columns.empty()) list_kind.columns = columns_of(*list_kind.tab);
  return list_kind;
}

std::vector<ListKind> make_kinds() {
  // Shared by the house list and the four special-register lists.
  const std::vector<ListAction> print_and_add = {ListAction::export_list, ListAction::print,
                                                 ListAction::add};
  // Among these lists only residents sets by_household, several_rows and jump_clears_bounds. Its
  // life_status filter sends 在世 when nothing is chosen (choice_or_first), so the living are listed
  // by default. The dibao, tekun and disabled lists report a failed load as a notice rather than
  // an error box. Lists without search_placeholder keep 搜索关键字.
  return {
      {.kind = "residents",
       .load = list_residents,
       .filters = {building_filter(),
                   {.name = "gender",
                    .param = "gender",
                    .choices = {"全部性别", "男", "女", "未知"},
                    .set_by_jumps = true},
                   special_filter({"全部专项", "军人", "党建", "残疾人"}),
                   {.name = "relation", .param = "relation", .choices = relation_choices()},
                   {.name = "life_status",
                    .param = "life_status",
                    .send = FilterSend::choice_or_first,
                    .choices = {"在世", "去世", "全部"},
                    .set_by_jumps = true},
                   group_filter()},
       .actions = {ListAction::export_list, ListAction::print, ListAction::add,
                   ListAction::soft_delete, ListAction::person_card, ListAction::batch_move,
                   ListAction::batch_decease, ListAction::decease},
       .soft_delete = SoftDelete{delete_resident, "居民"},
       .paged = true,
       .by_household = true,
       .several_rows = true,
       .jump_clears_bounds = true,
       .row_open = RowOpen::person_card,
       .footnote = "提示：列表按户籍户分组，户与户之间空行分隔；双击打开人员卡片；Ctrl/Shift "
                   "多选后可批量迁入迁出或批量去世",
       .search_placeholder = "姓名/拼音/首字母/身份证/电话/地址"},
      {.kind = "households",
       .load = list_households,
       .filters =
           {building_filter(),
            special_filter({"全部专项", "低保户", "特困户"}),
            {.name = "flag",
             .param = "flag",
             .send = FilterSend::coded,
             .choices = {"全部标记", "空挂户", "人户分离", "正常户"},
             .codes = {{"空挂户", "vacant"}, {"人户分离", "separated"}, {"正常户", "normal"}},
             .set_by_jumps = true},
            group_filter()},
       .actions = {ListAction::export_list, ListAction::print, ListAction::add,
                   ListAction::soft_delete, ListAction::land_area, ListAction::flags,
                   ListAction::split, ListAction::head_change, ListAction::set_group,
                   ListAction::dossier},
       .soft_delete = SoftDelete{delete_household, "户籍户"},
       .paged = true,
       .row_open = RowOpen::dossier,
       .search_placeholder = "户主/拼音/首字母/户号/地址"},
      {.kind = "houses",
       .load = list_houses,
       .filters = {building_filter()},
       .actions = print_and_add,
       .paged = true},
      {.kind = "groups",
       .load = list_groups,
       // Groups have no workbook of their own on the server.
       .actions = {ListAction::print, ListAction::add, ListAction::delete_group,
                   ListAction::edit_group},
       .paged = true,
       .row_open = RowOpen::group_households,
       .search_placeholder = "小组/组长姓名/拼音/首字母"},
      {.kind = "veterans",
       .load = list_veterans,
       .filters = {{.name = "service_status",
                    .param = "service_status",
                    .send = FilterSend::coded,
                    .choices = {"全部类型", "退役军人", "现役军人"},
                    .codes = {{"退役军人", "退役军人"}, {"现役军人", "现役军人"}},
                    .set_by_jumps = true}},
       .actions = print_and_add,
       .search_placeholder = "姓名/拼音/首字母/身份证/电话"},
      {.kind = "dibao_households",
       .load = list_dibao_households,
       .actions = print_and_add,
       .failure = LoadFailure::notice,
       .search_placeholder = "户主/拼音/首字母/身份证/电话"},
      {.kind = "tekun_households",
       .load = list_tekun_households,
       .actions = print_and_add,
       .failure = LoadFailure::notice,
       .search_placeholder = "户主/拼音/首字母/身份证/电话"},
      {.kind = "disabled_persons",
       .load = list_disabled_persons,
       .actions = print_and_add,
       .failure = LoadFailure::notice,
       .search_placeholder = "姓名/拼音/首字母/身份证/电话"},
  };
}

}  // namespace

const std::vector<ListKind>& list_kinds() {
  // The function-local static is initialized once, even if the first calls come from several
  // threads, and is never changed after. The pointers that find_list_kind and find_filter return
  // therefore stay valid for the program's life.
  static const std::vector<ListKind> kinds = [] {
    std::vector<ListKind> made;
    for (auto& list_kind : make_kinds()) made.push_back(with_tab(std::move(list_kind)));
    // Office and admin lists skip with_tab: whatever tab and columns their modules set stay as
    // they are.
    for (auto& list_kind : office_list_kinds()) made.push_back(std::move(list_kind));
    for (auto& list_kind : admin_list_kinds()) made.push_back(std::move(list_kind));
    // Party lists do get their tab, but with_tab keeps any columns a list already names.
    for (auto& list_kind : party_list_kinds()) made.push_back(with_tab(std::move(list_kind)));
    return made;
  }();
  return kinds;
}

// header is copied rather than moved because it fills both the screen header and the print header.
// No COL_LABELS entry is consulted, and the column starts not stretching.
ListColumn list_column(std::string key, std::string header, int width,
                       std::string (*text)(const Json& record)) {
  return {.key = std::move(key),
          .header = header,
          .print_header = header,
          .width = width,
          .stretches = false,
          .text = text};
}

// Applies to self-named columns the same last-column rule that columns_of keeps; an empty list
// comes back unchanged.
std::vector<ListColumn> stretching_last(std::vector<ListColumn> columns) {
  if (!columns.empty()) columns.back().stretches = true;
  return columns;
}

// A linear scan by kind. The pointer returned points into the static table of list_kinds.
const ListKind* find_list_kind(const std::string& kind) {
  for (const auto& list_kind : list_kinds()) {
    if (list_kind.kind == kind) return &list_kind;
  }
  return nullptr;
}

// Matches on the same name that makes the widget filter_{name}; the first match wins.
const ListFilter* find_filter(const ListKind& list_kind, const std::string& name) {
  for (const auto& filter : list_kind.filters) {
    if (filter.name == name) return &filter;
  }
  return nullptr;
}

const ActionButton& action_button(ListAction action) {
  using enum ActionPlace;
  using enum ActionUsers;
  // Every ListAction has an entry here, so at never throws for one of them; a new action needs its
  // own entry. add and member_add have a nullptr text, which action_text replaces with the tab's
  // add_label.
  static const std::map<ListAction, ActionButton> buttons = {
      {ListAction::export_list, {"list_export", "导出", "soft", everyone, left, false}},
      {ListAction::print, {"list_print", "打印", "soft", everyone, left, false}},
      {ListAction::add, {"list_add", nullptr, "primary", writers, right, false}},
      {ListAction::soft_delete, {"list_delete", "删除", "danger", writers, right, true}},
      {ListAction::delete_group, {"group_delete", "删除", "danger", writers, right, true}},
      {ListAction::edit_group, {"group_edit", "编辑", "soft", writers, right, true}},
      {ListAction::batch_move, {"batch_move", "批量迁入迁出", "soft", writers, right, false}},
      {ListAction::batch_decease, {"batch_decease", "批量去世", "soft", writers, right, false}},
      {ListAction::decease, {"decease", "去世登记", "soft", writers, filter_bar, false}},
      {ListAction::land_area, {"household_land", "户主耕地", "soft", writers, right, true}},
      {ListAction::flags, {"household_flags", "空挂/分离", "soft", writers, right, true}},
      {ListAction::split, {"household_split", "分户", "soft", writers, right, true}},
      {ListAction::head_change, {"household_head", "户主变更", "soft", writers, right, true}},
      {ListAction::set_group, {"household_group", "设小组", "soft", writers, right, true}},
      {ListAction::dossier, {"household_dossier", "一户一档", "soft", everyone, right, true}},
      {ListAction::person_card, {"person_card", "人员卡片", "soft", everyone, right, true}},
      {ListAction::visit_add, {"visit_add", "登记巡查", "primary", writers, right, false}},
      {ListAction::move_one, {"move_one", "迁入迁出", "primary", writers, right, false}},
      {ListAction::restore, {"recycle_restore", "恢复选中", "primary", writers, right, true}},
      {ListAction::purge, {"recycle_purge", "彻底删除", "danger", admins, right, true}},
      {ListAction::dispute_add, {"dispute_add", "登记", "primary", writers, right, false}},
      {ListAction::dispute_update,
       {"dispute_update", "更新状态", "soft", writers, right, true}},
      {ListAction::notice_add, {"notice_add", "发布通知", "primary", writers, right, false}},
      {ListAction::notice_edit, {"notice_edit", "编辑", "soft", writers, right, true}},
      {ListAction::notice_delete, {"notice_delete", "删除", "danger", writers, right, true}},
      {ListAction::account_bind, {"account_bind", "绑定村干部", "soft", admins, right, true}},
      {ListAction::account_clerk, {"account_clerk", "报账权限", "soft", admins, right, true}},
      {ListAction::account_toggle, {"account_toggle", "启停切换", "soft", admins, right, true}},
      {ListAction::account_password,
       {"account_password", "重置密码", "soft", admins, right, true}},
      {ListAction::account_add, {"account_add", "新建账号", "primary", admins, right, false}},
      {ListAction::member_delete, {"member_delete", "删除", "danger", writers, right, true}},
      {ListAction::member_toggle, {"member_toggle", "卸任/复任", "soft", writers, right, true}},
      {ListAction::member_edit, {"member_edit", "编辑", "soft", writers, right, true}},
      {ListAction::member_add, {"member_add", nullptr, "primary", writers, right, false}},
      {ListAction::party_convert, {"party_convert", "转为…", "soft", writers, right, true}},
      {ListAction::party_award_member,
       {"party_award_member", "登记优秀", "soft", writers, right, true}},
      {ListAction::party_delete, {"party_delete", "删除", "danger", writers, right, true}},
      {ListAction::party_edit, {"party_edit", "编辑", "soft", writers, right, true}},
      {ListAction::branch_add, {"branch_add", "新增", "primary", writers, right, false}},
      {ListAction::branch_edit, {"branch_edit", "编辑", "soft", writers, right, true}},
      {ListAction::branch_delete, {"branch_delete", "删除", "danger", writers, right, true}},
      {ListAction::award_delete, {"award_delete", "删除", "danger", writers, right, true}},
      {ListAction::award_add, {"award_add", "新增评选", "primary", writers, right, false}},
  };
  return buttons.at(action);
}

std::string action_text(const ListKind& list_kind, ListAction action) {
  const char* text = action_button(action).text;
  // A nullptr text takes the tab's add_label, and a list without a tab then gets an empty button
  // text.
  if (text) return text;
  return list_kind.tab ? list_kind.tab->add_label : std::string();
}

bool may_use(const ActionButton& button, bool may_write, bool is_admin) {
  switch (button.users) {
    case ActionUsers::everyone:
      return true;
    case ActionUsers::writers:
      return may_write;
    case ActionUsers::admins:
      return is_admin;
  }
  // Reached only for a value outside the three enumerators; refusing then keeps an unknown user
  // class from getting the button.
  return false;
}

std::string list_title(const ListKind& list_kind) {
  // A list without a register tab takes the first part of header_text for its kind.
  return list_kind.tab ? list_kind.tab->title : header_text(list_kind.kind).first;
}

}  // namespace orvel::client
