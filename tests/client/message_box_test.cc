// The client's message boxes show what they are given as plain text: a server's refusal that
// holds markup is shown as written, never drawn as rich text.

#include "client/gui/message_box.h"

#include <QMessageBox>
#include <QTest>

#include "support/gui_helpers.h"
#include "support/qt_test_registry.h"

using namespace orvel::client;
using namespace orvel::testing;

class MessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void texts_are_shown_as_written() {
    const QString text = "<b>户号已存在</b>：<a href=\"x\">A&amp;B</a>";
    ModalScript script;
    int format = -1;
    QString shown;
    script.then([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return;
      format = box->textFormat();
      shown = box->text();
      click_later(box->button(QMessageBox::Ok));
    });
    show_error(nullptr, "失败", text);
    QVERIFY(script.finished());
    QCOMPARE(format, int(Qt::PlainText));
    QCOMPARE(shown, text);
  }
};

ORVEL_QT_TEST(MessageBoxTest);
#include "message_box_test.moc"
