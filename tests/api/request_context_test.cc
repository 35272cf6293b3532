// What a route did outside the database (a file it wrote) is undone exactly when its database
// work does not stay: the route fails, its change history cannot be written, or its commit
// fails. After a commit nothing is undone.

#include "http/request_context.h"

#include <gtest/gtest.h>

#include <functional>

#include "http/app.h"
#include "support/test_db.h"

namespace orvel::testing {
namespace {

class RequestContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = db_.scope();
    // A child whose parent is checked at the commit: a way to make a commit fail.
    conn->execute("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
    conn->execute(
        "CREATE TABLE child (parent_id INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY "
        "DEFERRED)");
  }

  // Runs a public route that registers the undoing of "a" then "b", does `work` and adds a
  // house.
  int run(const std::function<void(RequestContext&)>& work) {
    App app(&facilities_);
    app.add({"test", {{"POST", "/work", Access::kPublic, [&](RequestContext& ctx) -> Response {
                         ctx.undo_on_failure([&] { undone_.push_back("a"); });
                         ctx.undo_on_failure([&] { undone_.push_back("b"); });
                         work(ctx);
                         ctx.db().execute("INSERT INTO houses (building) VALUES ('1栋')");
                         return Json{{"ok", true}};
                       }}}});
    Request req;
    req.method = "POST";
    req.path = "/work";
    return app.handle(req).status;
  }
  int64_t houses() {
    auto conn = db_.scope();
    return db::to_int(conn->scalar("SELECT COUNT(*) FROM houses")).value_or(0);
  }

  TestDb db_{Backend::kSqlite};
  Facilities facilities_{db_.config()};
  std::vector<std::string> undone_;
};

TEST_F(RequestContextTest, UndoesOnlyWhatDidNotCommit) {
  struct Case {
    std::string what;
    std::function<void(RequestContext&)> work;
    int status;
    bool undone;
  };
  const Case cases[] = {
      {"the route succeeds", [](RequestContext&) {}, 200, false},
      {"the route refuses",
       [](RequestContext& ctx) {
         ctx.db().execute("INSERT INTO houses (building) VALUES ('2栋')");
         fail(400, "不行");
       },
       400, true},
      {"the history cannot be written",
       [this](RequestContext& ctx) {
         facilities_.change_writers().write_change = [](db::Connection&, std::optional<int64_t>,
                                                        const ChangeRecord&) {
           throw db::DatabaseError("history store broken");
         };
         ctx.record_change({"house", 1, "create", "", "", "", ""});
       },
       500, true},
      {"the commit fails",
       [](RequestContext& ctx) {
         // Before the first change: the setting is refused inside a transaction.
         ctx.db().execute("PRAGMA foreign_keys = ON");
         ctx.db().execute("INSERT INTO child (parent_id) VALUES (7)");
       },
       500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    undone_.clear();
    int64_t before = houses();
    EXPECT_EQ(run(c.work), c.status);
    facilities_.change_writers().write_change = nullptr;
    EXPECT_EQ(undone_,
              c.undone ? (std::vector<std::string>{"b", "a"}) : std::vector<std::string>{});
    EXPECT_EQ(houses(), before + (c.undone ? 0 : 1));
  }
}

}  // namespace
}  // namespace orvel::testing
