/*
 * Fetches a register workbook's bytes from the export route, passing the caller's cancel flag and
 * a 600 allowance to get_bytes.
 */
#include "client/core/calls/exports.h"

namespace orvel::client {

std::string export_workbook(const std::string& kind, const Params& query,
                            const std::atomic<bool>* cancelled) {
  return api().get_bytes("/api/export/" + kind, query, cancelled, 600);
}

}  // namespace orvel::client
