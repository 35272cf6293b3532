/*
 * Builds SQL text for counting party members by stage. The three helpers turn a column name into
 * an IN condition over the stored status texts, and party_branch_counts_sql sums those conditions
 * per branch in a subquery that is left-joined onto the branch rows.
 */
#include "features/village/party_counts.h"

namespace orvel {

std::string party_full_condition(const std::string& column) {
  return column + " IN ('正式党员', '正式')";
}

std::string party_probation_condition(const std::string& column) {
  return column + " IN ('预备党员', '预备')";
}

std::string party_activist_condition(const std::string& column) {
  return column + " IN ('入党积极分子', '积极分子', '极积分子', '发展对象')";
}

// Branches without any members still appear with every count at 0, through the LEFT JOIN and
// COALESCE. A member whose status matches none of the three lists counts only in member_count.
std::string party_branch_counts_sql() {
  auto sum = [](const std::string& condition, const char* name) {
    return "SUM(CASE WHEN " + condition + " THEN 1 ELSE 0 END) AS " + name;
  };
  return "SELECT b.*, COALESCE(c.member_count, 0) AS member_count, "
         "COALESCE(c.full_count, 0) AS full_count, COALESCE(c.probation_count, 0) AS "
         "probation_count, COALESCE(c.activist_count, 0) AS activist_count FROM party_branches b "
         "LEFT JOIN (SELECT party_branch_id, COUNT(*) AS member_count, " +
         sum(party_full_condition("party_status"), "full_count") + ", " +
         sum(party_probation_condition("party_status"), "probation_count") + ", " +
         sum(party_activist_condition("party_status"), "activist_count") +
         " FROM party_members GROUP BY party_branch_id) c ON c.party_branch_id = b.id";
}

}  // namespace orvel
