/*
 * Describes the office lists (visits, change logs, disputes, recycle bin, notices, to-dos and a
 * grid's households) as ListKind values, together with the text helpers their columns and
 * summaries call. Each entry binds a load call, filters, row actions, paging and columns.
 * _filter_params turns such an entry into request parameters, and list_rows into table rows. The
 * helpers read record fields through cell_text or member_text, and grid_cells turns a grid record
 * into one row of seven cells.
 */
#include "client/core/office_lists.h"

#include <map>

#include "client/core/calls/office_desk.h"
#include "client/core/calls/office_registers.h"
#include "client/core/json_text.h"
#include "client/core/list_rows.h"

namespace orvel::client {

namespace {

const char* const kIdeographicSpace = "　";

// The first of the fields that holds something.
std::string first_of(const Json& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    std::string text = cell_text(key, record);
    if (!text.empty()) return text;
  }
  return {};
}

}  // namespace

// An unknown type is shown as its own id.
std::string todo_type_label(const std::string& type) {
  static const std::map<std::string, std::string> labels = {{"dispute", "调解未办结"},
                                                            {"visit_overdue", "巡查逾期"},
                                                            {"need_head", "待指定户主"},
                                                            {"weak_password", "弱密码"}};
  auto it = labels.find(type);
  return it == labels.end() ? type : it->second;
}

std::string todo_summary(const RecordPage& page) {
  std::string text = "共 " + std::to_string(page.total) + " 项";
  // With no object summary, only the total is shown.
  if (!page.summary.is_object()) return text;
  for (const auto& [type, count] : page.summary.items()) {
    text += kIdeographicSpace + todo_type_label(type) + " " + json_text(count);
  }
  return text;
}

std::string binned_name(const Json& record) {
  // A household shows its number and head. Any other entity type shows name and ID card number,
  // joined by an ideographic space.
  if (member_text(record, "entity_type") == "household") {
    return member_text(record, "household_no") + kIdeographicSpace +
           member_text(record, "head_name");
  }
  return member_text(record, "name") + kIdeographicSpace + member_text(record, "id_card");
}

std::vector<std::string> grid_cells(const Json& grid) {
  const Json stats = grid.value("stats", Json::object());
  auto stat = [&](const char* key) {
    // A missing stats object or stat reads as "0", so the cell is never blank.
    return stats.is_object() && stats.contains(key) ? json_text(stats[key]) : std::string("0");
  };
  std::string staff;
  const Json people = grid.value("staff", Json::array());
  // A staff value that is not an array counts as no staff, giving an empty staff cell.
  for (const auto& person : people.is_array() ? people : Json::array()) {
    std::string name = first_of(person, {"display_name", "username"});
    // A leader's name is marked with "*". Names are joined by "、".
    if (truthy(person.value("is_leader", Json()))) name += "*";
    staff += (staff.empty() ? "" : "、") + name;
  }
  // Seven cells: name, buildings, four stats, then the staff list.
  return {member_text(grid, "name"), member_text(grid, "buildings"), stat("households"),
          stat("visit_rate"),        stat("visits_month"),          stat("disputes_open"),
          staff};
}

// Builds new ListKind values on each call.
std::vector<ListKind> office_list_kinds() {
  return {
      {.kind = "visits",
       .load = list_visits,
       .actions = {ListAction::visit_add},
       .paged = true,
       .page_size = 100,
       .of_people = false,
       .search_placeholder = "事由/结果/户主/居民/拼音/首字母",
       .columns =
           stretching_last({list_column("visit_date", "日期"), list_column("visit_type", "类型"),
                            list_column("head_name", "户主"), list_column("resident_name", "居民"),
                            list_column("reason", "事由", 160), list_column("result", "结果", 160),
                            list_column("staff_name", "经办人"),
                            list_column("next_follow_date", "下次跟进", 110)})},
      {.kind = "change_logs",
       .load = list_change_logs,
       .filters = {{.name = "action",
                    .param = "action",
                    .choices = {"全部动作", "create", "update", "move_in", "move_out", "decease",
                                "revive", "relation_change"}}},
       .actions = {ListAction::move_one},
       .paged = true,
       .page_size = 100,
       .of_people = false,
       .search_placeholder = "搜索详情/操作人",
       .columns = stretching_last(
           {list_column("created_at", "时间"), list_column("entity_type", "对象"),
            list_column("entity_id", "ID"), list_column("action", "动作"),
            list_column("field", "字段", 100,
                        [](const Json& r) {
                          // Prefers field_label and falls back to field_name when that is empty.
                          return first_of(r, {"field_label", "field_name"});
                        }),
            list_column("old_value", "旧值", 140), list_column("new_value", "新值", 140),
            list_column("detail", "说明", 140),
            list_column("operator", "操作人", 100,
                        [](const Json& r) {
                          // Prefers display_name and falls back to username.
                          return first_of(r, {"display_name", "username"});
                        })})},
      {.kind = "disputes",
       .load = list_disputes,
       .filters = {{.name = "status",
                    .param = "status",
                    .choices = {"全部状态", "待处理", "处理中", "已办结"},
                    .set_by_jumps = true},
                   {.name = "category",
                    .param = "category",
                    .choices = {"全部类别", "矛盾调解", "诉求反映", "其他"}}},
       .actions = {ListAction::dispute_update, ListAction::dispute_add},
       .paged = true,
       .page_size = 100,
       .of_people = false,
       .user_params =
           [](bool, bool is_admin, Params& params) {
             // Adds mine=true for any user who is not an administrator.
             if (!is_admin) params.emplace_back("mine", "true");
           },
       .search_placeholder = "标题/内容/户主/拼音/首字母",
       .columns =
           stretching_last({list_column("id", "编号", 60), list_column("occur_date", "发生日"),
                            list_column("category", "类别"), list_column("status", "状态"),
                            list_column("title", "标题", 150), list_column("head_name", "关联户主"),
                            list_column("grid_name", "网格"), list_column("handler_name", "经办人"),
                            list_column("result", "处理结果", 150)})},
      {.kind = "recycle",
       .load = list_recycle,
       .filters = {{.name = "entity_type",
                    .param = "entity_type",
                    .send = FilterSend::coded,
                    .choices = {"全部", "居民", "户籍户"},
                    .codes = {{"居民", "resident"}, {"户籍户", "household"}},
                    .reloads = true}},
       .actions = {ListAction::restore, ListAction::purge},
       .paged = true,
       .several_rows = true,
       .page_size = 200,
       .of_people = false,
       .searchable = false,
       .columns = stretching_last(
           {list_column("entity_type", "类型", 80,
                        [](const Json& r) {
                          // Any entity_type other than "household" shows as "居民".
                          return std::string(member_text(r, "entity_type") == "household" ? "户籍户"
                                                                                          : "居民");
                        }),
            list_column("id", "编号", 80), list_column("name", "名称/户号", 260, binned_name),
            list_column("deleted_at", "删除时间", 160)})},
      {.kind = "notices",
       .load = list_notices,
       .actions = {ListAction::notice_delete, ListAction::notice_edit, ListAction::notice_add},
       .paged = true,
       .row_open = RowOpen::notice,
       .page_size = 100,
       .of_people = false,
       .user_params =
           [](bool may_write, bool, Params& params) {
             // Always sends include_draft: "true" only for users who may write, "false" otherwise.
             params.emplace_back("include_draft", may_write ? "true" : "false");
           },
       .search_placeholder = "搜索标题/内容",
       .columns = stretching_last(
           {list_column("id", "编号", 60),
            list_column("is_pinned", "置顶", 50,
                        [](const Json& r) {
                          // A pinned notice shows "是". Otherwise the cell stays empty, not "否".
                          return std::string(truthy(r.value("is_pinned", Json())) ? "是" : "");
                        }),
            list_column("title", "标题", 360), list_column("author_name", "发布人", 100),
            list_column("created_at", "时间", 150)})},
      {.kind = "todos",
       .load = list_todos,
       .row_open = RowOpen::todo,
       .of_people = false,
       .searchable = false,
       .summary = todo_summary,
       .columns = stretching_last(
           {list_column("priority", "优先级", 70),
            list_column("type", "类型", 100,
                        [](const Json& r) { return todo_type_label(member_text(r, "type")); }),
            list_column("title", "事项", 520), list_column("ref_id", "关联ID", 80)})},
      {.kind = "grid_households",
       .load = list_grid_households,
       .paged = true,
       .row_open = RowOpen::dossier,
       .page_size = 200,
       .own_page = false,
       .of_people = false,
       .searchable = false,
       .columns =
           stretching_last({list_column("id", "编号", 60), list_column("household_no", "户号"),
                            list_column("head_name", "户主"), list_column("building", "楼栋", 70),
                            list_column("unit", "单元", 60), list_column("room_no", "门牌", 70),
                            list_column("address", "地址", 150)})},
  };
}

}  // namespace orvel::client
