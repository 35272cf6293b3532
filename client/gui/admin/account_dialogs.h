#pragma once
// The dialogs of the accounts page: a new account (role, cadre binding, clerk and PIN), the
// cadre binding, the reimbursement rights, enabling or disabling, and a new password. Each
// keeps what was typed when the server refuses, and runs done after a change was saved.

#include <functional>

#include "base/json.h"

class QWidget;

namespace orvel::client {

using Saved = std::function<void()>;

// "新建账号".
void open_new_account_dialog(QWidget* parent, Saved done);

// "绑定村干部" of account.
void open_cadre_binding_dialog(QWidget* parent, const Json& account, Saved done);

// "报账权限" of account.
void open_clerk_rights_dialog(QWidget* parent, const Json& account, Saved done);

// "启停切换" of account: on when it is off, else off.
void toggle_account(QWidget* parent, const Json& account, Saved done);

// "重置密码" of account.
void open_password_reset_dialog(QWidget* parent, const Json& account, Saved done);

}  // namespace orvel::client
