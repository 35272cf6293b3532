/*
 * Checks that an id given for a register reference names an existing row, with the table and the
 * 400 message chosen by the kind of reference; an update that keeps the stored id skips the check.
 */
#include "features/register/references.h"

namespace orvel {

namespace {

struct ReferenceTable {
  const char* exists_sql;
  const char* missing;
};

ReferenceTable table_of(Reference kind) {
  switch (kind) {
    case Reference::kHousehold:
      return {"SELECT 1 FROM households WHERE id=%s", "户籍户不存在"};
    case Reference::kHouse:
      return {"SELECT 1 FROM houses WHERE id=%s", "房屋不存在"};
    case Reference::kResident:
      return {"SELECT 1 FROM residents WHERE id=%s", "居民不存在"};
    case Reference::kGroup:
      break;
  }
  // kGroup, and any value outside the four named ones, reads village_groups.
  return {"SELECT 1 FROM village_groups WHERE id=%s", "村民小组不存在"};
}

}  // namespace

void require_reference(db::Connection& conn, Reference kind, std::optional<int64_t> id) {
  if (!id) return;
  auto table = table_of(kind);
  if (!conn.query_one(table.exists_sql, {*id})) fail(400, table.missing);
}

void require_changed_reference(db::Connection& conn, Reference kind, std::optional<int64_t> id,
                               const db::Value& stored) {
  // Equal ids return at once, so an unchanged reference passes even when its row is gone; an
  // absent id falls through to require_reference, which lets it pass.
  if (id && db::to_int(stored) == id) return;
  require_reference(conn, kind, id);
}

}  // namespace orvel
