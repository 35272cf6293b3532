#pragma once
// Changing one's own password (dialog "修改密码").

class QWidget;

namespace orvel::client {

struct UserContext;

// Opens the dialog and waits until it is closed. Opening clears the user's
// must-change-password flag. The change is sent on a worker while the dialog waits; a refusal
// is shown over the dialog, which stays open with what was typed. On success the remembered
// login password follows the new one and "完成" confirms it.
void open_password_dialog(QWidget* parent, UserContext& user);

}  // namespace orvel::client
