/*
 * Builds the reports page from two sections whose buttons each ask for a save path and then
 * download an Excel workbook from the server. The special section has one button per register
 * kind, and each sends the same path with a different kind parameter. The population section reads
 * its period, year, quarter and grouping controls when clicked, and checks the year before asking
 * where to save. Both sections go through save_report, which stops on a cancelled save dialog and
 * otherwise hands report_workbook to download_to_file together with a cancel flag.
 */
#include "client/gui/office/reports_page.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/clock.h"
#include "base/text.h"
#include "client/core/calls/office_registers.h"
#include "client/core/colors.h"
#include "client/gui/download.h"
#include "client/gui/look.h"
#include "client/gui/message_box.h"
#include "client/gui/qt_text.h"

namespace orvel::client {

namespace {

QLabel* heading(const QString& text) {
  auto* line = new QLabel(text);
  line->setFont(ui_font(13, true));
  line->setStyleSheet(text_color_rule(colors().accent));
  return line;
}

// Asks where to save (proposing name), then downloads path with query there.
void save_report(QWidget* page, const std::string& name, const std::string& path,
                 const Params& query) {
  // An empty result means the user closed the save dialog, so nothing is downloaded and no message
  // appears.
  QString file = QFileDialog::getSaveFileName(page, "导出", qs(name), "Excel (*.xlsx)");
  if (file.isEmpty()) return;
  download_to_file(
      page, file,
      [path, query](const std::atomic<bool>* cancelled) {
        return report_workbook(path, query, cancelled);
      },
      "已导出");
}

QWidget* special_section(QWidget* page) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(heading("专项报表一键导出"));
  auto* row = new QHBoxLayout;
  for (const auto& [text, kind] :
       {std::pair{"全部专项", "all"}, std::pair{"军人", "veterans"},
        std::pair{"党建", "party_members"}, std::pair{"低保户", "dibao_households"},
        std::pair{"特困户", "tekun_households"}, std::pair{"残疾人", "disabled_persons"}}) {
    // Copying kind into a std::string lets the lambda own its code. For "veterans" the button is
    // named "special_veterans", the proposed file is "special_veterans.xlsx" and the query is
    // kind=veterans.
    std::string code = kind;
    auto* button = make_button(text, qs("special_" + code), "soft", 10, true);
    QObject::connect(button, &QPushButton::clicked, page, [page, code] {
      save_report(page, "special_" + code + ".xlsx", "/api/reports/special", {{"kind", code}});
    });
    row->addWidget(button);
  }
  row->addStretch(1);
  layout->addLayout(row);
  return box;
}

QWidget* population_section(QWidget* page) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(heading("人口结构季报 / 年报"));
  auto* row = new QHBoxLayout;
  auto* period = new QComboBox;
  period->setObjectName("report_period");
  period->addItems({"年报", "季报"});
  auto* year = new QLineEdit;
  year->setObjectName("report_year");
  year->setPlaceholderText("年份");
  year->setFixedWidth(90);
  Date today = today_local();
  year->setText(QString::number(today.year));
  auto* quarter = new QComboBox;
  quarter->setObjectName("report_quarter");
  quarter->addItems({"1", "2", "3", "4"});
  // Months 1–12 map to indexes 0–3. For example, May gives (5-1)/3 = 1, so quarter "2" is
  // preselected.
  quarter->setCurrentIndex((today.month - 1) / 3);
  auto* grouping = new QComboBox;
  grouping->setObjectName("report_group_by");
  grouping->addItems({"按楼栋", "按网格"});
  auto* go = make_button("导出人口结构表", "report_population", "primary", 10, true);
  QObject::connect(go, &QPushButton::clicked, page, [=] {
    std::string typed = trim(ss(year->text()));
    // Only one to four digits pass after trimming. " 2024 " passes as "2024", while "" and "20245"
    // are refused before any dialog opens.
    if (typed.empty() || !is_all_digits(typed) || typed.size() > 4) {
      show_warning(page, "提示", "年份无效");
      return;
    }
    bool quarterly = period->currentText() == "季报";
    // The quarter is sent with both periods, and the server receives it even for a year report.
    Params query = {{"period", quarterly ? "quarter" : "year"},
                    {"year", typed},
                    {"quarter", ss(quarter->currentText())},
                    {"group_by", grouping->currentText() == "按网格" ? "grid" : "building"}};
    // The proposed file name carries the typed year, for example "population_2024.xlsx".
    save_report(page, "population_" + typed + ".xlsx", "/api/reports/population", query);
  });
  for (QWidget* widget : std::initializer_list<QWidget*>{period, year, quarter, grouping, go}) {
    row->addWidget(widget);
  }
  row->addStretch(1);
  layout->addLayout(row);
  auto* note = new QLabel(
      "季报按季度末日统计年龄；年报按当年年底（当年未结束则按今天）。仅含在世且未删除居民。");
  note->setWordWrap(true);
  note->setFont(ui_font(10));
  note->setStyleSheet(text_color_rule(colors().muted));
  layout->addWidget(note);
  return box;
}

}  // namespace

// Both parameters are unused. The empty second member gives the page no action, unlike the
// workbench's loader.
Page build_reports(MainPage&, const std::string&) {
  auto* page = new QWidget;
  page->setObjectName("reports");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(18);
  layout->addWidget(special_section(page));
  layout->addWidget(population_section(page));
  layout->addStretch(1);
  return Page{page, {}};
}

}  // namespace orvel::client
