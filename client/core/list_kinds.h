#pragma once
// Every register list as data: its columns, its filters, the call that loads it, its toolbar
// actions and the few ways lists differ from each other. The list page, its query and its rows
// read this table instead of asking which kind they show; a new list is a new row here (the page
// registry gives every row its page).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/core/api.h"
#include "client/core/calls/record_page.h"
#include "client/core/nav_data.h"

namespace orvel::client {

// How a filter's current choice (or entry text) goes into the query of a load.
enum class FilterSend {
  trimmed_text,     // an entry: its text trimmed, sent even when empty
  unless_default,   // the choice, unless it is empty or the first ("全部…") choice
  choice_or_first,  // the choice; the first choice when empty
  coded,            // the server's code for the choice (codes); nothing for any other choice
  group,  // group_id: "none" for "未分组", the id before "·"; nothing for "全部小组"
  digits,  // an entry: its text trimmed, sent only when it is all digits (a year)
};

// One filter of a list's filter bar: a text entry (no choices) or a read-only choice box whose
// first choice is the default.
struct ListFilter {
  std::string name{};   // the widget is named filter_{name}
  std::string param{};  // the query parameter it sets
  FilterSend send = FilterSend::unless_default;
  std::vector<std::string> choices{};
  std::string placeholder{};                                 // of an entry
  std::vector<std::pair<std::string, std::string>> codes{};  // coded: choice → server value
  bool set_by_jumps = false;  // a jump from a dashboard may choose it
  bool reloads = false;       // choosing another choice loads page 1 at once
};

// One column of a list, with everything the page and the printout need to know of it.
struct ListColumn {
  std::string key{};
  std::string header{};        // the tab's own field label, else the common header, else the key
  std::string print_header{};  // the common header (COL_LABELS), else the key
  int width = 100;             // px, before extra width is shared out
  bool stretches = false;      // takes a share of extra width (the last column always does)
  // The cell of a column that is not one field of the record as it stands; nullptr: the field.
  std::string (*text)(const Json& record) = nullptr;
};

// The toolbar actions a list may offer, each with its button (action_button).
enum class ListAction {
  export_list,  // the list as a workbook
  print,
  add,  // the tab's add button: the form of the tab's mode, or the picker of its pick
  soft_delete,
  delete_group,
  edit_group,
  batch_move,     // the selected residents
  batch_decease,  // the selected residents
  decease,        // the selected resident
  land_area,      // the selected household's ...
  flags,
  split,
  head_change,
  set_group,
  dossier,      // the selected household's dossier
  person_card,  // the selected resident's card
  // The office registers.
  visit_add,        // "登记巡查"
  move_one,         // the single-move dialog, the resident typed in it
  restore,          // the selected records out of the recycle bin
  purge,            // the selected records purged for good
  dispute_add,      // "登记"
  dispute_update,   // the selected dispute's state
  notice_add,       // "发布通知"
  notice_edit,      // the selected notice
  notice_delete,    // the selected notice
  // The accounts.
  account_bind,      // the selected account's cadre
  account_clerk,     // the selected account's reimbursement rights
  account_toggle,    // the selected account enabled or disabled
  account_password,  // a new password for the selected account
  account_add,       // "新建账号"
  // The cadre team rosters.
  member_delete,  // the selected member
  member_toggle,  // the selected member out of office or back
  member_edit,    // the selected member
  member_add,     // the tab's add button: a resident, or for stationed cadres a name
  // The party roster, branches and awards.
  party_convert,       // the selected member to another stage
  party_award_member,  // an award pre-filled from the selected member
  party_delete,        // the selected member's record
  party_edit,          // the selected member's record
  branch_add,
  branch_edit,
  branch_delete,
  award_delete,  // the selected award
  award_add,     // "新增评选"
};

// Where an action's button stands.
enum class ActionPlace {
  left,        // after search and paging
  right,       // in the group at the right end of the toolbar
  filter_bar,  // at the end of the filter bar
};

// Who gets an action's button.
enum class ActionUsers { everyone, writers, admins };

struct ActionButton {
  const char* name;  // objectName
  const char* text;  // nullptr: the tab's add_label
  const char* look;  // button role (look.h)
  ActionUsers users;
  ActionPlace place;
  bool on_rows;  // also offered by the row context menu (an action on the row clicked)
};

// Moving the selected records to the recycle bin, one call per record.
struct SoftDelete {
  void (*remove)(long long id);
  std::string word;  // what the records are called in the question: "居民", "户籍户"
};

// What a double-click on a record's row opens.
enum class RowOpen {
  nothing,
  group_households,  // the window of the group's households
  dossier,           // the household's dossier
  person_card,       // the resident's card
  notice,            // the notice, read-only
  todo,              // where the to-do leads
  member_edit,       // the team member's edit
};

// How a failed load is reported.
enum class LoadFailure {
  error,   // the error box "错误"
  notice,  // an information box titled with the tab: on an older server the register may be
           // missing altogether, and an empty list may be all the user expects
};

// Rows per page of a register list.
inline constexpr int kListPageSize = 200;

struct ListKind {
  std::string kind{};
  RecordPage (*load)(const Params& query) = nullptr;  // the list's endpoint, on a worker
  std::vector<ListFilter> filters{};                  // left to right; none: no filter bar
  std::vector<ListAction> actions{};                  // after search and paging, in order
  std::optional<SoftDelete> soft_delete{};            // the records ListAction::soft_delete moves
  bool paged = false;                                 // "上一页", "下一页" and the page label
  bool by_household = false;        // a separator row between two households' records
  bool several_rows = false;        // Ctrl / Shift select several rows
  bool jump_clears_bounds = false;  // each jump starts without the hidden bounds of the last
  LoadFailure failure = LoadFailure::error;
  RowOpen row_open = RowOpen::nothing;
  std::string footnote{};  // the line under the table; empty: none
  int page_size = kListPageSize;
  bool own_page = true;  // a page of the menus; else a part of another page (a grid's households)
  // A register of people: each load asks for those online and, unless a filter says otherwise,
  // the living. Office registers (visits, disputes, ...) ask for neither.
  bool of_people = true;
  // Parameters that depend on who asks (a non-administrator's own disputes); nullptr: none.
  void (*user_params)(bool may_write, bool is_admin, Params& params) = nullptr;
  bool searchable = true;          // the search entry and "查询"
  std::string search_placeholder = "搜索关键字";
  // Parameters every load of this list sends (the team of a roster, "online").
  Params fixed_params{};
  // The line beside the paging that sums up the answer (the to-do counts by type); nullptr: none.
  std::string (*summary)(const RecordPage& page) = nullptr;

  // A register tab (nav_data.h) of kind gives the title, hint and columns; a list without one
  // names its columns here and takes its title from the page header.
  const RegisterTab* tab = nullptr;
  std::vector<ListColumn> columns{};
};

// A column of a list without a register tab, printed under the header it shows; text, when
// given, makes its cell.
ListColumn list_column(std::string key, std::string header, int width = 100,
                       std::string (*text)(const Json& record) = nullptr);

// The columns, the last one taking the extra width.
std::vector<ListColumn> stretching_last(std::vector<ListColumn> columns);

// Every list, in menu order.
const std::vector<ListKind>& list_kinds();

// The list of kind, or nullptr.
const ListKind* find_list_kind(const std::string& kind);

// The filter of list_kind named name, or nullptr.
const ListFilter* find_filter(const ListKind& list_kind, const std::string& name);

// The button of an action.
const ActionButton& action_button(ListAction action);

// The text of an action's button on list_kind's page.
std::string action_text(const ListKind& list_kind, ListAction action);

// Whether a user may use the action's button.
bool may_use(const ActionButton& button, bool may_write, bool is_admin);

// The title of the list: its register tab's, else its page header's.
std::string list_title(const ListKind& list_kind);

}  // namespace orvel::client
