// The spreadsheet exchange of the register: every register list downloads as a workbook with
// the exporting user's watermark; houses, households and residents load from a workbook made on
// the downloadable template. One column table drives all three (export_columns.h).

#include <future>
#include <map>
#include <set>

#include "base/clock.h"
#include "base/text.h"
#include "base/typed_date.h"
#include "features/modules.h"
#include "features/register/duplicates.h"
#include "features/register/export_columns.h"
#include "features/register/list_sources.h"
#include "features/register/special_kinds.h"
#include "http/request_context.h"
#include "http/uploads.h"
#include "storage/xlsx_reader.h"
#include "storage/xlsx_writer.h"

namespace orvel {

namespace {

// The upload itself, and what its multipart form may carry around it.
constexpr size_t kMaxWorkbook = size_t{20} << 20;
constexpr size_t kMaxImportBody = kMaxWorkbook + (size_t{1} << 20);
// Rows of a sheet, less the title, header, blank and watermark lines of an export.
constexpr int64_t kMostExportRows = 1048576 - 4;
constexpr size_t kErrorsShown = 30;
// Rows imported under one savepoint.
constexpr size_t kBatchRows = 500;

Response export_kind(RequestContext& ctx);
Response import_template(RequestContext& ctx);
Response import_kind(RequestContext& ctx);

}  // namespace

const RouteModule& spreadsheet_routes() {
  static const RouteModule module{
      "spreadsheets",
      {
          {"GET", "/api/export/{kind}", Access::kLoggedIn, export_kind},
          {"GET", "/api/import/template/{kind}", Access::kLoggedIn, import_template},
          {"POST", "/api/import/{kind}", Access::kWrite, import_kind, BodyRule{kMaxImportBody}},
      }};
  return module;
}

namespace {

// ---- export

ListSource source_of(RequestContext& ctx, const std::string& kind) {
  if (kind == "houses") return house_source(ctx);
  if (kind == "households") return household_source(ctx);
  if (kind == "residents") return resident_source(ctx);
  for (const auto& special : household_register_kinds()) {
    if (special->table == kind) return register_source(ctx, *special);
  }
  fail(404, "不支持导出该模块");
}

std::string operator_name(const User& user) {
  return user.display_name.empty() ? user.username : user.display_name;
}

// " · 年龄按足月" or " · 年龄按年份", then " · 年龄{min}~{max}" when a bound is given.
std::string age_tip(const Input& query) {
  bool by_year = query.text("age_mode") == "year";
  std::string tip = by_year ? " · 年龄按年份" : " · 年龄按足月";
  std::string low = query.text("age_min"), high = query.text("age_max");
  if (is_all_digits(low) || is_all_digits(high)) {
    tip += " · 年龄" + (is_all_digits(low) ? low : "*") + "~" + (is_all_digits(high) ? high : "*");
  }
  return tip;
}

Response export_kind(RequestContext& ctx) {
  std::string kind_name = ctx.request().path_params.at("kind");
  const ExportKind* kind = find_export_kind(kind_name);
  if (!kind) fail(404, "不支持导出该模块");
  ListSource source = source_of(ctx, kind_name);
  auto& conn = ctx.db();
  int64_t total = source.list.count(conn);
  if (total > kMostExportRows) {
    fail(400, "导出行数超过 Excel 单表上限（1048572 行），请缩小筛选范围后分批导出");
  }
  const User& user = ctx.user();
  std::string op = operator_name(user), stamp = now_local_text();
  bool residents = kind_name == "residents";
  std::string tip = residents ? age_tip(source.query) : "";
  int last_column = std::max<int>(0, static_cast<int>(kind->columns.size()) - 1);

  XlsxBook book;
  book.add_sheet(kind_name);
  book.set_widths(std::vector<double>(kind->columns.size(), 14));
  book.write_merged(
      0, 0, last_column,
      "乡簿系统导出 · 操作人：" + op + " · 时间：" + stamp + " · 模块：" + kind_name + tip);
  std::vector<std::string> labels, keys;
  for (const auto& column : kind->columns) {
    labels.push_back(column.label);
    keys.push_back(column.key);
  }
  book.write_row(1, labels);
  // Every matching row, a batch at a time: the workbook keeps none of them in memory. The next
  // batch is read while this one is written (the two take about as long).
  int row = 2;
  std::future<void> writing;
  each_cells_batch(conn, source, keys, [&](Cells cells) {
    if (writing.valid()) writing.get();
    writing = std::async(std::launch::async, [&, cells = std::move(cells)] {
      for (const auto& line : cells) book.write_row(row++, line);
    });
  });
  if (writing.valid()) writing.get();
  book.write_row(row + 1,
                 {"【水印】导出人 " + op + " / " + stamp + " / 仅限乡簿内部使用 请勿外传"});

  book.add_sheet("导出信息");
  std::vector<std::pair<std::string, std::string>> info = {
      {"系统", "乡簿系统"},    {"模块", kind_name}, {"操作人", op},
      {"账号", user.username}, {"导出时间", stamp}, {"记录数", std::to_string(total)}};
  if (residents) {
    bool by_year = source.query.text("age_mode") == "year";
    info.emplace_back("年龄算法", by_year ? "按年份" : "足月（满周岁）");
    info.emplace_back("年龄下限", source.query.text("age_min"));
    info.emplace_back("年龄上限", source.query.text("age_max"));
  }
  info.emplace_back("说明", "本文件含操作人水印，仅供内部办公");
  for (size_t i = 0; i < info.size(); ++i) {
    book.write_row(static_cast<int>(i), {info[i].first, info[i].second});
  }
  ctx.log("export", kind_name, std::nullopt,
          "q=" + source.query.text("q") + " rows=" + std::to_string(total));
  return Facilities::xlsx_response(book.finish(), kind_name + ".xlsx");
}

// ---- template

const ExportKind& importable(const std::string& kind, const char* refusal) {
  if (kind != "houses" && kind != "households" && kind != "residents") fail(400, refusal);
  return *find_export_kind(kind);
}

Response import_template(RequestContext& ctx) {
  std::string kind = ctx.request().path_params.at("kind");
  const ExportKind& entry = importable(kind, "仅支持房屋/户籍户/居民模板");
  std::vector<std::string> labels, keys;
  for (const auto& column : template_columns(entry)) {
    labels.push_back(column.label);
    keys.push_back(column.key);
  }
  XlsxBook book;
  book.add_sheet("导入模板");
  book.set_widths(std::vector<double>(labels.size(), 14));
  book.write_row(0, labels);
  book.write_row(1, keys);
  return Facilities::xlsx_response(book.finish(), "template_" + kind + ".xlsx");
}

// ---- import

// A row's trimmed cells in the order of its kind's columns, found by key. A few dozen short
// keys: a scan beats a tree of nodes made and freed for every row of a large workbook.
struct Values {
  const std::vector<ExportColumn>* columns = nullptr;
  std::vector<std::string> cells;

  const std::string& at(std::string_view key) const {
    for (size_t i = 0; i < columns->size(); ++i) {
      if ((*columns)[i].key == key) return cells[i];
    }
    throw std::out_of_range("no column " + std::string(key));
  }
};

// A row left out, with its message; any other exception of a row is its failure.
struct Skip {
  std::string message;
};

std::string row_label(size_t row) {
  return "第" + std::to_string(row) + "行";
}

// Groups and households an import has found or made, by name and number, so that a workbook
// of many rows asks the database once per group and household. What a failed row made is
// forgotten with it (its savepoint undid it).
struct Found {
  std::map<std::string, int64_t> groups, households;
  std::map<int64_t, int64_t> grouped;  // household → the group it is known to be in
  std::set<int64_t> present;            // household ids of the sheet found in the register
  // Of the row being imported.
  std::map<std::string, int64_t> new_groups, new_households;
  std::map<int64_t, int64_t> new_grouped;

  std::optional<int64_t> household_numbered(const std::string& number) const {
    for (auto* known : {&households, &new_households}) {
      if (auto it = known->find(number); it != known->end()) return it->second;
    }
    return std::nullopt;
  }

  void keep() {
    groups.merge(new_groups);
    households.merge(new_households);
    for (const auto& [household, group] : new_grouped) grouped[household] = group;
    drop();
  }
  void drop() {
    new_groups.clear();
    new_households.clear();
    new_grouped.clear();
  }
};

// The group of exactly that name, made (its name also its code, order 0) when there is none.
db::Value group_named(db::Connection& conn, Found& found, const std::string& name) {
  if (name.empty()) return db::Value();
  for (auto* known : {&found.groups, &found.new_groups}) {
    if (auto it = known->find(name); it != known->end()) return it->second;
  }
  int64_t id = 0;
  if (auto row = conn.query_one("SELECT id FROM village_groups WHERE name=%s ORDER BY id LIMIT 1",
                                {name})) {
    id = row->integer("id");
  } else {
    id = conn.execute("INSERT INTO village_groups (name, code, sort_order) VALUES (%s, %s, 0)",
                      {name, name})
             .lastrowid.value_or(0);
  }
  found.new_groups[name] = id;
  return id;
}

// A date of the sheet in the register's form; null when blank; a skip when it is no date.
db::Value sheet_date(const std::string& text, size_t row, const char* what) {
  if (text.empty()) return db::Value();
  auto date = typed_date(text);
  if (!date) throw Skip{row_label(row) + what + "无效：" + text};
  return *date;
}

void import_house(db::Connection& conn, const Values& v) {
  conn.execute(
      "INSERT INTO houses (building, unit, room_no, address, remark) VALUES (%s, %s, %s, %s, %s)",
      {v.at("building"), v.at("unit"), v.at("room_no"), v.at("address"), v.at("remark")});
}

void import_household(db::Connection& conn, Found& found, const Values& v, size_t row) {
  const std::string& number = v.at("household_no");
  if (!live_duplicates(conn, kHouseholdNumber, "id", number, std::nullopt).empty()) {
    throw Skip{row_label(row) + "户号重复：" + number};
  }
  const std::string& house = v.at("house_id");
  db::Value house_id =
      is_all_digits(house) ? db::Value(db::to_int(db::Value(house)).value_or(0)) : db::Value();
  conn.execute(
      "INSERT INTO households (house_id, household_no, head_name, remark, group_id, "
      "actual_address) VALUES (%s, %s, %s, %s, %s, %s)",
      {house_id, number, v.at("head_name"), v.at("remark"),
       group_named(conn, found, v.at("group_name")), v.at("actual_address")});
}

// Moves the household into the group when the row names one it is not in.
void regroup(db::Connection& conn, Found& found, int64_t household, const db::Value& group) {
  if (db::is_null(group)) return;
  int64_t id = db::to_int(group).value_or(0);
  for (auto* known : {&found.grouped, &found.new_grouped}) {
    if (auto it = known->find(household); it != known->end() && it->second == id) return;
  }
  conn.execute(
      "UPDATE households SET group_id=%s WHERE id=%s AND (group_id IS NULL OR group_id<>%s)",
      {group, household, group});
  found.new_grouped[household] = id;
}

std::string life_status_of(const std::string& text) {
  if (text.empty() || text == "在世" || text == "去世") return text.empty() ? "在世" : text;
  for (const char* word : {"逝", "亡", "故"}) {
    if (text.find(word) != std::string::npos) return "去世";
  }
  return "在世";
}

void import_resident(db::Connection& conn, Found& found, const Values& v, size_t row) {
  const std::string& name = v.at("name");
  if (name.empty()) throw Skip{row_label(row) + "缺少姓名"};
  const std::string& number = v.at("id_card");
  if (!live_duplicates(conn, kIdentityNumber, "id", number, std::nullopt).empty()) {
    throw Skip{row_label(row) + "身份证重复：" + number};
  }
  db::Value birth = sheet_date(v.at("birth_date"), row, "出生日期");
  db::Value death = sheet_date(v.at("death_date"), row, "去世日期");
  db::Value group = group_named(conn, found, v.at("group_name"));
  // A household id counts only while that household is in the register: an id from an older
  // export would tie the resident to nothing.
  std::optional<int64_t> household;
  if (is_all_digits(v.at("household_id"))) {
    auto id = db::to_int(db::Value(v.at("household_id")));
    if (id && (found.present.count(*id) ||
               conn.query_one("SELECT id FROM households WHERE id=%s AND deleted_at IS NULL",
                              {*id}))) {
      found.present.insert(*id);
      household = id;
    }
  }
  const std::string& household_no = v.at("household_no");
  if (!household && !household_no.empty()) {
    if (auto known = found.household_numbered(household_no)) {
      household = known;
    } else if (auto row = conn.query_one(
                   "SELECT id FROM households WHERE household_no=%s AND deleted_at IS NULL "
                   "ORDER BY id LIMIT 1",
                   {household_no})) {
      household = row->integer("id");
    } else {
      household = conn.execute(
                          "INSERT INTO households (household_no, head_name, remark, group_id) "
                          "VALUES (%s, %s, '', %s)",
                          {household_no, name, group})
                      .lastrowid;
      if (!db::is_null(group)) found.new_grouped[*household] = db::to_int(group).value_or(0);
    }
    found.new_households[household_no] = *household;
  }
  if (household) regroup(conn, found, *household, group);
  std::string gender = v.at("gender");
  if (gender != "男" && gender != "女") gender = "未知";
  conn.execute(
      "INSERT INTO residents (household_id, name, id_card, phone, gender, relation, ethnicity, "
      "education, identity_info, work_info, remark, birth_date, life_status, death_date, "
      "death_cause) VALUES (%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s)",
      {household ? db::Value(*household) : db::Value(), name, number, v.at("phone"), gender,
       v.at("relation"), v.at("ethnicity"), v.at("education"), v.at("identity_info"),
       v.at("work_info"), v.at("remark"), birth, life_status_of(v.at("life_status")), death,
       v.at("death_cause")});
}

// A row of the sheet (numbered as the sheet shows it) with its values by key.
struct SheetRow {
  size_t number = 0;
  Values values;
};

// What became of the rows imported so far.
struct Outcome {
  int created = 0, skipped = 0;
  std::vector<std::string> errors;  // the first kErrorsShown

  void skip(std::string message) {
    ++skipped;
    if (errors.size() < kErrorsShown) errors.push_back(std::move(message));
  }
  void add(Outcome&& other) {
    created += other.created;
    for (auto& message : other.errors) skip(std::move(message));
    skipped += other.skipped - static_cast<int>(other.errors.size());
  }
};

// A Skip is thrown before the row writes anything, so it needs no undoing.
void import_row(db::Connection& conn, Found& found, const std::string& kind, const SheetRow& row) {
  if (kind == "houses") {
    import_house(conn, row.values);
  } else if (kind == "households") {
    import_household(conn, found, row.values, row.number);
  } else {
    import_resident(conn, found, row.values, row.number);
  }
}

// Imports the rows under one savepoint. When the database refuses one of them the batch is
// undone and imported again a row at a time, each row in its own savepoint, so that a failed
// row leaves nothing of itself (no group or household made only for it) and the others stay.
void import_batch(db::Connection& conn, Found& found, const std::string& kind,
                  const std::vector<SheetRow>& batch, Outcome& outcome) {
  try {
    Outcome part;
    db::in_savepoint(conn, "import_batch", [&] {
      for (const auto& row : batch) {
        try {
          import_row(conn, found, kind, row);
          ++part.created;
        } catch (const Skip& s) {
          part.skip(s.message);
        }
      }
    });
    found.keep();
    outcome.add(std::move(part));
    return;
  } catch (const std::exception&) {
    found.drop();
  }
  for (const auto& row : batch) {
    try {
      db::in_savepoint(conn, "import_row", [&] { import_row(conn, found, kind, row); });
      found.keep();
      ++outcome.created;
    } catch (const Skip& s) {
      found.drop();
      outcome.skip(s.message);
    } catch (const db::DataError&) {
      found.drop();
      outcome.skip(row_label(row.number) + "失败：有内容过长或格式不符合要求");
    } catch (const std::exception& e) {
      found.drop();
      outcome.skip(row_label(row.number) + "失败：" + e.what());
    }
  }
}

// For each header cell that names a column of the kind (by label or key), that column's place
// among the kind's columns.
std::map<size_t, size_t> header_keys(const std::vector<XlsxCell>& header, const ExportKind& kind) {
  std::map<size_t, size_t> keys;
  for (size_t i = 0; i < header.size(); ++i) {
    std::string cell = trim(header[i].text);
    for (size_t c = 0; c < kind.columns.size(); ++c) {
      if (cell == kind.columns[c].label || cell == kind.columns[c].key) keys[i] = c;
    }
  }
  return keys;
}

bool is_key_row(const std::vector<XlsxCell>& cells, const ExportKind& kind) {
  for (const auto& cell : cells) {
    std::string text = trim(cell.text);
    if (text.empty()) continue;
    bool named = false;
    for (const auto& column : kind.columns)
      named = named || text == column.label || text == column.key;
    if (!named) return false;
  }
  return true;
}

// The header of an imported sheet, found from its first two rows: the labels stand in the first
// row of a template, in the second of an export (after its title line), so a workbook this
// system exported loads back as it is.
struct SheetHeader {
  const ExportKind& kind;
  XlsxRow title;                                 // row 0, until the header is known
  std::optional<std::map<size_t, size_t>> keys;  // sheet column → the kind's column
  size_t first = 0;                              // the row after the header

  void find(const XlsxRow& second) {
    keys = header_keys(title, kind);
    first = 1;
    if (keys->empty()) {
      keys = header_keys(second, kind);
      first = 2;
    }
    if (keys->empty()) fail(400, "表头无法识别，请先下载模板");
    title.clear();
  }
};

Response import_kind(RequestContext& ctx) {
  std::string kind = ctx.request().path_params.at("kind");
  const ExportKind& entry = importable(kind, "仅支持导入房屋/户籍户/居民");
  FilePart file = file_part(ctx.request());
  if (file.content.empty()) fail(400, "无法读取 Excel 文件");
  auto& conn = ctx.db();
  SheetHeader header{entry, {}, std::nullopt, 0};
  Found found;
  Outcome outcome;
  std::vector<SheetRow> batch;
  bool more_than_title = false;
  // Rows are imported as the sheet is read: a county's workbook is never held whole. A file
  // found broken part way fails the request, and with it every row imported so far.
  auto take = [&](size_t r, XlsxRow& cells) {
    more_than_title = more_than_title || r > 0;
    if (!header.keys) {
      if (r == 0) {
        header.title = std::move(cells);
        return;
      }
      if (r == 1) {
        header.find(cells);
        if (header.first == 2) return;
      } else {
        header.find({});
      }
    }
    // The template's key row under its labels, a blank line, or an export's watermark line is
    // no record.
    if (r == header.first && is_key_row(cells, entry)) return;
    if (cells[0].text.rfind("【水印】", 0) == 0) return;
    SheetRow row{r + 1, {&entry.columns, std::vector<std::string>(entry.columns.size())}};
    for (const auto& [index, column] : *header.keys) {
      if (index < cells.size()) row.values.cells[column] = trim(cells[index].text);
    }
    batch.push_back(std::move(row));
    if (batch.size() == kBatchRows) {
      import_batch(conn, found, kind, batch, outcome);
      batch.clear();
    }
  };
  try {
    each_sheet_row(file.content, take);
  } catch (const XlsxError& e) {
    fail(400, e.what());
  }
  if (!more_than_title) fail(400, "表格无数据");
  if (!header.keys) header.find({});
  if (!batch.empty()) import_batch(conn, found, kind, batch, outcome);
  ctx.log("import", kind, std::nullopt,
          "created=" + std::to_string(outcome.created) +
              " skipped=" + std::to_string(outcome.skipped));
  return Json{{"created", outcome.created}, {"skipped", outcome.skipped}, {"errors", outcome.errors}};
}

}  // namespace

}  // namespace orvel
