#pragma once
// The dialogs of the party page: a branch's form and its deletion, a member's change of stage,
// the edit of a member's record and its deletion, and an award's form and its deletion. Each
// keeps what was typed when the server refuses, and runs done after a change was saved.

#include <functional>
#include <string>
#include <vector>

#include "base/json.h"

class QWidget;

namespace orvel::client {

using PartySaved = std::function<void()>;

// "新增党支部" (branch null) or "编辑党支部".
void open_branch_form(QWidget* parent, const Json& branch, PartySaved done);
// Asks "删除党支部「{name}」？", then deletes it.
void delete_branch(QWidget* parent, const Json& branch, PartySaved done);

// "转换状态 · {name}": the member's new stage.
void open_convert_dialog(QWidget* parent, const Json& record, PartySaved done);

// "编辑 · {name}": branch (of branches; the record's own, else selected_branch), stage, dates and
// duties.
void open_party_edit_dialog(QWidget* parent, const Json& record, const std::vector<Json>& branches,
                            long long selected_branch, PartySaved done);

// Asks "删除「{name}」的党员档案？", then deletes the record.
void delete_party_record(QWidget* parent, const Json& record, PartySaved done);

// "优秀党员评选": a new award, pre-filled from member when given (not null).
void open_award_form(QWidget* parent, const Json& member, PartySaved done);
// Asks "删除「{name}」的优秀评选记录？", then deletes it.
void delete_award(QWidget* parent, const Json& award, PartySaved done);

}  // namespace orvel::client
