#include "features/changes/buildings_tree.h"

#include <charconv>
#include <unordered_map>

#include "base/json.h"

namespace orvel {

const char kBuildingsTreeSql[] =
    "SELECT ho.id AS house_id, ho.building, ho.unit, ho.room_no, ho.address, h.id, "
    "h.household_no, h.head_name FROM houses ho LEFT JOIN households h ON h.house_id = ho.id "
    "ORDER BY ho.building, ho.unit, ho.room_no, h.id";

namespace {

// The query's columns by position: a county's rows are read without a name search each.
enum Column : size_t {
  kHouseId,
  kBuilding,
  kUnit,
  kRoomNo,
  kAddress,
  kHouseholdId,
  kHouseholdNo,
  kHeadName
};

std::string_view text_at(const db::Row& row, Column column) {
  const auto* text = std::get_if<std::string>(&row.values()[column]);
  return text ? std::string_view(*text) : std::string_view();
}

int64_t integer_at(const db::Row& row, Column column) {
  return db::to_int(row.values()[column]).value_or(0);
}

// Children in the order their keys first appear; rows come sorted, so the last child is
// usually the one asked for again.
template <typename Key, typename Child>
class FirstSeen {
 public:
  // The child of the key, made when new.
  Child& at(const Key& key) {
    if (children_.empty() || !(last_ == key)) {
      last_ = key;
      auto [it, inserted] = index_.try_emplace(key, children_.size());
      if (inserted) children_.emplace_back(key, Child{});
      last_child_ = it->second;
    }
    return children_[last_child_].second;
  }
  const std::vector<std::pair<Key, Child>>& children() const { return children_; }

 private:
  std::vector<std::pair<Key, Child>> children_;
  std::unordered_map<Key, size_t> index_;
  Key last_{};
  size_t last_child_ = 0;
};

// A house's rows: the first one names the house, each that has a household adds one.
using Room = std::vector<const db::Row*>;
using Unit = FirstSeen<int64_t, Room>;
using Building = FirstSeen<std::string_view, Unit>;

std::string_view key_or(std::string_view key, std::string_view fallback) {
  return key.empty() ? fallback : key;
}

// Whether the text goes into JSON as it is: valid UTF-8 without quotes, backslashes or control
// characters.
bool is_plain_json_text(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\') return false;
      ++i;
      continue;
    }
    size_t extra = c >= 0xC2 && c <= 0xDF   ? 1
                   : c >= 0xE0 && c <= 0xEF ? 2
                   : c >= 0xF0 && c <= 0xF4 ? 3
                                            : 0;
    if (extra == 0 || i + extra >= s.size()) return false;
    // No overlong forms, surrogates or code points beyond U+10FFFF.
    auto second = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F)) {
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// The tree is written as text directly: for a county it is some 9 MB, and building it as JSON
// values first took longer than reading it from the database.
class Writer {
 public:
  Writer& raw(std::string_view text) {
    out_ += text;
    return *this;
  }
  Writer& string(std::string_view text) {
    if (is_plain_json_text(text)) {
      out_ += '"';
      out_ += text;
      out_ += '"';
    } else {
      out_ += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return *this;
  }
  Writer& number(int64_t v) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out_.append(digits, end);
    return *this;
  }
  void reserve(size_t bytes) { out_.reserve(bytes); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

void write_room(Writer& w, const Room& rows) {
  const db::Row& house = *rows.front();
  w.raw("{\"house_id\":").number(integer_at(house, kHouseId));
  w.raw(",\"room_no\":").string(text_at(house, kRoomNo));
  w.raw(",\"address\":").string(text_at(house, kAddress));
  w.raw(",\"households\":[");
  bool first = true;
  for (const db::Row* row : rows) {
    if (db::is_null(row->values()[kHouseholdId])) continue;
    w.raw(first ? "{\"id\":" : ",{\"id\":").number(integer_at(*row, kHouseholdId));
    w.raw(",\"household_no\":").string(text_at(*row, kHouseholdNo));
    w.raw(",\"head_name\":").string(text_at(*row, kHeadName)).raw("}");
    first = false;
  }
  w.raw("]}");
}

}  // namespace

std::string buildings_tree_body(const std::vector<db::Row>& rows) {
  FirstSeen<std::string_view, Building> buildings;
  for (const auto& row : rows) {
    buildings.at(key_or(text_at(row, kBuilding), "未分楼栋"))
        .at(key_or(text_at(row, kUnit), "未分单元"))
        .at(integer_at(row, kHouseId))
        .push_back(&row);
  }
  Writer w;
  w.reserve(rows.size() * 160);  // a county's row takes some 150 bytes
  w.raw("{\"items\":[");
  const char* building_sep = "";
  for (const auto& [building_key, building] : buildings.children()) {
    w.raw(building_sep).raw("{\"building\":").string(building_key).raw(",\"units\":[");
    const char* unit_sep = "";
    for (const auto& [unit_key, unit] : building.children()) {
      w.raw(unit_sep).raw("{\"unit\":").string(unit_key).raw(",\"rooms\":[");
      const char* room_sep = "";
      for (const auto& [house_id, room] : unit.children()) {
        w.raw(room_sep);
        write_room(w, room);
        room_sep = ",";
      }
      w.raw("]}");
      unit_sep = ",";
    }
    w.raw("]}");
    building_sep = ",";
  }
  w.raw("]}");
  return w.take();
}

}  // namespace orvel
