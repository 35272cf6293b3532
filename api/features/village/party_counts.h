#pragma once
// The party branches with their members counted by stage, as the branch list and the village
// statistics show them: by the stored status text (正式党员/正式, 预备党员/预备, and the four
// texts of the activists), members belonging by party_branch_id.

#include <string>

namespace orvel {

// "SELECT b.*, member_count, full_count, probation_count, activist_count FROM party_branches b
// ..." with "b" the branch; a WHERE and ORDER BY on b may follow.
std::string party_branch_counts_sql();

// The three stage groups by stored text, as SQL conditions on the column.
std::string party_full_condition(const std::string& column);
std::string party_probation_condition(const std::string& column);
std::string party_activist_condition(const std::string& column);

}  // namespace orvel
