#pragma once
// References from one register row to another (a resident's household, a household's house
// and group, a visit's household and resident): a write must not store an id that names no row.

#include <optional>

#include "db/connection.h"
#include "http/http.h"

namespace orvel {

enum class Reference { kHousehold, kHouse, kGroup, kResident };

// Refuses with 400 "户籍户不存在" / "房屋不存在" / "村民小组不存在" / "居民不存在" an id that
// names no row; no id passes. Records in the recycle bin still exist here: restoring a
// household brings its members back with it.
void require_reference(db::Connection& conn, Reference kind, std::optional<int64_t> id);

// The same for an update, checking only an id that differs from the stored one: a household
// whose house was deleted (it keeps the id) can still be edited.
void require_changed_reference(db::Connection& conn, Reference kind, std::optional<int64_t> id,
                               const db::Value& stored);

}  // namespace orvel
