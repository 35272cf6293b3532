// The change history and the buildings tree at county scale (~60,000 households, ~200,000
// residents, ~1,000,000 change-history entries): each through HTTP beside the same SQL run
// in-process on a connection of its own, in both database modes. The history's warm figures
// are answered from kept counts and pages; "after a write" changes the history before every
// request. GET /api/me is the floor every request pays (token, user, HTTP). The family view is
// read for a resident of a 12-member household with 60 links among its members.

#include <httplib.h>

#include <iostream>

#include "base/relations.h"
#include "bench_util.h"
#include "db/sql_text.h"
#include "features/changes/buildings_tree.h"
#include "features/changes/change_log_query.h"
#include "support/test_db.h"
#include "tools/gen/village_generator.h"

using namespace orvel;
using namespace orvel::bench;

namespace {

// Each case feeds both runs: label names the table row, and query is appended to /api/change_logs?
// for HTTP and is also parsed by query_input for the in-process run.
struct HistoryCase {
  std::string label, query;
};

// A macro, not a constant, so the preprocessor can join it with the neighbouring string literals
// into one SELECT text.
#define PERSON_COLUMNS                                                                           \
  "r.id, r.name, r.gender, r.relation, r.household_id, r.life_status, r.birth_date, r.id_card, " \
  "r.phone, r.ethnicity, r.education, r.identity_info, r.work_info"

// What the family view reads: the resident, his links with their residents, his children's
// children, his household's members.
void family_reads(db::Connection& conn, int64_t rid) {
  // rid must name a live resident, because me is dereferenced later for its household id.
  auto me = conn.query_one(
      "SELECT " PERSON_COLUMNS " FROM residents r WHERE r.id=%s AND r.deleted_at IS NULL", {rid});
  auto direct = conn.query(
      "SELECT l.id AS link_id, l.relation AS link_relation, " PERSON_COLUMNS
      " FROM resident_links l JOIN residents r ON r.id = l.related_id AND r.deleted_at IS NULL "
      "WHERE l.resident_id = %s",
      {rid});
  // The links query aliases l.id as link_id, so "id" here is the related resident's id. Each child
  // gathered here becomes a placeholder in the grandchildren query.
  db::Params children;
  for (const auto& row : direct) {
    if (is_child_rel(row.text("link_relation"))) children.emplace_back(row.integer("id"));
  }
  // An IN list needs at least one placeholder, so the grandchildren read is skipped when the
  // resident has no child links.
  if (!children.empty()) {
    conn.query("SELECT l.resident_id AS via_id, " PERSON_COLUMNS
               " FROM resident_links l JOIN residents r ON r.id = l.related_id AND "
               "r.deleted_at IS NULL WHERE l.resident_id IN (" +
                   placeholders(children.size()) + ") AND l.relation IN ('子', '女')",
               children);
  }
  // This read returns the household members with the head first and the rest by id.
  conn.query("SELECT " PERSON_COLUMNS
             " FROM residents r WHERE r.household_id=%s AND r.deleted_at IS NULL "
             "ORDER BY CASE WHEN r.relation = '户主' THEN 0 ELSE 1 END, r.id",
             {me->integer("household_id")});
}

// A household of 12 (a head, his wife, sons and daughters, their spouses and children) with 60
// links among them; returns the head.
int64_t large_family(db::Connection& conn) {
  int64_t hh = conn.execute(
                       "INSERT INTO households (household_no, head_name) VALUES "
                       "('BENCH-FAMILY', '周大')")
                   .lastrowid.value();
  // Each entry holds a name, the relation to the head and a gender, in the column order of the
  // insert below.
  const char* members[][3] = {
      {"周大", "户主", "男"},   {"吴芳", "妻子", "女"},   {"周一", "长子", "男"},
      {"周二", "次子", "男"},   {"周三", "女儿", "女"},   {"郑媳", "儿媳", "女"},
      {"王媳", "儿媳", "女"},   {"周孙一", "孙子", "男"}, {"周孙二", "孙女", "女"},
      {"周孙三", "孙子", "男"}, {"周孙四", "孙女", "女"}, {"周父", "父亲", "男"}};
  std::vector<int64_t> ids;
  for (const auto& m : members) {
    ids.push_back(conn.execute("INSERT INTO residents (household_id, name, relation, gender) "
                               "VALUES (%s, %s, %s, %s)",
                               {hh, m[0], m[1], m[2]})
                      .lastrowid.value());
  }
  // The loop runs over ordered pairs a≠b and stops at 60. Each member yields 11 links, so members
  // 0–4 give 55 and member 5 gives 5 more (b=0..4). The links therefore start only at the first
  // six members.
  int written = 0;
  for (size_t a = 0; a < ids.size() && written < 60; ++a) {
    for (size_t b = 0; b < ids.size() && written < 60; ++b) {
      if (a == b) continue;
      // Members 0–4 get "子" toward members 7–11. For example, a=2, b=9 gives "子", while a=0, b=1
      // takes DIRECT_RELATIONS[1]. The (a+b) % 10 index needs at least ten entries there.
      std::string relation = a < 5 && b >= 7 ? "子" : std::string(DIRECT_RELATIONS[(a + b) % 10]);
      conn.execute(
          "INSERT INTO resident_links (household_id, resident_id, related_id, relation) "
          "VALUES (%s, %s, %s, %s)",
          {hh, ids[a], ids[b], relation});
      ++written;
    }
  }
  // The commit makes the family visible to the server's own connections before the family view is
  // requested.
  conn.commit();
  return ids[0];
}

// Measure holds one keep-alive HTTP client with the admin token and a database connection of its
// own. Every measure appends one row to the shared table under mode_.
class Measure {
 public:
  Measure(Served& served, const testing::TestDb& db, std::string mode, Table& table)
      : client_("127.0.0.1", served.port()),
        auth_{{"Authorization", "Bearer " + served.token}},
        conn_(db.connect()),
        mode_(std::move(mode)),
        table_(table) {
    client_.set_keep_alive(true);
    client_.set_read_timeout(120, 0);
  }

  // This returns repeats timings in microseconds; ms later divides them by 1000.
  std::vector<double> get(const std::string& path, int repeats) {
    client_.Get(path, auth_);  // warm
    return sample_us(repeats, [&] { client_.Get(path, auth_); });
  }

  void floor(int repeats) {
    auto me = get("/api/me", repeats);
    // The floor has no in-process counterpart, so it writes its row directly. row() would divide
    // by the median of an empty sample.
    table_.row({mode_, "GET /api/me (the floor of a request)", ms(me, 50), ms(me, 99), "", "", ""});
  }

  void buildings_tree(int repeats) {
    auto http = get("/api/buildings/tree", repeats);
    auto raw = sample_us(repeats, [&] { conn_->query(kBuildingsTreeSql); });
    // The size comes from one extra request after sampling. For example, 3,670,016 bytes / 1048576
    // prints "3.5 MiB".
    size_t bytes = client_.Get("/api/buildings/tree", auth_)->body.size();
    row("buildings tree (" + fixed(bytes / 1048576.0, 1) + " MiB)", http, {}, raw);
  }

  void family_view(int64_t rid, int repeats) {
    auto http = get("/api/residents/" + std::to_string(rid) + "/family", repeats);
    auto raw = sample_us(repeats, [&] { family_reads(*conn_, rid); });
    row("family view (12 members, 60 links)", http, {}, raw);
  }

  void history(const HistoryCase& c, int repeats) {
    std::string path = "/api/change_logs?" + c.query;
    auto http = get(path, repeats);
    auto cold = sample_us(repeats, [&] {
      // The no-op update and its commit run inside the timed lambda, so each "after a write"
      // figure includes them as well as the request. The commit is what lets the server see the
      // change.
      conn_->execute("UPDATE change_logs SET detail = detail WHERE id = 1");
      conn_->commit();
      client_.Get(path, auth_);
    });
    // query_input parses the same query string that the HTTP case sends. Both the count and the
    // row page are timed together in each sample.
    auto query = query_input(c.query, change_log_list_model());
    auto list = change_log_list(query, true);
    auto raw = sample_us(repeats, [&] {
      conn_->scalar(list.count_sql(*conn_), list.args());
      list.rows(*conn_, "x.*, u.username, u.display_name", query);
    });
    row(c.label, http, cold, raw);
  }

 private:
  // An empty sample gives an empty cell, which leaves the "after a write" column blank for cases
  // without one.
  static std::string ms(const std::vector<double>& us, double p) {
    return us.empty() ? "" : fixed(percentile(us, p) / 1000, 3);
  }
  void row(const std::string& label, const std::vector<double>& http,
           const std::vector<double>& cold, const std::vector<double>& raw) {
    double raw50 = percentile(raw, 50);
    // For example, HTTP 900 µs and raw 300 µs give "3.00x". A cold median of 1500 µs then appends
    // " / 5.00x".
    std::string ratio = fixed(percentile(http, 50) / raw50, 2) + "x";
    if (!cold.empty()) ratio += " / " + fixed(percentile(cold, 50) / raw50, 2) + "x";
    table_.row({mode_, label, ms(http, 50), ms(http, 99), ms(cold, 50), ms(raw, 50), ratio});
  }

  httplib::Client client_;
  httplib::Headers auth_;
  std::unique_ptr<db::Connection> conn_;
  std::string mode_;
  // This is a reference, so the Table must outlive the Measure.
  Table& table_;
};

// A resident with an ordinary history (a few entries), and the action the history page filters
// by most rarely.
std::vector<HistoryCase> history_cases(db::Connection& conn) {
  // This picks the first resident-history entry past id 500000. entity_id is read as text because
  // it goes straight into the query string.
  auto resident = conn.query_one(
      "SELECT entity_id FROM change_logs WHERE entity_type='resident' AND id > 500000 "
      "ORDER BY id LIMIT 1");
  // When no entry lies above 500000, as in smaller presets, the case falls back to resident 1.
  std::string rid = resident ? resident->text("entity_id") : "1";
  return {
      {"history of one resident", "entity_type=resident&entity_id=" + rid},
      {"listing page 1 of 50", "page_size=50"},
      {"listing page 1 of 100 (the client's)", "page_size=100"},
      {"listing action=decease, page 1", "action=decease&page_size=100"},
      {"listing q=张, page 1", "q=%E5%BC%A0&page_size=100"},
      {"listing page 200 of 50", "page=200&page_size=50"},
  };
}

void measure(testing::Backend backend, const gen::Options& options, Table& table, int repeats) {
  testing::TestDb db(backend);
  {
    auto conn = db.connect();
    auto t0 = Clock::now();
    auto s = gen::generate(*conn, options);
    std::cout << testing::backend_name(backend) << " register: " << s.households << " households, "
              << s.residents << " residents, " << s.changes
              << " change-history entries, generated in "
              << fixed(std::chrono::duration<double>(Clock::now() - t0).count(), 1) << " s\n";
  }
  auto served = serve(db.config(), testing::kAdminPassword);
  Measure m(*served, db, testing::backend_name(backend), table);
  m.floor(repeats * 10);
  // With 30 repeats the tree is sampled 10 times. With MariaDB's 10 repeats, 10 / 3 = 3, which
  // rises to the minimum of 5.
  m.buildings_tree(std::max(repeats / 3, 5));
  auto conn = db.connect();
  // The family is written after the tree measure, so the tree figures exclude it.
  m.family_view(large_family(*conn), repeats * 3);
  for (const auto& c : history_cases(*conn)) m.history(c, repeats);
}

}  // namespace

int main(int argc, char** argv) {
  gen::Options options;
  gen::preset(argc > 1 ? argv[1] : "county", &options);
  // History is turned on so the generator also writes the change-history entries these cases read.
  options.history = true;
  const int repeats = 30;

  Table table({"mode", "measure", "HTTP p50 ms", "HTTP p99 ms", "after a write p50 ms",
               "raw SQL p50 ms", "HTTP / raw (warm / after a write)"});
  measure(testing::Backend::kSqlite, options, table, repeats);
  if (testing::test_mysql_server()) {
    // MariaDB runs with repeats / 3, which is 10.
    measure(testing::Backend::kMysql, options, table, repeats / 3);
  } else {
    std::cout << "MariaDB rows skipped: run through `make bench` to start a server\n";
  }
  std::cout << "\n";
  table.print();
  return 0;
}
