/*
 * Turns the counts of the stats answer into the workbench's count cards and formats the village
 * intro, the team member line and the notice line. Each row pairs a label and a number with the
 * list kind and filters that clicking it opens. count_groups builds every card in a fixed order,
 * reading most counts from stats and a few through count_or, which falls back to the workbench's
 * own counts. party_group chooses between branch rows and member-status rows. The date filters are
 * cut from the today string.
 */
#include "client/core/workbench_data.h"

#include <utility>

#include "base/text.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

const char* const kAlive = "在世";
const char* const kDead = "去世";

// A counts value that is not an object gives 0 without being read.
long long count_of(const Json& counts, const char* key) {
  return counts.is_object() ? as_number(counts.value(key, Json())) : 0;
}

// The count of key, else (when the counts lack it) the workbench's own.
long long count_or(const Json& stats, const Json& fallback, const char* key,
                   const char* fallback_key = nullptr) {
  // The fallback is used only when stats lacks the key entirely; a key that is present still wins
  // even when it is 0, so stats {visits_month: 0} with fallback {visits_month: 5} gives 0.
  if (stats.is_object() && stats.contains(key)) return count_of(stats, key);
  // fallback_key lets the fallback be read under another name, as the retired veterans row does
  // with veterans.
  return count_of(fallback, fallback_key ? fallback_key : key);
}

// Adds the living filter to more; a life_status already in more is overwritten.
Json living(Json more = Json::object()) {
  more["life_status"] = kAlive;
  return more;
}

CountGroup party_group(const Json& stats) {
  CountGroup group{"党建", {}};
  const Json branches = stats.is_object() ? stats.value("party_branches", Json()) : Json();
  // Branch rows replace the three status rows only when party_branches is a non-empty array; an
  // empty array or a missing key gives the status rows.
  if (branches.is_array() && !branches.empty()) {
    for (const auto& branch : branches) {
      std::string name = member_text(branch, "name");
      if (name.empty()) name = "支部";
      // Each branch row filters party_members by the branch id and by the shown name, so an
      // unnamed branch filters by the placeholder 支部.
      group.rows.push_back({name, count_of(branch, "member_count"), "party_members",
                            Json{{"branch_id", branch.value("id", Json())}, {"branch", name}}});
    }
    return group;
  }
  // Each status row reads its count from stats under its key and filters by the status label
  // itself.
  for (const auto& [label, key] : {std::pair{"正式党员", "party_full"},
                                   std::pair{"预备党员", "party_probation"},
                                   std::pair{"入党积极分子", "party_activist"}}) {
    group.rows.push_back({label, count_of(stats, key), "party_members", Json{{"status", label}}});
  }
  return group;
}

}  // namespace

std::vector<CountGroup> count_groups(const Json& stats, const Json& fallback,
                                     const std::string& today) {
  // today is expected as YYYY-MM-DD: the year start is its first four characters plus -01-01, and
  // the month start is its first seven characters plus -01.
  std::string year_start = today.substr(0, 4) + "-01-01";
  std::string month_start = today.substr(0, 7) + "-01";
  auto c = [&](const char* key) { return count_of(stats, key); };
  std::vector<CountGroup> groups;
  groups.push_back({"户籍人口",
                    {{"在世居民", c("residents"), "residents", living()},
                     {"男", c("male"), "residents", living({{"gender", "男"}})},
                     {"女", c("female"), "residents", living({{"gender", "女"}})}}});
  groups.push_back(
      {"年龄结构",
       {{"0-17岁", c("age_0_17"), "residents", living({{"age_min", 0}, {"age_max", 17}})},
        {"18-35岁", c("age_18_35"), "residents", living({{"age_min", 18}, {"age_max", 35}})},
        {"36-59岁", c("age_36_59"), "residents", living({{"age_min", 36}, {"age_max", 59}})},
        {"60岁及以上", c("age_60_plus"), "residents", living({{"age_min", 60}})}}});
  CountGroup elderly{"高龄人员", {}};
  // Five thresholds from 60 to 100 in steps of ten. Each row reads elderly_<age> and filters by
  // minimum age only, so the rows overlap: a person of 85 falls in the 60, 70 and 80 rows.
  for (int age : {60, 70, 80, 90, 100}) {
    std::string key = "elderly_" + std::to_string(age);
    elderly.rows.push_back({std::to_string(age) + "岁及以上", c(key.c_str()), "residents",
                            living({{"age_min", age}})});
  }
  groups.push_back(std::move(elderly));
  // The deceased rows carry no living filter. The year and month rows bound the death date from
  // the period's start up to today.
  Json dead = {{"life_status", kDead}};
  groups.push_back(
      {"死亡人口",
       {{"已去世", c("deceased"), "residents", dead},
        {"今年去世", c("deceased_year"), "residents",
         {{"life_status", kDead}, {"death_from", year_start}, {"death_to", today}}},
        {"本月去世", c("deceased_month"), "residents",
         {{"life_status", kDead}, {"death_from", month_start}, {"death_to", today}}}}});
  // The vacant and separated household counts fall back to the workbench's counts; households and
  // houses open their lists with no filter.
  groups.push_back({"户籍户态",
                    {{"户籍户", c("households"), "households", Json::object()},
                     {"房屋", c("houses"), "houses", Json::object()},
                     {"空挂户", count_or(stats, fallback, "vacant_households"), "households",
                      {{"flag", "空挂户"}}},
                     {"人户分离", count_or(stats, fallback, "separated_households"),
                      "households",
                      {{"flag", "人户分离"}}}}});
  groups.push_back(party_group(stats));
  groups.push_back({"民政救助",
                    {{"低保户", c("dibao_households"), "dibao_households", Json::object()},
                     {"特困户", c("tekun_households"), "tekun_households", Json::object()}}});
  // Retired veterans use veterans_retired when stats has it, else the total veterans count from
  // stats itself, not from the workbench fallback.
  groups.push_back({"优抚残疾",
                    {{"退役军人", count_or(stats, stats, "veterans_retired", "veterans"),
                      "veterans", {{"service_status", "退役军人"}}},
                     {"现役军人", c("veterans_active"), "veterans",
                      {{"service_status", "现役军人"}}},
                     {"残疾人", c("disabled_persons"), "disabled_persons", Json::object()}}});
  groups.push_back({"巡查记录",
                    {{"本月巡查", count_or(stats, fallback, "visits_month"), "visits",
                      Json::object()},
                     {"今年巡查", c("visits_year"), "visits", Json::object()},
                     {"累计巡查", c("visits_total"), "visits", Json::object()}}});
  // The disputes list filters by one state only: the open ones are listed among all.
  Json every = {{"status", "全部状态"}};
  // The 未办结 row and the 全部调解 row open the same list with the same filter.
  groups.push_back({"矛盾调解",
                    {{"未办结", count_or(stats, fallback, "disputes_open"), "disputes", every},
                     {"已办结", c("disputes_done"), "disputes", {{"status", "已办结"}}},
                     {"全部调解", c("disputes_total"), "disputes", every}}});
  return groups;
}

std::string intro_text(const Json& org) {
  // A non-empty intro is returned trimmed. Otherwise the hint names village_name, else
  // display_title, and the generic hint is used when both are blank.
  std::string intro = trim(member_text(org, "village_intro"));
  if (!intro.empty()) return intro;
  std::string name = trim(member_text(org, "village_name"));
  if (name.empty()) name = trim(member_text(org, "display_title"));
  if (!name.empty()) {
    return "暂无「" + name + "」的村情介绍。管理员可在「系统管理 → 村名设置」中填写。";
  }
  return "暂无村情介绍。管理员可在「系统管理 → 村名设置」中填写本村概况、特色产业、人口规模等。";
}

std::string member_detail(const Json& member, const std::string& default_role) {
  std::string role = trim(member_text(member, "role_title"));
  if (role.empty()) role = default_role;
  std::string duty = trim(member_text(member, "duty_desc"));
  // With no role even after the default, the duty alone is returned, and it may be empty.
  if (role.empty()) return duty;
  return duty.empty() ? role : role + " · " + duty;
}

std::string notice_line(const Json& notice) {
  // Pinned notices begin with a star; the date is the first ten characters of created_at, and a
  // shorter value is kept whole.
  std::string line = truthy(notice.value("is_pinned", Json())) ? "★ " : "";
  return line + member_text(notice, "title") + "　" +
         member_text(notice, "created_at").substr(0, 10);
}

}  // namespace orvel::client
