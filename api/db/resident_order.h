#pragma once
// The resident list's order kept on the residents themselves, so that a page of the list is a
// walk of one index instead of a sort of the whole register.
//
// The list runs by the group (missing last, then its sort order, the number its name begins
// with, its name), the household number, the household, the head first and the id. Its age
// bands read the birth kept beside them (order_birth_key). Each
// resident carries copies of its group's and household's parts of that order (order_group_*,
// order_household_no) and a generated head flag (order_head); one index holds them all.
//
// The copies follow their sources the way the pinyin keys do (db/name_pinyin.h): beside each
// source stands a marker of the values the copies were made from, a row whose source differs
// from its marker is due, and both connections bring the copies of due rows up to date before
// they commit. Whatever moves a resident, renumbers a household or renames or reorders a group
// (a route, an import, a restore, a statement typed by hand) is in the next list in its order.

#include <set>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "db/resident_upkeep.h"

namespace orvel::db {

// The birth of a resident as one number, year * 10000 + month * 100 + day, from the birth date,
// else an 18-character number's characters 7-14, else a 15-character number's "19" +
// characters 7-12: the same reading, cast for cast, as the age a list filters by. What
// order_birth_key holds once the row is brought up to date.
std::string birth_key_expression();

// The copies, markers and flags: derived, so answers and backups leave them out.
bool is_order_column(std::string_view column);

// Brings the copies of the residents of due groups and households of the tables written ("*":
// any table) up to date inside the open transaction; nothing before the database has had the
// schema step below. A resident due by its own row is kept by the statement that keeps all of
// its row (db/resident_upkeep.h), with the part below.
void refresh_due_order(Connection& conn, const std::set<std::string>& written);

// The residents whose own household, birth date or number moved, and the copies' assignments.
ResidentUpkeep resident_order_upkeep(Connection& conn);

// The UPDATE of residents that sets the assignments as the copies need it in each mode: MySQL
// ignores the casts of odd group names and keeps updated_at.
std::string resident_update(Connection& conn, const std::string& assignments);

// The schema step: the columns, markers and indexes, then the copies of every resident.
void add_resident_order(Connection& conn);

// The schema step that gives each life status the list's order in an index of its own.
void add_life_order_index(Connection& conn);

// The schema step of the household list's order: each household's copies of its group's part
// (kept with the residents' copies) and a generated order_no, in an index.
void add_household_order(Connection& conn);
// The household list's ORDER BY on the household alias h, served by that index: grouped
// households first, by the group's sort order, the leading number of its name, its name, then
// household number and id.
extern const char kHouseholdListOrder[];

// The list's ORDER BY on the resident alias r, served by the index.
extern const char kResidentListOrder[];

}  // namespace orvel::db
