/*
 * Fills change_logs with a plausible history for a generated register. generate_history first logs
 * the enrolment of every household and its members, then adds random resident edits, household
 * edits, moves, absences and deaths until there are about five entries per resident. HistoryWriter
 * stamps each entry with the user and time of the current event and writes through BulkInsert,
 * committing every kCommitEvery entries. Timeline turns an entry's position into a timestamp
 * inside the enrolment window or in the years after it. The result is the number of entries
 * written.
 */
#include "tools/gen/history_generator.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "base/clock.h"
#include "features/changes/field_labels.h"
#include "tools/gen/bulk_insert.h"
#include "tools/gen/rng.h"

namespace orvel::gen {

namespace {

namespace chrono = std::chrono;

// History covers the last kYears years; the first kEnrolmentDays days of them are the enrolment
// phase.
constexpr int kYears = 3;
constexpr int kEnrolmentDays = 120;
constexpr int64_t kEntriesPerResident = 5;
constexpr int64_t kCommitEvery = 20000;

const std::array<const char*, 6> kWork = {"在家务农", "外出务工（广东）", "外出务工（浙江）",
                                          "个体经营", "村内务工",         "建筑工"};
const std::array<const char*, 5> kEducation = {"小学", "初中", "高中", "中专", "大专"};
const std::array<const char*, 6> kRemarks = {"低保复核",   "外出务工", "联系方式已核实",
                                             "残疾证换证", "长期在外", "入户走访已登记"};
const std::array<const char*, 6> kRelations = {"其他", "子", "女", "孙子", "儿媳", "侄子"};
const std::array<const char*, 4> kHouseholdRemarks = {"搬迁户", "空挂户", "人户分离", "新建房"};

// Entry times: the enrolment spread over its first days, everything after over the rest of the
// years up to today, each entry a little after the one before.
class Timeline {
 public:
  Timeline() {
    Date today = today_local();
    // The start day is capped at 28 so the date exists kYears earlier in every month, including
    // February.
    chrono::year_month_day start{chrono::year{today.year - kYears},
                                 chrono::month{static_cast<unsigned>(today.month)},
                                 chrono::day{static_cast<unsigned>(std::min(today.day, 28))}};
    start_ = chrono::sys_days(start);
    end_ = chrono::sys_days(chrono::year_month_day{
        chrono::year{today.year}, chrono::month{static_cast<unsigned>(today.month)},
        chrono::day{static_cast<unsigned>(today.day)}});
  }
  // The time of entry `index` of `count` in the enrolment (phase 0) or after it (phase 1).
  std::string at(int phase, int64_t index, int64_t count) const {
    // Phase 0 runs from start_ to start_ plus kEnrolmentDays, and phase 1 from there to today.
    auto from = start_ + chrono::days(phase == 0 ? 0 : kEnrolmentDays);
    auto to = phase == 0 ? start_ + chrono::days(kEnrolmentDays) : end_;
    auto span = chrono::duration_cast<chrono::seconds>(to - from).count();
    auto t = chrono::sys_seconds(chrono::duration_cast<chrono::seconds>(from.time_since_epoch())) +
             chrono::seconds(span * std::min(index, count - 1) / std::max<int64_t>(count, 1));
    auto day = chrono::floor<chrono::days>(t);
    chrono::year_month_day ymd{day};
    chrono::hh_mm_ss hms{t - day};
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buf;
  }

 private:
  chrono::sys_days start_, end_;
};

class HistoryWriter {
 public:
  // users holds the ids that entries may name as their acting user.
  HistoryWriter(db::Connection& conn, int batch_rows, std::vector<int64_t> users, Rng& rng)
      : conn_(conn),
        insert_(conn, "change_logs",
                {"entity_type", "entity_id", "action", "field_name", "old_value", "new_value",
                 "detail", "user_id", "created_at"},
                batch_rows),
        users_(std::move(users)),
        rng_(rng) {}

  // Entries of one event share its acting user and time.
  void event(std::string time) {
    time_ = std::move(time);
    // About one event in twenty, and every event when there are no users, gets a null user.
    user_ = users_.empty() || rng_.chance(0.05) ? db::Value()
                                                : db::Value(users_[rng_.below(users_.size())]);
  }
  void add(const char* entity, int64_t id, const char* action, const std::string& field,
           const std::string& old_value, const std::string& new_value, const std::string& detail) {
    insert_.add({entity, id, action, field, old_value, new_value, detail, user_, time_});
    // written_ counts every entry added, including those still pending in the BulkInsert; every
    // kCommitEvery entries the batch is written and committed, so transactions stay bounded.
    if (++written_ % kCommitEvery == 0) {
      insert_.flush();
      conn_.commit();
    }
  }
  // Writes any pending rows and commits; must run last, or the tail of the history is lost.
  void finish() {
    insert_.flush();
    conn_.commit();
  }
  int64_t written() const { return written_; }

 private:
  db::Connection& conn_;
  BulkInsert insert_;
  std::vector<int64_t> users_;
  Rng& rng_;
  db::Value user_;
  std::string time_;
  int64_t written_ = 0;
};

std::string random_phone(Rng& rng) {
  // Builds an 11-character number: a leading 1, one digit from between(3, 9) and a nine-digit
  // number from between(100000000, 999999999).
  return "1" + std::to_string(rng.between(3, 9)) +
         std::to_string(rng.between(100000000, 999999999));
}

std::string changed(const std::string& field) {
  // Detail text: the field's label from field_label followed by a fixed suffix.
  return field_label(field) + "变更";
}

// Everyone entered in the first days: each household, then its members.
void enrol(HistoryWriter& out, const GeneratedRegister& reg, const Timeline& timeline) {
  // Each household logs one entry and each resident two, so count equals the number of entries
  // enrolment writes, and the indexes run from 0 to count-1.
  int64_t count = static_cast<int64_t>(reg.households.size() + 2 * reg.residents.size());
  size_t r = 0;
  for (const auto& h : reg.households) {
    out.event(timeline.at(0, out.written(), count));
    out.add("household", h.id, "create", "", "", "", h.head.empty() ? h.number : h.head);
    // Residents must be grouped by household in the same order as reg.households; a resident out
    // of that order is never reached and gets no enrolment entries.
    for (; r < reg.residents.size() && reg.residents[r].household == h.id; ++r) {
      const auto& p = reg.residents[r];
      out.event(timeline.at(0, out.written(), count));
      out.add("resident", p.id, "create", "", "", "", p.name);
      out.add("household", h.id, "move_in", "member", "", p.name, "新增成员");
    }
  }
}

void edit_resident(HistoryWriter& out, Rng& rng, const GeneratedResident& p) {
  switch (rng.below(5)) {
    case 0:
      // The new value is the resident's own phone when there is one, so the last logged phone
      // matches the register.
      out.add("resident", p.id, "update", "phone", random_phone(rng),
              p.phone.empty() ? random_phone(rng) : p.phone, changed("phone"));
      break;
    case 1:
      out.add("resident", p.id, "update", "work_info", rng.pick(kWork), rng.pick(kWork),
              changed("work_info"));
      break;
    case 2:
      out.add("resident", p.id, "update", "education", rng.pick(kEducation), rng.pick(kEducation),
              changed("education"));
      break;
    case 3: {
      std::string relation = p.relation.empty() ? "其他" : p.relation;
      std::string before = rng.pick(kRelations);
      // Logs the same change twice: once as an update and once as a relation_change entry.
      out.add("resident", p.id, "update", "relation", before, relation, changed("relation"));
      out.add("resident", p.id, "relation_change", "relation", before, relation, "与户主关系变更");
      break;
    }
    default:
      out.add("resident", p.id, "update", "remark", "", rng.pick(kRemarks), changed("remark"));
  }
}

void edit_household(HistoryWriter& out, Rng& rng, const GeneratedHousehold& h,
                    const GeneratedResident& someone) {
  switch (rng.below(3)) {
    case 0:
      // The old head name is the resident passed in, who may belong to another household; the new
      // value is the household's recorded head.
      out.add("household", h.id, "update", "head_name", someone.name, h.head, changed("head_name"));
      break;
    case 1:
      out.add("household", h.id, "update", "remark", "", rng.pick(kHouseholdRemarks),
              changed("remark"));
      break;
    default:
      out.add("household", h.id, "update", "land_area", "0.0",
              std::to_string(rng.between(1, 12)) + ".5", "户主耕地面积");
  }
}

// A resident who came from another household into the one he lives in now.
void move_in(HistoryWriter& out, Rng& rng, const GeneratedResident& p, int64_t from) {
  std::string to = std::to_string(p.household);
  std::string detail = "迁入户籍户#" + to;
  // Four or three entries: the resident's move, an optional relation change (30%), and member
  // entries on the household left and on the one joined. The caller makes sure from differs from
  // p.household.
  out.add("resident", p.id, "move_in", "household_id", std::to_string(from), to, detail);
  if (rng.chance(0.3)) {
    out.add("resident", p.id, "relation_change", "relation", "其他", p.relation, "与户主关系变更");
  }
  out.add("household", from, "move_in", "member", p.name, "", detail);
  out.add("household", p.household, "move_in", "member", "", p.name, detail);
}

// Away for a while (work in a city), then back.
void away_and_back(HistoryWriter& out, const GeneratedResident& p) {
  std::string home = std::to_string(p.household);
  // Four entries: out of the home household, then back into it.
  out.add("resident", p.id, "move_out", "household_id", home, "", "迁出");
  out.add("household", p.household, "move_out", "member", p.name, "", "迁出");
  std::string detail = "迁入户籍户#" + home;
  out.add("resident", p.id, "move_in", "household_id", "", home, detail);
  out.add("household", p.household, "move_in", "member", "", p.name, detail);
}

void decease(HistoryWriter& out, const GeneratedResident& p, const std::string& date) {
  std::string home = std::to_string(p.household);
  // Three entries: out of the household, a life status change, and a member entry on the
  // household.
  std::string detail = "去世登记 " + date + "；已从户籍户#" + home + "移出";
  out.add("resident", p.id, "decease", "household_id", home, "", detail);
  out.add("resident", p.id, "decease", "life_status", "在世", "去世", detail);
  out.add("household", p.household, "decease", "member", p.name, "移出已故库", detail);
}

void revive(HistoryWriter& out, const GeneratedResident& p) {
  std::string detail = "撤销去世登记；已恢复至户籍户#" + std::to_string(p.household);
  // Two entries that undo a decease on the same resident.
  out.add("resident", p.id, "revive", "life_status", "去世", "在世", detail);
  out.add("household", p.household, "revive", "member", "", p.name, detail);
}

}  // namespace

int64_t generate_history(db::Connection& conn, const GeneratedRegister& reg, uint64_t seed,
                         int batch_rows) {
  Rng rng(seed ^ 0x5eedc0ffeeULL);
  std::vector<int64_t> users;
  // The acting users are drawn from the first five user ids.
  for (const auto& row : conn.query("SELECT id FROM users ORDER BY id LIMIT 5")) {
    users.push_back(row.integer("id"));
  }
  HistoryWriter out(conn, batch_rows, users, rng);
  Timeline timeline;
  enrol(out, reg, timeline);

  std::vector<const GeneratedResident*> living, dead;
  for (const auto& p : reg.residents) {
    // Deleted residents get enrolment entries but nothing afterwards; those with a death date are
    // kept apart and logged only as deaths.
    if (p.deleted) continue;
    (p.death_date.empty() ? living : dead).push_back(&p);
  }
  // Without a living resident nothing can be edited, and move_in needs a second household, so the
  // history stops after enrolment.
  if (living.empty() || reg.households.size() < 2) {
    out.finish();
    return out.written();
  }
  // The target counts every resident, including deleted ones.
  const int64_t target = kEntriesPerResident * static_cast<int64_t>(reg.residents.size());
  const int64_t span = std::max<int64_t>(target - out.written(), 1);
  const int64_t start = out.written();
  size_t next_dead = 0;
  while (out.written() < target) {
    // Phase 1 indexes start at 0 after enrolment and run over span, the number of entries still to
    // write.
    out.event(timeline.at(1, out.written() - start, span));
    // Deaths spread over the years: an event is one while as many remain as the events left
    // (about two entries each) could hold.
    double events_left = static_cast<double>(target - out.written()) / 2;
    if (next_dead < dead.size() &&
        rng.chance(static_cast<double>(dead.size() - next_dead) / std::max(events_left, 1.0))) {
      const auto* p = dead[next_dead++];
      decease(out, *p, p->death_date);
      continue;
    }
    const auto& p = *living[rng.below(living.size())];
    // Out of 100: 50 resident edits, 20 household edits, 15 moves, 14 absences and 1 death
    // followed at once by a revival.
    size_t kind = rng.below(100);
    if (kind < 50) {
      edit_resident(out, rng, p);
    } else if (kind < 70) {
      const auto& h = reg.households[rng.below(reg.households.size())];
      edit_household(out, rng, h, p);
    } else if (kind < 85) {
      size_t from = rng.below(reg.households.size());
      // Moving to the next household (with wrap-around) avoids a move from the resident's own
      // household; this relies on distinct household ids and at least two households.
      if (reg.households[from].id == p.household) from = (from + 1) % reg.households.size();
      move_in(out, rng, p, reg.households[from].id);
    } else if (kind < 99) {
      away_and_back(out, p);
    } else {
      decease(out, p, "2024-01-01");
      revive(out, p);
    }
  }
  // The last event may take written past target by a few entries.
  out.finish();
  return out.written();
}

}  // namespace orvel::gen
