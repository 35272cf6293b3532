// What a hostile client on the office LAN can send: JSON nested without end, numbers out of
// any range, bodies larger than allowed in every framing, forms where JSON belongs, odd path
// ids, references to nothing. Each is refused with its 4xx, the server stays up, and nothing
// is written.

#include <gtest/gtest.h>

#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

// Wraps "1" in depth copies of open and close, e.g. nested("[", "]", 2) gives "[[1]]".
std::string nested(const std::string& open, const std::string& close, int depth) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += open;
  out += "1";
  for (int i = 0; i < depth; ++i) out += close;
  return out;
}

// Fixture for the hostile input tests. Its helpers count the register rows before and after a
// request and check after each case that the server still answers.
class HostileInputTest : public ApiTest {
 protected:
  // Rows of the register tables, to tell that a refused request wrote nothing.
  int64_t register_rows() {
    // Sums the row counts of four tables, so any insert into one of them changes the total.
    auto conn = api().db().scope();
    int64_t n = 0;
    for (const char* table : {"houses", "households", "residents", "village_groups"}) {
      n += db::to_int(conn->scalar(std::string("SELECT COUNT(*) FROM ") + table)).value_or(0);
    }
    return n;
  }
  void expect_alive() {
    // A 200 with ok true after each case shows the server survived the request.
    auto health = api().get("/api/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.json["ok"], true);
  }
};

TEST_P(HostileInputTest, BadBodiesAreRefusedAndWriteNothing) {
  auto token = api().admin_token();
  // A number far larger than any integer or floating type can hold.
  const std::string five_thousand_digits(5000, '9');
  struct Case {
    std::string what;
    std::string path;
    std::string body;
    bool logged_in;
    Json loc;
    std::string msg;
  };
  // Deep nesting is refused for the whole body before any field is typed. The "65 levels" case
  // puts 64 lists inside the outer object. 1e999 overflows a double, and each field reports the
  // error of its own expected type: text, float, integer or date.
  const Case cases[] = {
      {"deep list in a login field", "/api/login",
       R"({"username": )" + nested("[", "]", 100000) + R"(, "password": "x"})", false,
       Json::array({"body"}), "JSON nested deeper than 64 levels"},
      {"deep object in a coordinate", "/api/houses",
       R"({"building": "1栋", "lat": )" + nested(R"({"a":)", "}", 100000) + "}", true,
       Json::array({"body"}), "JSON nested deeper than 64 levels"},
      {"65 levels", "/api/houses", R"({"remark": )" + nested("[", "]", 64) + "}", true,
       Json::array({"body"}), "JSON nested deeper than 64 levels"},
      {"1e999 as text", "/api/login", R"({"username": 1e999, "password": "x"})", false,
       Json::array({"body", "username"}), "str type expected"},
      {"-1e999 as a coordinate", "/api/houses", R"({"building": "1栋", "lat": -1e999})", true,
       Json::array({"body", "lat"}), "value is not a valid float"},
      {"5000 digits as an id", "/api/households",
       R"({"head_name": "张三", "group_id": )" + five_thousand_digits + "}", true,
       Json::array({"body", "group_id"}), "value is not a valid integer"},
      {"beyond 64 bits as an id", "/api/households",
       R"({"head_name": "张三", "house_id": 18446744073709551615})", true,
       Json::array({"body", "house_id"}), "value is not a valid integer"},
      {"out of range inside a list", "/api/residents", R"({"name": "张三", "birth_date": [1e999]})",
       true, Json::array({"body", "birth_date"}), "invalid date format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t before = register_rows();
    // Sent raw so the malformed JSON reaches the server unchanged. The login cases go without a
    // token.
    auto res = api().raw("POST", c.path, c.body, "application/json", c.logged_in ? token : "");
    // Only the first 300 bytes of the answer are printed, since the bodies reach 100000 levels.
    ASSERT_EQ(res.status, 422) << res.body.substr(0, 300);
    ASSERT_TRUE(res.json["detail"].is_array()) << res.body.substr(0, 300);
    EXPECT_EQ(res.json["detail"][0]["loc"], c.loc);
    EXPECT_EQ(res.json["detail"][0]["msg"], c.msg);
    EXPECT_EQ(register_rows(), before);
    expect_alive();
  }
  // 64 levels are still JSON, and a number out of range in a field nobody reads is ignored.
  auto deep_enough = api().raw("POST", "/api/houses",
                               R"({"building": "2栋", "remark": )" + nested("[", "]", 63) + "}",
                               "application/json", token);
  EXPECT_EQ(deep_enough.status, 422) << "a list is no text";
  EXPECT_EQ(deep_enough.json["detail"][0]["msg"], "str type expected");
  // The unread field's overflowing number is ignored and the house is created.
  auto extra = api().raw("POST", "/api/houses", R"({"building": "2栋", "unused": 1e999})",
                         "application/json", token);
  EXPECT_EQ(extra.status, 200) << extra.body;
}

TEST_P(HostileInputTest, BodyLimitsHoldWhateverTheFraming) {
  auto token = api().admin_token();
  int64_t house =
      api().post("/api/houses", {{"building", "1栋"}, {"address", "幸福路1号"}}, token).json["id"];
  std::string house_path = "/api/houses/" + std::to_string(house);
  // The header line is prebuilt so that it can be spliced into the raw requests.
  const std::string auth = "Authorization: Bearer " + token + "\r\n";

  // Writes 64 KiB chunks, each preceded by its hex size line, until at least the requested bytes
  // are sent, then ends with the zero chunk. For 17 << 20 bytes that is 17 MiB / 64 KiB = 272
  // chunks.
  auto chunked = [](size_t bytes) {
    std::string chunk(64 << 10, ' ');
    std::string out;
    char size_line[32];
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
    for (size_t sent = 0; sent < bytes; sent += chunk.size()) out += size_line + chunk + "\r\n";
    return out + "0\r\n\r\n";
  };
  // A form with a single field named building that holds the given number of 'a' bytes.
  auto multipart = [](size_t bytes) {
    std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"building\"\r\n\r\n" +
                       std::string(bytes, 'a') + "\r\n--XyZ--\r\n";
    return body;
  };
  const std::string small_form = multipart(3);
  const std::string big_form = multipart(17 << 20);
  struct Case {
    std::string what;
    std::string request;
    std::string status_line;
  };
  // Oversized chunked bodies give 413 on the login route and on a write route alike. Forms sent to
  // a JSON route give 422 whether small or 17 MB. A non-numeric Content-Length gives 400.
  const Case cases[] = {
      {"17 MB chunked to login",
       "POST /api/login HTTP/1.1\r\nHost: x\r\n"
       "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
           chunked(17 << 20),
       "HTTP/1.1 413"},
      {"17 MB chunked to a write route",
       "PUT " + house_path + " HTTP/1.1\r\nHost: x\r\n" + auth +
           "Content-Type: application/json\r\n"
           "Transfer-Encoding: chunked\r\n\r\n" +
           chunked(17 << 20),
       "HTTP/1.1 413"},
      {"17 MB form to a JSON route",
       "PUT " + house_path + " HTTP/1.1\r\nHost: x\r\n" + auth +
           "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " +
           std::to_string(big_form.size()) + "\r\n\r\n" + big_form,
       "HTTP/1.1 422"},
      {"small form to a JSON route",
       "PUT " + house_path + " HTTP/1.1\r\nHost: x\r\n" + auth +
           "Content-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: " +
           std::to_string(small_form.size()) + "\r\n\r\n" + small_form,
       "HTTP/1.1 422"},
      {"a length that is no number",
       "POST /api/login HTTP/1.1\r\nHost: x\r\n"
       "Content-Type: application/json\r\nContent-Length: abc\r\n\r\n{}",
       "HTTP/1.1 400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The request text goes to the port exactly as built, framing headers included.
    std::string answer = send_raw_http(api().port(), c.request);
    EXPECT_EQ(answer.substr(0, c.status_line.size()), c.status_line) << answer.substr(0, 300);
    // Every refusal, including those decided from the framing alone, carries a JSON detail.
    EXPECT_NE(answer.find("\"detail\""), std::string::npos) << answer.substr(0, 300);
    expect_alive();
  }
  // The house still holds its original building and address, so none of the refused PUTs changed
  // it.
  auto conn = api().db().scope();
  auto row = conn->query_one("SELECT building, address FROM houses WHERE id=%s", {house});
  EXPECT_EQ(row->text("building"), "1栋");
  EXPECT_EQ(row->text("address"), "幸福路1号");
}

TEST_P(HostileInputTest, PathIdsArePlainDigits) {
  auto token = api().admin_token();
  std::string id =
      std::to_string(api().post("/api/residents", {{"name", "张三"}}, token).json["id"].get<int>());
  // A sign, an encoded space before or after, a hex prefix and an exponent are each refused with
  // 422 on the rid path parameter rather than resolving to the resident.
  for (const std::string& odd :
       {"+" + id, "%20" + id, id + "%20", "0x" + id, "-" + id, id + "e0"}) {
    auto res = api().get("/api/residents/" + odd, token);
    EXPECT_EQ(res.status, 422) << odd;
    EXPECT_EQ(res.json["detail"][0]["loc"], Json::array({"path", "rid"})) << odd;
  }
  // The plain digits still find the resident.
  EXPECT_EQ(api().get("/api/residents/" + id, token).status, 200);
}

TEST_P(HostileInputTest, AnswersAreNotCachedOrSniffed) {
  auto token = api().admin_token();
  // A listing, the health check and an unknown route all carry both headers.
  for (const char* path : {"/api/residents", "/api/health", "/api/no-such-route"}) {
    auto res = api().get(path, token);
    EXPECT_EQ(res.header("Cache-Control"), "no-store") << path;
    EXPECT_EQ(res.header("X-Content-Type-Options"), "nosniff") << path;
  }
}

// References to a household, house or group are checked on write; a household keeps a house
// that was deleted after it was set.
TEST_P(HostileInputTest, ReferencesMustNameARow) {
  auto token = api().admin_token();
  int64_t house = api().post("/api/houses", {{"building", "1栋"}}, token).json["id"];
  int64_t household =
      api().post("/api/households", {{"head_name", "张三"}, {"house_id", house}}, token).json["id"];
  struct Case {
    std::string method, path;
    Json body;
    std::string detail;
  };
  const std::string household_path = "/api/households/" + std::to_string(household);
  // 2147483647 is the largest signed 32-bit value. It names no household, so the resident is
  // refused like the other references to nothing.
  const Case cases[] = {
      {"POST", "/api/residents", {{"name", "李四"}, {"household_id", 2147483647}}, "户籍户不存在"},
      {"POST", "/api/households", {{"head_name", "王五"}, {"house_id", 999}}, "房屋不存在"},
      {"POST", "/api/households", {{"head_name", "王五"}, {"group_id", 999}}, "村民小组不存在"},
      {"PUT", household_path, {{"head_name", "张三"}, {"house_id", 999}}, "房屋不存在"},
      {"PUT", household_path, {{"head_name", "张三"}, {"group_id", 7}}, "村民小组不存在"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    int64_t before = register_rows();
    auto res = api().request(c.method, c.path, c.body, token);
    EXPECT_EQ(res.status, 400) << res.body;
    EXPECT_EQ(res.json["detail"], c.detail);
    // A refused write leaves the register tables' row total unchanged.
    EXPECT_EQ(register_rows(), before);
  }
  // After the house is deleted, the household still refers to it, which the following PUT keeps.
  ASSERT_EQ(api().del("/api/houses/" + std::to_string(house), token).status, 200);
  auto kept = api().put(household_path, {{"head_name", "张三丰"}, {"house_id", house}}, token);
  EXPECT_EQ(kept.status, 200) << kept.body;
  // Moves the household into the recycle bin before a resident is attached to it.
  ASSERT_EQ(api().del(household_path, token).status, 200);
  auto in_bin =
      api().post("/api/residents", {{"name", "赵六"}, {"household_id", household}}, token);
  EXPECT_EQ(in_bin.status, 200) << "a household in the recycle bin still exists: " << in_bin.body;
}

// The probe's method: knowing a number's first digits, ask for each next digit in turn and see
// which one still finds the resident. A user who sees numbers masked learns nothing from it.
TEST_P(HostileInputTest, MaskedNumbersCannotBeRecoveredBySearching) {
  auto admin = api().admin_token();
  const std::string id_card = "430102199001010600";
  const std::string phone = "13812345678";
  int64_t resident =
      api()
          .post("/api/residents", {{"name", "张三"}, {"id_card", id_card}, {"phone", phone}}, admin)
          .json["id"];
  // A veteran record puts the same resident in the veterans list, so both lists are probed.
  ASSERT_EQ(api().post("/api/veterans", {{"resident_id", resident}}, admin).status, 200);
  auto viewer = api().viewer_token();

  struct Case {
    std::string list;
    std::string number;
  };
  const Case cases[] = {{"/api/residents", id_card},
                        {"/api/residents", phone},
                        {"/api/veterans", id_card},
                        {"/api/veterans", phone}};
  auto found = [&](const std::string& list, const std::string& q, const std::string& token,
                   const std::string& extra = "") {
    return api().get(list + "?q=" + q + extra, token).json["total"].get<int64_t>();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list + " " + c.number);
    // The first six digits stand for what the probe already knows.
    std::string prefix = c.number.substr(0, 6);
    int viewer_hits = 0, admin_hits = 0, masked_hits = 0;
    // Ten probes, one per next digit, each counted as a hit when the search finds anything. An
    // administrator hits exactly one digit. The viewer and the administrator with online=false hit
    // none.
    for (char digit = '0'; digit <= '9'; ++digit) {
      viewer_hits += found(c.list, prefix + digit, viewer) > 0;
      admin_hits += found(c.list, prefix + digit, admin) > 0;
      masked_hits += found(c.list, prefix + digit, admin, "&online=false") > 0;
    }
    EXPECT_EQ(viewer_hits, 0);
    EXPECT_EQ(masked_hits, 0);
    EXPECT_EQ(admin_hits, 1);
    EXPECT_EQ(found(c.list, c.number, viewer), 1) << "the whole number still finds";
    // The encoded spaces around the number are trimmed before matching.
    EXPECT_EQ(found(c.list, "%20" + c.number + "%20", viewer), 1) << "after trimming";
  }
  // A partial name still matches for the viewer.
  EXPECT_EQ(found("/api/residents", "%E5%BC%A0", viewer), 1) << "names match in part as before";
}

ORVEL_API_TEST_SUITE(HostileInputTest);

}  // namespace
}  // namespace orvel::testing
