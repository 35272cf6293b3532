#pragma once
// New passwords and PINs are taken exactly as typed: one with blanks at its edges is refused
// rather than stored as something nobody can type again.

#include <string>

namespace orvel {

// A new password: 400 "密码首尾不能有空格", or "密码至少 6 位" when shorter.
void check_new_password(const std::string& password);

// A new PIN: 400 "二次密码首尾不能有空格", or "二次密码至少4位" when shorter.
void check_new_pin(const std::string& pin);

}  // namespace orvel
