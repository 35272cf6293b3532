// How the dossier and the person card read, without a window: ages, genders, the copyable
// fields, what a person is entitled to, relatives' labels, household and history lines, file
// names taken from the server, the family panel's columns and the person card grid.

#include <QTest>

#include "client/core/card_grid.h"
#include "client/core/dossier/dossier_text.h"
#include "client/core/dossier/family_text.h"
#include "client/core/dossier/person_text.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using orvel::Date;
using orvel::Json;

namespace {

// Converts to QString so QCOMPARE failures print the Chinese text readably.
QString q(const std::string& text) {
  return QString::fromStdString(text);
}

// Turns a list of lines into a QStringList, so a whole block compares in one QCOMPARE.
QStringList lines(const std::vector<std::string>& list) {
  QStringList out;
  for (const auto& line : list) out << q(line);
  return out;
}

}  // namespace

class DossierDataTest : public QObject {
  Q_OBJECT

 private slots:
  // Rows give birth text, identity number and today's date; the expected age is empty when none
  // can be worked out.
  void ages_data() {
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("id_card");
    QTest::addColumn<QString>("today");
    QTest::addColumn<QString>("age");
    // A 29 February birthday is not reached on 28 February of a common year: 22 that day, 23 on 1
    // March.
    QTest::newRow("leap-day birth, day before") << "2000-02-29"
                                                << ""
                                                << "2023-02-28"
                                                << "22岁";
    QTest::newRow("leap-day birth, day after") << "2000-02-29"
                                               << ""
                                               << "2023-03-01"
                                               << "23岁";
    // A time part after the date is ignored; on the birthday itself the new year already counts.
    QTest::newRow("time after the date") << "1990-03-07 00:00:00"
                                         << ""
                                         << "2024-03-07"
                                         << "34岁";
    // A birth date after today gives no age rather than a negative one.
    QTest::newRow("born in the future") << "2030-01-01"
                                        << ""
                                        << "2024-01-01"
                                        << "";
    // This row and the next use the same number one day apart and differ by one year, so the
    // birthday from the number is honoured to the day.
    QTest::newRow("from the number") << ""
                                     << "110101199003070011"
                                     << "2024-03-06"
                                     << "33岁";
    // Birth text that is not a date falls back to the identity number.
    QTest::newRow("unreadable date, number") << "不详"
                                             << "110101199003070011"
                                             << "2024-03-07"
                                             << "34岁";
    // No birth date and a number too short to read give no age.
    QTest::newRow("nothing") << ""
                             << "1101"
                             << "2024-03-07"
                             << "";
  }
  void ages() {
    QFETCH(QString, birth);
    QFETCH(QString, id_card);
    QFETCH(QString, today);
    QFETCH(QString, age);
    Date day;
    // Guards against a mistyped row: an unparsable today fails the test instead of passing an
    // unset Date on.
    QVERIFY(orvel::parse_iso_date(today.toStdString(), &day));
    QCOMPARE(q(age_text(birth.toStdString(), id_card.toStdString(), day)), age);
  }

  // All twelve labels come in fixed order even when their values are empty.
  void card_fields() {
    Json head = Json::parse(R"({"id":7,"name":"张大","id_card":"110101199003070011","phone":"",
                               "relation":"户主","gender":"未知","birth_date":"","land_area":1.5,
                               "work_info":""})");
    auto fields = person_fields(head, Json(2.0), "6222");
    QStringList labels, values;
    for (const auto& [label, value] : fields) {
      labels << q(label);
      values << q(value);
    }
    QCOMPARE(labels, QStringList({"姓名", "身份证", "电话", "户主关系", "性别", "年龄", "户主耕地",
                                  "银行账号", "编号", "民族", "学历", "身份"}));
    QCOMPARE(values[4], QString("男"));  // from the number when the stored one says nothing
    // The land area shown is the second argument, 2.0, not the person's 1.5, and the trailing zero
    // is dropped.
    QCOMPARE(values[6], QString("2 亩"));
    QCOMPARE(values[8], QString("7"));
    // "-", a padded "无" and the empty string count as nothing to copy, while "0" is a real value.
    QVERIFY(!copyable("-") && !copyable(" 无 ") && !copyable("") && copyable("0"));
    QCOMPARE(q(copied_toast("姓名", "张大")), QString("已复制姓名：张大"));
    std::string long_text(40, 'x');
    // A 40-character value is cut to its first 36 characters plus an ellipsis in the toast.
    QCOMPARE(q(copied_toast("地址", long_text)), "已复制地址：" + QString(36, 'x') + "…");
  }

  // A care level (一级/二级) brings the subsidy line; an allowance with no amount shows no
  // amount.
  void standing() {
    Json specials = Json::parse(R"({
      "veteran":{"service_status":"","military_type":"陆军","rank_title":""},
      "party_member":{"party_status":"预备党员","party_branch":"第一支部","duty":""},
      "disabled":{"disability_type":"肢体","disability_level":"二级","certificate_no":"C1",
                  "nursing_amount":80,"living_amount":0}})");
    Json dibao = Json::parse(R"({"category":"A类","monthly_amount":0})");
    Json tekun = Json::parse(R"({"support_type":"分散","monthly_amount":650})");
    // An empty service status still reads as retired; an allowance of 0 shows no amount, 650 shows
    // a monthly amount, and the second-level disability adds the 80 nursing subsidy line while a
    // living amount of 0 adds none.
    QCOMPARE(
        lines(standing_lines(Json::object(), specials, dibao, tekun)),
        QStringList({"军人：退役军人　陆军", "党员：预备党员　第一支部", "低保：A类",
                     "特困：分散　650元/月", "残疾：肢体　二级　证号 C1", "护理补贴 80 元/月"}));
    // At the third level the subsidy line disappears, so the disability line is last.
    specials["disabled"]["disability_level"] = "三级";
    QCOMPARE(lines(standing_lines(Json::object(), specials, Json(), Json())).last(),
             QString("残疾：肢体　三级　证号 C1"));
    // With no special records, the person's tag alone yields a bare disability line.
    QCOMPARE(lines(standing_lines(Json{{"special_tags", "残疾人"}}, Json(), Json(), Json())),
             QStringList({"残疾"}));
  }

  void closing() {
    Json dead = Json::parse(R"({"birth_date":"1940-01-02","life_status":"去世",
                               "death_date":"2024-05-01","death_cause":"","special_tags":"无",
                               "remark":"老党员"})");
    // The empty death cause shows as "-", and the "无" tag produces no line.
    QCOMPARE(lines(closing_lines(dead)), QStringList({"出生 1940-01-02　　状态 去世",
                                                      "去世日 2024-05-01　原因 -", "备注 老党员"}));
  }

  // Rows pair a relative's JSON and its group with the expected heading: relation word, name, then
  // any inference or death note.
  void relatives_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("heading");
    QTest::newRow("linked father") << R"({"name":"张父","link_relation":"父"})"
                                   << "父母"
                                   << "父亲　张父";
    // With no known gender the group word stands in; an inferred link names the relative it came
    // through.
    QTest::newRow("grandchild of unknown gender")
        << R"({"name":"张孙","link_relation":"孙","inferred":true,"via":"张子"})"
        << "孙子女"
        << "孙子女　张孙　经张子推断";
    // When the inference came through the head-of-household relation, only the word for inferred
    // is added.
    QTest::newRow("inferred by the head")
        << R"({"name":"张妻","link_relation":"","gender":"女","inferred":true,"via":"与户主关系"})"
        << "配偶"
        << "妻子　张妻　推断";
    // Without a link word, gender picks the word within the group, and a deceased relative is
    // marked as such.
    QTest::newRow("deceased, no word") << R"({"name":"张姐","gender":"女","life_status":"去世"})"
                                       << "兄弟姐妹"
                                       << "姐妹　张姐　已故";
    // A link word outside the known sets is shown as it stands.
    QTest::newRow("a word of its own") << R"({"name":"李舅","link_relation":"舅舅"})"
                                       << "其他"
                                       << "舅舅　李舅";
    // No group and no link word give the generic relative word.
    QTest::newRow("no group") << R"({"name":"某"})"
                              << ""
                              << "亲属　某";
  }
  void relatives() {
    QFETCH(QString, relative);
    QFETCH(QString, group);
    QFETCH(QString, heading);
    QCOMPARE(q(relative_heading(Json::parse(relative.toStdString()), group.toStdString())),
             heading);
  }

  // Groups come out parents, spouse, children whatever order the JSON lists them in, and within
  // parents the father comes before the mother.
  void relatives_order() {
    Json family = Json::parse(R"({"groups":{
      "配偶":[{"name":"妻"}],
      "父母":[{"name":"母","link_relation":"母"},{"name":"父","link_relation":"父"}],
      "子女":[{"name":"子"}]}})");
    QStringList names;
    for (const auto& [group, person] : relatives_in_order(family)) {
      names << q(group + ":" + person["name"].get<std::string>());
    }
    QCOMPARE(names, QStringList({"父母:父", "父母:母", "配偶:妻", "子女:子"}));
  }

  void household_text() {
    Json household = Json::parse(R"({"household_no":"A01","head_name":"张大","member_count":0,
      "land_area":"3.50","group_name":"","special_tags":"","is_vacant":1,"is_separated":1,
      "actual_address":"","remark":"","house_address":"幸福路1号"})");
    // The member count of 0 stored in the record is replaced by the argument 4; "3.50" loses its
    // trailing zero, an empty group and tags get their placeholders, both flags are joined, and
    // empty address and remark show "-".
    QCOMPARE(lines(household_lines(household, 4)),
             QStringList({"户号：A01　　户主：张大　　人口数：4",
                          "户主耕地：3.5 亩　　村民小组：未分组　　专项：无",
                          "标记：空挂户、人户分离　　实际住址：-", "备注：-"}));
    // Without a house record the household's own address is used; with neither there is a
    // placeholder line.
    QCOMPARE(lines(house_lines(household, Json())), QStringList({"幸福路1号"}));
    QCOMPARE(lines(house_lines(Json::object(), Json())), QStringList({"未关联房屋"}));
    // A house record gives building, unit and room in one line, and its empty address falls back
    // to the household's.
    QCOMPARE(lines(house_lines(
                 household,
                 Json{{"building", "3"}, {"unit", "2"}, {"room_no", "301"}, {"address", ""}})),
             QStringList({"3栋 2单元 301", "地址：幸福路1号"}));
    // Fields are joined with ideographic spaces, and the old and new values with an arrow.
    QCOMPARE(q(change_line(Json{{"created_at", "2024-05-01 10:00:00"},
                                {"action", "update"},
                                {"field_name", "phone"},
                                {"old_value", "1"},
                                {"new_value", "2"},
                                {"detail", "手机号变更"}},
                           true)),
             QString("2024-05-01 10:00:00　update　phone 1→2　手机号变更"));
  }

  // A name the server gives is a name, never a path.
  void file_names_data() {
    // Only the last path component survives, stripped of leading dots and control or reserved
    // characters, and the given fallback is used when nothing is left.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kept");
    QTest::newRow("plain") << "户口页.jpg"
                           << "户口页.jpg";
    QTest::newRow("folders") << "../../etc/passwd"
                             << "passwd";
    // Backslashes split folders too, so Windows paths lose their folders.
    QTest::newRow("windows folders") << "C:\\Users\\a\\证.pdf"
                                     << "证.pdf";
    // Leading dots are stripped, so no hidden file is created.
    QTest::newRow("hidden file") << "..bashrc"
                                 << "bashrc";
    QTest::newRow("only dots") << ".."
                               << "attachment_9";
    // The tab and the question mark are both dropped.
    QTest::newRow("control characters") << QString("a\tb?.png") << "ab.png";
    QTest::newRow("empty") << ""
                           << "attachment_9";
  }
  void file_names() {
    QFETCH(QString, name);
    QFETCH(QString, kept);
    QCOMPARE(q(safe_file_name(name.toStdString(), "attachment_9")), kept);
  }

  void family_panel_columns_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("per_column");
    QTest::addColumn<int>("column_width");
    // Too narrow for any column: no columns, though column_width still reports 180.
    QTest::newRow("too narrow") << 5 << 400 << 150 << QList<int>{} << 180;
    QTest::newRow("one column takes all") << 20 << 400 << 300 << QList<int>{20} << 276;
    // The first column holds 12 and the last takes the rest, 18, as in the three-column row below.
    QTest::newRow("two columns, 12 each") << 30 << 400 << 500 << QList<int>{12, 18} << 234;
    // A panel only 100 high still puts all 10 in one column, although the width would allow three.
    QTest::newRow("three, short panel") << 10 << 100 << 800 << QList<int>{10} << 253;
    QTest::newRow("three, the last takes the rest")
        << 40 << 300 << 1200 << QList<int>{9, 9, 22} << 380;
  }
  // Runs once per row, comparing the people per column and the column width.
  void family_panel_columns() {
    QFETCH(int, count);
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(QList<int>, per_column);
    QFETCH(int, column_width);
    BlockFlow flow = flow_into_columns(count, height, width);
    QCOMPARE(QList<int>(flow.per_column.begin(), flow.per_column.end()), per_column);
    QCOMPARE(flow.column_width, column_width);
  }

  void person_grid() {
    // 500 gives one column and 2000 gives four, both with cards 400 wide.
    CardGridLayout narrow = person_grid_layout(500, 0);
    QCOMPARE(narrow.columns, 1);
    QCOMPARE(narrow.card_width, 400);
    CardGridLayout wide = person_grid_layout(2000, 0);
    QCOMPARE(wide.columns, 4);
    QCOMPARE(wide.card_width, 400);
    CardGridLayout unlaid = person_grid_layout(10, 1000);  // the window less 80
    QCOMPARE(unlaid.columns, 3);
    QCOMPARE(unlaid.card_width, 296);
    QVERIFY(!person_grid_changed(unlaid, person_grid_layout(10, 1020)));  // 6 px wider cards
    // A window 30 px wider does count as a changed layout, while 20 px at the line above does not.
    QVERIFY(person_grid_changed(unlaid, person_grid_layout(10, 1030)));
  }

  void link_choices() {
    Json candidates = Json::parse(R"([
      {"id":3,"name":"张父","relation_to_head":"","already_linked":true,"suggested_relation":""},
      {"id":4,"name":"张妻","relation_to_head":"妻","suggested_relation":"妻"}])");
    // An empty relation shows "-", and an already linked candidate is marked.
    QCOMPARE(q(link_candidate_text(candidates[0])), QString("#3 张父（-） ·已关联"));
    QCOMPARE(q(link_candidate_text(candidates[1])), QString("#4 张妻（妻） ·建议:妻"));
    // The default choice is the second candidate, not the first, already linked one.
    QCOMPARE(default_link_candidate(candidates), size_t{1});
    // The suggested relation "妻" is not among those offered, yet it is put first and chosen, with
    // a hint naming it.
    LinkRelations offered = link_relations(Json::parse(R"(["配偶","子","女"])"), candidates[1]);
    QCOMPARE(q(offered.chosen), QString("妻"));
    QCOMPARE(q(offered.choices.front()), QString("妻"));
    QCOMPARE(q(offered.hint), QString("已按与户主关系预填：妻"));
    // With no offered list and no suggestion, "子" is chosen and the hint asks for a manual choice.
    LinkRelations none = link_relations(Json(), candidates[0]);
    QCOMPARE(q(none.chosen), QString("子"));
    QCOMPARE(q(none.hint), QString("无自动建议，请手动选择关系"));
  }
};

ORVEL_QT_TEST(DossierDataTest);
#include "dossier_data_test.moc"
