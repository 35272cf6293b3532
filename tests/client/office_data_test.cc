// The data side of the office pages: the workbench's count cards and where they lead, its
// profile and roster lines, the to-do summary, the dispute dialogs' bodies, the building tree's
// node texts and the recycle bin's and grids' cells.

#include <QTest>

#include "client/core/building_tree_text.h"
#include "client/core/forms/dispute_save.h"
#include "client/core/office_lists.h"
#include "client/core/workbench_data.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using orvel::Json;

namespace {

// Tests the data functions behind the office pages on hand-built JSON, without a server or
// widgets. count_groups takes the statistics, a fallback object of the workbench's own counts and
// today's date, and returns titled groups of count rows; each row carries the list kind and
// filters it opens. The other slots check the intro, member, notice and to-do lines, the dispute
// save bodies and refusals, and the texts of building-tree nodes, recycle-bin names and grid
// cells. row_of finds a row by group title and label, or returns nullptr. dumped lets filters
// compare equal whatever order their members were built in.
const CountRow* row_of(const std::vector<CountGroup>& groups, const std::string& group,
                       const std::string& label) {
  for (const auto& g : groups) {
    if (g.title != group) continue;
    for (const auto& row : g.rows) {
      if (row.label == label) return &row;
    }
  }
  return nullptr;
}

// The JSON text with object members in key order, so that two objects built in another order
// compare equal.
QString dumped(const Json& value) {
  // Parsing into plain nlohmann::json, whose objects keep their keys sorted, is what gives the key
  // order; the dump and parse round trip does no other work.
  return QString::fromStdString(nlohmann::json::parse(value.dump()).dump());
}

}  // namespace

class OfficeDataTest : public QObject {
  Q_OBJECT

 private slots:
  void count_cards_lead_to_their_lists() {
    Json stats = {{"residents", 120}, {"elderly_80", 7},   {"deceased_year", 3},
                  {"veterans", 5},    {"disputes_done", 2}, {"party_full", 9}};
    Json fallback = {{"vacant_households", 4}, {"visits_month", 6}, {"disputes_open", 1}};
    // The date sets the death ranges. With "2026-03-05" the year row spans 2026-01-01 to
    // 2026-03-05 and the month row spans 2026-03-01 to 2026-03-05, as the cases below expect.
    auto groups = count_groups(stats, fallback, "2026-03-05");
    // There are ten groups whatever counts the statistics hold: a count they lack still gets its
    // row, shown as 0.
    QCOMPARE(groups.size(), size_t(10));
    struct Case {
      const char* group;
      const char* label;
      long long count;
      const char* kind;
      Json filters;
    };
    // Each case names a row by its group title and label, then states its count, the list kind it
    // opens and its filters. Rows such as "女", "0-17岁" and "本月去世" have no key in stats and must
    // read 0.
    const Case cases[] = {
        {"户籍人口", "在世居民", 120, "residents", {{"life_status", "在世"}}},
        {"户籍人口", "女", 0, "residents", {{"life_status", "在世"}, {"gender", "女"}}},
        {"年龄结构", "0-17岁", 0, "residents",
         {{"life_status", "在世"}, {"age_min", 0}, {"age_max", 17}}},
        {"高龄人员", "80岁及以上", 7, "residents", {{"life_status", "在世"}, {"age_min", 80}}},
        {"死亡人口", "今年去世", 3, "residents",
         {{"life_status", "去世"}, {"death_from", "2026-01-01"}, {"death_to", "2026-03-05"}}},
        {"死亡人口", "本月去世", 0, "residents",
         {{"life_status", "去世"}, {"death_from", "2026-03-01"}, {"death_to", "2026-03-05"}}},
        // Counts the statistics lack come from the workbench's own.
        {"户籍户态", "空挂户", 4, "households", {{"flag", "空挂户"}}},
        {"巡查记录", "本月巡查", 6, "visits", Json::object()},
        {"矛盾调解", "未办结", 1, "disputes", {{"status", "全部状态"}}},
        {"矛盾调解", "已办结", 2, "disputes", {{"status", "已办结"}}},
        // An older server counts all soldiers as veterans.
        {"优抚残疾", "退役军人", 5, "veterans", {{"service_status", "退役军人"}}},
        {"党建", "正式党员", 9, "party_members", {{"status", "正式党员"}}},
    };
    // QVERIFY2 carries the label, so a missing row is named in the failure instead of being
    // dereferenced as null.
    for (const auto& c : cases) {
      const CountRow* row = row_of(groups, c.group, c.label);
      QVERIFY2(row, c.label);
      QCOMPARE(row->count, c.count);
      QCOMPARE(QString::fromStdString(row->kind), QString(c.kind));
      QCOMPARE(dumped(row->filters), dumped(c.filters));
    }
  }

  // When party_branches is non-empty, the party group holds one row per branch, in the branch
  // order, instead of the status rows.
  void party_card_shows_branches_when_there_are_some() {
    Json stats = {{"party_full", 9},
                  {"party_branches",
                   {{{"id", 1}, {"name", "第一支部"}, {"member_count", 12}},
                    {{"id", 2}, {"name", ""}, {"member_count", 3}}}}};
    // An empty fallback shows that the branch rows come only from the statistics.
    auto groups = count_groups(stats, Json::object(), "2026-03-05");
    const CountGroup* party = nullptr;
    for (const auto& g : groups) {
      if (g.title == "党建") party = &g;
    }
    QVERIFY(party);
    QCOMPARE(party->rows.size(), size_t(2));
    QCOMPARE(party->rows[0].label, std::string("第一支部"));
    QCOMPARE(party->rows[0].count, 12LL);
    // A branch whose name is empty gets the generic label "支部" and still keeps its own id in its
    // filters.
    QCOMPARE(party->rows[1].label, std::string("支部"));
    QCOMPARE(as_json_id(party->rows[1].filters), 2LL);
  }

  // intro_text trims village_intro. Without an intro it names village_name, or else display_title,
  // in its hint; with neither it gives the generic hint.
  void profile_and_lines() {
    QCOMPARE(intro_text({{"village_intro", " 茶叶之乡 "}}), std::string("茶叶之乡"));
    QCOMPARE(intro_text({{"village_name", "青山村"}}),
             std::string("暂无「青山村」的村情介绍。管理员可在「系统管理 → 村名设置」中填写。"));
    QCOMPARE(intro_text({{"display_title", "青山村委会"}}),
             std::string("暂无「青山村委会」的村情介绍。管理员可在「系统管理 → 村名设置」中填写。"));
    QVERIFY(intro_text(Json::object()).starts_with("暂无村情介绍。"));
    QCOMPARE(member_detail({{"role_title", "书记"}, {"duty_desc", "党建"}}),
             std::string("书记 · 党建"));
    // The second argument stands in for a missing role_title; with neither field the line is
    // empty.
    QCOMPARE(member_detail({{"duty_desc", "三组"}}, "网格员"), std::string("网格员 · 三组"));
    QCOMPARE(member_detail(Json::object()), std::string());
    // is_pinned counts as true when it is 1 and as false when it is false. A pinned notice gets
    // the star prefix, and the time is cut from created_at, leaving only the date.
    QCOMPARE(notice_line({{"title", "停水"}, {"is_pinned", 1}, {"created_at", "2026-03-05 08:00:00"}}),
             std::string("★ 停水　2026-03-05"));
    QCOMPARE(notice_line({{"title", "开会"}, {"is_pinned", false}, {"created_at", "2026-03-05"}}),
             std::string("开会　2026-03-05"));
  }

  void todo_summary_names_each_type() {
    RecordPage page;
    page.total = 4;
    page.summary = {{"dispute", 2}, {"need_head", 1}, {"odd", 1}};
    // Each summary key is shown with its label and count after the total. A key with no label,
    // like "odd", is shown as it is.
    QCOMPARE(todo_summary(page), std::string("共 4 项　调解未办结 2　待指定户主 1　odd 1"));
    page.summary = Json();
    // A null summary leaves only the total.
    QCOMPARE(todo_summary(page), std::string("共 4 项"));
  }

  void dispute_bodies() {
    // The input mixes padded text, empty fields and a dotted date without leading zeros. This
    // shows what new_dispute trims, converts or fills in.
    DisputeSave made = new_dispute({{"title", " 邻里纠纷 "},
                                    {"category", ""},
                                    {"status", ""},
                                    {"household_id", " 12 "},
                                    {"resident_id", ""},
                                    {"grid_id", ""},
                                    {"occur_date", "2026.3.5"}});
    QVERIFY(made.refusal.empty());
    // " 12 " is trimmed and sent as the number 12, not as text.
    QCOMPARE(dumped(made.body["household_id"]), QString("12"));
    // An empty id field is sent as null.
    QVERIFY(made.body["resident_id"].is_null());
    // Empty category and status take the defaults "矛盾调解" and "待处理".
    QCOMPARE(dumped(made.body["category"]), dumped(Json("矛盾调解")));
    QCOMPARE(dumped(made.body["status"]), dumped(Json("待处理")));
    QCOMPARE(dumped(made.body["occur_date"]), dumped(Json("2026-03-05")));
    struct Refusal {
      Json entered;
      const char* field;
    };
    // Each refusal names the first field that fails: a blank title, a non-numeric grid id, or a
    // date that does not exist (30 February).
    const Refusal refusals[] = {{{{"title", "  "}}, "title"},
                                {{{"title", "x"}, {"grid_id", "二"}}, "grid_id"},
                                {{{"title", "x"}, {"occur_date", "2026-02-30"}}, "occur_date"}};
    for (const auto& r : refusals) {
      QCOMPARE(QString::fromStdString(new_dispute(r.entered).field), QString(r.field));
    }

    Json record = {{"id", 5},          {"title", "旧"},     {"status", "处理中"},
                   {"category", "其他"}, {"household_id", 3}, {"occur_date", "2026-01-02"}};
    // changed_dispute starts from the stored record. Here the status becomes "已办结" with an empty
    // close date, so the close date takes the given day.
    DisputeSave closed =
        changed_dispute(record, {{"title", "旧"}, {"status", "已办结"}, {"close_date", ""}},
                        "2026-03-05");
    QCOMPARE(dumped(closed.body["close_date"]), dumped(Json("2026-03-05")));
    // Fields absent from the entry keep the record's values: household 3, the occur date and the
    // category "其他".
    QCOMPARE(dumped(closed.body["household_id"]), QString("3"));
    QCOMPARE(dumped(closed.body["occur_date"]), dumped(Json("2026-01-02")));
    QCOMPARE(dumped(closed.body["category"]), dumped(Json("其他")));
    // An empty status keeps the record's "处理中". As the status is not closed, close_date stays
    // null.
    DisputeSave kept = changed_dispute(record, {{"title", "旧"}, {"status", ""}}, "2026-03-05");
    QCOMPARE(dumped(kept.body["status"]), dumped(Json("处理中")));
    QVERIFY(kept.body["close_date"].is_null());
  }

  void building_tree_and_cells() {
    Json room = {{"house_id", 9},
                 {"room_no", ""},
                 {"households",
                  {{{"id", 1}, {"household_no", "H1"}, {"head_name", "张三"}},
                   {{"id", 2}, {"household_no", "H2"}, {"head_name", "李四"}}}}};
    // With room_no empty, the title falls back to the house id: "室 9".
    QCOMPARE(room_title(room), std::string("室 9"));
    // Each household is written as "#id number head", and the households are joined by "；". A room
    // with none reads "空置".
    QCOMPARE(room_households(room), std::string("#1 H1 张三；#2 H2 李四"));
    QCOMPARE(room_households({{"room_no", "101"}, {"households", Json::array()}}),
             std::string("空置"));
    QCOMPARE(household_leaf(room["households"][1]), std::string("户 #2 李四"));
    QCOMPARE(building_title({{"building", "3"}}), std::string("3栋"));

    // binned_name picks its fields by entity_type: name and id card for a resident, household
    // number and head for a household.
    QCOMPARE(binned_name({{"entity_type", "resident"}, {"name", "王五"}, {"id_card", "1101"}}),
             std::string("王五　1101"));
    QCOMPARE(binned_name({{"entity_type", "household"}, {"household_no", "H9"}, {"head_name", "赵六"}}),
             std::string("H9　赵六"));

    Json grid = {{"name", "一网格"},
                 {"buildings", "1、2"},
                 {"stats", {{"households", 30}, {"visit_rate", 33.3}}},
                 {"staff",
                  {{{"display_name", ""}, {"username", "wang"}, {"is_leader", true}},
                   {{"display_name", "李"}, {"username", "li"}, {"is_leader", false}}}}};
    // The cells are the name, the buildings, the households count and the visit rate, then "0" for
    // the two statistics the grid lacks, then the staff. Staff are joined by "、"; an empty
    // display_name falls back to the username, and "*" marks the leader.
    std::vector<std::string> cells = grid_cells(grid);
    QCOMPARE(cells, (std::vector<std::string>{"一网格", "1、2", "30", "33.3", "0", "0",
                                              "wang*、李"}));
  }

 private:
  // The 0 default turns a missing branch_id into a failed comparison with 2 rather than a JSON
  // exception.
  static long long as_json_id(const Json& filters) { return filters.value("branch_id", 0LL); }
};

ORVEL_QT_TEST(OfficeDataTest);
#include "office_data_test.moc"
