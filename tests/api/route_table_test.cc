// The route table is the reference of who may call what: `orvel-server --routes` lists the
// routes of tests/api/route_access.txt with the access written there, and every route refuses
// exactly those its access leaves out.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// One line of the `--routes` output: four fields separated by whitespace, in this order.
struct Listed {
  std::string method, path, access, module;
};

// Runs the server binary with `--routes` and parses its standard output. If the process cannot be
// started, it returns no routes.
std::vector<Listed> routes_listed_by_the_server() {
  std::vector<Listed> out;
  std::FILE* pipe = ::popen(ORVEL_SERVER_BINARY " --routes", "r");
  if (!pipe) return out;
  std::string text;
  char buf[4096];
  // Reads until fread returns 0, so output longer than the buffer is joined in full.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
  // A nonzero exit status fails the test, but the output already read is still parsed.
  EXPECT_EQ(::pclose(pipe), 0);
  std::istringstream lines(text);
  // Extraction stops at the first line that lacks one of the four fields.
  for (Listed r; lines >> r.method >> r.path >> r.access >> r.module;) out.push_back(r);
  return out;
}

// Each non-empty line is kept exactly as written, so it must read "method path access" with single
// spaces to equal the keys built from the listing.
std::set<std::string> access_table() {
  std::set<std::string> out;
  std::ifstream file(ORVEL_TEST_SOURCE_DIR "/api/route_access.txt");
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) out.insert(line);
  }
  return out;
}

TEST(RouteTableTest, ListingMatchesTheAccessTable) {
  auto listed = routes_listed_by_the_server();
  std::set<std::string> seen;
  for (const auto& r : listed) {
    EXPECT_FALSE(r.module.empty()) << r.path;
    // A set comparison alone would hide a route listed twice, so duplicates are caught here first.
    EXPECT_TRUE(seen.insert(r.method + " " + r.path + " " + r.access).second)
        << "listed twice: " << r.method << " " << r.path;
  }
  // The module column is not part of the table's lines; only method, path and access must agree.
  EXPECT_EQ(seen, access_table());
}

class RouteAccessTest : public ApiTest {};

TEST_P(RouteAccessTest, EveryRouteRefusesWhoMayNotCallIt) {
  const std::string viewer = api().viewer_token(), staff = api().staff_token();
  for (const auto& r : routes_listed_by_the_server()) {
    SCOPED_TRACE(r.method + " " + r.path);
    std::string path = r.path;
    // Each `{name}` placeholder becomes 1, for example /api/veterans/{id} becomes /api/veterans/1.
    // The search restarts from the beginning because every replacement shifts the positions.
    for (auto at = path.find('{'); at != std::string::npos; at = path.find('{')) {
      path.replace(at, path.find('}', at) - at + 1, "1");
    }
    // GET requests carry a null body; every other method sends an empty object.
    Json body = r.method == "GET" ? Json(nullptr) : Json::object();
    auto anonymous = api().request(r.method, path, body);
    auto as_viewer = api().request(r.method, path, body, viewer);
    auto as_staff = api().request(r.method, path, body, staff);
    if (r.access == "public") {
      EXPECT_NE(anonymous.status, 401);
      continue;
    }
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_EQ(anonymous.json["detail"], "未登录");
    if (r.access == "logged_in") {
      EXPECT_NE(as_viewer.status, 401);
      EXPECT_NE(as_viewer.status, 403);
    } else if (r.access == "write") {
      EXPECT_EQ(as_viewer.status, 403);
      EXPECT_EQ(as_viewer.json["detail"], "只读账号无写权限");
      EXPECT_NE(as_staff.status, 403);
    } else if (r.access == "admin_after_write") {
      EXPECT_EQ(as_viewer.json["detail"], "只读账号无写权限");
      EXPECT_EQ(as_staff.status, 403);
      EXPECT_NE(as_staff.json["detail"], "需要管理员权限") << "the route's own refusal";
    } else {
      EXPECT_EQ(as_viewer.status, 403);
      EXPECT_EQ(as_staff.status, 403);
      EXPECT_EQ(as_staff.json["detail"], "需要管理员权限");
    }
  }
}

ORVEL_API_TEST_SUITE(RouteAccessTest);

}  // namespace
}  // namespace orvel::testing
