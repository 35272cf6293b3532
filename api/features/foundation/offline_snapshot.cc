// A compact snapshot of the register for a field device: the newest living residents, the
// households, the houses and each special register, masked as the user's role requires, with
// the rules the device is to keep.

#include "base/clock.h"
#include "base/masking.h"
#include "features/foundation/backup_dump.h"
#include "features/foundation/org.h"
#include "features/modules.h"
#include "http/request_context.h"

namespace orvel {

namespace {

Response offline_snapshot(RequestContext& ctx);

}  // namespace

// Open to every logged-in user; whether numbers come plain or masked is decided per user inside
// the handler.
const RouteModule& offline_routes() {
  static const RouteModule module{
      "offline",
      {
          {"GET", "/api/sync/offline", Access::kLoggedIn, offline_snapshot},
      }};
  return module;
}

namespace {

// The table and column texts are spliced into SQL as they stand, so both must be fixed constants.
struct Register {
  const char* table;
  const char* columns;
};

// Each special register gives at most its 800 newest rows by id; a register whose read fails comes
// back as an empty list.
const Register kRegisters[] = {
    {"veterans", "id, resident_id, name, id_card, phone, gender, military_type, rank_title, address"},
    {"party_members",
     "id, resident_id, name, id_card, phone, gender, party_branch, party_status, duty, address"},
    {"dibao_households",
     "id, household_id, head_name, id_card, phone, member_count, category, monthly_amount, "
     "address"},
    {"tekun_households",
     "id, household_id, head_name, id_card, phone, support_type, monthly_amount, address"},
    {"disabled_persons",
     "id, resident_id, name, id_card, phone, gender, disability_type, disability_level, address"},
};

// A value as backups write it (every number floating), the numbers masked unless plain.
Json snapshot_rows(const std::vector<db::Row>& rows, bool plain) {
  Json out = Json::array();
  for (const auto& row : rows) {
    Json item = Json::object();
    const auto& columns = row.columns();
    const auto& values = row.values();
    // Pairs stop at the shorter of the two lists, so a row with fewer values than columns never
    // reads past its values.
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
      item[columns[i]] = backup_value(values[i]);
    }
    // Masking runs on the converted JSON item, after every value has taken its backup form.
    mask_row_numbers(item, plain);
    out.push_back(std::move(item));
  }
  return out;
}

// The rows of a list the snapshot can do without: an empty list when the read fails.
Json optional_rows(db::Connection& conn, const std::string& sql, bool plain) {
  try {
    return snapshot_rows(conn.query(sql), plain);
  } catch (const std::exception&) {
    return Json::array();
  }
}

Response offline_snapshot(RequestContext& ctx) {
  // One decision covers every list in the snapshot, so the residents, the houses and the registers
  // are all plain or all masked.
  bool plain = Facilities::can_see_plain(ctx.user(), true);
  auto& conn = ctx.db();
  // Only living, undeleted residents, newest 3000 by id; a missing life_status counts as living.
  // The LEFT JOINs keep residents without a household or house, with nulls in those fields. A
  // failure here is not caught and fails the whole request.
  Json residents = snapshot_rows(
      conn.query("SELECT r.id, r.name, r.id_card, r.phone, r.gender, r.relation, r.household_id, "
                 "h.household_no, h.head_name, ho.building, ho.unit, ho.room_no, "
                 "ho.address AS house_address FROM residents r "
                 "LEFT JOIN households h ON h.id = r.household_id "
                 "LEFT JOIN houses ho ON ho.id = h.house_id "
                 "WHERE r.deleted_at IS NULL AND COALESCE(r.life_status, '在世') <> '去世' "
                 "ORDER BY r.id DESC LIMIT 3000"),
      plain);
  Json households = snapshot_rows(
      conn.query("SELECT h.id, h.household_no, h.head_name, h.house_id, ho.building, ho.unit, "
                 "ho.room_no, ho.address AS house_address FROM households h "
                 "LEFT JOIN houses ho ON ho.id = h.house_id WHERE h.deleted_at IS NULL "
                 "ORDER BY h.id DESC LIMIT 2000"),
      plain);
  // Houses are optional: a failed read gives an empty list. Ordering by position, then id, keeps
  // the same house on the same place in every snapshot.
  Json houses = optional_rows(conn,
                              "SELECT id, building, unit, room_no, address, remark, lat, lng "
                              "FROM houses ORDER BY building, unit, room_no, id LIMIT 5000",
                              plain);
  Json specials = Json::object();
  for (const auto& r : kRegisters) {
    specials[r.table] = optional_rows(conn,
                                      std::string("SELECT ") + r.columns + " FROM " + r.table +
                                          " ORDER BY id DESC LIMIT 800",
                                      plain);
  }
  // The log entry carries the three counts and the mode, so an export of plain numbers can be told
  // apart from a masked one.
  ctx.log("export", "offline", std::nullopt,
          "residents=" + std::to_string(residents.size()) +
              " households=" + std::to_string(households.size()) +
              " houses=" + std::to_string(houses.size()) + (plain ? " plain" : " masked"));
  // The policy block is only data for the device; nothing in this handler enforces it.
  return Json{{"synced_at", now_local_text()},
              {"org", org_payload(conn)},
              {"residents", residents},
              {"households", households},
              {"houses", houses},
              {"specials", specials},
              {"policy",
               {{"sensitive", "single_query_only"},
                {"export", false},
                {"browse_all", false},
                {"special_lists", true},
                {"house_map", true}}}};
}

}  // namespace

}  // namespace orvel
