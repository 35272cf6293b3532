/*
 * Builds the village page: four one-line fields, a free-text introduction, a preview label, and
 * save and refresh buttons. load reads the organisation record on a worker, and show_org fills
 * every field and the preview from it and passes it to the main page. save sends the typed values
 * through village_save, shows its refusal without sending, else updates the record on a worker,
 * passes the answer to the main page and loads again. Each path emits load_finished or
 * save_finished with its outcome.
 */
#include "client/gui/admin/village_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/admin/village_form.h"
#include "client/core/calls/org.h"
#include "client/core/colors.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/look.h"
#include "client/gui/main_window/main_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// Small muted label placed above each field.
QLabel* caption(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(ui_font(10));
  label->setStyleSheet(text_color_rule(colors().ink2));
  return label;
}

// One-line entry of fixed height and at most 420 pixels wide, given an object name so it can be
// found by name.
QLineEdit* entry(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  edit->setFixedHeight(34);
  edit->setMaximumWidth(420);
  return edit;
}

}  // namespace

VillagePage::VillagePage(MainPage& main) : main_(main) {
  setObjectName("village_page");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->setSpacing(6);
  auto* intro_line = new QLabel("本村名称将显示在登录页与左侧栏标题");
  intro_line->setStyleSheet(text_color_rule(colors().muted));
  layout->addWidget(intro_line);

  name_ = entry("village_name");
  code_ = entry("village_code");
  lat_ = entry("office_lat");
  lng_ = entry("office_lng");
  // Caption and entry in display order; the loop below puts each caption directly above its entry.
  const std::pair<const char*, QLineEdit*> fields[] = {{"村名*", name_},
                                                       {"村编码（可空）", code_},
                                                       {"村委会纬度（可空）", lat_},
                                                       {"村委会经度（可空）", lng_}};
  for (const auto& [text, edit] : fields) {
    layout->addWidget(caption(text));
    layout->addWidget(edit);
  }
  layout->addWidget(caption("村情介绍（显示在工作台；可写本村概况、人口、产业、荣誉等）"));
  intro_ = new QPlainTextEdit;
  intro_->setObjectName("village_intro");
  intro_->setMinimumHeight(120);
  // Stretch 1: the introduction takes the height left over.
  layout->addWidget(intro_, 1);
  auto* hint = new QLabel(
      "也可在「房屋 → "
      "卫星地图」点击位置后，由管理员点「设为村委会」。打开地图将默认定位到村委会。");
  hint->setWordWrap(true);
  hint->setStyleSheet(text_color_rule(colors().muted));
  layout->addWidget(hint);
  preview_ = new QLabel;
  preview_->setObjectName("village_preview");
  // Plain text: the record's values are shown as written, never as markup.
  preview_->setTextFormat(Qt::PlainText);
  preview_->setFont(ui_font(11, true));
  preview_->setStyleSheet(text_color_rule(colors().ink));
  layout->addWidget(preview_);

  auto* buttons = new QHBoxLayout;
  QPushButton* save_button = make_button("保存", "village_save", "primary");
  QPushButton* refresh = make_button("刷新", "village_refresh", "soft");
  connect(save_button, &QPushButton::clicked, this, [this] { save(); });
  connect(refresh, &QPushButton::clicked, this, [this] { load(); });
  buttons->addWidget(save_button);
  buttons->addWidget(refresh);
  buttons->addStretch(1);
  layout->addLayout(buttons);
}

void VillagePage::show_org(const Json& org) {
  // village_fields turns the record into the text of each field.
  VillageFields fields = village_fields(org);
  name_->setText(qs(fields.village_name));
  code_->setText(qs(fields.village_code));
  lat_->setText(qs(fields.office_lat));
  lng_->setText(qs(fields.office_lng));
  intro_->setPlainText(qs(fields.village_intro));
  preview_->setText(qs(village_preview(org)));
  // The main page gets every loaded record too, so its display follows a refresh as well as a
  // save.
  main_.apply_org(org);
}

void VillagePage::load() {
  run_task(
      this, [] { return read_org(); },
      [this](const Json& org) {
        show_org(org);
        emit load_finished(true);
      },
      [this](const std::string& text) {
        show_error(this, "错误", qs(text));
        emit load_finished(false);
      });
}

void VillagePage::save() {
  // Order matters: name, code, latitude, longitude, introduction, as village_save takes them.
  VillageSave checked = village_save({ss(name_->text()), ss(code_->text()), ss(lat_->text()),
                                      ss(lng_->text()), ss(intro_->toPlainText())});
  // A refusal sends nothing and leaves what was typed in place.
  if (!checked.refusal.empty()) {
    show_warning(this, "提示", qs(checked.refusal));
    emit save_finished(false);
    return;
  }
  run_task(
      this, [body = checked.body] { return update_org(body); },
      [this](const Json& org) {
        // Applied from the answer at once, before the reload below refills the fields.
        main_.apply_org(org);
        show_info(this, "完成", qs("村名已更新为：" + member_text(org, "village_name")));
        emit save_finished(true);
        // Reloads so the fields and preview show what the server stored; that load emits its own
        // load_finished.
        load();
      },
      [this](const std::string& text) {
        show_error(this, "失败", qs(text));
        emit save_finished(false);
      });
}

Page build_village_page(MainPage& main, const std::string&) {
  auto* page = new VillagePage(main);
  return {page, [page] { page->load(); }};
}

}  // namespace orvel::client
