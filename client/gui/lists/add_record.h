#pragma once
// The add button of a list page ("新增居民", "从居民选择", ...): the form of the tab's mode, or
// the picker of what the tab's register is hung on.

namespace orvel::client {

class ListPage;
struct RegisterTab;

// Whether this build has what the tab's add button opens: a form of its mode, or the picker
// of its pick. A list offers its add button only then.
bool has_add_form(const RegisterTab& tab);

// Opens the empty form of the page's mode or its register picker. A viewer is refused
// ("只读账号无新增权限"): the role is checked again here, not only when the toolbar is built.
void add_record(ListPage& page);

}  // namespace orvel::client
