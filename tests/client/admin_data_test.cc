// What the administrator's pages, the team rosters and the party page send, refuse and show,
// without a window: the security status line (this PC's encryption only for its own server),
// backup sizes and the typed confirmations, where a remembered password may go, the village
// save, the account bodies (passwords as typed), the cadre choices, and the team and party
// bodies.

#include <QTest>

#include "client/core/admin/account_forms.h"
#include "client/core/admin/security_text.h"
#include "client/core/admin/server_place.h"
#include "client/core/admin/village_form.h"
#include "client/core/api.h"
#include "client/core/party/party_forms.h"
#include "client/core/teams/team_forms.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using orvel::Json;

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8, so the Chinese texts
// returned by the form functions compare equal to the QString literals below.
QString q(const std::string& text) {
  return QString::fromStdString(text);
}

// Compares JSON through its dump text, so every expected body string below pins down both the key
// order and the number formatting that dump emits, not just the set of keys.
QString dumped(const Json& value) {
  return QString::fromStdString(value.dump());
}

}  // namespace

// Every slot calls the form and text functions directly with hand-built Json and checks the
// strings and bodies they return; no server, database or widget is involved.
class AdminDataTest : public QObject {
  Q_OBJECT

 private slots:
  // The line never mixes this PC's encryption into the status of another PC's server.
  void the_status_line() {
    // Case one: the must-change flag is true, the last backup is empty and encryption is on. These
    // show as 是（请立即修改）, 无 and 已开启.
    Json status = {{"must_change_password", true},
                   {"jwt_customized", false},
                   {"last_backup_at", ""},
                   {"backup_interval_hours", 24}};
    QCOMPARE(q(security_status_line(status, true)),
             QString("弱密码提醒：是（请立即修改）　　JWT已自定义：否（使用环境变量）　　库加密：已"
                     "开启　　上次备份：无　　自动间隔：24 小时"));
    status = {{"must_change_password", false},
              {"jwt_customized", true},
              {"last_backup_at", "2024-05-01 08:00:00"},
              {"backup_interval_hours", 12}};
    // With std::nullopt for encryption, the 库加密 segment is left out entirely, not shown as 未开启;
    // the expected line goes straight from JWT to the last backup.
    QCOMPARE(q(security_status_line(status, std::nullopt)),
             QString("弱密码提醒：否　　JWT已自定义：是　　上次备份：2024-05-01 08:00:00　　自动间"
                     "隔：12 小时"));
    QVERIFY(q(security_status_line(status, false)).contains("库加密：未开启"));
  }

  void backup_cells() {
    // Sizes are always given in KB with one decimal. For example, 1536 / 1024 = 1.5, and 10 MiB
    // stays 10240.0 KB rather than switching to MB.
    QCOMPARE(q(backup_size_text(1536)), QString("1.5 KB"));
    QCOMPARE(q(backup_size_text(0)), QString("0.0 KB"));
    QCOMPARE(q(backup_size_text(10 * 1024 * 1024)), QString("10240.0 KB"));
    QCOMPARE(q(backup_encrypted_text(true)), QString("是"));
    QCOMPARE(q(backup_encrypted_text(false)), QString("旧"));
    // The extension comes back lower-cased, so .OBAK and .obak are treated alike.
    QCOMPARE(q(backup_extension("orvel_backup_1.OBAK")), QString(".obak"));
    QCOMPARE(q(backup_extension("orvel_backup_1.zip")), QString(".zip"));
  }

  // Passwords are counted as typed: blanks are characters, and nothing is trimmed away.
  void refusals_before_sending_data() {
    // QtTest pairs this _data slot with refusals_before_sending by name. Each row calls the
    // refusal function here and stores its string; the test slot then only compares the stored
    // strings.
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("expected");
    // Each row holds the refusal already computed and the text expected; an empty expected string
    // means the input is accepted.
    auto row = [](const char* name, const std::string& refusal, const char* expected) {
      QTest::newRow(name) << q(refusal) << QString(expected);
    };
    row("backup short", backup_password_refusal("12345", "12345"), "备份密码至少 6 位");
    row("backup mismatch", backup_password_refusal("123456", "123457"), "两次密码不一致");
    // A trailing blank makes the two entries differ, because the passwords are compared untrimmed.
    row("backup blank-edged differs", backup_password_refusal("123456 ", "123456"),
        "两次密码不一致");
    // Six Chinese characters meet the six-character minimum and match, so there is no refusal.
    row("backup ok", backup_password_refusal("密码六个字呀", "密码六个字呀"), "");
    row("restore short", restore_refusal("12345", "恢复备份"), "请填写备份密码（至少 6 位）");
    row("restore two characters", restore_refusal("123456", "恢复"), "请输入「恢复备份」四字确认");
    // The confirmation word surrounded by blanks is accepted, so unlike the password it is
    // compared after trimming.
    row("restore ok", restore_refusal("123456", " 恢复备份 "), "");
    row("clearing unconfirmed", clearing_refusal("清空", false, ""),
        "请输入「清空数据库」四字确认");
    row("clearing backup short", clearing_refusal("清空数据库", true, "12345"),
        "勾选备份时请填写至少 6 位备份密码");
    // Without the backup box ticked, the empty backup password is not checked.
    row("clearing without backup", clearing_refusal("清空数据库", false, ""), "");
    row("upload short", upload_refusal("12345"), "密码至少 6 位");
  }
  // QFETCH looks up the columns by the names given to addColumn, so the two must stay spelled
  // alike.
  void refusals_before_sending() {
    QFETCH(QString, refusal);
    QFETCH(QString, expected);
    QCOMPARE(refusal, expected);
  }

  void result_texts() {
    // A null safety_backup is shown as 无, and an empty exported_at below as -.
    QCOMPARE(q(restore_done_text({{"restored_from", "b.obak"}, {"safety_backup", nullptr}})),
             QString("已恢复\n来源：b.obak\n安全备份：无"));
    QCOMPARE(q(clearing_done_text({{"msg", "已清空业务数据"}, {"backup_name", "c.obak"}})),
             QString("已清空业务数据\n备份文件：c.obak"));
    QCOMPARE(q(upload_done_text({{"name", "u.obak"}, {"exported_at", ""}, {"table_count", 7}})),
             QString("已上传：u.obak\n导出时间：-\n表数量：7"));
    // A skipped run reports the last backup time; a run that was not skipped reports the new file
    // name.
    QCOMPARE(q(auto_backup_result_text({{"skipped", true}, {"last_backup_at", "2024-05-01"}})),
             QString("未到间隔，跳过。上次：2024-05-01"));
    QCOMPARE(q(auto_backup_result_text({{"skipped", false}, {"name", "a.obak"}})),
             QString("已自动加密备份：a.obak"));
  }

  // A remembered password stays on this PC unless the way to the server is encrypted or
  // never leaves the machine.
  void where_a_remembered_password_may_go_data() {
    // The rows tie is_own_server and the auto-backup refusal together. Only plain http to another
    // machine is refused.
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("refused");
    QString own = q(local_api_url());
    QTest::newRow("own server") << own << true << false;
    QTest::newRow("own by name") << QString(own).replace("127.0.0.1", "localhost") << true << false;
    // Another loopback port is not this PC's server, but it is still not refused, since the
    // traffic never leaves the machine.
    QTest::newRow("other loopback port") << "http://127.0.0.1:1" << false << false;
    QTest::newRow("office PC over http") << "http://192.168.1.20:8088" << false << true;
    // The same office PC over https is allowed, while over http (row above) it is refused.
    QTest::newRow("office PC over https") << "https://192.168.1.20:8443" << false << false;
    QTest::newRow("by name over http") << "http://server.example:8088" << false << true;
  }
  void where_a_remembered_password_may_go() {
    QFETCH(QString, base);
    QFETCH(bool, own);
    QFETCH(bool, refused);
    // A non-empty refusal string means the remembered password may not be sent to that base.
    QCOMPARE(is_own_server(base.toStdString()), own);
    QCOMPARE(!auto_backup_refusal(base.toStdString()).empty(), refused);
  }

  void village_saves_data() {
    // The five strings are passed to village_save in this order: name, code, lat, lng, intro.
    QTest::addColumn<QStringList>("fields");  // name, code, lat, lng, intro
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("body");
    // When a save is refused, the body is left as a null Json, which dumps as "null".
    QTest::newRow("no name") << QStringList{" ", "", "", "", ""} << "请填写村名"
                             << "null";
    // A latitude without a longitude is refused, just like a non-numeric longitude.
    QTest::newRow("latitude alone")
        << QStringList{"青山村", "", "28.1", "", ""} << "村委会经纬度格式不正确"
        << "null";
    QTest::newRow("not a number") << QStringList{"青山村", "", "28.1", "东经", ""}
                                  << "村委会经纬度格式不正确"
                                  << "null";
    // Every text is trimmed, including the intro's trailing newline. Lat and lng that are empty
    // after trimming (" " counts) are sent as JSON null, which clears the position.
    QTest::newRow("both empty clear")
        << QStringList{" 青山村 ", " 430100 ", "", " ", "  概况 \n"} << ""
        << R"({"village_name":"青山村","village_code":"430100","village_intro":"概况","office_lat":null,"office_lng":null})";
    // The padded " 28.5" and "112.25 " are parsed into JSON numbers 28.5 and 112.25, not sent as
    // strings.
    QTest::newRow("position")
        << QStringList{"青山村", "", " 28.5", "112.25 ", ""} << ""
        << R"({"village_name":"青山村","village_code":"","village_intro":"","office_lat":28.5,"office_lng":112.25})";
  }
  void village_saves() {
    QFETCH(QStringList, fields);
    QFETCH(QString, refusal);
    QFETCH(QString, body);
    VillageSave save = orvel::client::village_save(
        {fields[0].toStdString(), fields[1].toStdString(), fields[2].toStdString(),
         fields[3].toStdString(), fields[4].toStdString()});
    QCOMPARE(q(save.refusal), refusal);
    QCOMPARE(dumped(save.body), body);
  }

  void village_preview_line() {
    // An empty display_title falls back to the default system title.
    QCOMPARE(q(village_preview(Json{{"display_title", ""}})), QString("预览：乡簿系统"));
    // The code is shown in parentheses. The position is left out when either coordinate is null.
    QCOMPARE(q(village_preview(Json{{"display_title", "青山村"},
                                    {"village_code", "4301"},
                                    {"office_lat", 28.5},
                                    {"office_lng", nullptr}})),
             QString("预览：青山村（编码 4301）"));
    QCOMPARE(q(village_preview(
                 Json{{"display_title", "青山村"}, {"office_lat", 28.5}, {"office_lng", 112.25}})),
             QString("预览：青山村 · 村委会 28.5, 112.25"));
  }

  // The username is trimmed but the password " pass word " is sent with its blanks. The role text
  // 只读 becomes "viewer".
  void new_account_body() {
    Json fields = {{"username", " clerk1 "}, {"password", " pass word "},  {"display_name", ""},
                   {"role", "只读"},         {"is_reimburse_clerk", true}, {"portal_pin", "123"}};
    // A clerk with the three-character PIN "123" is refused before anything is sent.
    QCOMPARE(q(new_account(fields, 0).refusal), QString("报账员必须设置二次密码（至少4位）"));
    fields["portal_pin"] = " 1234";
    // The PIN " 1234" is five characters as typed, so it passes and is sent untrimmed. Cadre id 7
    // is added as committee_member_id.
    AccountSave clerk = new_account(fields, 7);
    QCOMPARE(q(clerk.refusal), QString());
    QCOMPARE(dumped(clerk.body),
             QString(R"({"username":"clerk1","password":" pass word ","display_name":"",)"
                     R"("role":"viewer","is_reimburse_clerk":true,"committee_member_id":7,)"
                     R"("portal_pin":" 1234"})"));
    fields["is_reimburse_clerk"] = false;
    fields["portal_pin"] = "";
    // A non-clerk with an empty PIN and cadre id 0 gets neither a portal_pin key nor a
    // committee_member_id key in the body.
    AccountSave plain = new_account(fields, 0);
    QCOMPARE(q(plain.refusal), QString());
    QVERIFY(!plain.body.contains("portal_pin"));
    QVERIFY(!plain.body.contains("committee_member_id"));
    // A label carrying extra text still maps to admin, and unknown text such as 访客 falls back to
    // staff.
    QCOMPARE(q(role_of_text("管理员（全部权限）")), QString("admin"));
    QCOMPARE(q(role_of_text("录入员")), QString("staff"));
    QCOMPARE(q(role_of_text("访客")), QString("staff"));
  }

  void clerk_rights_and_password_reset() {
    // The first two calls are refused for a two-character PIN and for an empty PIN. When the third
    // argument is true, an empty PIN is accepted and simply left out of the body.
    QCOMPARE(q(clerk_rights(true, "12", true).refusal), QString("二次密码至少4位"));
    QCOMPARE(q(clerk_rights(true, "", false).refusal), QString("设为报账员时请填写二次密码"));
    QCOMPARE(dumped(clerk_rights(true, "", true).body), QString(R"({"is_reimburse_clerk":true})"));
    // Even when clearing clerk rights, a typed PIN is still sent.
    QCOMPARE(dumped(clerk_rights(false, "4321", false).body),
             QString(R"({"is_reimburse_clerk":false,"portal_pin":"4321"})"));
    QCOMPARE(q(password_reset("12345").refusal), QString("密码至少6位"));
    // "  1234" counts as six characters with its leading blanks, so it is accepted and sent
    // unchanged.
    QCOMPARE(dumped(password_reset("  1234").body), QString(R"({"password":"  1234"})"));
    // status_toggle flips a status of 1 to 0 and a status of 0 to 1.
    QCOMPARE(dumped(status_toggle({{"status", 1}})), QString(R"({"status":0})"));
    QCOMPARE(dumped(status_toggle({{"status", 0}})), QString(R"({"status":1})"));
  }

  // Each cadre once, by team order, without those already bound; labels by team and role.
  void cadre_choices_of_the_teams() {
    // Cadre id 1 appears in two teams, id 2 is bound, the third team is empty, and id 3 has no
    // name. This exercises deduplication, exclusion and the id fallback.
    std::vector<std::vector<Json>> teams = {
        {{{"id", 1},
          {"name", "王书记"},
          {"role_title", "村党组织书记"},
          {"team_type", "committee"}},
         {{"id", 2}, {"name", "李委员"}, {"role_title", ""}, {"team_type", ""}}},
        {{{"id", 3}, {"name", ""}, {"role_title", "第一书记"}, {"team_type", "stationed"}},
         {{"id", 1},
          {"name", "王书记"},
          {"role_title", "村党组织书记"},
          {"team_type", "committee"}}},
        {},
        {{{"id", 4}, {"name", "赵网格"}, {"role_title", "网格长"}, {"team_type", "grid"}},
         {{"id", 5}, {"name", "钱某"}, {"role_title", "成员"}, {"team_type", "other"}}}};
    // The second argument holds the ids already bound, so 李委员 (id 2) is dropped.
    std::vector<CadreChoice> choices = cadre_choices(teams, {2});
    QStringList labels;
    for (const auto& choice : choices) labels << q(choice.label);
    // Team types map to prefixes: committee gives 村委, stationed gives 驻村, grid gives 网格员 and other
    // gives 村干部. The nameless cadre id 3 is labelled #3.
    QCOMPARE(labels, (QStringList{"（不绑定）", "村委·村党组织书记 王书记", "驻村·第一书记 #3",
                                  "网格员·网格长 赵网格", "村干部·成员 钱某"}));
    // Index 2, because index 0 is the unbound entry.
    QCOMPARE(choices[2].id, 3LL);
    // cadre_name_of returns the text after the label's space.
    QCOMPARE(q(cadre_name_of("村委·村党组织书记 王书记")), QString("王书记"));
    // Without a role_title the label has no "·" part; finance maps to 理财.
    QCOMPARE(q(cadre_label({{"id", 9}, {"name", "周某"}, {"team_type", "finance"}})),
             QString("理财 周某"));
  }

  void account_row_texts() {
    Json account = {
        {"is_reimburse_clerk", 1}, {"has_portal_pin", 0}, {"status", 0}, {"cadre_label", ""}};
    QCOMPARE(q(clerk_text(account)), QString("是"));
    QCOMPARE(q(pin_text(account)), QString("未设"));
    QCOMPARE(q(status_text(account)), QString("停用"));
    // An empty cadre_label is shown as an em dash.
    QCOMPARE(q(bound_cadre_text(account)), QString("—"));
  }

  void team_member_bodies() {
    const TeamInfo& grid = team_info("grid");
    Json resident = {{"id", 12}, {"name", "孙网格"}, {"address", "一组3号"}};
    Json fields = {{"role_title", ""}, {"duty_desc", " 巡查 "}, {"term_start", "2024.1.2"},
                   {"term_end", ""},   {"address", ""},         {"remark", ""}};
    QCOMPARE(q(new_member(grid, nullptr, fields, std::nullopt).refusal), QString("请先选择居民"));
    // The empty role_title takes the grid default 网格员, and the duty is trimmed. "2024.1.2" is
    // normalised to "2024-01-02", the empty term_end becomes null, and the empty address is filled
    // from the resident. A nullopt grid gives grid_id null.
    MemberSave added = new_member(grid, &resident, fields, std::nullopt);
    QCOMPARE(
        dumped(added.body),
        QString(R"({"resident_id":12,"role_title":"网格员","duty_desc":"巡查","team_type":"grid",)"
                R"("term_start":"2024-01-02","term_end":null,"address":"一组3号","remark":"",)"
                R"("is_current":true,"grid_id":null})"));
    fields["term_end"] = "明年";
    // An end date that cannot be read as a date is refused.
    QVERIFY(!new_member(grid, &resident, fields, 3).refusal.empty());

    QCOMPARE(q(new_outside_cadre({{"name", " "}}).refusal), QString("请填写姓名"));
    MemberSave outsider =
        new_outside_cadre({{"name", "周队长"}, {"gender", ""}, {"role_title", ""}});
    // A blank gender becomes 未知, a blank role becomes 驻村干部, and the team type is always stationed.
    QCOMPARE(dumped(outsider.body["gender"]), dumped(Json("未知")));
    QCOMPARE(dumped(outsider.body["role_title"]), dumped(Json("驻村干部")));
    QCOMPARE(dumped(outsider.body["team_type"]), dumped(Json("stationed")));

    // An outsider keeps name, gender and phone in his edit; a resident's copies are not sent.
    const TeamInfo& stationed = team_info("stationed");
    Json edit = {{"name", "周队长"}, {"gender", "男"}, {"phone", "139"}, {"role_title", "辅警"}};
    Json stored_outsider = {{"id", 4}, {"resident_id", nullptr}, {"is_current", 0}};
    // An outsider (null resident_id) keeps the name from the edit, and the stored is_current 0 is
    // sent as false.
    MemberSave edited = edited_member(stationed, stored_outsider, edit, std::nullopt);
    QCOMPARE(dumped(edited.body["name"]), dumped(Json("周队长")));
    QCOMPARE(dumped(edited.body["is_current"]), dumped(Json(false)));
    Json stored_resident = {{"id", 5}, {"resident_id", 12}, {"is_current", 1}};
    // A resident-linked member has no name key sent, but its resident_id 12 is carried over.
    MemberSave kept = edited_member(stationed, stored_resident, edit, std::nullopt);
    QVERIFY(!kept.body.contains("name"));
    QCOMPARE(dumped(kept.body["resident_id"]), dumped(Json(12)));
    // A grid worker edited to no grid is saved with a null grid.
    MemberSave ungridded = edited_member(grid, stored_resident, edit, std::nullopt);
    QVERIFY(ungridded.body.contains("grid_id") && ungridded.body["grid_id"].is_null());

    // Toggling turns is_current 1 into false. A grid_id of 0 and an empty term_start are both sent
    // as null.
    Json toggled = toggled_member({{"id", 5},
                                   {"resident_id", 12},
                                   {"is_current", 1},
                                   {"grid_id", 0},
                                   {"term_start", ""},
                                   {"name", "孙网格"}});
    QCOMPARE(dumped(toggled["is_current"]), dumped(Json(false)));
    QVERIFY(toggled["grid_id"].is_null() && toggled["term_start"].is_null());
  }

  void grid_choice_labels() {
    // The labels come from name, then grid_name when name is empty, then 网格#id. The member's
    // current grid (id 9) is not in the list, so it is appended under its grid_name.
    std::vector<Json> grids = {{{"id", 1}, {"name", "东片"}},
                               {{"id", 2}, {"name", ""}, {"grid_name", "西片"}},
                               {{"id", 3}}};
    QStringList labels;
    for (const auto& choice : grid_choices_with(grids, {{"grid_id", 9}, {"grid_name", "旧网格"}})) {
      labels << q(choice.label);
    }
    QCOMPARE(labels, (QStringList{"（不挂网格）", "东片", "西片", "网格#3", "旧网格"}));
    // is_current 0 reads 卸任; otherwise the given is_current_label is shown.
    QCOMPARE(q(member_status_text({{"is_current", 0}})), QString("卸任"));
    QCOMPARE(q(member_status_text({{"is_current", 1}, {"is_current_label", "在任"}})),
             QString("在任"));
  }

  void party_texts_and_bodies() {
    QCOMPARE(q(party_summary_line({{"branches", 2},
                                   {"members_total", 30},
                                   {"full_members", 20},
                                   {"probationers", 4},
                                   {"activists", 6},
                                   {"awards_this_year", 1}})),
             QString("支部 2 · 名册 30人（正式 20 / 预备 4 / 积极分子 6） · 本年优秀评选 1"));
    // An empty branch name replaces the title with a prompt, whatever the status or count.
    QCOMPARE(q(roster_title("", "正式党员", 0)), QString("请先在左侧选择党支部"));
    QCOMPARE(q(roster_title("第一支部", "预备党员", 3)), QString("第一支部 · 预备党员（3人）"));
    // A year with trailing text and an empty year both give no parameter; " 2024 " is trimmed to
    // 2024.
    QVERIFY(!award_year_param("2024年"));
    QVERIFY(!award_year_param(""));
    QCOMPARE(q(*award_year_param(" 2024 ")), QString("2024"));
    QCOMPARE(q(branch_save({{"name", " "}}).refusal), QString("请填写支部名称"));

    Json record = {{"id", 8},         {"resident_id", 12},          {"name", "李党员"},
                   {"gender", ""},    {"party_branch", "第一支部"}, {"party_branch_id", 3},
                   {"join_date", ""}, {"party_status", "预备党员"}};
    // Converting sets the new status, turns a blank gender into 未知 and an empty join_date into
    // null, and keeps party_branch_id 3.
    Json converted = converted_member(record, "正式党员");
    QCOMPARE(dumped(converted["party_status"]), dumped(Json("正式党员")));
    QCOMPARE(dumped(converted["gender"]), dumped(Json("未知")));
    QVERIFY(converted["join_date"].is_null());
    QCOMPARE(dumped(converted["party_branch_id"]), dumped(Json(3)));

    // An empty year takes the passed year 2026, and an empty title becomes 优秀党员. party_member_id
    // is taken from the record's id 8.
    PartySave award = award_save(
        {{"name", "李党员"}, {"award_year", ""}, {"award_title", ""}, {"award_date", ""}}, &record,
        2026);
    QCOMPARE(dumped(award.body["award_year"]), dumped(Json(2026)));
    QCOMPARE(dumped(award.body["award_title"]), dumped(Json("优秀党员")));
    QVERIFY(award.body["award_date"].is_null());
    QCOMPARE(dumped(award.body["party_member_id"]), dumped(Json(8)));
    // A year that is not a number is refused even without a record.
    QVERIFY(!award_save({{"award_year", "2024年"}}, nullptr, 2026).refusal.empty());
  }
};

// A Q_OBJECT class defined in a .cc file needs its generated moc file included here, after the
// class.
ORVEL_QT_TEST(AdminDataTest);
#include "admin_data_test.moc"
