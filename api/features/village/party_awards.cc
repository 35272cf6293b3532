// The yearly excellent-party-member awards (优秀党员评选): who was honoured, in which year,
// with which title and at which level.

#include "base/clock.h"
#include "base/text.h"
#include "features/modules.h"
#include "http/paged_list.h"
#include "http/request_context.h"

namespace orvel {

namespace {

// blank_as_default lets an empty form value stand for no member, no resident, year 0 or no date.
const Model kAwardBody = {
    id_ref("party_member_id").blank_as_default(),
    id_ref("resident_id").blank_as_default(),
    text("name").def(""),
    text("id_card").def(""),
    text("party_branch").def(""),
    integer("award_year").def(0).blank_as_default(),
    text("award_title").def("优秀党员"),
    text("award_level").def(""),
    date("award_date").blank_as_default(),
    text("remark").def(""),
};

// online (default true) goes with the user into can_see_plain. year is read as text so that a
// non-number can be ignored rather than refused.
Model award_query() {
  return paged({text("q").def(""), text("year").def(""), boolean("online").def(true)}, 50, 500);
}

Response list_awards(RequestContext& ctx);
Response create_award(RequestContext& ctx);
Response update_award(RequestContext& ctx);
Response delete_award(RequestContext& ctx);

}  // namespace

const RouteModule& party_award_routes() {
  static const RouteModule module{
      "party_awards",
      {
          {"GET", "/api/party-awards", Access::kLoggedIn, list_awards},
          {"POST", "/api/party-awards", Access::kWrite, create_award},
          {"PUT", "/api/party-awards/{aid}", Access::kWrite, update_award},
          {"DELETE", "/api/party-awards/{aid}", Access::kWrite, delete_award},
      }};
  return module;
}

namespace {

Response list_awards(RequestContext& ctx) {
  static const Model model = award_query();
  auto query = ctx.query(model);
  // The same plain flag is passed both to the search and to masked_page.
  bool plain = Facilities::can_see_plain(ctx.user(), query.boolean("online"));
  auto& conn = ctx.db();
  PagedList list(" FROM party_excellent_awards");
  list.search({"name", "id_card", "party_branch", "award_title"}, query.text("q"), plain,
              {"name"});
  // Only an all-digit year of up to nine digits filters, and such a value always fits an int.
  // "2020" filters, while "20a" or a ten-digit text is ignored.
  if (auto year = trim(query.text("year")); is_all_digits(year) && year.size() <= 9) {
    list.where("award_year = %s", {db::to_int(db::Value(year)).value_or(0)});
  }
  // Newest year first, and within a year the newest record first.
  list.order_by("award_year DESC, id DESC");
  return list.masked_page(conn, "*", query, plain);
}

// An award's stored values; the year 0 is this year, a blank title "优秀党员".
struct Award {
  std::optional<int64_t> member, resident;
  std::string name, id_card, branch, title, level, remark;
  int64_t year = 0;
  db::Value date;

  // The order matches the award columns of the INSERT and the UPDATE up to remark. Callers append
  // the timestamps and, for an update, the id.
  db::Params params() const {
    // An absent id becomes SQL NULL.
    auto id = [](const std::optional<int64_t>& v) { return v ? db::Value(*v) : db::Value(); };
    return {id(member), id(resident), name, id_card, branch, year, title, level, date, remark};
  }
};

Award award_of(const Input& body) {
  Award a;
  a.member = body.opt_integer("party_member_id");
  a.resident = body.opt_integer("resident_id");
  a.name = trim(body.text("name"));
  a.id_card = trim(body.text("id_card"));
  a.branch = trim(body.text("party_branch"));
  a.year = body.integer("award_year");
  // Year 0, from a missing or blank field, becomes the current local year.
  if (a.year == 0) a.year = today_local().year;
  a.title = trim(body.text("award_title"));
  // A title of only spaces also falls back to 优秀党员, not just a missing one.
  if (a.title.empty()) a.title = "优秀党员";
  a.level = trim(body.text("award_level"));
  // A null date is stored as NULL, and any other value as the text sent.
  a.date = body.is_null("award_date") ? db::Value() : db::Value(body.text("award_date"));
  a.remark = trim(body.text("remark"));
  return a;
}

db::Row require_award(db::Connection& conn, int64_t id) {
  auto row = conn.query_one("SELECT id, name FROM party_excellent_awards WHERE id=%s", {id});
  if (!row) fail(404, "记录不存在");
  return *row;
}

Response create_award(RequestContext& ctx) {
  Award a = award_of(ctx.body(kAwardBody));
  auto& conn = ctx.db();
  // With a member chosen, a blank name, id card or branch is filled from the member's file, and a
  // missing resident from the member's resident_id. Values sent in the body keep priority.
  if (a.member) {
    auto member = conn.query_one(
        "SELECT name, id_card, party_branch, resident_id FROM party_members WHERE id=%s",
        {*a.member});
    if (!member) fail(400, "党员档案不存在");
    if (a.name.empty()) a.name = trim(member->text("name"));
    if (a.id_card.empty()) a.id_card = trim(member->text("id_card"));
    if (a.branch.empty()) a.branch = trim(member->text("party_branch"));
    if (!a.resident) a.resident = db::to_int((*member)["resident_id"]);
  }
  // Checked after filling, so picking a member is enough to name the award.
  if (a.name.empty()) fail(400, "请填写姓名或选择党员");
  std::string now = now_local_text();
  db::Params values = a.params();
  values.push_back(now);
  values.push_back(now);
  int64_t id = conn.execute(
                       "INSERT INTO party_excellent_awards (party_member_id, resident_id, name, "
                       "id_card, party_branch, award_year, award_title, award_level, award_date, "
                       "remark, created_at, updated_at) VALUES (%s, %s, %s, %s, %s, %s, %s, %s, "
                       "%s, %s, %s, %s)",
                       values)
                   .lastrowid.value_or(0);
  // The log text runs year, title and name together: year 2020 with 优秀党员 and a name gives
  // "2020优秀党员:name".
  ctx.log("create", "party_excellent_awards", id,
          std::to_string(a.year) + a.title + ":" + a.name);
  return Json{{"id", id}};
}

Response update_award(RequestContext& ctx) {
  Award a = award_of(ctx.body(kAwardBody));
  // An update does not look up the member, so the name must be in the body itself.
  if (a.name.empty()) fail(400, "请填写姓名");
  auto& conn = ctx.db();
  // The id is taken from the found row. An unknown id answers 404 before anything is written.
  int64_t id = require_award(conn, ctx.path_id("aid")).integer("id");
  db::Params values = a.params();
  values.push_back(now_local_text());
  values.push_back(id);
  conn.execute(
      "UPDATE party_excellent_awards SET party_member_id=%s, resident_id=%s, name=%s, "
      "id_card=%s, party_branch=%s, award_year=%s, award_title=%s, award_level=%s, "
      "award_date=%s, remark=%s, updated_at=%s WHERE id=%s",
      values);
  ctx.log("update", "party_excellent_awards", id, a.name);
  return Json{{"ok", true}};
}

Response delete_award(RequestContext& ctx) {
  auto& conn = ctx.db();
  // The row is read first so the log can carry the deleted name.
  db::Row award = require_award(conn, ctx.path_id("aid"));
  conn.execute("DELETE FROM party_excellent_awards WHERE id=%s", {award.integer("id")});
  ctx.log("delete", "party_excellent_awards", award.integer("id"), award.text("name"));
  return Json{{"ok", true}};
}

}  // namespace

}  // namespace orvel
