#pragma once
// "导出" on a list page: the list as a workbook saved where the user chooses, made on a worker
// behind a progress window that can give it up. For residents, the condition export first asks
// for age bounds, the age rule and the life status.

namespace orvel::client {

class ListPage;

void export_list(ListPage& page);

}  // namespace orvel::client
