/*
 * Prints a list page: its loaded rows become an HTML page, which is written to a temporary file
 * and handed to the desktop to open. When nothing opens the file, the same HTML goes to a Qt print
 * preview.
 */
#include "client/gui/lists/list_print.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QUrl>

#include "client/core/print_page.h"
#include "client/gui/lists/list_page.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

void print_preview(QWidget* parent, const QString& title, const QString& html) {
  QPrintPreviewDialog dialog(parent);
  dialog.setWindowTitle(title);
  // The preview asks for pages whenever it repaints, and each request renders the HTML afresh.
  // Capturing html by reference holds because exec() returns only after the dialog closes.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&html](QPrinter* printer) {
                     QTextDocument document;
                     document.setHtml(html);
                     document.print(printer);
                   });
  dialog.exec();
}

}  // namespace

void print_list(ListPage& page) {
  const ListKind& list_kind = page.list_kind();
  std::vector<std::string> headers;
  for (const auto& column : list_kind.columns) headers.push_back(column.print_header);
  QString html = qs(print_html(list_title(list_kind), headers, page.rows()));
  QString path = QDir(QDir::tempPath()).filePath(qs(print_file_name(list_kind.kind)));
  QFile file(path);
  QByteArray bytes = html.toUtf8();
  // A short write counts as a failure, as does a file that cannot be opened.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    show_error(&page, "打印失败", "无法写入打印文件：" + path);
    return;
  }
  file.close();
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    print_preview(&page, qs(list_title(list_kind)), html);
  }
}

}  // namespace orvel::client
