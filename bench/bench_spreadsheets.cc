// The spreadsheet exchange at county scale (~225,000 residents): the export of every resident
// through HTTP beside libxlsxwriter alone writing the same cells from memory, the server's memory
// during it, and imports of a village workbook (about 3,000 residents, made by the export) and of
// a 100,000-row workbook beside a raw bulk INSERT of the same rows in one transaction, and beside
// the same INSERT through the connection, which keeps what it derives from the rows.

#include <httplib.h>
#include <sqlite3.h>

#include <array>
#include <iostream>

#include "bench_util.h"
#include "storage/xlsx_reader.h"
#include "storage/xlsx_writer.h"
#include "support/test_db.h"
#include "tools/gen/village_generator.h"

using namespace orvel;
using namespace orvel::bench;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The export's cells as the list gives them, read into memory: what the writer alone writes.
std::vector<std::vector<std::string>> resident_cells(db::Connection& conn) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& r : conn.query(
           "SELECT r.id, g.name, h.household_no, r.name, r.relation, r.id_card, r.phone, "
           "r.gender, r.birth_date, r.ethnicity, r.education, r.identity_info, r.work_info, "
           "r.household_id, r.life_status, r.death_date, r.death_cause, r.remark "
           "FROM residents r LEFT JOIN households h ON h.id=r.household_id "
           "LEFT JOIN village_groups g ON g.id=h.group_id WHERE r.deleted_at IS NULL")) {
    std::vector<std::string> cells;
    for (size_t i = 0; i < r.columns().size(); ++i) cells.push_back(r.text(r.columns()[i]));
    cells.resize(21);
    rows.push_back(std::move(cells));
  }
  return rows;
}

double write_alone(const std::vector<std::vector<std::string>>& rows) {
  auto start = Clock::now();
  XlsxBook book;
  book.add_sheet("residents");
  for (size_t i = 0; i < rows.size(); ++i) book.write_row(static_cast<int>(i + 2), rows[i]);
  book.finish();
  return seconds_since(start);
}

httplib::Headers auth(const Served& served) {
  return {{"Authorization", "Bearer " + served.token}};
}

// Imports the workbook through HTTP into a cleared register: seconds and rows created.
std::pair<double, int64_t> import_through_http(Served& served, testing::TestDb& db,
                                               const std::string& workbook) {
  {
    auto conn = db.connect();
    for (const char* table : {"veterans", "party_members", "disabled_persons", "resident_links",
                              "residents", "households", "village_groups"}) {
      conn->execute(std::string("DELETE FROM ") + table);
    }
    conn->commit();
  }
  httplib::Client client("127.0.0.1", served.port());
  client.set_read_timeout(3600, 0);
  auto start = Clock::now();
  auto res = client.Post("/api/import/residents", auth(served),
                         httplib::MultipartFormDataItems{{"file", workbook, "book.xlsx", ""}});
  double took = seconds_since(start);
  if (!res || res->status != 200) {
    std::cerr << "import failed: " << (res ? res->body : "no answer") << "\n";
    return {took, 0};
  }
  return {took, Json::parse(res->body)["created"].get<int64_t>()};
}

// The same residents inserted in one transaction: rows per second. Raw, through a plain SQLite
// handle that keeps nothing beside the rows; through the connection, which also brings what it
// keeps from them up to date before the commit (pinyin keys, the list's order, the counts, the
// search index), as it does for every write.
double raw_insert(testing::TestDb& db, const XlsxRows& rows, bool through_connection) {
  // The columns by their labels, from the first row that has them: the export's sheet begins
  // with a title line, the 100,000-row workbook with its labels.
  constexpr std::array<const char*, 6> kLabels = {"姓名", "身份证号", "手机号",
                                                   "性别", "与户主关系", "出生日期"};
  std::array<size_t, kLabels.size()> at{};
  at.fill(SIZE_MAX);
  size_t first = 0;
  for (; first < rows.size() && at[0] == SIZE_MAX; ++first) {
    for (size_t c = 0; c < rows[first].size(); ++c) {
      for (size_t l = 0; l < kLabels.size(); ++l) {
        if (rows[first][c].text == kLabels[l]) at[l] = c;
      }
    }
  }
  std::vector<std::array<std::string, kLabels.size()>> values;
  for (size_t i = first; i < rows.size(); ++i) {
    const auto& cells = rows[i];
    // The export's watermark line, which the import skips too.
    if (!cells.empty() && cells[0].text.rfind("【水印】", 0) == 0) continue;
    auto& v = values.emplace_back();
    for (size_t l = 0; l < kLabels.size(); ++l) {
      if (at[l] < cells.size()) v[l] = cells[at[l]].text;
    }
  }
  {
    auto conn = db.connect();
    conn->execute("DELETE FROM residents");
    conn->execute("DELETE FROM name_pinyin");
    conn->commit();
  }
  if (through_connection) {
    std::vector<db::Params> args;
    for (const auto& v : values) args.push_back(db::Params(v.begin(), v.end()));
    auto conn = db.connect();
    auto start = Clock::now();
    conn->executemany(
        "INSERT INTO residents (name, id_card, phone, gender, relation, birth_date) "
        "VALUES (%s, %s, %s, %s, %s, %s)",
        args);
    conn->commit();
    return static_cast<double>(values.size()) / seconds_since(start);
  }
  sqlite3* handle = nullptr;
  sqlite3_open(db.sqlite_path().c_str(), &handle);
  sqlite3_stmt* statement = nullptr;
  auto start = Clock::now();
  sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(handle,
                     "INSERT INTO residents (name, id_card, phone, gender, relation, birth_date) "
                     "VALUES (?, ?, ?, ?, ?, ?)",
                     -1, &statement, nullptr);
  for (const auto& v : values) {
    for (size_t c = 0; c < v.size(); ++c) {
      sqlite3_bind_text(statement, static_cast<int>(c + 1), v[c].data(),
                        static_cast<int>(v[c].size()), SQLITE_STATIC);
    }
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
  double rate = static_cast<double>(values.size()) / seconds_since(start);
  sqlite3_close(handle);
  return rate;
}

std::string big_workbook(size_t rows) {
  XlsxBook book;
  book.add_sheet("Sheet1");
  book.write_row(0, {"姓名", "户号", "村民小组", "与户主关系", "身份证号", "性别", "出生日期"});
  for (size_t i = 1; i <= rows; ++i) {
    book.write_row(static_cast<int>(i),
                   {"居民" + std::to_string(i), "H-" + std::to_string(i / 4),
                    std::to_string(i / 800) + "组", i % 4 == 1 ? "户主" : "子",
                    "BENCH" + std::to_string(i), i % 2 ? "男" : "女", "1980.1.1"});
  }
  return book.finish();
}

}  // namespace

int main(int argc, char** argv) {
  gen::Options options;
  gen::preset(argc > 1 ? argv[1] : "county", &options);
  testing::TestDb county(testing::Backend::kSqlite);
  {
    auto conn = county.connect();
    auto s = gen::generate(*conn, options);
    std::cout << "SQLite county: " << s.residents << " residents\n\n";
  }
  Table table({"measure", "value", "baseline", "ratio"});
  {
    auto served = serve(county.config(), testing::kAdminPassword);
    auto conn = county.connect();
    auto cells = resident_cells(*conn);
    double alone = write_alone(cells);
    double idle = peak_rss_mib();
    httplib::Client client("127.0.0.1", served->port());
    client.set_read_timeout(3600, 0);
    auto start = Clock::now();
    auto res = client.Get("/api/export/residents?life_status=全部", auth(*served));
    double exported = seconds_since(start);
    if (!res || res->status != 200) std::cerr << "export failed\n";
    table.row({"export of every resident (" + std::to_string(cells.size()) + " rows), s",
               fixed(exported), fixed(alone) + " (libxlsxwriter alone)",
               fixed(exported / alone) + "x"});
    table.row({"peak memory during the export, MiB above the high-water mark before",
               fixed(peak_rss_mib() - idle, 1), "64 (target)", ""});
  }

  // A village's workbook, made by the export, loaded back into a cleared register.
  gen::Options village_options;
  gen::preset("village", &village_options);
  testing::TestDb village(testing::Backend::kSqlite);
  {
    auto conn = village.connect();
    gen::generate(*conn, village_options);
  }
  auto served = serve(village.config(), testing::kAdminPassword);
  httplib::Client client("127.0.0.1", served->port());
  std::string village_book =
      client.Get("/api/export/residents?life_status=全部", auth(*served))->body;
  std::string big = big_workbook(100000);
  for (const auto& [label, book] : {std::pair<std::string, std::string>{"village workbook", village_book},
                                    {"100,000-row workbook", big}}) {
    auto read_start = Clock::now();
    XlsxRows rows = read_active_sheet(book);
    double reading = seconds_since(read_start);
    auto [took, created] = import_through_http(*served, village, book);
    double rate = created / took;
    for (bool upkeep : {false, true}) {
      double raw_rate = raw_insert(village, rows, upkeep);
      table.row({upkeep ? "  the same beside that INSERT through the connection, with its upkeep"
                        : "import, " + label + ": rows/s (" + std::to_string(created) + " rows)",
                 fixed(rate, 0),
                 fixed(raw_rate, 0) + (upkeep ? " (INSERT + upkeep)" : " (raw bulk INSERT)"),
                 fixed(raw_rate / rate) + "x slower"});
    }
    table.row({"  of which reading the workbook, s", fixed(reading, 3), fixed(took, 3) + " (whole import)",
               fixed(reading / took) + "x"});
  }
  table.print();
  return 0;
}
