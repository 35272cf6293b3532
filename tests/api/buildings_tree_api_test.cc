// The buildings tree in both database modes: grouping under building and unit (or the names for
// none), one room per house with its households, houses without households, and the order in
// which each first appears.

#include <gtest/gtest.h>

#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Checks that the buildings tree endpoint nests houses under building, then unit, then room, each
// room listing its households, with placeholder names for a house that has no building or unit.
// Houses and households are inserted directly on one scoped connection, then the viewer-token
// reply is compared as a whole with one expected document built from small lambdas. The expected
// order differs from insert order: the placeholder building comes first, then buildings, units and
// rooms by their values, two houses with the same room number by insert order, and households
// within a room by insert order.
class BuildingsTreeApiTest : public ApiTest {};

TEST_P(BuildingsTreeApiTest, HousesGroupUnderBuildingAndUnit) {
  int64_t h1 = 0, h2 = 0, h3 = 0, bare = 0, loose = 0, twin = 0, old = 0, binned = 0, lone = 0;
  {
    // The scoped connection closes at the end of this block, before the request is sent.
    auto conn = api().db().scope();
    auto house = [&](const std::string& building, const std::string& unit, const std::string& room,
                     const std::string& address) {
      return conn
          ->execute("INSERT INTO houses (building, unit, room_no, address) VALUES (%s, %s, %s, %s)",
                    {building, unit, room, address})
          .lastrowid.value();
    };
    auto household = [&](int64_t house_id, const std::string& number, const std::string& head) {
      return conn
          ->execute(
              "INSERT INTO households (house_id, household_no, head_name) "
              "VALUES (%s, %s, %s)",
              {house_id, number, head})
          .lastrowid.value();
    };
    // h2 is inserted before bare although it comes after it in the tree, so the test does not pass
    // by following insert order.
    h2 = house("2", "1", "102", "二号楼");
    h1 = house("1", "2", "201", "一号楼二单元");
    h3 = house("1", "1", "101", "");
    bare = house("2", "1", "101", "空房");
    // Empty building, unit and room put this house under the placeholder building and unit names.
    loose = house("", "", "", "村口");
    // twin repeats h3's building, unit and room, so the tree must keep two separate rooms numbered
    // 101.
    twin = house("1", "1", "101", "同号另一户");
    // Households get consecutive ids in insert order: lone, old, A01 (old+1), binned, C01
    // (binned+1), D01 (binned+2); the expected document relies on this.
    lone = household(loose, "L01", "散户");
    old = household(h3, "A02", "");
    household(h3, "A01", "张大");
    binned = household(twin, "B01", "回收户");
    conn->execute("UPDATE households SET deleted_at='2024-01-01 00:00:00' WHERE id=%s", {binned});
    household(h2, "C01", "李二");
    household(h1, "D01", "王三");
  }
  auto res = api().get("/api/buildings/tree", api().viewer_token());
  ASSERT_EQ(res.status, 200) << res.body;
  auto room = [](int64_t house_id, const std::string& no, const std::string& address,
                 Json households) {
    return Json{
        {"house_id", house_id}, {"room_no", no}, {"address", address}, {"households", households}};
  };
  auto household = [](int64_t id, const std::string& number, const std::string& head) {
    return Json{{"id", id}, {"household_no", number}, {"head_name", head}};
  };
  auto unit = [](const std::string& name, Json rooms) {
    return Json{{"unit", name}, {"rooms", rooms}};
  };
  auto building = [](const std::string& name, Json units) {
    return Json{{"building", name}, {"units", units}};
  };
  using A = std::vector<Json>;
  Json expected = Json::object();
  // bare has no household and so appears with an empty households array.
  expected["items"] = Json(A{
      building("未分楼栋",
               Json(A{unit("未分单元", Json(A{room(loose, "", "村口",
                                                   Json(A{household(lone, "L01", "散户")}))}))})),
      building("1",
               Json(A{unit("1", Json(A{room(h3, "101", "",
                                            Json(A{household(old, "A02", ""),
                                                   household(old + 1, "A01", "张大")})),
                                       room(twin, "101", "同号另一户",
                                            Json(A{household(binned, "B01", "回收户")}))})),
                      unit("2", Json(A{room(h1, "201", "一号楼二单元",
                                            Json(A{household(binned + 2, "D01", "王三")}))}))})),
      building("2",
               Json(A{unit("1", Json(A{room(bare, "101", "空房", Json::array()),
                                       room(h2, "102", "二号楼",
                                            Json(A{household(binned + 1, "C01", "李二")}))}))}))});
  EXPECT_EQ(res.json, expected);
  // The same route without a token is refused with 401.
  EXPECT_EQ(api().get("/api/buildings/tree").status, 401);
}

ORVEL_API_TEST_SUITE(BuildingsTreeApiTest);

}  // namespace
}  // namespace orvel::testing
