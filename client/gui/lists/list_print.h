#pragma once
// "打印" on a list page: the rows as loaded, handed to the system's browser to print.

namespace orvel::client {

class ListPage;

// Writes the loaded rows as an HTML page (print_page.h) to the temporary folder and opens it in
// the system's browser; a print preview when no browser takes it. A file that cannot be written
// is reported ("打印失败").
void print_list(ListPage& page);

}  // namespace orvel::client
