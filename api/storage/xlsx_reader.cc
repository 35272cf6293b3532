#include "storage/xlsx_reader.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <optional>
#include <set>

#include "base/clock.h"
#include "base/text.h"

namespace orvel {

namespace {

constexpr size_t kMaxRows = 1048576;
constexpr size_t kMaxColumns = 16384;
constexpr const char* kUnreadable = "无法读取 Excel 文件";

[[noreturn]] void refuse(const std::string& why = kUnreadable) {
  throw XlsxError(why);
}

// The archive's files by name, each unpacked within the bounds when asked for.
class Archive {
 public:
  Archive(std::string_view bytes, const XlsxLimits& limits) : limits_(limits) {
    if (bytes.size() > limits.max_file) refuse("文件超过 20 MB，无法导入");
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) refuse();
    zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!zip_) {
      zip_source_free(source);
      refuse();
    }
    zip_int64_t entries = zip_get_num_entries(zip_, 0);
    if (entries < 0 || static_cast<size_t>(entries) > limits.max_entries) refuse();
  }
  ~Archive() {
    if (zip_) zip_discard(zip_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

  // The file unpacked, a piece at a time to each(data, size); a declared or actual size over
  // the bounds is refused while reading, whatever the archive claims.
  template <typename Each>
  void read_pieces(const std::string& name, Each each) {
    zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
    if (index < 0) refuse();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) refuse();
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limits_.max_entry) refuse(too_large());
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
        zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0), zip_fclose);
    if (!file) refuse();
    constexpr size_t kChunk = 65536;
    char piece[kChunk];
    size_t entry = 0;
    for (;;) {
      zip_int64_t got = zip_fread(file.get(), piece, kChunk);
      if (got < 0) refuse();
      if (got == 0) return;
      entry += static_cast<size_t>(got);
      unpacked_ += static_cast<size_t>(got);
      if (entry > limits_.max_entry || unpacked_ > limits_.max_total) refuse(too_large());
      each(piece, static_cast<size_t>(got));
    }
  }

  std::vector<char> read(const std::string& name) {
    std::vector<char> out;
    read_pieces(name, [&](const char* data, size_t size) { out.insert(out.end(), data, data + size); });
    return out;
  }

 private:
  static std::string too_large() {
    return "文件解压后过大（单个部分超过 64 MB 或合计超过 256 MB），无法导入";
  }

  const XlsxLimits& limits_;
  zip_t* zip_ = nullptr;
  size_t unpacked_ = 0;
};

// A part parsed in place: the document points into the text, so the two live together.
struct Part {
  std::vector<char> text;
  pugi::xml_document doc;
};

std::unique_ptr<Part> parse(std::vector<char> text) {
  auto part = std::make_unique<Part>();
  part->text = std::move(text);
  // pugixml expands no external entity: a part cannot make the reader fetch or include
  // anything.
  if (!part->doc.load_buffer_inplace(part->text.data(), part->text.size(), pugi::parse_default)) {
    refuse();
  }
  return part;
}

// Element names in these parts may carry a namespace prefix ("x:row"); compare local names.
bool named(const pugi::xml_node& node, std::string_view local) {
  std::string_view name = node.name();
  size_t colon = name.find(':');
  return (colon == std::string_view::npos ? name : name.substr(colon + 1)) == local;
}

pugi::xml_node child(const pugi::xml_node& node, std::string_view local) {
  for (pugi::xml_node c : node.children()) {
    if (named(c, local)) return c;
  }
  return {};
}

std::string attribute_local(const pugi::xml_node& node, std::string_view local) {
  for (pugi::xml_attribute a : node.attributes()) {
    std::string_view name = a.name();
    size_t colon = name.find(':');
    if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) == local) {
      return a.value();
    }
  }
  return {};
}

// The text of a string item: its <t>, or its runs' <t> joined (rich text).
std::string item_text(const pugi::xml_node& item) {
  if (pugi::xml_node t = child(item, "t")) return t.text().get();
  std::string out;
  for (pugi::xml_node run : item.children()) {
    if (named(run, "r")) {
      if (pugi::xml_node t = child(run, "t")) out += t.text().get();
    }
  }
  return out;
}

std::vector<std::string> shared_strings(Archive& zip) {
  std::vector<std::string> out;
  if (!zip.has("xl/sharedStrings.xml")) return out;
  auto part = parse(zip.read("xl/sharedStrings.xml"));
  for (pugi::xml_node item : child(part->doc, "sst").children()) {
    if (named(item, "si")) out.push_back(item_text(item));
  }
  return out;
}

bool is_date_format_code(std::string_view code) {
  bool quoted = false, bracket = false;
  for (char c : code) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '[') bracket = true;
    if (c == ']') bracket = false;
    if (bracket) continue;
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l == 'y' || l == 'd' || l == 'm') return true;
  }
  return false;
}

// For each cell style (the s attribute), whether it shows a date.
std::vector<bool> date_styles(Archive& zip) {
  std::vector<bool> out;
  if (!zip.has("xl/styles.xml")) return out;
  auto part = parse(zip.read("xl/styles.xml"));
  pugi::xml_node sheet = child(part->doc, "styleSheet");
  std::set<int> custom_dates;
  for (pugi::xml_node format : child(sheet, "numFmts").children()) {
    if (is_date_format_code(attribute_local(format, "formatCode"))) {
      custom_dates.insert(std::atoi(attribute_local(format, "numFmtId").c_str()));
    }
  }
  for (pugi::xml_node xf : child(sheet, "cellXfs").children()) {
    if (!named(xf, "xf")) continue;
    int id = std::atoi(attribute_local(xf, "numFmtId").c_str());
    out.push_back((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || custom_dates.count(id));
  }
  return out;
}

// The path of the active sheet's part, from the workbook and its relationships.
std::string active_sheet_path(Archive& zip) {
  auto book = parse(zip.read("xl/workbook.xml"));
  pugi::xml_node workbook = child(book->doc, "workbook");
  size_t active = 0;
  if (pugi::xml_node view = child(child(workbook, "bookViews"), "workbookView")) {
    std::string tab = attribute_local(view, "activeTab");
    if (!tab.empty()) active = static_cast<size_t>(std::max(0, std::atoi(tab.c_str())));
  }
  std::vector<std::string> ids;
  for (pugi::xml_node sheet : child(workbook, "sheets").children()) {
    if (named(sheet, "sheet")) ids.push_back(attribute_local(sheet, "id"));
  }
  if (ids.empty()) refuse("工作簿中没有工作表");
  if (active >= ids.size()) active = 0;
  auto rels = parse(zip.read("xl/_rels/workbook.xml.rels"));
  for (pugi::xml_node rel : child(rels->doc, "Relationships").children()) {
    if (attribute_local(rel, "Id") != ids[active]) continue;
    std::string target = attribute_local(rel, "Target");
    if (target.empty() || target.find("..") != std::string::npos) refuse();
    return target.front() == '/' ? target.substr(1) : "xl/" + target;
  }
  refuse();
}

// "B12" → column 1, row 11 (from 0); false when the reference is no cell of a sheet.
bool cell_position(std::string_view ref, size_t* row, size_t* column) {
  size_t i = 0, col = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
    col =
        col * 26 + static_cast<size_t>(std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
    if (col > kMaxColumns) return false;
    ++i;
  }
  if (i == 0 || i == ref.size()) return false;
  size_t r = 0;
  auto [end, error] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
  if (error != std::errc() || end != ref.data() + ref.size() || r == 0 || r > kMaxRows) {
    return false;
  }
  *row = r - 1;
  *column = col - 1;
  return true;
}

// A number as Python's readers show it: whole numbers stored without a fraction as they are,
// other values in their shortest form ("12.0" for a float twelve).
std::string number_text(const std::string& stored, double value) {
  long long whole = 0;
  auto [end, error] = std::from_chars(stored.data(), stored.data() + stored.size(), whole);
  if (error == std::errc() && end == stored.data() + stored.size()) return stored;
  if (std::floor(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value)) + ".0";
  }
  char buffer[32];
  auto done = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, done.ptr);
}

XlsxCell read_cell(const pugi::xml_node& c, const std::vector<std::string>& strings,
                   const std::vector<bool>& dates) {
  XlsxCell cell;
  std::string type = attribute_local(c, "t");
  pugi::xml_node v = child(c, "v");
  std::string value = v ? v.text().get() : "";
  if (type == "inlineStr") {
    cell.kind = XlsxCell::Kind::text;
    cell.text = item_text(child(c, "is"));
    return cell;
  }
  if (!v) return cell;
  if (type == "s") {
    size_t index = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
    if (error != std::errc() || end != value.data() + value.size() || index >= strings.size()) {
      refuse("Excel 文件已损坏：共享字符串序号超出范围");
    }
    cell.kind = XlsxCell::Kind::text;
    cell.text = strings[index];
  } else if (type == "str" || type == "e") {
    cell.kind = XlsxCell::Kind::text;
    cell.text = value;
  } else if (type == "b") {
    cell.kind = XlsxCell::Kind::boolean;
    cell.text = value == "1" ? "TRUE" : "FALSE";
  } else {
    double number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) {
      refuse();
    }
    cell.number = number;
    std::string style = attribute_local(c, "s");
    size_t s = style.empty() ? 0 : static_cast<size_t>(std::max(0, std::atoi(style.c_str())));
    std::string date = s < dates.size() && dates[s] ? excel_serial_text(number) : "";
    if (!date.empty()) {
      cell.kind = XlsxCell::Kind::date;
      cell.text = date;
    } else {
      cell.kind = XlsxCell::Kind::number;
      cell.text = number_text(value, number);
    }
  }
  return cell;
}

// ---- the sheet a row at a time
//
// A county's sheet parsed whole would take several times its size in nodes; its rows are found
// by their tags instead and each parsed as a document of its own.

struct Tag {
  size_t begin = 0, end = 0;  // its '<', and one past its '>'
  std::string_view local;     // the element's name without a prefix
  bool closing = false;       // </row>
  bool empty = false;         // <row/>
};

// The next element tag from at, past comments, CDATA, processing instructions and declarations;
// nothing when the text ends first (even inside a construct: more of the sheet may follow).
std::optional<Tag> next_tag(std::string_view text, size_t at) {
  for (;;) {
    size_t open = text.find('<', at);
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(open);
    std::string_view skipped_to;
    if (rest.starts_with("<!--")) {
      skipped_to = "-->";
    } else if (rest.starts_with("<![CDATA[")) {
      skipped_to = "]]>";
    } else if (rest.starts_with("<?")) {
      skipped_to = "?>";
    } else if (rest.starts_with("<!")) {
      skipped_to = ">";
    }
    if (!skipped_to.empty()) {
      size_t close = text.find(skipped_to, open + 2);
      if (close == std::string_view::npos) return std::nullopt;
      at = close + skipped_to.size();
      continue;
    }
    Tag tag;
    tag.begin = open;
    size_t i = open + 1;
    if (i < text.size() && text[i] == '/') {
      tag.closing = true;
      ++i;
    }
    size_t name = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
           text[i] != '/' && text[i] != '>') {
      ++i;
    }
    tag.local = text.substr(name, i - name);
    if (size_t colon = tag.local.find(':'); colon != std::string_view::npos) {
      tag.local.remove_prefix(colon + 1);
    }
    // An attribute's value may hold a '>'.
    char quote = 0;
    for (; i < text.size(); ++i) {
      if (quote) {
        if (text[i] == quote) quote = 0;
      } else if (text[i] == '"' || text[i] == '\'') {
        quote = text[i];
      } else if (text[i] == '>') {
        break;
      }
    }
    if (i >= text.size()) return std::nullopt;
    tag.empty = text[i - 1] == '/';
    tag.end = i + 1;
    return tag;
  }
}

// One past the row's closing tag, for a row whose opening tag ends at from; nothing when the text
// ends first. Attribute values and text hold no '<', so only closing tags and the constructs
// that may hide one need a closer look.
std::optional<size_t> row_end(std::string_view text, size_t from) {
  for (size_t at = from;;) {
    size_t open = text.find('<', at);
    if (open == std::string_view::npos || open + 1 >= text.size()) return std::nullopt;
    char next = text[open + 1];
    if (next != '/' && next != '!' && next != '?') {
      at = open + 1;
      continue;
    }
    auto tag = next_tag(text, open);
    if (!tag) return std::nullopt;
    if (tag->closing && tag->local == "row") return tag->end;
    at = tag->end;
  }
}

// Hands each <row> element of the sheet's <sheetData> to each(text, size), in order, as the
// pieces of the unpacked sheet arrive: a county's sheet is never held whole.
template <typename Each>
class RowWalker {
 public:
  explicit RowWalker(Each each) : each_(std::move(each)) {}

  void add(const char* data, size_t size) {
    if (state_ == State::done) return;
    pending_.append(data, size);
    // A construct still open is looked at again only once the text has doubled: a huge one
    // costs a scan of the sheet, not a scan per piece.
    if (pending_.size() >= wait_for_) walk();
  }

  void finish() {
    walk();
    if (state_ == State::inside) refuse();
  }

 private:
  enum class State { before, inside, done };

  void walk() {
    std::string_view text(pending_);
    size_t at = 0;
    while (state_ != State::done) {
      auto tag = next_tag(text, at);
      if (!tag) break;
      if (state_ == State::before) {
        if (tag->local == "sheetData" && !tag->closing) {
          state_ = tag->empty ? State::done : State::inside;
        }
        at = tag->end;
        continue;
      }
      if (tag->local == "sheetData" && tag->closing) {
        state_ = State::done;
        break;
      }
      if (tag->local != "row" || tag->closing) {
        at = tag->end;
        continue;
      }
      size_t end = tag->end;
      if (!tag->empty) {
        auto closed = row_end(text, tag->end);
        if (!closed) break;
        end = *closed;
      }
      each_(pending_.data() + tag->begin, end - tag->begin);
      at = end;
    }
    pending_.erase(0, at);
    wait_for_ = 2 * pending_.size();
  }

  Each each_;
  State state_ = State::before;
  std::string pending_;
  size_t wait_for_ = 0;
};

}  // namespace

std::string excel_serial_text(double serial) {
  if (!(serial >= 1) || serial >= 2958466) return "";
  long long days = static_cast<long long>(std::floor(serial));
  // Serial 60 is the 29 February 1900 of the old leap-year mistake; 28 February it is.
  long long from_epoch = days < 60 ? days : days == 60 ? 59 : days - 1;
  // Day 1 is 1900-01-01, which is 25,567 days before 1970-01-01; civil date from days.
  long long z = from_epoch - 25568 + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  if (m <= 2) ++y;
  std::string text = format_date({static_cast<int>(y), m, d});
  long long seconds = std::llround((serial - std::floor(serial)) * 86400.0);
  if (seconds > 0 && seconds < 86400) {
    char clock[16];
    std::snprintf(clock, sizeof clock, " %02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    text += clock;
  }
  return text;
}

void each_sheet_row(std::string_view bytes, const std::function<void(size_t, XlsxRow&)>& each,
                    const XlsxLimits& limits) {
  Archive zip(bytes, limits);
  if (!zip.has("xl/workbook.xml")) refuse();
  std::string path = active_sheet_path(zip);
  std::vector<std::string> strings = shared_strings(zip);
  std::vector<bool> dates = date_styles(zip);
  size_t next_row = 0;
  pugi::xml_document doc;
  size_t width = 0;
  RowWalker walker([&](char* text, size_t size) {
    if (!doc.load_buffer_inplace(text, size, pugi::parse_default)) refuse();
    pugi::xml_node row = doc.first_child();
    size_t r = next_row;
    std::string number = attribute_local(row, "r");
    if (!number.empty()) {
      size_t given = 0;
      auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), given);
      if (error != std::errc() || given == 0 || given > kMaxRows || given - 1 < next_row) refuse();
      r = given - 1;
    }
    next_row = r + 1;
    XlsxRow cells;
    cells.reserve(width);
    size_t next_column = 0;
    for (pugi::xml_node c : row.children()) {
      if (!named(c, "c")) continue;
      size_t column = next_column, cell_row = r;
      std::string ref = attribute_local(c, "r");
      if (!ref.empty() && (!cell_position(ref, &cell_row, &column) || cell_row != r)) {
        refuse("Excel 文件已损坏：单元格位置无效");
      }
      if (column < next_column) refuse("Excel 文件已损坏：单元格位置无效");
      next_column = column + 1;
      XlsxCell cell = read_cell(c, strings, dates);
      if (cell.kind == XlsxCell::Kind::empty) continue;
      cells.resize(column + 1);
      cells[column] = std::move(cell);
    }
    if (cells.empty()) return;
    width = std::max(width, cells.size());
    each(r, cells);
  });
  zip.read_pieces(path, [&](const char* data, size_t size) { walker.add(data, size); });
  walker.finish();
}

XlsxRows read_active_sheet(std::string_view bytes, const XlsxLimits& limits) {
  XlsxRows rows;
  each_sheet_row(
      bytes,
      [&](size_t r, XlsxRow& cells) {
        rows.resize(r + 1);
        rows[r] = std::move(cells);
      },
      limits);
  return rows;
}

}  // namespace orvel
