/*
 * Builds a deterministic register from one seed: village groups first, then per household a house
 * or a neighbour's shared one, a family of related members with birth dates, identity numbers and
 * phones, and entries in the special registers, all streamed through BulkInsert writers. Ids
 * continue above each table's current maximum, so a run appends. Every 2000 households all writers
 * are flushed and the transaction committed, and once more at the end before an optional change
 * history is built from the GeneratedRegister kept along the way. All choices draw from one Rng in
 * a fixed order, so adding or reordering a draw changes every later record for that seed.
 */
#include "tools/gen/village_generator.h"

#include <array>
#include <cstdio>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "tools/gen/bulk_insert.h"
#include "tools/gen/history_generator.h"
#include "tools/gen/rng.h"

namespace orvel::gen {

namespace {

// The two surnames listed twice here are picked twice as often as the others.
const std::array<const char*, 60> kSurnames = {
    "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡",
    "郭", "何", "高", "林", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹",
    "彭", "曾", "肖", "田", "董", "袁", "潘", "蒋", "蔡", "余", "杜", "叶", "程", "苏", "魏",
    "吕", "丁", "任", "沈", "姚", "卢", "谭", "廖", "贺", "龙", "向", "易", "邹", "刘", "李"};
const std::array<const char*, 40> kMaleChars = {
    "伟", "强", "军", "勇", "杰", "涛", "明", "超", "华", "建", "国", "平", "志", "辉",
    "斌", "波", "刚", "林", "峰", "海", "文", "德", "荣", "成", "春", "生", "福", "贵",
    "宏", "光", "龙", "新", "金", "山", "永", "进", "忠", "泽", "俊", "鹏"};
const std::array<const char*, 40> kFemaleChars = {
    "芳", "娟", "敏", "静", "丽", "艳", "玲", "霞", "燕", "红", "梅", "兰", "英", "萍",
    "秀", "琴", "云", "莲", "珍", "凤", "花", "翠", "桂", "婷", "雪", "慧", "琳", "颖",
    "洁", "佳", "晶", "蓉", "菊", "莉", "娇", "春", "月", "美", "淑", "平"};
const std::array<const char*, 12> kVillages = {"红星村", "新民村", "石桥村", "柳塘村",
                                               "枫林村", "双江村", "青山村", "桃源村",
                                               "白沙村", "长冲村", "金盆村", "和平村"};
const std::array<const char*, 8> kRegions = {"430102", "430103", "430111", "430112",
                                             "430121", "430124", "430181", "430182"};
// The repeated prefix comes out twice as often as each other one.
const std::array<const char*, 6> kPhonePrefixes = {"13", "15", "17", "18", "19", "13"};
// Seven of the ten entries are the same, so a uniform pick yields that value 70% of the time.
const std::array<const char*, 10> kEthnicities = {"汉族", "汉族", "汉族",   "汉族", "汉族",
                                                  "汉族", "汉族", "土家族", "苗族", "侗族"};
const std::array<const char*, 6> kWork = {"在家务农", "外出务工（广东）", "外出务工（浙江）",
                                          "个体经营", "村内务工",         "建筑工"};
const std::array<const char*, 6> kDisabilityTypes = {"肢体", "视力", "听力",
                                                     "言语", "智力", "精神"};
const std::array<const char*, 4> kDisabilityLevels = {"一级", "二级", "三级", "四级"};
const std::array<const char*, 4> kMilitaryTypes = {"陆军", "海军", "空军", "武警"};
const std::array<const char*, 4> kRanks = {"列兵", "上等兵", "下士", "中士"};
const std::array<const char*, 3> kDibaoCategories = {"A类", "B类", "C类"};
const std::array<const char*, 4> kBranches = {"第一党支部", "第二党支部", "第三党支部",
                                              "老年党支部"};

// One member as built for a household before its row is written; deceased is decided only in the
// write loop.
struct Person {
  int64_t id = 0;
  std::string name, id_card, phone, gender, relation, birth;
  int age = 0;
  bool deceased = false;
};

// One given-name character from the list for the gender, or two characters 70% of the time.
std::string given_name(Rng& rng, bool male) {
  std::string name = male ? rng.pick(kMaleChars) : rng.pick(kFemaleChars);
  if (rng.chance(0.7)) name += male ? rng.pick(kMaleChars) : rng.pick(kFemaleChars);
  return name;
}

// Zero-pads to two digits as the dates here need: 3 gives "03".
std::string two_digits(int v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// A village's groups are "1组".."8组"; a county's carry their village's name, eight per village.
std::string group_name(const Options& options, int group) {
  // County example: group 100 gives village 12, which wraps to the first name with "2" inserted
  // before 村, and number 100 % 8 + 1 = 5, so 红星2村5组. Up to 2000 households only the number is
  // returned.
  std::string number = std::to_string(group % 8 + 1) + "组";
  if (options.households <= 2000) return number;
  int village = group / 8;
  std::string name = kVillages[village % kVillages.size()];
  if (village >= static_cast<int>(kVillages.size())) {
    name.insert(name.size() - std::string("村").size(),
                std::to_string(village / kVillages.size() + 1));
  }
  return name + number;
}

// MAX on an empty table is NULL, which becomes 0, so new ids start at 1.
int64_t max_id(db::Connection& conn, const std::string& table) {
  return db::to_int(conn.scalar("SELECT MAX(id) FROM " + table)).value_or(0);
}

}  // namespace

// Only the household count is set; seed, batch size and history keep their current values.
bool preset(const std::string& name, Options* out) {
  if (name == "village") {
    out->households = 800;
  } else if (name == "county") {
    out->households = 60000;
  } else {
    return false;
  }
  return true;
}

std::string make_id_card(const std::string& region, int year, int month, int day, int sequence,
                         bool male) {
  // The parity of the three-digit sequence carries the sex: 234 for a man becomes 235, and 999 for
  // a woman wraps to 000.
  int seq = sequence % 1000;
  if ((seq % 2 == 1) != male) seq = (seq + 1) % 1000;
  char body[24];
  // Region (6 digits), date (8) and sequence (3) make the 17 digits that the weighted sum below
  // reads.
  std::snprintf(body, sizeof body, "%s%04d%02d%02d%03d", region.c_str(), year, month, day, seq);
  static const int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (body[i] - '0') * kWeights[i];
  static const char kCheck[] = "10X98765432";
  // The check character is the weighted digit sum modulo 11, used as an index into kCheck.
  return std::string(body) + kCheck[sum % 11];
}

Summary generate(db::Connection& conn, const Options& options) {
  Rng rng(options.seed);
  Summary s;
  Date today = today_local();
  int batch = options.batch_rows;

  // Without a village_groups table max_id throws; then no groups are written and households get a
  // NULL group_id. The other three tables must exist or the error propagates.
  int64_t group_base = 0;
  bool has_groups = true;
  try {
    group_base = max_id(conn, "village_groups");
  } catch (const db::DatabaseError&) {
    has_groups = false;
  }
  int64_t house_base = max_id(conn, "houses");
  int64_t household_base = max_id(conn, "households");
  int64_t resident_base = max_id(conn, "residents");

  // One group per hundred households, at least four: 800 households give 8 groups, 60,000 give
  // 600.
  int group_count = std::max(4, options.households / 100);
  if (has_groups) {
    BulkInsert groups(conn, "village_groups", {"id", "name", "code", "leader_name", "sort_order"},
                      batch);
    for (int g = 0; g < group_count; ++g) {
      groups.add({group_base + g + 1, group_name(options, g), two_digits(g % 100),
                  std::string(rng.pick(kSurnames)) + given_name(rng, true), int64_t{g + 1}});
    }
    groups.flush();
    s.groups = group_count;
  }

  BulkInsert houses(conn, "houses", {"id", "building", "unit", "room_no", "address"}, batch);
  BulkInsert households(conn, "households",
                        {"id", "house_id", "household_no", "head_name", "group_id",
                         "actual_address", "is_vacant", "is_separated", "deleted_at"},
                        batch);
  BulkInsert residents(conn, "residents",
                       {"id", "household_id", "name", "id_card", "phone", "gender", "birth_date",
                        "relation", "ethnicity", "education", "identity_info", "work_info",
                        "life_status", "death_date", "last_household_id", "deleted_at"},
                       batch);
  BulkInsert veterans(conn, "veterans",
                      {"resident_id", "name", "id_card", "phone", "gender", "enlist_date",
                       "discharge_date", "military_type", "rank_title", "address"},
                      batch);
  BulkInsert party(conn, "party_members",
                   {"resident_id", "name", "id_card", "phone", "gender", "party_branch",
                    "join_date", "party_status", "duty", "address"},
                   batch);
  BulkInsert disabled(
      conn, "disabled_persons",
      {"resident_id", "name", "id_card", "phone", "gender", "disability_type", "disability_level",
       "certificate_no", "nursing_amount", "living_amount", "address"},
      batch);
  BulkInsert dibao(conn, "dibao_households",
                   {"household_id", "head_name", "id_card", "phone", "member_count", "category",
                    "monthly_amount", "start_date", "address"},
                   batch);
  BulkInsert tekun(conn, "tekun_households",
                   {"household_id", "head_name", "id_card", "phone", "support_type",
                    "monthly_amount", "start_date", "address"},
                   batch);

  GeneratedRegister generated;
  int64_t next_resident = resident_base;
  int64_t house_id = house_base;
  int sequence = 0;
  for (int h = 0; h < options.households; ++h) {
    int64_t household_id = household_base + h + 1;
    // Spreads households evenly over the groups in order: with 800 households and 8 groups,
    // households 0–99 fall in group 0 and h = 250 in group 2.
    int group = h * group_count / options.households;
    std::string region = kRegions[group % kRegions.size()];
    std::string village = kVillages[(group / 8) % kVillages.size()];

    // Neighbours sometimes share a house (an older couple beside a son's family).
    if (h == 0 || !rng.chance(0.05)) {
      // The first household always gets a new house, so house_id never stays at the base; after
      // that 5% reuse the previous household's house.
      ++house_id;
      // Twelve doors per building in two units of six, two per floor: index 13 is building 2, unit
      // 1, room 102, and index 11 is unit 2, room 302.
      int building = static_cast<int>((house_id - house_base - 1) / 12) + 1;
      int door = static_cast<int>((house_id - house_base - 1) % 12);
      houses.add({house_id, std::to_string(building) + "栋", std::to_string(door / 6 + 1),
                  std::to_string((door % 6) / 2 + 1) + "0" + std::to_string(door % 2 + 1),
                  village + std::to_string(group % 8 + 1) + "组" + std::to_string(h + 1) + "号"});
      ++s.houses;
    }

    std::string surname = rng.pick(kSurnames);
    std::vector<Person> people;
    // Appends one member with the next resident id and returns its index; the head is added first,
    // so people[0] is always the head.
    auto person = [&](const std::string& relation, bool male, int age, const std::string& family) {
      Person p;
      p.id = ++next_resident;
      p.relation = relation;
      p.gender = male ? "男" : "女";
      p.age = std::max(0, age);
      p.name = family + given_name(rng, male);
      // Days stop at 28 so every month is valid; a birth later this year than today is moved to 1
      // January of the same year.
      int year = today.year - p.age, month = rng.between(1, 12), day = rng.between(1, 28);
      if (year == today.year &&
          (month > today.month || (month == today.month && day > today.day))) {
        month = 1;
        day = 1;
      }
      p.birth = std::to_string(year) + "-" + two_digits(month) + "-" + two_digits(day);
      // Each person draws from its own window of seven values (7k to 7k+6); make_id_card keeps
      // only the last three digits of it.
      p.id_card = make_id_card(region, year, month, day, ++sequence * 7 + rng.between(0, 6), male);
      // Only members aged 16 or more can get a phone, 85% of them: a two-digit prefix, one digit
      // and eight more, eleven digits in all.
      if (p.age >= 16 && rng.chance(0.85)) {
        p.phone = std::string(rng.pick(kPhonePrefixes)) + std::to_string(rng.between(0, 9)) +
                  std::to_string(rng.between(10000000, 99999999));
      }
      people.push_back(p);
      return people.size() - 1;
    };

    bool head_male = rng.chance(0.85);
    // 70% of heads are 38–72 years old, the rest 24–88.
    int head_age = rng.chance(0.7) ? rng.between(38, 72) : rng.between(24, 88);
    person("户主", head_male, head_age, surname);
    if (head_age >= 24 && rng.chance(0.82)) {
      // A wife of a male head gets a random surname; a husband of a female head takes the
      // household's surname.
      person("配偶", !head_male, head_age + rng.between(-5, 4),
             head_male ? std::string(rng.pick(kSurnames)) : surname);
    }
    // The count ranges from -1 to 3; a negative value writes no children.
    int children = head_age < 24 ? 0 : rng.between(0, 3) + (rng.chance(0.3) ? 0 : 1) - 1;
    for (int c = 0; c < children && c < 3; ++c) {
      bool male = rng.chance(0.52);
      // Each later child is at least a year younger; the loop stops at the first negative age, so
      // any younger children are dropped too.
      int age = head_age - rng.between(22, 34) - c * rng.between(1, 4);
      if (age < 0) break;
      person(male ? "子" : "女", male, age, surname);
    }
    // Heads under 55 sometimes live with parents, older heads with a daughter-in-law and one or
    // two grandchildren; the age test keeps the two cases apart.
    if (head_age < 55 && rng.chance(0.25)) {
      person(head_male ? "父亲" : "母亲", head_male, head_age + rng.between(24, 32), surname);
      if (rng.chance(0.6))
        person(head_male ? "母亲" : "父亲", !head_male, head_age + rng.between(22, 30),
               head_male ? std::string(rng.pick(kSurnames)) : surname);
    }
    if (head_age >= 55 && rng.chance(0.4)) {
      person("儿媳", false, head_age - rng.between(24, 30), rng.pick(kSurnames));
      int grandchildren = rng.between(1, 2);
      for (int g = 0; g < grandchildren; ++g) {
        bool male = rng.chance(0.52);
        person(male ? "孙子" : "孙女", male, rng.between(0, 15), surname);
      }
    }

    // A deleted household and all its members share one deleted_at time and stay out of every
    // special register.
    bool deleted = rng.chance(0.005);
    std::string deleted_at = deleted ? "2025-03-01 09:30:00" : "";
    // A household is never both vacant and separated.
    bool vacant = rng.chance(0.03), separated = !vacant && rng.chance(0.05);
    // Household id 1 gives 4301100001.
    std::string household_no = "4301" + std::to_string(100000 + household_id);
    // Same form as the address of a house created for this household, and reused by each
    // special-register row of the household.
    std::string address =
        village + std::to_string(group % 8 + 1) + "组" + std::to_string(h + 1) + "号";
    households.add({household_id, house_id, household_no, people[0].name,
                    has_groups ? db::Value(group_base + group + 1) : db::Value(), address,
                    int64_t{vacant}, int64_t{separated},
                    deleted ? db::Value(deleted_at) : db::Value()});
    ++s.households;
    if (deleted) ++s.deleted;
    if (options.history)
      generated.households.push_back({household_id, household_no, people[0].name});

    for (auto& p : people) {
      // Heads are never marked deceased, so people[0] stays a living head for the household and
      // register rows.
      p.deceased = p.relation != "户主" && p.age > 62 && rng.chance(0.08);
      // Between 13 and 60 the nested draws give 初中 50%, 高中 25% and 大专 25%.
      std::string education = p.age < 7    ? ""
                              : p.age < 13 ? "小学"
                              : p.age > 60 ? (rng.chance(0.5) ? "小学" : "文盲")
                                           : (rng.chance(0.5)   ? "初中"
                                              : rng.chance(0.5) ? "高中"
                                                                : "大专");
      std::string identity = p.age < 18 ? "学生" : p.age >= 60 ? "老年人" : "农民";
      std::string work = p.age >= 18 && p.age < 60 ? rng.pick(kWork) : "";
      db::Value death_date, last_household;
      db::Value household = household_id;
      std::string life = "在世";
      // A deceased member's row has a NULL household_id and keeps the household in
      // last_household_id; the history copy still carries the household.
      if (p.deceased) {
        life = "去世";
        // The year falls within the last four, and the month runs from 1 up to the current month.
        death_date = std::to_string(today.year - rng.between(0, 4)) + "-" +
                     two_digits(rng.between(1, today.month)) + "-" + two_digits(rng.between(1, 28));
        last_household = household_id;
        household = std::monostate{};
        ++s.deceased;
      }
      residents.add({p.id, household, p.name, p.id_card, p.phone, p.gender, p.birth, p.relation,
                     rng.pick(kEthnicities), education, identity, work, life, death_date,
                     last_household, deleted ? db::Value(deleted_at) : db::Value()});
      ++s.residents;
      if (options.history) {
        generated.residents.push_back({p.id, household_id, p.name, p.relation, p.phone,
                                       p.deceased ? db::to_text(death_date) : "", deleted});
      }
      // Deceased members and members of deleted households enter no special register.
      if (p.deceased || deleted) continue;
      if (p.gender == "男" && p.age >= 35 && p.age <= 80 && rng.chance(0.03)) {
        // Enlisted 18 to 20 years after the birth year and discharged two to five years later,
        // both on 1 December.
        int enlist = today.year - p.age + rng.between(18, 20);
        veterans.add({p.id, p.name, p.id_card, p.phone, p.gender, std::to_string(enlist) + "-12-01",
                      std::to_string(enlist + rng.between(2, 5)) + "-12-01",
                      rng.pick(kMilitaryTypes), rng.pick(kRanks), address});
        ++s.veterans;
      }
      if (p.age >= 25 && rng.chance(0.07)) {
        // Joined at least one year ago and at most age minus 20 years ago.
        int join = today.year - rng.between(1, std::max(1, p.age - 20));
        party.add({p.id, p.name, p.id_card, p.phone, p.gender, rng.pick(kBranches),
                   std::to_string(join) + "-07-01",
                   std::string(rng.chance(0.95) ? "正式党员" : "预备党员"),
                   std::string(rng.chance(0.1) ? "支部委员" : ""), address});
        ++s.party_members;
      }
      if (rng.chance(0.025)) {
        std::string level = rng.pick(kDisabilityLevels);
        // Only levels 一级 and 二级 get the nursing and living amounts; the certificate number is the
        // identity number plus 4 and a random digit from 1 to 4.
        bool severe = level == "一级" || level == "二级";
        disabled.add({p.id, p.name, p.id_card, p.phone, p.gender, rng.pick(kDisabilityTypes), level,
                      p.id_card + "4" + std::to_string(rng.between(1, 4)), severe ? 90.0 : 0.0,
                      severe ? 80.0 : 0.0, address});
        ++s.disabled;
      }
    }
    // Dibao and tekun exclude each other, and tekun goes only to single-member households;
    // member_count includes deceased members.
    if (!deleted && rng.chance(0.035)) {
      dibao.add({household_id, people[0].name, people[0].id_card, people[0].phone,
                 static_cast<int64_t>(people.size()), rng.pick(kDibaoCategories),
                 double(rng.between(30, 60) * 10),
                 std::to_string(today.year - rng.between(0, 6)) + "-01-01", address});
      ++s.dibao;
    } else if (!deleted && people.size() == 1 && rng.chance(0.3)) {
      tekun.add({household_id, people[0].name, people[0].id_card, people[0].phone,
                 std::string(rng.chance(0.8) ? "分散供养" : "集中供养"),
                 double(rng.between(50, 80) * 10),
                 std::to_string(today.year - rng.between(0, 8)) + "-01-01", address});
      ++s.tekun;
    }
    // Flushes houses, then households, then residents, then the registers, so each row is sent
    // after the rows it names, and commits every 2000 households.
    if ((h + 1) % 2000 == 0) {
      for (auto* w :
           {&houses, &households, &residents, &veterans, &party, &disabled, &dibao, &tekun}) {
        w->flush();
      }
      conn.commit();
    }
  }
  // The last partial batches are flushed and committed before the history, which takes its records
  // from generated.
  for (auto* w : {&houses, &households, &residents, &veterans, &party, &disabled, &dibao, &tekun}) {
    w->flush();
  }
  conn.commit();
  if (options.history) s.changes = generate_history(conn, generated, options.seed, batch);
  return s;
}

}  // namespace orvel::gen
