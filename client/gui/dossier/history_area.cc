/*
 * Shows a person's or household's history as three equal framed columns: visits, attachments and
 * changes. Every call to show_loading or show_extras tears the columns down and rebuilds them
 * through rebuild. A null extras pointer means loading: each title gets "（…）" and each column gets
 * "加载中…". Otherwise the "visits", "attachments" and "changes" arrays fill the columns, cut to the
 * limits in HistorySetup. The setup's dossier flag picks between attachment rows with 预览/下载 (plus
 * 删除 when may_delete is set) and a single open button per attachment.
 */
#include "client/gui/dossier/history_area.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/core/colors.h"
#include "client/core/dossier/dossier_text.h"
#include "client/core/json_text.h"
#include "client/gui/dossier/attachment_actions.h"
#include "client/gui/look.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

// The style rule is keyed on the frame's object name, so it styles this frame and not the QFrames
// or labels placed inside it.
QFrame* column(const QString& title, const char* name) {
  auto* frame = new QFrame;
  frame->setObjectName(name);
  frame->setStyleSheet(QString("QFrame#%1 { background: %2; border: 1px solid %3; "
                               "border-radius: 12px; }")
                           .arg(name, colors().stat, colors().line));
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(10, 8, 10, 8);
  layout->setSpacing(4);
  auto* heading = new QLabel(title);
  heading->setObjectName("history_title");
  heading->setFont(ui_font(12, true));
  heading->setStyleSheet(text_color_rule(colors().accent));
  layout->addWidget(heading);
  return frame;
}

// Plain text, so record text is never read as rich text markup.
QLabel* text_line(const std::string& text, const QString& color) {
  auto* label = new QLabel(qs(text));
  label->setObjectName("history_line");
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(ui_font(10));
  label->setStyleSheet(text_color_rule(color));
  return label;
}

// A null list stands for loading. For example, a visits array of 3 gives "巡查记录（3）", and null gives
// "巡查记录（…）".
QString counted(const QString& title, const Json* list) {
  return title + (list ? QString("（%1）").arg(list->size()) : QString("（…）"));
}

}  // namespace

HistoryArea::HistoryArea(HistorySetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)) {
  setObjectName("history_area");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  show_loading();
}

void HistoryArea::show_loading() {
  rebuild(nullptr);
}

void HistoryArea::show_extras(const Json& extras) {
  rebuild(&extras);
}

// Taking every item out and deleting its widget first keeps repeated calls from stacking a second
// set of columns next to the old one.
void HistoryArea::rebuild(const Json* extras) {
  QLayout* layout = this->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const Json empty = Json::array();
  // Null extras give null (loading); a missing or non-array key gives the local empty array, so
  // that column shows its "暂无" text. The pointers are used only inside this call, while empty
  // still exists.
  auto list_of = [&](const char* key) -> const Json* {
    if (!extras) return nullptr;
    auto it = extras->find(key);
    return it != extras->end() && it->is_array() ? &*it : &empty;
  };
  const Json* visits = list_of("visits");
  const Json* attachments = list_of("attachments");
  const Json* changes = list_of("changes");
  const QString& muted = colors().muted;

  QFrame* visit_column = column(counted("巡查记录", visits), "history_visits");
  QFrame* attachment_column =
      column(counted(setup_.attachment_label, attachments), "history_attachments");
  QFrame* change_column = column(counted("变更历史", changes), "history_changes");
  for (QFrame* frame : {visit_column, attachment_column, change_column}) {
    if (!extras) frame->layout()->addWidget(text_line("加载中…", muted));
  }
  if (extras) {
    auto* box = static_cast<QVBoxLayout*>(visit_column->layout());
    // Visits and changes are always cut to their limits (15 and 20 by default, 10 and 12 on the
    // person card).
    for (size_t i = 0; i < visits->size() && i < setup_.visits; ++i) {
      box->addWidget(text_line(visit_line((*visits)[i]), colors().ink));
    }
    if (visits->empty()) box->addWidget(text_line("暂无记录", muted));

    box = static_cast<QVBoxLayout*>(attachment_column->layout());
    // An attachments limit of 0 means no cut: most becomes the full size.
    size_t most = setup_.attachments == 0 ? attachments->size() : setup_.attachments;
    for (size_t i = 0; i < attachments->size() && i < most; ++i) {
      // Each attachment is copied so every button's lambda keeps its own record after the extras
      // are gone.
      const Json attachment = (*attachments)[i];
      QWidget* host = this;
      // Person-card mode: one soft button per attachment, which only previews.
      if (!setup_.dossier) {
        QPushButton* open =
            make_button(qs(attachment_button_text(attachment)), "attachment_open", "soft");
        connect(open, &QPushButton::clicked, this,
                [host, attachment] { preview_attachment(host, attachment); });
        box->addWidget(open);
        continue;
      }
      auto* row = new QWidget;
      row->setObjectName("attachment_row");
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->addWidget(text_line(attachment_line(attachment), colors().ink), 1);
      QPushButton* preview = make_button("预览", "attachment_preview", "soft");
      QPushButton* download = make_button("下载", "attachment_download", "soft");
      connect(preview, &QPushButton::clicked, this,
              [host, attachment] { preview_attachment(host, attachment); });
      connect(download, &QPushButton::clicked, this,
              [host, attachment] { download_attachment(host, attachment); });
      line->addWidget(preview);
      line->addWidget(download);
      if (setup_.may_delete) {
        QPushButton* remove = make_button("删除", "attachment_delete", "soft");
        // The changed callback is copied into the lambda, so a deletion reports through the
        // callback the setup held when the row was built.
        connect(remove, &QPushButton::clicked, this, [host, attachment, changed = setup_.changed] {
          delete_attachment_asked(host, attachment, changed);
        });
        line->addWidget(remove);
      }
      box->addWidget(row);
    }
    if (attachments->empty()) {
      box->addWidget(text_line(
          setup_.dossier ? "暂无附件" : "暂无证件附件（可在「证件归档」或一户一档上传）", muted));
    }

    box = static_cast<QVBoxLayout*>(change_column->layout());
    for (size_t i = 0; i < changes->size() && i < setup_.changes; ++i) {
      box->addWidget(text_line(change_line((*changes)[i], setup_.dossier), colors().ink));
    }
    if (changes->empty()) box->addWidget(text_line("暂无变更", muted));
  }
  // The stretch keeps each column's lines packed at the top. Every frame gets stretch 1, so the
  // three columns share the width equally.
  for (QFrame* frame : {visit_column, attachment_column, change_column}) {
    static_cast<QVBoxLayout*>(frame->layout())->addStretch(1);
    static_cast<QHBoxLayout*>(layout)->addWidget(frame, 1);
  }
}

}  // namespace orvel::client
