/*
 * Carries out the actions on one attachment record. how_shown picks the preview route from the
 * file name's suffix. Images are fetched and decoded into a preview dialog. PDFs are written into
 * one private temporary folder and handed to the system viewer. Anything else, and image bytes
 * that do not decode, goes to offer_saving and from there to download_attachment. Each server call
 * goes through run_task with a success callback and a failure callback, and failures end in an
 * error box.
 */
#include "client/gui/dossier/attachment_actions.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

#include "base/text.h"
#include "client/core/calls/dossier.h"
#include "client/core/dossier/dossier_text.h"
#include "client/core/json_text.h"
#include "client/core/worker.h"
#include "client/gui/dialog_shell.h"
#include "client/gui/download.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

enum class Shown { image, pdf, other };

Shown how_shown(const Json& attachment) {
  // Only the part after the last dot counts, and it is lowercased: "Scan.JPG" is an image, while
  // "notes.pdf.txt" is other.
  QString suffix = QFileInfo(qs(member_text(attachment, "file_name"))).suffix().toLower();
  if (suffix == "pdf") return Shown::pdf;
  for (const char* image : {"jpg", "jpeg", "png", "gif", "bmp", "webp"}) {
    if (suffix == image) return Shown::image;
  }
  return Shown::other;
}

long long id_of(const Json& attachment) {
  // A record without "id" passes a null Json to as_number.
  return as_number(attachment.value("id", Json()));
}

// Files opened for viewing live in a folder only this user may read, removed at the end.
QTemporaryDir& private_folder() {
  // The folder is made on the first PDF preview; QTemporaryDir removes it and its files when it is
  // destroyed at program exit.
  static QTemporaryDir folder;
  return folder;
}

void show_image(QWidget* parent, const Json& attachment, const QImage& image) {
  DialogShell* dialog =
      _dialog_shell(parent, qs("附件预览 · " + member_text(attachment, "file_name")), "760x620");
  dialog->setObjectName("attachment_preview");
  auto* label = new QLabel;
  label->setObjectName("preview_image");
  label->setAlignment(Qt::AlignCenter);
  QPixmap pixmap = QPixmap::fromImage(image);
  // Wide images are scaled down keeping their proportions, so 1400x1000 becomes 700x500; narrower
  // images are shown at full size.
  if (pixmap.width() > 700) pixmap = pixmap.scaledToWidth(700, Qt::SmoothTransformation);
  label->setPixmap(pixmap);
  // Index 0 puts the image at the top of the body, above its closing stretch.
  dialog->body()->insertWidget(0, label);
  dialog->show();
}

void offer_saving(QWidget* parent, const Json& attachment) {
  if (ask_yes_no(parent, "预览",
                 "该类型的文件不能在程序内预览，可另存后用合适的程序打开。\n是否另存为？")) {
    download_attachment(parent, attachment);
  }
}

}  // namespace

void preview_attachment(QWidget* parent, const Json& attachment) {
  long long id = id_of(attachment);
  switch (how_shown(attachment)) {
    case Shown::image:
      run_task(
          parent, [id] { return attachment_preview(id); },
          [parent, attachment](const std::string& bytes) {
            // QImage reads the format from the bytes themselves, so the suffix only chooses this
            // route. A null image means the bytes could not be decoded.
            QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                            static_cast<int>(bytes.size()));
            if (image.isNull()) {
              offer_saving(parent, attachment);
            } else {
              show_image(parent, attachment, image);
            }
          },
          [parent](const std::string& text) { show_error(parent, "预览失败", qs(text)); });
      return;
    case Shown::pdf:
      run_task(
          parent,
          [id] {
            // isValid is false when the folder could not be created; the throw ends up in the
            // failure callback.
            if (!private_folder().isValid()) throw std::runtime_error("无法建立临时文件夹");
            // There is one file per attachment id, so previewing the same attachment again
            // overwrites the earlier copy.
            QString path = private_folder().filePath(QString("attachment_%1.pdf").arg(id));
            write_bytes(path, attachment_file(id));
            return path;
          },
          [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); },
          [parent](const std::string& text) { show_error(parent, "预览失败", qs(text)); });
      return;
    case Shown::other:
      offer_saving(parent, attachment);
      return;
  }
}

void download_attachment(QWidget* parent, const Json& attachment) {
  long long id = id_of(attachment);
  std::string name =
      safe_file_name(member_text(attachment, "file_name"), "attachment_" + std::to_string(id));
  QString path = QFileDialog::getSaveFileName(parent, "保存附件", qs(name));
  // An empty path means the user cancelled, and nothing is fetched.
  if (path.isEmpty()) return;
  run_task(
      parent, [id, path] { write_bytes(path, attachment_file(id)); },
      [parent, path] { show_info(parent, "完成", "已保存\n" + path); },
      [parent](const std::string& text) { show_error(parent, "下载失败", qs(text)); });
}

void upload_attachment_dialog(QWidget* parent, long long household_id, std::function<void()> done) {
  QString file = QFileDialog::getOpenFileName(parent, "选择附件");
  if (file.isEmpty()) return;
  DialogShell* dialog = _dialog_shell(parent, "上传附件", "420x280");
  dialog->setObjectName("upload_dialog");
  RecordForm form =
      dialog->add_form({{"category", "类别(户口页/残疾证/低保证/其他)"}, {"remark", "备注"}});
  // Starts the category at the default, so an untouched form uploads under that category.
  form.write(Json{{"category", "其他"}});
  auto* name = new QLabel(QFileInfo(file).fileName());
  name->setObjectName("upload_file");
  name->setTextFormat(Qt::PlainText);
  // The chosen file's name goes above the body's closing stretch, below the two fields, as plain
  // text so it is shown literally.
  dialog->body()->insertWidget(dialog->body()->count() - 1, name);
  QPushButton* send = dialog->add_primary_button("上传", "upload_send");
  // The handler holds its own copy of form; the widget pointers in that copy belong to the dialog
  // that owns this handler.
  QObject::connect(send, &QPushButton::clicked, dialog, [=] {
    Json entered = form.read();
    // A category cleared or left blank falls back to the default, so the server never gets an
    // empty category.
    std::string category = trim(member_text(entered, "category"));
    Json fields = {{"entity_type", "household"},
                   {"entity_id", household_id},
                   {"category", category.empty() ? "其他" : category},
                   {"remark", trim(member_text(entered, "remark"))}};
    // The button stays disabled for the whole upload; a failure enables it again and keeps the
    // dialog open with its entries.
    send->setEnabled(false);
    run_task(
        dialog, [fields, path = ss(file)] { upload_attachment(fields, path); },
        [dialog, done] {
          // The parent is read before accept, so the notice stands over the window beneath rather
          // than over the dialog being closed.
          QWidget* over = dialog->parentWidget();
          dialog->accept();
          show_info(over, "完成", "附件已上传");
          if (done) done();
        },
        [dialog, send](const std::string& text) {
          send->setEnabled(true);
          show_error(dialog, "失败", qs(text));
        });
  });
  dialog->show();
}

void delete_attachment_asked(QWidget* parent, const Json& attachment, std::function<void()> done) {
  if (!ask_yes_no(parent, "确认",
                  qs("删除附件「" + member_text(attachment, "file_name") + "」？"))) {
    return;
  }
  long long id = id_of(attachment);
  run_task(
      parent, [id] { delete_attachment(id); },
      [done] {
        if (done) done();
      },
      [parent](const std::string& text) { show_error(parent, "失败", qs(text)); });
}

}  // namespace orvel::client
