#pragma once
// Residents as the register lists and the dossier show them: the row of the database with its
// age, special tags, masked numbers and text defaults.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "db/connection.h"

namespace orvel {

// Resident id -> "退役军人、党员、残疾人" (the service status of each veteran row, then 党员, then
// 残疾人), one query per register for the whole page.
std::map<int64_t, std::string> resident_special_tags(db::Connection& conn,
                                                     const std::vector<int64_t>& ids);

// The row as JSON with `special_tags`, `age` (computed before masking; empty text when
// unknown), identity number and phone masked unless plain, `life_status` defaulting to "在世",
// and `group_name` / `group_code` defaulting to empty text when the row has them.
Json resident_row_json(const db::Row& row, bool plain, const std::map<int64_t, std::string>& tags);

// Rows to JSON with their tags computed for the whole page.
Json resident_rows_json(db::Connection& conn, const std::vector<db::Row>& rows, bool plain);
// The same rows written as the text of that JSON array, for a list's answer.
void append_resident_rows(std::string& out, db::Connection& conn, const std::vector<db::Row>& rows,
                          bool plain);

// The same rows as the cells of a spreadsheet: for each row the text of each key's value, empty
// for a key the row lacks.
std::vector<std::vector<std::string>> resident_rows_cells(db::Connection& conn,
                                                          const std::vector<db::Row>& rows,
                                                          bool plain,
                                                          const std::vector<std::string>& keys);

// A register row with its identity number and phone masked unless plain.
Json masked_row_json(const db::Row& row, bool plain);

// Orders the members of a household: the head ("户主") before the others.
inline constexpr const char kHeadFirst[] = "CASE WHEN r.relation = '户主' THEN 0 ELSE 1 END";

}  // namespace orvel
