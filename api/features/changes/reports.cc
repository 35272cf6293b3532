// The two report workbooks: the special-register report (专项报表), one sheet per register, and
// the population-structure report (人口结构年报 / 季报) by building or by grid.

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "features/changes/population_counts.h"
#include "features/modules.h"
#include "features/register/resident_rows.h"
#include "http/request_context.h"
#include "storage/xlsx_writer.h"

namespace orvel {

namespace {

// One exported register. The table name also serves as the kind query value and the file-name
// prefix, and the column list is both the SELECT list and the header row, in the same order.
struct SpecialSheet {
  const char* table;  // also the report's kind
  const char* title;
  std::vector<std::string> columns;  // also the header row
};

// A function-local static, built once on first call, so the pointers special_report keeps into it
// stay valid.
const std::vector<SpecialSheet>& special_sheets() {
  static const std::vector<SpecialSheet> sheets = {
      {"veterans",
       "军人",
       {"id", "name", "id_card", "phone", "gender", "service_status", "enlist_date",
        "discharge_date", "military_type", "rank_title", "disability_level", "merit_info",
        "address", "remark"}},
      {"party_members",
       "党员信息",
       {"id", "name", "id_card", "phone", "party_branch", "party_status", "join_date", "duty",
        "introducer", "address", "remark"}},
      {"dibao_households",
       "低保户",
       {"id", "household_id", "head_name", "id_card", "phone", "member_count", "category",
        "monthly_amount", "start_date", "address", "remark"}},
      {"tekun_households",
       "特困户",
       {"id", "household_id", "head_name", "id_card", "phone", "support_type", "monthly_amount",
        "start_date", "address", "remark"}},
      {"disabled_persons",
       "残疾人",
       {"id", "name", "id_card", "phone", "disability_type", "disability_level", "certificate_no",
        "nursing_amount", "living_amount", "address", "remark"}},
  };
  return sheets;
}

// kind defaults to all; any other value must equal one table name exactly.
const Model kSpecialQuery = {text("kind").def("all")};

// The year bounded so that every reference date is a four-digit date.
const Model kPopulationQuery = {
    text("period").def("year"),
    integer("year").def(0).ge(0).le(9999),
    integer("quarter").def(0),
    text("group_by").def("building"),
};

Response special_report(RequestContext& ctx);
Response population_report(RequestContext& ctx);

}  // namespace

// Both report routes are GETs open to any logged-in user.
const RouteModule& report_routes() {
  static const RouteModule module{
      "reports",
      {
          {"GET", "/api/reports/special", Access::kLoggedIn, special_report},
          {"GET", "/api/reports/population", Access::kLoggedIn, population_report},
      }};
  return module;
}

namespace {

// Strips the dashes for file names, so a YYYY-MM-DD text becomes YYYYMMDD.
std::string compact_date(const Date& d) {
  std::string text = format_date(d);
  std::erase(text, '-');
  return text;
}

// ---- special registers

Response special_report(RequestContext& ctx) {
  auto query = ctx.query(kSpecialQuery);
  std::string kind = query.text("kind");
  // An empty kind is treated like all.
  bool all = kind.empty() || kind == "all";
  std::vector<const SpecialSheet*> chosen;
  for (const auto& sheet : special_sheets()) {
    if (all || kind == sheet.table) chosen.push_back(&sheet);
  }
  // An unknown kind selects no sheet and is rejected with a 400 that names it.
  if (chosen.empty()) fail(400, "不支持专项：" + kind);

  // Plain versus masked display is decided once for the user and then applied to every row through
  // masked_row_json.
  bool plain = Facilities::can_see_plain(ctx.user(), true);
  auto& conn = ctx.db();
  XlsxBook book;
  for (const auto* sheet : chosen) {
    book.add_sheet(sheet->title);
    book.set_widths(std::vector<double>(sheet->columns.size(), 14));
    book.write_row(0, sheet->columns);
    int row_number = 1;
    // The SQL text is built only from the fixed table and column names in special_sheets, not from
    // the kind text; rows come newest id first.
    for (const auto& row : conn.query("SELECT " + join(sheet->columns, ", ") + " FROM " +
                                      sheet->table + " ORDER BY id DESC")) {
      Json values = masked_row_json(row, plain);
      std::vector<std::string> cells;
      cells.reserve(sheet->columns.size());
      // Cells follow the column order, so each value lands under its own header.
      for (const auto& column : sheet->columns) cells.push_back(json_text(values[column]));
      book.write_row(row_number++, cells);
    }
  }
  std::string date = compact_date(today_local());
  // Exporting all sheets gives special_report_YYYYMMDD.xlsx; a single sheet gives
  // <table>_YYYYMMDD.xlsx.
  std::string name = all ? "special_report_" + date + ".xlsx" : kind + "_" + date + ".xlsx";
  ctx.log("export", "report_special", std::nullopt, kind);
  return Facilities::xlsx_response(book.finish(), name);
}

// ---- population structure

struct Period {
  bool quarterly = false;
  Date reference;
  std::string title;
};

// Counts down from 31 to the first valid day: June gives 30, and February gives 28 or 29 depending
// on the year.
int last_day_of(int year, int month) {
  for (int day = 31;; --day) {
    if (is_valid_date(year, month, day)) return day;
  }
}

// A year of 0 means the current year. For a quarterly report, a quarter outside 1–4 falls back to
// today's quarter: month 8 gives (8-1)/3+1 = 3. The reference date is that quarter's last day, so
// Q3 ends on September 30.
Period period_of(const Input& query, const Date& today) {
  int year = query.integer("year") == 0 ? today.year : static_cast<int>(query.integer("year"));
  if (query.text("period") == "quarter") {
    int64_t asked = query.integer("quarter");
    int quarter = asked >= 1 && asked <= 4 ? static_cast<int>(asked) : (today.month - 1) / 3 + 1;
    int month = 3 * quarter;
    return {true,
            {year, month, last_day_of(year, month)},
            std::to_string(year) + "年Q" + std::to_string(quarter)};
  }
  // A past year is counted as of December 31; the current year, or a later one, is counted as of
  // today.
  Date reference = year < today.year ? Date{year, 12, 31} : today;
  return {false, reference, std::to_string(year) + "年"};
}

std::vector<std::string> count_cells(const std::string& label, const PopulationCounts& c) {
  std::vector<std::string> cells = {label, std::to_string(c.total), std::to_string(c.male),
                                    std::to_string(c.female), std::to_string(c.other_gender)};
  for (int64_t band : c.bands) cells.push_back(std::to_string(band));
  return cells;
}

Response population_report(RequestContext& ctx) {
  auto query = ctx.query(kPopulationQuery);
  Date today = today_local();
  Period period = period_of(query, today);
  bool by_grid = query.text("group_by") == "grid";
  std::string group_by = by_grid ? "grid" : "building";
  auto& conn = ctx.db();
  // Every count is taken as of the period's reference date, not today.
  PopulationGroups counts = by_grid ? population_by_grid(conn, period.reference)
                                    : population_by_building(conn, period.reference);

  XlsxBook book;
  book.add_sheet("报表说明");
  book.set_widths({12, 60});
  std::vector<std::vector<std::string>> about = {
      {"系统", "乡簿系统"},
      {"报表", period.quarterly ? "人口结构季报" : "人口结构年报"},
      {"周期", period.title},
      {"统计日", format_date(period.reference)},
      {"分组", by_grid ? "按网格" : "按楼栋"},
      {"说明", "仅统计在世且未删除居民"},
  };
  // Grid grouping adds a second note, because a building in several grids is counted in each of
  // their rows.
  if (by_grid) {
    about.push_back({"说明",
                     "同一楼栋属于多个网格时，其居民计入每个网格，各网格行可能重叠；"
                     "合计与年龄汇总中每位居民只计一次"});
  }
  // The about sheet is plain label/value pairs starting at row 0, with no header row.
  for (size_t i = 0; i < about.size(); ++i) book.write_row(static_cast<int>(i), about[i]);

  book.add_sheet("分组明细");
  std::vector<std::string> header = {"分组", "人数", "男", "女", "未知性别"};
  // The age-band labels are appended in the same order count_cells appends the band counts, so
  // each count sits under its label.
  header.insert(header.end(), kAgeBandLabels.begin(), kAgeBandLabels.end());
  book.set_widths(std::vector<double>(header.size(), 12));
  book.write_row(0, header);
  int row = 1;
  // Groups are written in the order counts.groups iterates, and the total row follows directly
  // after the last group.
  for (const auto& [key, group] : counts.groups) book.write_row(row++, count_cells(key, group));
  book.write_row(row, count_cells("合计", counts.total));

  book.add_sheet("年龄汇总");
  book.write_row(0, {"年龄段", "人数"});
  // The age summary reads counts.total, not a sum of group rows, so overlapping grid rows are not
  // added twice.
  for (size_t i = 0; i < kAgeBandLabels.size(); ++i) {
    book.write_row(static_cast<int>(i) + 1,
                   {kAgeBandLabels[i], std::to_string(counts.total.bands[i])});
  }

  std::string title = period.title;
  // Replaces each three-byte UTF-8 年 with Y, so "{year}年Q3" becomes "{year}YQ3". find restarts
  // from the start each pass and the loop stops once none remain.
  for (size_t at; (at = title.find("年")) != std::string::npos;) title.replace(at, 3, "Y");
  ctx.log("export", "report_population", std::nullopt, period.title + "/" + group_by);
  // The file name carries today's compact date, not the reference date.
  return Facilities::xlsx_response(
      book.finish(), "population_" + title + "_" + group_by + "_" + compact_date(today) + ".xlsx");
}

}  // namespace

}  // namespace orvel
