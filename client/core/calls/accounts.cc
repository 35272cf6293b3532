/*
 * Wraps the account and operation-log routes. The lists return one RecordPage through
 * get_record_page, and bound_cadre_ids keeps reading pages of list_users until it has seen them
 * all.
 */
#include "client/core/calls/accounts.h"

#include "client/core/json_text.h"

namespace orvel::client {

namespace {

constexpr int kUsersPerRead = 200;

}  // namespace

RecordPage list_users(const Params& query) {
  return get_record_page("/api/users", query);
}

std::set<long long> bound_cadre_ids() {
  std::set<long long> bound;
  // Stops on an empty page or once page × 200 reaches total: a total of 450 reads pages 1, 2 and
  // 3, since 3 × 200 = 600.
  for (int page = 1;; ++page) {
    RecordPage read =
        list_users({{"page", std::to_string(page)}, {"page_size", std::to_string(kUsersPerRead)}});
    for (const auto& user : read.items) {
      // Only positive committee_member_id values are kept; the set drops duplicates.
      if (long long id = as_number(user.value("committee_member_id", Json())); id > 0) {
        bound.insert(id);
      }
    }
    if (read.items.empty() || static_cast<long long>(page) * kUsersPerRead >= read.total) break;
  }
  return bound;
}

long long create_user(const Json& body) {
  // The new account's id is taken from the answer's "id".
  return as_number(api().post("/api/users", body).value("id", Json()));
}

void update_user(long long id, const Json& body) {
  api().put("/api/users/" + std::to_string(id), body);
}

RecordPage list_op_logs(const Params& query) {
  return get_record_page("/api/op_logs", query);
}

}  // namespace orvel::client
