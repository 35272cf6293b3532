/*
 * Describes the three admin lists (backups, op_logs, users) as ListKind entries. Each has a
 * loader, paging flags, filters, row actions and columns; a column has a JSON key, header, width
 * and an optional cell function from the account and security text helpers. Every column set goes
 * through stretching_last.
 */
#include "client/core/admin_lists.h"

#include "base/text.h"
#include "client/core/admin/account_forms.h"
#include "client/core/admin/security_text.h"
#include "client/core/calls/accounts.h"
#include "client/core/calls/backups.h"
#include "client/core/json_text.h"
#include "client/core/nav_data.h"

namespace orvel::client {

namespace {

// The operator shows the username when the display name is blank.
std::string operator_text(const Json& entry) {
  std::string name = trim(member_text(entry, "display_name"));
  return name.empty() ? member_text(entry, "username") : name;
}

std::string role_cell(const Json& account) {
  return role_text(member_text(account, "role"));
}

std::string size_cell(const Json& backup) {
  return backup_size_text(backup.value("size", Json()));
}

std::string encrypted_cell(const Json& backup) {
  return backup_encrypted_text(backup.value("encrypted", Json()));
}

}  // namespace

// Fields not named keep ListKind's defaults: op_logs sets neither own_page nor searchable, and its
// page_size of 100 is the only one set.
std::vector<ListKind> admin_list_kinds() {
  return {
      {.kind = "backups",
       .load = list_backups,
       .paged = true,
       .own_page = false,
       .of_people = false,
       .searchable = false,
       .columns = stretching_last({list_column("name", "备份文件", 200),
                                   list_column("size", "大小", 100, size_cell),
                                   list_column("mtime", "时间", 160),
                                   list_column("encrypted", "加密", 60, encrypted_cell)})},
      {.kind = "op_logs",
       .load = list_op_logs,
       .filters = {{.name = "action",
                    .param = "action",
                    .choices = {"全部操作", "login", "create", "update", "delete", "export",
                                "import"},
                    .reloads = true}},
       .paged = true,
       .page_size = 100,
       .of_people = false,
       .search_placeholder = "搜索用户/对象/详情",
       .columns = stretching_last(
           {list_column("created_at", "时间", 140),
            list_column("operator", "操作人", 140, operator_text),
            list_column("action", "动作", 140), list_column("target_type", "对象类型", 140),
            list_column("target_id", "对象ID", 140), list_column("detail", "详情", 280)})},
      {.kind = "users",
       .load = list_users,
       .actions = {ListAction::account_bind, ListAction::account_clerk, ListAction::account_toggle,
                   ListAction::account_password, ListAction::account_add},
       .paged = true,
       .of_people = false,
       .searchable = false,
       .columns = stretching_last(
           {list_column("id", "编号", 60), list_column("username", "账号", 120),
            list_column("display_name", "姓名", 120), list_column("role", "角色", 90, role_cell),
            list_column("cadre_label", "绑定村干部", 180, bound_cadre_text),
            list_column("is_reimburse_clerk", "报账员", 80, clerk_text),
            list_column("has_portal_pin", "二次密码", 80, pin_text),
            list_column("status", "状态", 70, status_text),
            list_column("created_at", "创建时间", 150)})},
  };
}

}  // namespace orvel::client
