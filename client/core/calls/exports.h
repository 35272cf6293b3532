#pragma once
// The register's workbooks (GET /api/export/{kind}). Blocks until the answer: run it on a
// worker (worker.h).

#include <atomic>
#include <string>

#include "client/core/api.h"

namespace orvel::client {

// The workbook of the list kind for the list's query parameters; given up (ApiError "已取消")
// once cancelled becomes true. A county-wide list takes a while: ten minutes at most.
std::string export_workbook(const std::string& kind, const Params& query,
                            const std::atomic<bool>* cancelled);

}  // namespace orvel::client
