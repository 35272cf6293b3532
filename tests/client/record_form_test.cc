// The record form on the dialog frame: fields declared as data come out as labelled widgets
// named after their keys, and the form reads and writes them as one record.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "base/json.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/look.h"
#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using orvel::Json;
using Kind = FormField::Kind;

namespace {

// A small resident-like form: two texts, a password, a choice and a check box.
std::vector<FormField> fields() {
  return {{"name", "姓名*"},
          {"phone", "手机", Kind::text, {}, 200},
          {"pin", "密码", Kind::password},
          {"gender", "性别", Kind::choice, {"未知", "男", "女"}},
          {"is_veteran", "军人", Kind::check}};
}

// A record as text the test log can show.
QString text(const Json& record) {
  return QString::fromStdString(record.dump());
}

// The label shown for a widget: its buddy label's text, or a check box's own.
QString label_of(QWidget* dialog, QWidget* widget) {
  if (auto* check = qobject_cast<QCheckBox*>(widget)) return check->text();
  for (auto* label : dialog->findChildren<QLabel*>()) {
    if (label->buddy() == widget) return label->text();
  }
  return "<none>";
}

}  // namespace

class RecordFormTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { install_look(*qApp); }

  void fields_are_labelled_and_named_by_key() {
    DialogShell* dialog = _dialog_shell(nullptr, "新增居民", "520x680", false);
    RecordForm form = dialog->add_form(fields());
    for (const auto& field : fields()) {
      QWidget* widget = form.widget(field.key);
      QVERIFY2(widget, field.key.c_str());
      QCOMPARE(widget, orvel::testing::find<QWidget>(dialog, field.key.c_str()));
      QCOMPARE(label_of(dialog, widget), field.label);
    }
    QVERIFY(!form.widget("missing"));
    QCOMPARE(orvel::testing::find<QLineEdit>(dialog, "pin")->echoMode(), QLineEdit::Password);
    QCOMPARE(orvel::testing::find<QLineEdit>(dialog, "phone")->maximumWidth(), 200);
    QCOMPARE(orvel::testing::find<QLineEdit>(dialog, "name")->maximumWidth(), 420);

    // The fields stack in declared order.
    int last_y = -1;
    dialog->show();
    for (const auto& field : fields()) {
      int y = form.widget(field.key)->mapTo(dialog, QPoint(0, 0)).y();
      QVERIFY2(y > last_y, field.key.c_str());
      last_y = y;
    }
    dialog->close();
  }

  void what_is_typed_reads_back() {
    DialogShell* dialog = _dialog_shell(nullptr, "新增居民", "520x680", false);
    RecordForm form = dialog->add_form(fields());
    // Untouched: empty texts, the first choice, unticked.
    QCOMPARE(
        text(form.read()),
        text(Json{
            {"name", ""}, {"phone", ""}, {"pin", ""}, {"gender", "未知"}, {"is_veteran", false}}));
    orvel::testing::type_into(dialog, "name", " 张三 ");
    orvel::testing::type_into(dialog, "pin", "Pass#1");
    orvel::testing::find<QComboBox>(dialog, "gender")->setCurrentText("女");
    QTest::keyClick(orvel::testing::find<QCheckBox>(dialog, "is_veteran"), Qt::Key_Space);
    // Texts exactly as typed; the caller decides what to trim.
    QCOMPARE(text(form.read()), text(Json{{"name", " 张三 "},
                                          {"phone", ""},
                                          {"pin", "Pass#1"},
                                          {"gender", "女"},
                                          {"is_veteran", true}}));
    dialog->close();
  }

  void a_record_writes_into_the_fields_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every field")
        << R"({"name":"李四","phone":13800000000,"pin":"x","gender":"男","is_veteran":1})"
        << R"({"name":"李四","phone":"13800000000","pin":"x","gender":"男","is_veteran":true})";
    QTest::newRow("null, unknown choice, false flag")
        << R"({"name":null,"gender":"不详","is_veteran":0})"
        << R"({"name":"","phone":"138","pin":"old","gender":"未知","is_veteran":false})";
    QTest::newRow("fields not named keep their value")
        << R"({"household_id":7})"
        << R"({"name":"王五","phone":"138","pin":"old","gender":"女","is_veteran":true})";
    QTest::newRow("not a record")
        << R"([1,2])"
        << R"({"name":"王五","phone":"138","pin":"old","gender":"女","is_veteran":true})";
  }
  void a_record_writes_into_the_fields() {
    QFETCH(QString, record);
    QFETCH(QString, expected);
    DialogShell* dialog = _dialog_shell(nullptr, "编辑居民", "520x680", false);
    RecordForm form = dialog->add_form(fields());
    form.write(Json{{"name", "王五"},
                    {"phone", "138"},
                    {"pin", "old"},
                    {"gender", "女"},
                    {"is_veteran", true}});
    form.write(Json::parse(record.toStdString()));
    QCOMPARE(text(form.read()), text(Json::parse(expected.toStdString())));
    dialog->close();
  }
};

ORVEL_QT_TEST(RecordFormTest);
#include "record_form_test.moc"
