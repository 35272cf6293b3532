#pragma once
// The dialogs of the cadre team rosters: adding a resident (or, for stationed cadres, an
// outsider by name), editing a member, the in-office switch and deleting. Each keeps what was
// typed when the server refuses, and runs done after a change was saved.

#include <functional>
#include <string>

#include "base/json.h"

class QWidget;

namespace orvel::client {

using TeamSaved = std::function<void()>;

// The add dialog of team_type: "添加{title}" with a resident search, or for stationed cadres
// "添加驻村干部" with a name.
void open_add_member_dialog(QWidget* parent, const std::string& team_type, TeamSaved done);

// "编辑{title} · {name}".
void open_edit_member_dialog(QWidget* parent, const std::string& team_type, const Json& member,
                             TeamSaved done);

// "卸任/复任": asks, then flips the member's in-office state.
void toggle_member(QWidget* parent, const Json& member, TeamSaved done);

// "删除": asks, then deletes the member.
void delete_member(QWidget* parent, const std::string& team_type, const Json& member,
                   TeamSaved done);

}  // namespace orvel::client
