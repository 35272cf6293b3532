// What a save of the group form sends or refuses, and how a group's households read.

#include "client/core/group_data.h"

#include <QTest>

#include "support/qt_test_registry.h"

using namespace orvel::client;
using orvel::Json;

// Checks group_save, which turns the group form's fields into either a JSON body to send or a
// refusal text, and checks the helpers that build the text for a group's households, its window
// title and its leader choices. Each save_data row gives a typed name and order, with the expected
// body text or refusal. save() puts every row into the same form, whose other fields carry stray
// blanks, so each accepted row also shows that those fields are trimmed. A row expects a body
// exactly when its refusal is empty.
class GroupDataTest : public QObject {
  Q_OBJECT

 private slots:
  // The form as typed → the body sent (as JSON text) or the refusal shown.
  void save_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("refusal");
    // Builds the expected body text. Only name and sort_order vary; the four fixed fields are the
    // trimmed values save() types, so " X1" must arrive as "X1" and "李四 " as "李四".
    auto body = [](const char* name, int order) {
      return QString::fromStdString(Json{
          {"name", name},
          {"code", "X1"},
          {"leader_name", "李四"},
          {"phone", "138"},
          {"remark", "备"},
          {"sort_order", order}}.dump());
    };
    // An order left empty is accepted and sent as 0, not refused.
    QTest::newRow("empty order is 0") << "一组"
                                      << "" << body("一组", 0) << "";
    // Users paste names with full-width blanks around them.
    QTest::newRow("trimmed") << "\u3000一组 "
                             << " 12 " << body("一组", 12) << "";
    QTest::newRow("negative order") << "一组"
                                    << "-3" << body("一组", -3) << "";
    // 2147483647 is the largest 32-bit int and is accepted. One more, on the next row, gets the
    // same refusal as any non-integer.
    QTest::newRow("largest order") << "一组"
                                   << "2147483647" << body("一组", 2147483647) << "";
    QTest::newRow("order beyond the column") << "一组"
                                             << "2147483648"
                                             << ""
                                             << "排序请填写整数";
    QTest::newRow("fraction") << "一组"
                              << "1.5"
                              << ""
                              << "排序请填写整数";
    QTest::newRow("words") << "一组"
                           << "第一"
                           << ""
                           << "排序请填写整数";
    // The whole text must parse. A number followed by other characters is refused, not read as 3.
    QTest::newRow("digits then words") << "一组"
                                       << "3组"
                                       << ""
                                       << "排序请填写整数";
    // A name of only ASCII and full-width blanks trims to nothing and counts as blank.
    QTest::newRow("blank name") << " \u3000"
                                << "1"
                                << ""
                                << "请填写小组名称";
    // When both fields are bad only the name's refusal shows, so the name is checked before the
    // order.
    QTest::newRow("blank name before a bad order") << ""
                                                   << "x"
                                                   << ""
                                                   << "请填写小组名称";
  }
  void save() {
    QFETCH(QString, name);
    QFETCH(QString, order);
    QFETCH(QString, sent);
    QFETCH(QString, refusal);
    GroupSave save = group_save(Json{{"name", name.toStdString()},
                                     {"code", " X1"},
                                     {"leader_name", "李四 "},
                                     {"phone", "138"},
                                     {"sort_order", order.toStdString()},
                                     {"remark", "备"}});
    QCOMPARE(QString::fromStdString(save.refusal), refusal);
    // A refused save carries a null body, compared here as an empty string.
    QCOMPARE(save.body.is_null() ? QString() : QString::fromStdString(save.body.dump()), sent);
  }

  void household_lines() {
    QCOMPARE(group_household_line(Json{{"id", 7},
                                       {"household_no", "H7"},
                                       {"head_name", "王五"},
                                       {"house_address", "东村7号"}}),
             std::string("#7  H7  王五  东村7号"));
    // A missing household_no and a null house_address render as empty, but the two-space
    // separators stay: "#8" + "  " + "" + "  " + "王六" + "  " + "" gives the expected text.
    QCOMPARE(
        group_household_line(Json{{"id", 8}, {"head_name", "王六"}, {"house_address", nullptr}}),
        std::string("#8    王六  "));
    QCOMPARE(group_households_title(Json{{"id", 3}, {"name", "一组"}}, 12),
             std::string("一组 · 户籍户（12）"));
    // An empty name falls back to the group's id in the title, and a count of 0 is still shown.
    QCOMPARE(group_households_title(Json{{"id", 3}, {"name", ""}}, 0),
             std::string("村民小组#3 · 户籍户（0）"));
    // The picker shows the house's address, else the household's own.
    QCOMPARE(leader_choice_line(Json{{"id", 5},
                                     {"household_no", "H5"},
                                     {"head_name", "赵七"},
                                     {"house_address", "东村5号"},
                                     {"address", "别处"}}),
             std::string("#5 H5 赵七 东村5号"));
    // A null house_address falls back to address. Choice lines use single spaces, unlike the
    // double-spaced household lines.
    QCOMPARE(leader_choice_line(Json{{"id", 6},
                                     {"household_no", "H6"},
                                     {"head_name", "赵八"},
                                     {"house_address", nullptr},
                                     {"address", "西村"}}),
             std::string("#6 H6 赵八 西村"));
  }
};

ORVEL_QT_TEST(GroupDataTest);
#include "group_data_test.moc"
