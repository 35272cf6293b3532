// Several orvel-server processes on one database, as a county runs them behind a proxy: a
// resident saved through one is in the other's very next list, although the other keeps its
// lists between requests.

#include <gtest/gtest.h>
#include <httplib.h>

#include "support/api_fixture.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace orvel::testing {
namespace {

class ServerProcessesTest : public ::testing::TestWithParam<Backend> {};

// Logs in as the administrator and answers requests with the token.
class Client {
 public:
  explicit Client(int port) : http_("127.0.0.1", port) {
    auto login = http_.Post("/api/login",
                            Json{{"username", "admin"}, {"password", kAdminPassword}}.dump(),
                            "application/json");
    if (login && login->status == 200) {
      auth_ = {{"Authorization", "Bearer " + Json::parse(login->body)["token"].get<std::string>()}};
    }
  }
  bool logged_in() const { return !auth_.empty(); }
  Json get(const std::string& path) {
    auto res = http_.Get(path, auth_);
    return res && res->status == 200 ? Json::parse(res->body) : Json();
  }
  int post(const std::string& path, const Json& body) {
    auto res = http_.Post(path, auth_, body.dump(), "application/json");
    return res ? res->status : 0;
  }

 private:
  httplib::Client http_;
  httplib::Headers auth_;
};

TEST_P(ServerProcessesTest, AWriteThroughOneIsInTheOthersNextList) {
  ORVEL_SKIP_WITHOUT(GetParam());
  TestDb db(GetParam());
  TempDir first_dir, second_dir;
  ServerProcess first(first_dir.path(), db.config());
  ServerProcess second(second_dir.path(), db.config());
  ASSERT_GT(first.port(), 0);
  ASSERT_GT(second.port(), 0);
  Client writer(first.port()), reader(second.port());
  ASSERT_TRUE(writer.logged_in() && reader.logged_in());

  const std::string list = "/api/residents?page_size=5";
  for (int i = 1; i <= 3; ++i) {
    // Twice, so that the second answer is the kept one.
    reader.get(list);
    int64_t before = reader.get(list).value("total", -1);
    ASSERT_EQ(writer.post("/api/residents", {{"name", "进程一写的" + std::to_string(i)}}), 200);
    Json after = reader.get(list);
    EXPECT_EQ(after.value("total", -1), before + 1) << "write " << i;
  }
  Json found = reader.get("/api/residents?q=%E8%BF%9B%E7%A8%8B%E4%B8%80");  // 进程一
  EXPECT_EQ(found.value("total", -1), 3);
}

ORVEL_BACKEND_TEST_SUITE(ServerProcessesTest);

}  // namespace
}  // namespace orvel::testing
