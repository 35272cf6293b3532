#pragma once
// The database-unlock prompt shown at start when the encrypted database could not be opened
// with a remembered password (before any client window exists).

namespace orvel::client {

// Asks for the database password until it unlocks the database (true) or the user closes the
// prompt (false). A wrong password shows "解锁失败" and the prompt stays for another try.
bool run_unlock_prompt();

}  // namespace orvel::client
