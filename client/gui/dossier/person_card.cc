/*
 * Builds one person card as a QFrame: a header, a two-column grid of copyable fields, the optional
 * "身份与待遇" lines, the closing lines and a row of action buttons. PersonCardSetup carries the record
 * and the display flags. CardActions carries the callbacks, each called with the card's resident
 * id. card_style picks the card's colours and border from the deceased, focus and head flags.
 */
#include "client/gui/dossier/person_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/colors.h"
#include "client/core/dossier/person_text.h"
#include "client/core/json_text.h"
#include "client/core/party/party_forms.h"
#include "client/gui/dossier/copy_chip.h"
#include "client/gui/look.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// Order of precedence: deceased beats everything. Focus with head keeps the head background but
// takes the 2 px accent border. Focus alone uses the soft accent, and head alone uses the head
// colours with a 1 px border.
QString card_style(bool deceased, bool focus, bool head) {
  const ColorSet& c = colors();
  QString background = c.card_member, border = QString("1px solid %1").arg(c.line);
  if (deceased) {
    background = c.card_deceased;
    border = "1px solid #C5CECA";
  } else if (focus && head) {
    background = c.card_head;
    border = QString("2px solid %1").arg(c.accent);
  } else if (focus) {
    background = c.accent_soft;
    border = QString("2px solid %1").arg(c.accent);
  } else if (head) {
    background = c.card_head;
    border = QString("1px solid %1").arg(c.card_head_line);
  }
  return QString("QFrame#%1 { background: %2; border: %3; border-radius: 12px; }")
      .arg("person_card", background, border);
}

QLabel* line_label(const std::string& text, const QString& color, int size = 11) {
  auto* label = new QLabel(qs(text));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(ui_font(size));
  label->setStyleSheet(text_color_rule(color));
  return label;
}

// The 户主 badge only shows for a living head. The copy hint only shows on a focus card of flexible
// width (width 0), and never together with the badge.
QWidget* header(const PersonCardSetup& setup, bool deceased, bool head) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  std::string text =
      std::string(setup.focus ? "【当前】" : "") + "人员信息" + (deceased ? "　已故" : "");
  auto* title = line_label(text, deceased ? colors().danger : colors().ink2, 12);
  title->setFont(ui_font(12, true));
  layout->addWidget(title, 1);
  if (head && !deceased) {
    auto* badge = new QLabel("户主");
    badge->setFont(ui_font(11, true));
    badge->setStyleSheet(
        "color: #7A5A00; background: #FFF8E0; border-radius: 6px; padding: 1px 6px;");
    layout->addWidget(badge);
  } else if (setup.focus && setup.width == 0) {
    layout->addWidget(line_label("点击绿色字段可复制", colors().muted, 10));
  }
  return row;
}

}  // namespace

QFrame* _make_person_card(const PersonCardSetup& setup, const CardActions& actions) {
  const Json& person = setup.person;
  long long id = as_number(person.value("id", Json()));
  bool deceased = is_deceased(person, setup.deceased);
  // Head is decided only by the relation text being exactly "户主".
  bool head = member_text(person, "relation") == "户主";
  auto* card = new QFrame;
  card->setObjectName("person_card");
  card->setProperty("resident_id", id);
  card->setStyleSheet(card_style(deceased, setup.focus, head));
  if (setup.width > 0) card->setFixedWidth(setup.width);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(6);
  layout->addWidget(header(setup, deceased, head));

  auto* chips = new QGridLayout;
  chips->setSpacing(6);
  int at = 0;
  for (const auto& [label, value] : person_fields(person, setup.area, setup.card_no)) {
    // Fields fill two per row, left then right; for example, the sixth field (at 5) lands in row
    // 2, column 1.
    chips->addWidget(_copyable_field(card, qs(label), qs(value)), at / 2, at % 2);
    ++at;
  }
  layout->addLayout(chips);

  if (setup.with_standing) {
    auto lines = standing_lines(person, setup.specials, setup.dibao, setup.tekun);
    if (!lines.empty()) {
      auto* title = line_label("身份与待遇", colors().accent, 12);
      title->setFont(ui_font(12, true));
      layout->addWidget(title);
      for (const auto& line : lines) layout->addWidget(line_label(line, colors().ink));
    }
  }
  for (const auto& line : closing_lines(person)) layout->addWidget(line_label(line, colors().ink2));

  auto* buttons = new QHBoxLayout;
  auto add = [&](const QString& text, const char* name,
                 const std::function<void(long long)>& action) {
    // A button is left out when its action is empty or the id is not positive, so a card without a
    // usable id has no buttons.
    if (!action || id <= 0) return;
    QPushButton* button = make_button(text, name, "soft", 10, true);
    QObject::connect(button, &QPushButton::clicked, card, [action, id] { action(id); });
    buttons->addWidget(button);
  };
  // The focus card is the one already shown, so it gets no "查看卡片".
  if (!setup.focus) add("查看卡片", "card_open", actions.open_card);
  if (deceased) {
    add("撤销去世", "card_revive", actions.revive);
  } else {
    add("编辑", "card_edit", actions.edit);
    // "党支部" needs all of these: a living person, the focus card, and a party status that
    // is_party_member_status accepts.
    if (setup.focus && is_party_member_status(party_status_of(setup.specials))) {
      add("党支部", "card_party_branch", actions.bind_branch);
    }
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);
  return card;
}

}  // namespace orvel::client
