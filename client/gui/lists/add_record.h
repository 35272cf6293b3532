#pragma once
// The add button of a list page ("新增村民小组", ...): the form of the tab's mode.

#include <string>

namespace orvel::client {

class ListPage;

// Whether this build has the form a tab of mode opens; a list offers its add button only then.
bool has_add_form(const std::string& mode);

// Opens the empty form of the page's mode. A viewer is refused ("只读账号无新增权限"): the
// role is checked again here, not only when the toolbar is built.
void add_record(ListPage& page);

}  // namespace orvel::client
