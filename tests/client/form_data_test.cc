// What the register forms and household dialogs send or refuse, without a window: the resident
// body (the identity number's reading, a stored birth date kept on edit, the
// party rules, register fields left to the server), the household body with its allowance
// registers, the picker bodies, the wizards' plans and the batch reports.

#include <QTest>

#include "base/clock.h"
#include "base/id_card.h"
#include "client/core/forms/batch_summary.h"
#include "client/core/forms/condition_export.h"
#include "client/core/forms/household_save.h"
#include "client/core/forms/household_wizards.h"
#include "client/core/forms/register_pick.h"
#include "client/core/forms/resident_save.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using orvel::Json;

namespace {

// A valid number: born 1990-03-07, a man (odd 17th digit).
constexpr const char* kNumber = "110101199003070011";

// Calls the client's window-free form functions with entered values as JSON. It checks the body
// each returns, or its refusal text and the field that refusal names. entered_resident supplies a
// blank new head with no register ticked, which each case overrides. dumped turns a JSON value
// into its serialized text, so null, numbers and quoted strings compare distinctly. Data-driven
// cases fill rows in a _data slot that feed the slot of the same name, and no server or window
// takes part.
QString dumped(const Json& value) {
  return QString::fromStdString(value.dump());
}

// update replaces only the keys given, so each case states just what differs. id_card and
// household_id stay empty strings, as a blank form gives them.
Json entered_resident(Json changes) {
  Json entered = {{"name", "张三"},           {"id_card", ""},       {"gender", "未知"},
                  {"relation", "户主"},       {"household_id", ""},  {"is_veteran", false},
                  {"is_party_member", false}, {"is_disabled", false}};
  entered.update(changes);
  return entered;
}

}  // namespace

class FormDataTest : public QObject {
  Q_OBJECT

 private slots:
  void identity_number_reading() {
    IdReading valid = read_id_number(kNumber);
    QVERIFY(valid.valid);
    QCOMPARE(QString::fromStdString(valid.gender), QString("男"));
    QCOMPARE(QString::fromStdString(valid.birth_date), QString("1990-03-07"));
    // The expected age is computed from today's date, so the test holds whenever it runs.
    int age = orvel::full_years({1990, 3, 7}, orvel::today_local());
    QCOMPARE(QString::fromStdString(valid.age_line), QString("年龄：%1岁（1990-03-07）").arg(age));
    // Seventeen digits, one short, reads as invalid and gives the dash line.
    IdReading cut = read_id_number(std::string(kNumber).substr(0, 17));
    QVERIFY(!cut.valid);
    QCOMPARE(QString::fromStdString(cut.age_line), QString("年龄：—（证号无效或不完整）"));
  }

  // The number decides gender and birth date when it is valid; otherwise the chosen gender
  // stands and the birth date is the stored one (none for a new resident), never wiped.
  void resident_gender_and_birth_data() {
    QTest::addColumn<QString>("id_card");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("gender");
    QTest::addColumn<QString>("birth");
    // The number's male gender and 1990-03-07 override both the chosen female and the stored 1950
    // date.
    QTest::newRow("valid number") << kNumber << "女"
                                  << "1950-01-01"
                                  << "男"
                                  << "\"1990-03-07\"";
    // A new resident has no stored date, so an incomplete number sends null.
    QTest::newRow("new, incomplete") << QString(kNumber).left(17) << "女"
                                     << ""
                                     << "女"
                                     << "null";
    // On edit, an incomplete number keeps the stored date and the chosen gender.
    QTest::newRow("edit, incomplete") << QString(kNumber).left(17) << "女"
                                      << "1950-05-05"
                                      << "女"
                                      << "\"1950-05-05\"";
    QTest::newRow("edit, no number") << ""
                                     << "未知"
                                     << "1950-05-05"
                                     << "未知"
                                     << "\"1950-05-05\"";
  }
  void resident_gender_and_birth() {
    QFETCH(QString, id_card);
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    QFETCH(QString, gender);
    QFETCH(QString, birth);
    // The arguments are the entered values, the fetched branches (none here) and the stored birth
    // date.
    ResidentSave save = resident_save(
        entered_resident({{"id_card", id_card.toStdString()}, {"gender", chosen.toStdString()}}),
        Json::array(), stored.toStdString());
    QCOMPARE(QString::fromStdString(save.refusal), QString());
    QCOMPARE(QString::fromStdString(save.body["gender"].get<std::string>()), gender);
    QCOMPARE(dumped(save.body["birth_date"]), birth);
  }

  void resident_refusals_data() {
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("field");
    // A space followed by an ideographic space counts as a blank name.
    QTest::newRow("blank name") << R"({"name":" \u3000"})"
                                << "请填写姓名"
                                << "name";
    QTest::newRow("household id in words") << R"({"household_id":"三"})"
                                           << "户籍户ID请填写整数"
                                           << "household_id";
    // 1990.2.30 names no real day, so it is refused even though dotted dates are accepted
    // elsewhere.
    QTest::newRow("enlisted on no day")
        << R"({"is_veteran":true,"veteran_enlist_date":"1990.2.30"})"
        << "入伍时间请填写日期，如 1990-01-01"
        << "veteran_enlist_date";
    QTest::newRow("joined on no day") << R"({"is_party_member":true,"party_join_date":"七一"})"
                                      << "入党日期请填写日期，如 2001-07-01"
                                      << "party_join_date";
    QTest::newRow("subsidy in words")
        << R"({"is_disabled":true,"disability_nursing_amount":"八十"})"
        << "护理补贴请填写数字（元/月）"
        << "disability_nursing_amount";
    // A register not ticked cannot stop the save with what its hidden fields hold.
    QTest::newRow("unticked register") << R"({"veteran_enlist_date":"1990.2.30"})"
                                       << ""
                                       << "";
  }
  void resident_refusals() {
    QFETCH(QString, changes);
    QFETCH(QString, refusal);
    QFETCH(QString, field);
    ResidentSave save =
        resident_save(entered_resident(Json::parse(changes.toStdString())), Json::array(), "");
    QCOMPARE(QString::fromStdString(save.refusal), refusal);
    QCOMPARE(QString::fromStdString(save.refused_field), field);
    // A refusal comes with a null body, and a save without one comes with a body.
    QCOMPARE(save.body.is_null(), !refusal.isEmpty());
  }

  // A branch is kept only for the two member statuses, with the id of a fetched branch of
  // that name; a non-member sends every party field cleared.
  void party_fields_data() {
    QTest::addColumn<QString>("changes");
    QTest::addColumn<QString>("sent");
    // 第一支部 matches the fetched branch with id 7, so its id is filled in.
    QTest::newRow("member of a fetched branch")
        << R"({"is_party_member":true,"party_status":"预备党员","party_branch":"第一支部"})"
        << R"({"party_branch":"第一支部","party_branch_id":7,"party_status":"预备党员"})";
    // A typed name is trimmed and, matching no fetched branch, gets a null id.
    QTest::newRow("a branch typed")
        << R"({"is_party_member":true,"party_status":"正式党员","party_branch":" 新支部 "})"
        << R"({"party_branch":"新支部","party_branch_id":null,"party_status":"正式党员"})";
    // An activist keeps no branch, even when one was chosen before.
    QTest::newRow("activist with a branch chosen before")
        << R"({"is_party_member":true,"party_status":"入党积极分子","party_branch":"第一支部"})"
        << R"({"party_branch":"","party_branch_id":null,"party_status":"入党积极分子"})";
    // The combo's placeholder entry counts as no branch.
    QTest::newRow("no branch chosen")
        << R"({"is_party_member":true,"party_status":"正式党员","party_branch":"（请选择党支部）"})"
        << R"({"party_branch":"","party_branch_id":null,"party_status":"正式党员"})";
    // An empty status on a member is sent as 正式党员, and the branch is kept.
    QTest::newRow("empty status")
        << R"({"is_party_member":true,"party_status":"","party_branch":"第一支部"})"
        << R"({"party_branch":"第一支部","party_branch_id":7,"party_status":"正式党员"})";
    QTest::newRow("not a member")
        << R"({"is_party_member":false,"party_status":"正式党员","party_branch":"第一支部"})"
        << R"({"party_branch":"","party_branch_id":null,"party_status":""})";
  }
  void party_fields() {
    QFETCH(QString, changes);
    QFETCH(QString, sent);
    // Branches as the branch list would fetch them. Only the name is used to find the id.
    const Json branches = Json::parse(R"([{"id":7,"name":"第一支部"},{"id":8,"name":"第二支部"}])");
    Json entered = entered_resident(Json::parse(changes.toStdString()));
    // Given in dotted form. Members get it as 2001-07-01, and non-members get null.
    entered["party_join_date"] = "2001.7.1";
    ResidentSave save = resident_save(entered, branches, "");
    QCOMPARE(QString::fromStdString(save.refusal), QString());
    Json party = Json::object();
    // Only the three party keys are copied into a fresh object for comparison, so other body keys
    // cannot spoil the match.
    for (const char* key : {"party_branch", "party_branch_id", "party_status"}) {
      party[key] = save.body[key];
    }
    QCOMPARE(dumped(party), QString::fromStdString(Json::parse(sent.toStdString()).dump()));
    bool member = save.body["is_party_member"].get<bool>();
    QCOMPARE(dumped(save.body["party_join_date"]), QString(member ? "\"2001-07-01\"" : "null"));
  }

  // The section sends what it shows; what it does not show (register remarks, the party's
  // other dates) is left out, so the server keeps it.
  void registers_send_what_they_show() {
    Json entered = entered_resident({{"is_veteran", true},
                                     {"veteran_service_status", "现役"},
                                     {"veteran_enlist_date", "1988.9.1"},
                                     {"veteran_discharge_date", ""},
                                     {"is_disabled", true},
                                     {"disability_nursing_amount", " 80 "},
                                     {"disability_living_amount", ""}});
    ResidentSave save = resident_save(entered, Json::array(), "");
    QCOMPARE(QString::fromStdString(save.refusal), QString());
    const Json& body = save.body;
    // The entered 现役 is sent as 退役军人.
    QCOMPARE(dumped(body["veteran_service_status"]), QString("\"退役军人\""));
    // 1988.9.1 becomes 1988-09-01, and an empty discharge date becomes null.
    QCOMPARE(dumped(body["veteran_enlist_date"]), QString("\"1988-09-01\""));
    QCOMPARE(dumped(body["veteran_discharge_date"]), QString("null"));
    // The padded " 80 " is sent as 80, and an empty living amount as 0.
    QCOMPARE(body["disability_nursing_amount"].get<double>(), 80.0);
    QCOMPARE(body["disability_living_amount"].get<double>(), 0.0);
    for (const char* hidden : {"veteran_remark", "party_remark", "party_apply_date",
                               "party_activist_date", "disability_remark"}) {
      QVERIFY2(!body.contains(hidden), hidden);
    }
  }

  void record_to_form_values() {
    Json item = Json::parse(
        R"({"id":5,"name":"李四","gender":"男","relation":"长子","household_id":3,
            "birth_date":"1960-01-02","phone":"138"})");
    Json specials = Json::parse(
        R"({"veteran":{"service_status":"","enlist_date":"1978-03-01","remark":"老兵"},
            "party_member":{"party_branch_id":7,"party_branch":"第一支部","join_date":"1985-07-01",
                            "duty":"委员","party_status":""}})");
    // specials holds the register rows. An empty service_status reads as 退役军人 and an empty
    // party_status as 正式党员. The party row's join_date and duty become party_join_date and
    // party_duty.
    Json values = resident_form_values(item, specials);
    QCOMPARE(dumped(values["household_id"]), QString("3"));
    QCOMPARE(dumped(values["birth_date"]), QString("\"1960-01-02\""));
    QCOMPARE(values["is_veteran"].get<bool>(), true);
    // specials has no disability row, so is_disabled is false.
    QCOMPARE(values["is_disabled"].get<bool>(), false);
    QCOMPARE(dumped(values["veteran_service_status"]), QString("\"退役军人\""));
    QCOMPARE(dumped(values["veteran_enlist_date"]), QString("\"1978-03-01\""));
    QCOMPARE(dumped(values["party_status"]), QString("\"正式党员\""));
    QCOMPARE(dumped(values["party_join_date"]), QString("\"1985-07-01\""));
    QCOMPARE(dumped(values["party_duty"]), QString("\"委员\""));
    QCOMPARE(dumped(values["party_branch_id"]), QString("7"));
  }

  void household_body_and_registers() {
    Json entered = {{"household_no", " A-9 "},
                    {"head_name", "王五"},
                    {"land_area", ""},
                    {"house_id", ""},
                    {"remark", ""},
                    {"group", "3 · 一组"},
                    {"is_dibao", true},
                    {"dibao_id_card", ""},
                    {"dibao_member_count", ""},
                    {"dibao_monthly_amount", "512.5"},
                    {"dibao_start_date", "2024.3.1"},
                    {"is_tekun", false},
                    {"tekun_monthly_amount", "很多"}};
    // Only the ticked dibao register yields a row. The unticked tekun's unparseable amount neither
    // refuses the save nor adds a row.
    HouseholdSave save = household_save(entered);
    QCOMPARE(QString::fromStdString(save.refusal), QString());
    QCOMPARE(dumped(save.body["household_no"]), QString("\"A-9\""));
    // An empty land area is sent as 0 and an empty house_id as null. The choice "3 · 一组" gives
    // group id 3.
    QCOMPARE(dumped(save.body["land_area"]), QString("0"));
    QCOMPARE(dumped(save.body["house_id"]), QString("null"));
    QCOMPARE(dumped(save.body["group_id"]), QString("3"));
    QCOMPARE(save.registers.size(), size_t{1});
    QCOMPARE(QString::fromStdString(save.registers[0].first), QString("dibao_households"));
    const Json& row = save.registers[0].second;
    // An empty member count becomes 1, the start date is normalized, and head_name comes from the
    // household body.
    QCOMPARE(dumped(row["member_count"]), QString("1"));
    QCOMPARE(row["monthly_amount"].get<double>(), 512.5);
    QCOMPARE(dumped(row["start_date"]), QString("\"2024-03-01\""));
    QCOMPARE(dumped(row["head_name"]), QString("\"王五\""));

    // Each case puts one bad value into an otherwise valid entry and expects the refusal to name
    // that very key.
    struct Case {
      const char* key;
      const char* typed;
      const char* refusal;
    };
    for (const Case& c :
         {Case{"land_area", "两亩", "户主耕地面积请填写数字（亩）"},
          Case{"house_id", "1.5", "房屋ID请填写整数"},
          Case{"dibao_member_count", "三", "保障人数请填写整数"},
          Case{"dibao_start_date", "2024.2.30", "开始日期请填写日期，如 2024-01-01"}}) {
      Json bad = entered;
      bad[c.key] = c.typed;
      HouseholdSave refused = household_save(bad);
      QCOMPARE(QString::fromStdString(refused.refusal), QString(c.refusal));
      QCOMPARE(QString::fromStdString(refused.refused_field), QString(c.key));
    }
  }

  void group_choices_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("id");
    // An id before " · " or a bare number is used. No group, a bare name and the zero entry give
    // null.
    QTest::newRow("no group") << "未分组"
                              << "null";
    QTest::newRow("an entry") << "12 · 二组"
                              << "12";
    QTest::newRow("a typed id") << " 7 "
                                << "7";
    QTest::newRow("a typed name") << "二组"
                                  << "null";
    QTest::newRow("zero") << "0 · 无"
                          << "null";
  }
  void group_choices() {
    QFETCH(QString, choice);
    QFETCH(QString, id);
    QCOMPARE(dumped(group_choice_id(choice.toStdString())), id);
  }

  void land_areas() {
    // An empty area counts as 0, and a negative or worded one is refused.
    QCOMPARE(land_area("").value, 0.0);
    QCOMPARE(land_area(" 2.5 ").value, 2.5);
    QCOMPARE(QString::fromStdString(land_area("-0.1").refusal), QString("面积不能为负"));
    QCOMPARE(QString::fromStdString(land_area("两亩").refusal), QString("面积请填写数字（亩）"));
    // shortest_number drops trailing zeros from numbers and numeric strings alike, and a null
    // gives 0.
    QCOMPARE(QString::fromStdString(shortest_number(Json(3.0))), QString("3"));
    QCOMPARE(QString::fromStdString(shortest_number(Json(2.5))), QString("2.5"));
    QCOMPARE(QString::fromStdString(shortest_number(Json("3.000000"))), QString("3"));
    QCOMPARE(QString::fromStdString(shortest_number(Json())), QString("0"));
  }

  void picker_bodies() {
    Json resident = Json::parse(
        R"({"id":4,"name":"赵六","id_card":"X1","phone":"139","gender":"","address":""})");
    // The body takes the resident's own fields. An empty gender becomes 未知, 老兵 becomes 退役军人, an
    // empty enlist date becomes null, and the merit text is trimmed.
    RegisterJoin veteran = resident_register_body(
        "veterans", resident,
        {{"service_status", "老兵"}, {"enlist_date", ""}, {"merit_info", " 三等功 "}});
    QCOMPARE(dumped(veteran.body),
             QString::fromStdString(
                 Json::parse(
                     R"({"resident_id":4,"name":"赵六","id_card":"X1","phone":"139","gender":"未知",
                     "address":"","service_status":"退役军人","enlist_date":null,
                     "merit_info":"三等功"})")
                     .dump()));

    // Empty identity number, phone, address and count typed keep the household's own.
    Json household = Json::parse(
        R"({"id":9,"head_name":"钱七","id_card":"Y9","phone":"137","house_address":"东村1号",
            "address":"旧址","member_count":4})");
    // Empty typed fields fall back to the household, and the address comes from house_address, not
    // address. An empty amount gives 0 and an empty start date null.
    RegisterJoin dibao = household_register_body(household, {{"id_card", ""},
                                                             {"phone", ""},
                                                             {"member_count", ""},
                                                             {"category", "A类"},
                                                             {"monthly_amount", ""},
                                                             {"start_date", ""},
                                                             {"address", ""}});
    QCOMPARE(dumped(dibao.body),
             QString::fromStdString(
                 Json::parse(
                     R"({"household_id":9,"head_name":"钱七","id_card":"Y9","phone":"137",
                     "address":"东村1号","member_count":4,"category":"A类","monthly_amount":0,
                     "start_date":null})")
                     .dump()));
    // A worded monthly amount alone is enough to refuse.
    QCOMPARE(QString::fromStdString(
                 household_register_body(household, {{"monthly_amount", "很多"}}).refusal),
             QString("金额请填写数字"));
  }

  void wizard_plans() {
    Json members = Json::parse(
        R"([{"id":1,"name":"张大","relation":"户主","life_status":"在世"},
            {"id":2,"name":"张妻","relation":"","life_status":""},
            {"id":3,"name":"张老","relation":"父亲","life_status":"去世"}])");
    // The member marked 去世 is dropped. An empty life_status counts as living.
    auto living = living_members(members);
    QCOMPARE(living.size(), size_t{2});
    // Here default_member picks index 1, 张妻, rather than the head.
    QCOMPARE(default_member(living), size_t{1});
    // An empty relation shows as "-".
    QCOMPARE(QString::fromStdString(member_choice_text(living[1])), QString("#2 张妻（-）"));

    Json preview = Json::parse(
        R"({"linked_count":1,"needs_confirm_count":1,"items":[
            {"id":2,"name":"张妻","current_relation":"妻","suggested_relation":"户主","is_new_head":true},
            {"id":1,"name":"张大","current_relation":"户主","suggested_relation":"夫","needs_confirm":true},
            {"id":4,"name":"张小","current_relation":"子","suggested_relation":"子","source":"link"}]})");
    QCOMPARE(QString::fromStdString(head_preview_summary(preview)),
             QString("关系预览：有绑定可推算 1 人，待确认 1 人（可改）"));
    QCOMPARE(QString::fromStdString(head_preview_line(preview["items"][1])),
             QString("张大　原:户主　[待确认]"));
    QCOMPARE(QString::fromStdString(head_preview_line(preview["items"][2])),
             QString("张小　原:子　[link]"));
    // The empty old-head relation is sent as 家属, and the empty override for id 4 is dropped.
    // expected_plan lists each preview item with its suggested relation, in preview order.
    Json body = head_change_body(2, "", "改户主", true, {{1, "丈夫"}, {4, ""}}, preview);
    QCOMPARE(dumped(body),
             QString::fromStdString(
                 Json::parse(
                     R"({"new_head_resident_id":2,"old_head_relation":"家属","detail":"改户主",
                     "recalc_from_links":true,"relation_overrides":{"1":"丈夫"},
                     "expected_plan":[{"id":2,"relation":"户主"},{"id":1,"relation":"夫"},
                                      {"id":4,"relation":"子"}]})")
                     .dump()));

    QCOMPARE(QString::fromStdString(split_candidate_text(
                 Json{{"name", "张小"}, {"relation", "子"}, {"reason", "子女"}})),
             QString("张小（子）　·子女"));
    // The chosen id 2 is appended when missing and not repeated when already present.
    QCOMPARE(split_take_ids({4, 5}, 2), (std::vector<long long>{4, 5, 2}));
    QCOMPARE(split_take_ids({2, 5}, 2), (std::vector<long long>{2, 5}));
  }

  // The condition export adds its bounds to the list's filters and replaces the list's own.
  void condition_exports() {
    const Params list = {{"q", "张"},      {"page", "3"},           {"page_size", "200"},
                         {"gender", "男"}, {"life_status", "在世"}, {"age_min", "60"},
                         {"age_max", "70"}};
    // Padded 80 is trimmed and the empty maximum is dropped. The rule becomes age_mode full and 全部
    // replaces the list's life_status. Paging resets to page 1 of 5000, and the list's own age
    // bounds are not sent.
    ConditionExport chosen = condition_export({{"age_min", " 80 "},
                                               {"age_max", ""},
                                               {"age_rule", "足月（满周岁）"},
                                               {"life_status", "全部"}},
                                              list);
    // A missing bound shows as * in the file name.
    QCOMPARE(QString::fromStdString(chosen.file_name), QString("居民_80~*岁_足月.xlsx"));
    const Params sent = {{"q", "张"},           {"gender", "男"},        {"page", "1"},
                         {"page_size", "5000"}, {"life_status", "全部"}, {"age_mode", "full"},
                         {"age_min", "80"}};
    QCOMPARE(chosen.params, sent);
    ConditionExport by_year =
        condition_export({{"age_min", ""}, {"age_max", ""}, {"age_rule", "按年份"}}, {});
    QCOMPARE(QString::fromStdString(by_year.file_name), QString("居民_*~*岁_按年份.xlsx"));
    QCOMPARE(QString::fromStdString(condition_export({{"age_min", "八十"}}, list).refusal),
             QString("年龄下限请填数字"));
    // A fractional 9.5 is refused as an upper limit.
    QCOMPARE(QString::fromStdString(condition_export({{"age_max", "9.5"}}, list).refusal),
             QString("年龄上限请填数字"));
  }

  void batch_reports() {
    Json errors = Json::array();
    // Ten errors with ids 1 to 10.
    for (int i = 1; i <= 10; ++i) errors.push_back(Json{{"id", i}, {"error", "不存在"}});
    Json moved = {{"success", 2}, {"failed", 10}, {"errors", errors}};
    QStringList lines = QString::fromStdString(batch_move_summary(moved)).split('\n');
    // Nine lines: the count line and the first eight errors, so #9 and #10 are left out.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines.first(), QString("成功 2，失败 10"));
    QCOMPARE(lines.last(), QString("#8 不存在"));

    Json deceased = Json::parse(
        R"({"success":2,"failed":1,"errors":[{"id":9,"error":"已登记去世"}],
            "warn_heads":[{"id":1,"name":"张大","household_id":3},
                          {"id":5,"name":"李二","household_id":4}]})");
    // The former heads are named with their household ids, then a reminder line, before the error
    // lines.
    QCOMPARE(
        QString::fromStdString(batch_decease_summary(deceased)),
        QString("成功 2，失败 1\n原户主：张大(户#3)、李二(户#4)\n请及时做户主变更\n#9 已登记去世"));
  }
};

ORVEL_QT_TEST(FormDataTest);
#include "form_data_test.moc"
