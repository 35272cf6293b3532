// The data side of the register list pages: the query of a load per kind and filter, paging
// arithmetic, jumps, group choices, the rows and cells a list shows, column widths, and the
// printable page.

#include <QTest>
#include <algorithm>
#include <set>

#include "client/core/list_kinds.h"
#include "client/core/list_query.h"
#include "client/core/list_rows.h"
#include "client/core/print_page.h"
#include "client/gui/lists/add_record.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using orvel::Json;

// Registers ListQueryState with Qt's metatype system so that data rows can carry a whole state
// through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(ListQueryState)

namespace {

// Parameters as sorted "key=value" texts, so a failure shows them.
QStringList as_texts(const Params& params) {
  // Duplicate keys each give their own text, so a parameter sent twice shows up twice in a
  // failure.
  QStringList texts;
  for (const auto& [key, value] : params) {
    texts << QString::fromStdString(key + "=" + value);
  }
  // Sorting makes the comparison independent of the order in which Params yields its pairs.
  texts.sort();
  return texts;
}

// Takes the list by value, so the expected rows can be written in reading order and are sorted
// only here, to line up with as_texts.
QStringList sorted(QStringList texts) {
  texts.sort();
  return texts;
}

// Only the fields a row names are set: q defaults to empty and page to 1. The user fields keep the
// ListQueryState defaults unless as_user sets them.
ListQueryState state_with(std::map<std::string, std::string> filters,
                          std::map<std::string, std::string> bounds = {}, std::string q = "",
                          int page = 1) {
  ListQueryState state;
  state.filters = std::move(filters);
  state.bounds = std::move(bounds);
  state.q = std::move(q);
  state.page = page;
  return state;
}

// Sets the user-dependent fields that office registers read. The fixed parameters default to none
// and are used by lists tied to one parent, such as a grid's households.
ListQueryState as_user(ListQueryState state, bool may_write, bool is_admin, Params fixed = {}) {
  state.may_write = may_write;
  state.is_admin = is_admin;
  state.fixed = std::move(fixed);
  return state;
}

// A kind missing from the registry stops the whole run through qFatal, rather than going on with a
// dangling reference.
const ListKind& list_kind(const std::string& kind) {
  const ListKind* found = find_list_kind(kind);
  if (!found) qFatal("no list list_kind for %s", kind.c_str());
  return *found;
}

// A bare resident record: its id, the name "居民" followed by the id, and a household_id that may be
// a number or JSON null.
Json resident(int id, Json household) {
  return Json{{"id", id}, {"name", "居民" + std::to_string(id)}, {"household_id", household}};
}

}  // namespace

class ListDataTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a list kind and a filter state with every "key=value" that _filter_params must
  // produce for it, nothing more and nothing less.
  void filter_params_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<ListQueryState>("state");
    QTest::addColumn<QStringList>("expected");
    // The register lists all carry these two parameters. The office rows further down list their
    // parameters without them.
    const QStringList base = {"page_size=200", "online=true"};
    // The "全部…" defaults send nothing. The search is trimmed, so "  王  " becomes "王", and page 3
    // is kept. An unset building is still sent empty, and the default life_status 在世 is sent too.
    QTest::newRow("residents at their defaults")
        << "residents"
        << state_with({{"gender", "全部性别"},
                       {"special", "全部专项"},
                       {"relation", "全部关系"},
                       {"life_status", "在世"},
                       {"group", "全部小组"}},
                      {}, "  王  ", 3)
        << base + QStringList{"q=王", "page=3", "building=", "life_status=在世"};
    // Coded choices are translated: 党建 becomes special=party, and "3 · 一组" becomes group_id=3. The
    // building entry is trimmed, relation and life_status are sent as chosen, and of the bounds
    // only the non-empty ones (age_min, death_from) reach the request.
    QTest::newRow("residents with every filter")
        << "residents"
        << state_with({{"building", " 2栋 "},
                       {"gender", "女"},
                       {"special", "党建"},
                       {"relation", "配偶"},
                       {"life_status", "去世"},
                       {"group", "3 · 一组"}},
                      {{"age_min", "80"}, {"age_max", ""}, {"death_from", "2026-01-01"}})
        << base + QStringList{"q=",
                              "page=1",
                              "building=2栋",
                              "gender=女",
                              "special=party",
                              "relation=配偶",
                              "life_status=去世",
                              "group_id=3",
                              "age_min=80",
                              "death_from=2026-01-01"};
    // An empty life_status falls back to 在世. 未分组 sends group_id=none, and 残疾人 is coded as
    // disabled.
    QTest::newRow("residents without a life choice, ungrouped")
        << "residents"
        << state_with({{"life_status", ""}, {"group", "未分组"}, {"special", "残疾人"}})
        << base + QStringList{"q=",
                              "page=1",
                              "building=",
                              "life_status=在世",
                              "group_id=none",
                              "special=disabled"};
    // A group entry whose leading part is not a number gives no group_id at all, while the special
    // filter still applies (军人 becomes veteran).
    QTest::newRow("a group entry without a number")
        << "residents" << state_with({{"group", "一组 · 一组"}, {"special", "军人"}})
        << base + QStringList{"q=", "page=1", "building=", "life_status=在世", "special=veteran"};
    // Households code their flag and special filters: 空挂户 becomes vacant and 低保户 becomes dibao.
    QTest::newRow("households flagged vacant, dibao")
        << "households" << state_with({{"flag", "空挂户"}, {"special", "低保户"}})
        << base + QStringList{"q=",          "page=1",       "building=", "life_status=在世",
                              "flag=vacant", "special=dibao"};
    QTest::newRow("households separated, tekun")
        << "households" << state_with({{"flag", "人户分离"}, {"special", "特困户"}})
        << base + QStringList{
                      "q=",           "page=1", "building=", "life_status=在世", "flag=separated",
                      "special=tekun"};
    // 正常户 is a real choice and is sent as normal. 全部小组 is the group default and sends nothing.
    QTest::newRow("households normal, every group")
        << "households" << state_with({{"flag", "正常户"}, {"group", "全部小组"}})
        << base + QStringList{"q=", "page=1", "building=", "life_status=在世", "flag=normal"};
    QTest::newRow("households with every mark")
        << "households" << state_with({{"flag", "全部标记"}, {"special", "全部专项"}})
        << base + QStringList{"q=", "page=1", "building=", "life_status=在世"};
    // Houses send the building as typed, with the same base parameters as the other registers.
    QTest::newRow("houses send their building")
        << "houses" << state_with({{"building", "3栋"}})
        << base + QStringList{"q=", "page=1", "building=3栋", "life_status=在世"};
    // Veterans have no building parameter, and their service status is sent as the choice's own
    // text.
    QTest::newRow("veterans on active service")
        << "veterans" << state_with({{"service_status", "现役军人"}})
        << base + QStringList{"q=", "page=1", "life_status=在世", "service_status=现役军人"};
    QTest::newRow("veterans of every type")
        << "veterans" << state_with({{"service_status", "全部类型"}})
        << base + QStringList{"q=", "page=1", "life_status=在世"};
    // An allowance register still sends its search and life_status, but no building and no other
    // filter.
    QTest::newRow("an allowance register has no filters")
        << "dibao_households" << state_with({}, {}, "张")
        << base + QStringList{"q=张", "page=1", "life_status=在世"};
    // Office registers ask for neither the online nor the living, page by their own size, and
    // some ask by who the user is.
    QTest::newRow("a clerk's disputes are the clerk's own")
        << "disputes"
        << as_user(state_with({{"status", "已办结"}, {"category", "全部类别"}}, {}, " 水 "), true,
                   false)
        << QStringList{"q=水", "page=1", "page_size=100", "status=已办结", "mine=true"};
    // An administrator gets no mine parameter. A chosen category is sent while the status default
    // drops out.
    QTest::newRow("an administrator sees every dispute")
        << "disputes"
        << as_user(state_with({{"status", "全部状态"}, {"category", "诉求反映"}}), true, true)
        << QStringList{"q=", "page=1", "page_size=100", "category=诉求反映"};
    // include_draft follows may_write: true for a writer here, false for the viewer in the next
    // row.
    QTest::newRow("writers read drafts")
        << "notices" << as_user(state_with({}), true, false)
        << QStringList{"q=", "page=1", "page_size=100", "include_draft=true"};
    QTest::newRow("viewers do not")
        << "notices" << as_user(state_with({}), false, false)
        << QStringList{"q=", "page=1", "page_size=100", "include_draft=false"};
    // The bin ignores the search text "ignored" entirely, keeps page 2 and the 200 page size, and
    // codes 户籍户 as household.
    QTest::newRow("the bin sends its type and no search")
        << "recycle" << state_with({{"entity_type", "户籍户"}}, {}, "ignored", 2)
        << QStringList{"page=2", "page_size=200", "entity_type=household"};
    // The change history's action default drops out, and the office page size of 100 applies.
    QTest::newRow("every action of the change history")
        << "change_logs" << state_with({{"action", "全部动作"}})
        << QStringList{"q=", "page=1", "page_size=100"};
    // An action that is not the default is passed through unchanged.
    QTest::newRow("one action of the change history")
        << "change_logs" << state_with({{"action", "move_in"}})
        << QStringList{"q=", "page=1", "page_size=100", "action=move_in"};
    // The fixed grid_id is sent, and nothing else but paging: no q, online or life_status.
    QTest::newRow("a grid's households name the grid")
        << "grid_households" << as_user(state_with({}), false, false, {{"grid_id", "7"}})
        << QStringList{"page=1", "page_size=200", "grid_id=7"};
  }
  void filter_params() {
    QFETCH(QString, kind);
    QFETCH(ListQueryState, state);
    QFETCH(QStringList, expected);
    // Both sides are sorted, so only the set of parameters matters, not their order.
    QCOMPARE(as_texts(_filter_params(list_kind(kind.toStdString()), state)), sorted(expected));
  }

  void paging() {
    // page_count rounds up with 200 a page by default, and an empty result still counts as one
    // page: 0→1, 200→1, 201→2, 401→3.
    QCOMPARE(page_count(0), 1);
    QCOMPARE(page_count(200), 1);
    QCOMPARE(page_count(201), 2);
    QCOMPARE(page_count(401), 3);
    QCOMPARE(next_page(3, 1, 401), 3);  // the last of 3 pages stays
    // next_page moves by the step and keeps the result within 1..page_count(total). With 401
    // records there are 3 pages, so from page 2 a step of +1 gives 3.
    QCOMPARE(next_page(2, 1, 401), 3);
    QCOMPARE(next_page(1, 1, std::nullopt), 2);  // no load yet: no upper bound
    // Stepping back from page 1 stays on page 1.
    QCOMPARE(next_page(1, -1, 401), 1);
    // From page 7, a step of -1 gives 6, which is then lowered to the 3 pages that 401 records
    // make.
    QCOMPARE(next_page(7, -1, 401), 3);  // beyond the pages after a shrinking reload
    // With no records there is one page, so stepping forward stays on page 1.
    QCOMPARE(next_page(1, 1, 0), 1);
    // A list of 100 a page (the office registers).
    QCOMPARE(page_count(101, 100), 2);
    QCOMPARE(next_page(1, 1, 150, 100), 2);
    QCOMPARE(next_page(2, 1, 150, 100), 2);
  }

  // What the filter bar says a jump's bounds limit: the user sees every condition in force.
  void bounds_text_data() {
    // Each row gives four bound values, which may be empty, and the text the filter bar shows for
    // them. An empty text means there are no bounds.
    QTest::addColumn<QString>("age_min");
    QTest::addColumn<QString>("age_max");
    QTest::addColumn<QString>("death_from");
    QTest::addColumn<QString>("death_to");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << "" << "" << "" << "" << "";
    QTest::newRow("a band") << "18" << "35" << "" << "" << "年龄 18-35岁";
    // "0" is a real bound and is not treated as empty.
    QTest::newRow("from an age, zero kept") << "0" << "" << "" << "" << "年龄 0岁及以上";
    QTest::newRow("up to an age") << "" << "17" << "" << "" << "年龄 17岁及以下";
    QTest::newRow("a year's deaths")
        << "" << "" << "2026-01-01" << "2026-03-05" << "去世日期 2026-01-01 至 2026-03-05";
    // Age and death-date parts are joined by a full-width space, with the age part first.
    QTest::newRow("both") << "80" << "" << "2026-03-01" << ""
                          << "年龄 80岁及以上　去世日期 2026-03-01 起";
  }
  void bounds_text() {
    QFETCH(QString, age_min);
    QFETCH(QString, age_max);
    QFETCH(QString, death_from);
    QFETCH(QString, death_to);
    QFETCH(QString, text);
    // All four keys are always present, so an empty value must count as no bound.
    std::map<std::string, std::string> bounds = {{"age_min", age_min.toStdString()},
                                                 {"age_max", age_max.toStdString()},
                                                 {"death_from", death_from.toStdString()},
                                                 {"death_to", death_to.toStdString()}};
    QCOMPARE(QString::fromStdString(orvel::client::bounds_text(bounds)), text);
  }

  void jumps() {
    // Residents lose their earlier bounds; named filters change, the rest stay.
    ListQueryState residents =
        state_with({{"gender", "女"}, {"life_status", "去世"}, {"relation", "配偶"}},
                   {{"age_min", "80"}, {"death_to", "2026-03-05"}});
    // Gender and relation are not named by this jump and keep their values. life_status is
    // replaced. The earlier age_min of 80 and death_to are dropped; only the jump's age bounds
    // remain, with 0 kept as "0".
    apply_jump(list_kind("residents"),
               Json{{"life_status", "在世"}, {"age_max", 17}, {"age_min", 0}}, residents);
    QCOMPARE(residents.filters["gender"], std::string("女"));
    QCOMPARE(residents.filters["relation"], std::string("配偶"));
    QCOMPARE(residents.filters["life_status"], std::string("在世"));
    QCOMPARE(residents.bounds,
             (std::map<std::string, std::string>{{"age_min", "0"}, {"age_max", "17"}}));
    // A zero lower bound still reaches the request.
    QVERIFY(as_texts(_filter_params(list_kind("residents"), residents)).contains("age_min=0"));

    // 其他 is not a gender choice, so the filter returns to its default. "60" is accepted as text,
    // "六十" is not digits and leaves age_max empty, and the death date is trimmed.
    apply_jump(list_kind("residents"),
               Json{{"gender", "其他"},
                    {"age_min", "60"},
                    {"age_max", "六十"},
                    {"death_from", " 2026-01-01 "}},
               residents);
    QCOMPARE(residents.filters["gender"], std::string("全部性别"));
    QCOMPARE(residents.bounds["age_min"], std::string("60"));
    QCOMPARE(residents.bounds["age_max"], std::string(""));  // not a number: no bound
    QCOMPARE(residents.bounds["death_from"], std::string("2026-01-01"));
    // An empty bound is left out of the request rather than sent as "age_max=".
    QVERIFY(
        !as_texts(_filter_params(list_kind("residents"), residents)).join(",").contains("age_max"));

    // A jump with no bounds at all clears every earlier resident bound.
    apply_jump(list_kind("residents"), Json::object(), residents);
    QVERIFY(residents.bounds.empty());

    // Other kinds keep their bounds; filters they do not have are not set.
    ListQueryState households = state_with({{"flag", "全部标记"}}, {{"age_min", "30"}});
    // Only flag is taken as given. gender is not a households filter and is not added. 党建 is not a
    // households special choice, so special returns to its default.
    apply_jump(list_kind("households"),
               Json{{"flag", "人户分离"}, {"gender", "男"}, {"special", "党建"}}, households);
    QCOMPARE(households.filters["flag"], std::string("人户分离"));
    QCOMPARE(households.filters["special"], std::string("全部专项"));  // not offered here
    QVERIFY(!households.filters.count("gender"));
    // Households keep the bound they already had; only residents drop earlier bounds on a jump.
    QCOMPARE(households.bounds["age_min"], std::string("30"));

    ListQueryState veterans;
    // The jump's life_status is not taken for veterans, so their filters end up holding only
    // service_status.
    apply_jump(list_kind("veterans"), Json{{"service_status", "现役军人"}, {"life_status", "去世"}},
               veterans);
    QCOMPARE(veterans.filters,
             (std::map<std::string, std::string>{{"service_status", "现役军人"}}));
  }

  void group_choices_and_their_parameter() {
    // The two fixed choices come first, then one "id · name" per group in the order given. A
    // group's code does not appear in the choice text.
    auto choices = group_choices(Json::array(
        {Json{{"id", 3}, {"name", "一组"}, {"code", "01"}}, Json{{"id", 12}, {"name", "十二组"}}}));
    QCOMPARE(choices, (std::vector<std::string>{"全部小组", "未分组", "3 · 一组", "12 · 十二组"}));
    // A null groups answer still yields the two fixed choices.
    QCOMPARE(group_choices(Json()), (std::vector<std::string>{"全部小组", "未分组"}));
    // group_param takes the number in front of " · ". 未分组 maps to "none". The "全部小组" default, an
    // empty text and a non-numeric prefix such as "x3" all give no parameter.
    QCOMPARE(group_param("12 · 十二组"), std::optional<std::string>("12"));
    QCOMPARE(group_param("未分组"), std::optional<std::string>("none"));
    QVERIFY(!group_param("全部小组"));
    QVERIFY(!group_param("x3 · 一组"));
    QVERIFY(!group_param(""));
  }

  void cells() {
    // Zero values sit next to empty and null ones here, to tell "0" apart from blank.
    Json household = {{"member_count", 0},        {"land_area", 2.5},   {"special_tags", ""},
                      {"house_address", nullptr}, {"is_vacant", false}, {"head_name", "张三"},
                      {"room_no", "0"},           {"age", 0},           {"monthly_amount", 0.0}};
    // Numeric zeros are shown, not blanked: integers as "0" and the float 0.0 as "0.0".
    QCOMPARE(cell_text("member_count", household), std::string("0"));
    QCOMPARE(cell_text("age", household), std::string("0"));
    QCOMPARE(cell_text("monthly_amount", household), std::string("0.0"));
    QCOMPARE(cell_text("land_area", household), std::string("2.5"));
    // An empty string, JSON null, false and a key that is absent all give an empty cell.
    QCOMPARE(cell_text("special_tags", household), std::string());
    QCOMPARE(cell_text("house_address", household), std::string());
    QCOMPARE(cell_text("is_vacant", household), std::string());
    QCOMPARE(cell_text("missing", household), std::string());
    QCOMPARE(cell_text("head_name", household), std::string("张三"));
    // The string "0" is shown as it is.
    QCOMPARE(cell_text("room_no", household), std::string("0"));
    // map_mark is derived rather than read: 已标注 only when both lat and lng are non-null, otherwise
    // 未标注, including for an empty record.
    QCOMPARE(cell_text("map_mark", Json{{"lat", 28.1}, {"lng", 112.9}}), std::string("已标注"));
    QCOMPARE(cell_text("map_mark", Json{{"lat", 28.1}, {"lng", nullptr}}), std::string("未标注"));
    QCOMPARE(cell_text("map_mark", Json::object()), std::string("未标注"));
  }

  void separators_between_households() {
    // 200 records from 3 households: 202 rows.
    std::vector<Json> records;
    for (int i = 0; i < 200; ++i) records.push_back(resident(i + 1, i < 70 ? 1 : i < 150 ? 2 : 3));
    const ListKind& residents = list_kind("residents");
    auto rows = list_rows(residents, records);
    QCOMPARE(rows.size(), size_t{202});
    QVERIFY(rows[70].separator && rows[151].separator);
    // A separator row has one empty cell per column, so the table shape stays uniform.
    QCOMPARE(rows[70].cells, std::vector<std::string>(residents.columns.size()));
    // Row 71 is the first row after the first separator. Its record index is 70 into the records
    // vector, and its cells show id 71 and name 居民71.
    QCOMPARE(rows[71].record, 70);
    QCOMPARE(rows[71].cells.size(), residents.columns.size());
    QCOMPARE(rows[71].cells[0], std::string("71"));
    QCOMPARE(rows[71].cells[1], std::string("居民71"));

    // Residents without a household stay together; a household after them is set apart.
    auto loose = list_rows(residents,
                           {resident(1, nullptr), Json{{"id", 2}}, resident(3, 9), resident(4, 9)});
    QCOMPARE(loose.size(), size_t{5});
    QVERIFY(loose[2].separator);

    // Lists not by household never get separators.
    QCOMPARE(list_rows(list_kind("households"), records).size(), size_t{200});
  }

  void widths() {
    const auto& residents = list_kind("residents").columns;
    // The base widths add up to 1160 px. Below that width, as at 600, the base is returned
    // unchanged.
    std::vector<int> base = {60, 100, 50, 100, 90, 150, 110, 50, 80, 70, 150, 150};
    QCOMPARE(column_widths(residents, 600), base);
    // 1160 px base; 90 px more go to name, special_tags and house_address (the last column).
    auto wider = column_widths(residents, 1160 + 90);
    QCOMPARE(wider[1], 130);
    QCOMPARE(wider[10], 180);
    QCOMPARE(wider[11], 180);
    QCOMPARE(wider[0], 60);
    // The remainder of an uneven share goes to the last column; unknown keys are 100 wide.
    auto houses = column_widths(list_kind("houses").columns, 60 + 100 + 100 + 100 + 150 + 100 + 5);
    // 615 px is 5 more than the 610 base. The two stretching columns get 5/2 = 2 each, and the odd
    // pixel goes to the last one: 150+2 = 152 and 100+3 = 103.
    QCOMPARE(houses, (std::vector<int>{60, 100, 100, 100, 152, 103}));
  }

  // What every list must have for its page to work; a new list breaking one fails here rather
  // than on the user's screen.
  void every_list_is_complete() {
    // An empty registry would otherwise pass every check below trivially.
    QVERIFY(!list_kinds().empty());
    for (const auto& list : list_kinds()) {
      const char* kind = list.kind.c_str();
      // A register list takes its columns from its tab; an office list names its own.
      if (list.tab) {
        // The tab must be of the same kind and supply one column per list column.
        QVERIFY2(list.tab->kind == list.kind, kind);
        QCOMPARE(list.columns.size(), list.tab->columns.size());
      } else {
        QVERIFY2(!list.of_people && !list.columns.empty(), kind);
      }
      QVERIFY2(list.load, kind);
      // The last column must stretch, so column_widths always has somewhere to put the remainder
      // of an uneven share.
      QVERIFY2(list.columns.back().stretches, kind);
      for (const auto& column : list.columns) {
        // Every column has a label, on the screen and on paper.
        QVERIFY2(column.header != column.key, (list.kind + " " + column.key).c_str());
        QVERIFY2(column.print_header != column.key, (list.kind + " " + column.key).c_str());
      }
      // Counts how often an action is offered, whatever its position in the list.
      auto offers = [&list](ListAction action) {
        return std::count(list.actions.begin(), list.actions.end(), action) > 0;
      };
      // The add button opens the form of the tab's mode or its picker; a list without either
      // has none.
      if (offers(ListAction::add)) QVERIFY2(has_add_form(*list.tab), kind);
      // The delete button is offered exactly when soft-delete settings exist, and those settings
      // need a remove call and a non-empty word.
      bool deletes = offers(ListAction::soft_delete);
      QVERIFY2(deletes == list.soft_delete.has_value(), kind);
      if (list.soft_delete)
        QVERIFY2(list.soft_delete->remove && !list.soft_delete->word.empty(), kind);
      std::set<std::string> names;
      for (const auto& filter : list.filters) {
        QVERIFY2(names.insert(filter.name).second, filter.name.c_str());
        // Typed filters (trimmed text or digits) have no choices, and every other filter has some.
        // Jumps may only set filters that have choices.
        bool entry =
            filter.send == FilterSend::trimmed_text || filter.send == FilterSend::digits;
        QVERIFY2(entry == filter.choices.empty(), filter.name.c_str());
        QVERIFY2(!filter.set_by_jumps || !entry, filter.name.c_str());
        // Only coded filters map choices to codes.
        if (filter.send != FilterSend::coded) continue;
        // Every choice but the default reaches the server.
        for (size_t i = 0; i < filter.choices.size(); ++i) {
          bool coded = std::any_of(filter.codes.begin(), filter.codes.end(), [&](const auto& code) {
            return code.first == filter.choices[i];
          });
          // The first choice is the default and must have no code, and every later choice must
          // have one, so each non-default choice reaches the server.
          QVERIFY2(coded == (i > 0), filter.choices[i].c_str());
        }
      }
    }
  }

  void printable_page() {
    std::vector<ListRow> rows = {
        {false, 0, {"1", "<b>王</b> & 'x'"}}, {true, -1, {"", ""}}, {false, 1, {"2", ""}}};
    std::string html = print_html("居民", {"编号", "姓名"}, rows);
    QString page = QString::fromStdString(html);
    QVERIFY(page.contains("<title>居民</title>"));
    QVERIFY(page.contains("<h1>乡簿系统 · 居民名单</h1>"));
    // The count is of records, not rows: the separator row is not counted.
    QVERIFY(page.contains("共 2 条"));
    QVERIFY(page.contains("<th>编号</th><th>姓名</th>"));
    // <, >, & and ' are all escaped, with the single quote written as &#39;.
    QVERIFY(page.contains("<td>&lt;b&gt;王&lt;/b&gt; &amp; &#39;x&#39;</td>"));
    QVERIFY(!page.contains("<b>王"));
    // Each separator row is printed once, with the sep class.
    QCOMPARE(page.count("class=\"sep\""), 1);
    QVERIFY(page.contains("onclick=\"window.print()\">打印</button>"));
    QVERIFY(page.contains("@media print { .no-print { display: none; } }"));
    QVERIFY(page.contains("font-family: \"Microsoft YaHei\", sans-serif"));
    // The title is escaped both in <title> and in the heading, hence two occurrences.
    QCOMPARE(QString::fromStdString(print_html("<x>", {}, {})).count("&lt;x&gt;"), 2);
    QCOMPARE(print_file_name("houses"), std::string("orvel_print_houses.html"));
  }
};

ORVEL_QT_TEST(ListDataTest);
#include "list_data_test.moc"
