#pragma once
// The backup folder: writing a backup of the database into it under a name that is never
// taken twice, and what the clearing and restore routes share with the backup routes.

#include <cstdint>
#include <string>

#include "http/request_context.h"

namespace orvel {

struct WrittenBackup {
  std::string name;
  uintmax_t size = 0;
};

// Writes a backup of the whole database, encrypted with the password (trimmed; 400 "备份密码至少
// 6 位" when shorter), as "orvel_backup_{stamp}.obak" ("_2", "_3" … added when that name is
// taken), and sets last_backup_at on the request's connection.
WrittenBackup write_backup(RequestContext& ctx, const std::string& password);

// After a restore or a clearing: the data of an older version (its schema_version among them)
// is brought to this version's schema. A failure is logged; the next start tries again.
void bring_schema_up_to_date(const Facilities& facilities);

// Foreign-key checks of server mode are off while whole tables are emptied and filled, and on
// again afterwards whatever happens (the connection goes back to the pool).
struct ForeignKeysOff {
  explicit ForeignKeysOff(db::Connection& conn);
  ~ForeignKeysOff();
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
  db::Connection& conn;
};

}  // namespace orvel
