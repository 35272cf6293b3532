/*
 * Composes the person card's text: labelled fields, standing lines for veteran, party, allowance
 * and disability records, closing lines, and relative headings ordered by group. Missing data is
 * filled from the ID card where possible, with age, gender and birth date falling back to values
 * derived from id_card. Empty parts are dropped or shown as "-". Relative labels come from the
 * link relation word, else from the group and gender.
 */
#include "client/core/dossier/person_text.h"

#include <array>
#include <map>

#include "base/id_card.h"
#include "base/text.h"
#include "client/core/forms/household_save.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

constexpr const char* kSpace = "　";  // ideographic space

std::string or_dash(const std::string& text) {
  return text.empty() ? "-" : text;
}

// Empty parts are skipped before joining, so no doubled ideographic spaces appear.
std::string joined_present(const std::vector<std::string>& parts) {
  std::vector<std::string> present;
  for (const auto& part : parts) {
    if (!part.empty()) present.push_back(part);
  }
  return join(present, kSpace);
}

// Empty or blank text counts as zero. Text that std::stod cannot read at its start counts as
// non-zero, so it is shown as given.
bool is_number_zero(const Json& value) {
  std::string text = trim(json_text(value));
  if (text.empty()) return true;
  try {
    return std::stod(text) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

// "低保：{category}" with "　{amount}元/月" when the amount is not zero.
std::string allowance_line(const char* lead, const Json& record, const char* kind_key) {
  std::string kind = member_text(record, kind_key);
  // The kind falls back from kind_key to category, then to "是".
  if (kind.empty()) kind = member_text(record, "category");
  if (kind.empty()) kind = "是";
  std::string line = std::string(lead) + kind;
  Json amount = record.value("monthly_amount", Json());
  // A zero or blank amount omits the amount part, leaving just the lead and kind.
  if (!is_number_zero(amount)) line += kSpace + shortest_number(amount) + "元/月";
  return line;
}

bool has_care_level(const std::string& level) {
  // A level whose text contains any of these marks, in Chinese, Arabic or Roman numerals, counts;
  // this decides whether subsidy lines follow the disability line.
  for (const char* mark : {"一", "二", "1", "2", "Ⅰ", "Ⅱ"}) {
    if (level.find(mark) != std::string::npos) return true;
  }
  return false;
}

const std::map<std::string, std::string>& link_words() {
  // Maps short and full link words to the card's label; a word not listed is shown as stored.
  static const std::map<std::string, std::string> words = {
      {"父", "父亲"},   {"父亲", "父亲"}, {"母", "母亲"},       {"母亲", "母亲"},
      {"夫", "丈夫"},   {"妻", "妻子"},   {"配偶", "配偶"},     {"子", "儿子"},
      {"女", "女儿"},   {"兄弟", "兄弟"}, {"姐妹", "姐妹"},     {"孙子", "孙子"},
      {"孙女", "孙女"}, {"外孙", "外孙"}, {"外孙女", "外孙女"}, {"孙", "孙子女"}};
  return words;
}

}  // namespace

std::string age_text(const std::string& birth_date, const std::string& id_card, const Date& today) {
  Date birth;
  // A birth_date whose first ten characters parse as an ISO date wins. A negative age from it
  // gives empty text without trying the ID card.
  if (birth_date.size() >= 10 && parse_iso_date(birth_date.substr(0, 10), &birth)) {
    int age = full_years(birth, today);
    return age < 0 ? "" : std::to_string(age) + "岁";
  }
  // Otherwise the age comes from the ID card; an unreadable card gives empty text.
  auto info = parse_id_card(id_card, today);
  return info ? std::to_string(info->age) + "岁" : "";
}

bool is_deceased(const Json& person, bool deceased_flag) {
  return deceased_flag || member_text(person, "life_status") == "去世";
}

std::string card_gender(const Json& person) {
  std::string stored = member_text(person, "gender");
  // Only a stored 男 or 女 is taken outright. Any other stored value is used only when the ID card
  // yields no gender, and an empty one then shows "-".
  if (stored == "男" || stored == "女") return stored;
  std::string derived = gender_from_id_card(member_text(person, "id_card"));
  if (!derived.empty()) return derived;
  return or_dash(stored);
}

std::vector<std::pair<std::string, std::string>> person_fields(const Json& person, const Json& area,
                                                               const std::string& card_no) {
  std::vector<std::pair<std::string, std::string>> fields = {
      {"姓名", member_text(person, "name")},
      {"身份证", member_text(person, "id_card")},
      {"电话", member_text(person, "phone")},
      {"户主关系", or_dash(member_text(person, "relation"))},
      {"性别", card_gender(person)},
      {"年龄",
       or_dash(age_text(member_text(person, "birth_date"), member_text(person, "id_card")))}};
  if (member_text(person, "relation") == "户主") {
    // A non-null area overrides the person's own land_area, which defaults to 0 when missing.
    Json land = area.is_null() ? person.value("land_area", Json(0)) : area;
    fields.emplace_back("户主耕地", shortest_number(land) + " 亩");
  }
  // A non-empty card_no argument overrides the person's stored card_no; an empty result leaves out
  // the field.
  std::string bank = card_no.empty() ? member_text(person, "card_no") : card_no;
  if (!bank.empty()) fields.emplace_back("银行账号", bank);
  fields.emplace_back("编号", member_text(person, "id"));
  fields.emplace_back("民族", member_text(person, "ethnicity"));
  fields.emplace_back("学历", member_text(person, "education"));
  fields.emplace_back("身份", member_text(person, "identity_info"));
  if (!member_text(person, "work_info").empty()) {
    fields.emplace_back("务工信息", member_text(person, "work_info"));
  }
  return fields;
}

std::vector<std::string> standing_lines(const Json& person, const Json& specials, const Json& dibao,
                                        const Json& tekun) {
  std::vector<std::string> lines;
  const Json none;
  // A specials value that is not an object leaves all three records null. Their lines then
  // disappear, except a disability line coming from special_tags.
  const Json& veteran = specials.is_object() ? specials.value("veteran", none) : none;
  const Json& party = specials.is_object() ? specials.value("party_member", none) : none;
  const Json& disabled = specials.is_object() ? specials.value("disabled", none) : none;
  if (veteran.is_object()) {
    std::string status = member_text(veteran, "service_status");
    // An empty service_status reads as 退役军人, so a veteran line always carries a detail part.
    std::string parts =
        joined_present({status.empty() ? "退役军人" : status, member_text(veteran, "military_type"),
                        member_text(veteran, "rank_title")});
    lines.push_back("军人" + (parts.empty() ? "" : "：" + parts));
  }
  if (party.is_object()) {
    std::string parts =
        joined_present({member_text(party, "party_status"), member_text(party, "party_branch"),
                        member_text(party, "duty")});
    // With all three party fields empty the line is just "党员".
    lines.push_back("党员" + (parts.empty() ? "" : "：" + parts));
  }
  if (dibao.is_object()) lines.push_back(allowance_line("低保：", dibao, "category"));
  if (tekun.is_object()) lines.push_back(allowance_line("特困：", tekun, "support_type"));
  // A disability line appears either for a disabled record or when special_tags mentions 残疾.
  if (disabled.is_object() ||
      member_text(person, "special_tags").find("残疾") != std::string::npos) {
    std::string type = member_text(disabled, "disability_type");
    std::string level = member_text(disabled, "disability_level");
    std::string kind = joined_present({type, level});
    std::string line = kind.empty() ? "残疾" : "残疾：" + kind;
    std::string certificate = member_text(disabled, "certificate_no");
    if (!certificate.empty()) line += std::string(kSpace) + "证号 " + certificate;
    lines.push_back(line);
    // Subsidies are considered only for the marked care levels, and only non-zero amounts are
    // listed; with none, no subsidy line is added.
    if (has_care_level(level)) {
      std::vector<std::string> subsidies;
      Json nursing = disabled.is_object() ? disabled.value("nursing_amount", Json()) : Json();
      Json living = disabled.is_object() ? disabled.value("living_amount", Json()) : Json();
      if (!is_number_zero(nursing))
        subsidies.push_back("护理补贴 " + shortest_number(nursing) + " 元/月");
      if (!is_number_zero(living))
        subsidies.push_back("生活补贴 " + shortest_number(living) + " 元/月");
      if (!subsidies.empty()) lines.push_back(join(subsidies, kSpace));
    }
  }
  return lines;
}

std::vector<std::string> closing_lines(const Json& person) {
  std::vector<std::string> lines;
  // Dates are cut to their first ten characters, dropping any time part.
  std::string birth = member_text(person, "birth_date").substr(0, 10);
  if (birth.empty()) {
    // Without a stored birth date the ID card supplies one, if it can.
    if (auto date = birth_date_from_id_card(member_text(person, "id_card"))) {
      birth = format_date(*date);
    }
  }
  std::string status = member_text(person, "life_status");
  // An empty life_status reads as 在世.
  lines.push_back("出生 " + or_dash(birth) + "　　状态 " + (status.empty() ? "在世" : status));
  std::string tags = member_text(person, "special_tags");
  // A tags value of 无 is treated as no tags.
  if (!tags.empty() && tags != "无") lines.push_back("专项 " + tags);
  if (is_deceased(person)) {
    lines.push_back("去世日 " + or_dash(member_text(person, "death_date").substr(0, 10)) + kSpace +
                    "原因 " + or_dash(member_text(person, "death_cause")));
  }
  if (!member_text(person, "remark").empty())
    lines.push_back("备注 " + member_text(person, "remark"));
  return lines;
}

std::string relative_label(const Json& relative, const std::string& group) {
  // A recorded link_relation wins over the group. A listed short word is expanded, e.g. "子" gives
  // "儿子"; an unlisted one is shown as is.
  std::string link = trim(member_text(relative, "link_relation"));
  if (!link.empty()) {
    auto word = link_words().find(link);
    return word == link_words().end() ? link : word->second;
  }
  std::string gender = member_text(relative, "gender");
  auto by_gender = [&gender](const char* woman, const char* man, const char* either) {
    return std::string(gender == "女" ? woman : gender == "男" ? man : either);
  };
  // Without a link word, the group and gender choose the label; an unknown gender keeps the group
  // word, e.g. 配偶 without gender stays 配偶.
  if (group == "父母") return by_gender("母亲", "父亲", "父母");
  if (group == "配偶") return by_gender("妻子", "丈夫", "配偶");
  if (group == "子女") return by_gender("女儿", "儿子", "子女");
  if (group == "兄弟姐妹") return by_gender("姐妹", "兄弟", "兄弟姐妹");
  if (group == "孙子女") return by_gender("孙女", "孙子", "孙子女");
  // An unknown group is shown by its own name, and an empty one as 亲属.
  return group.empty() ? "亲属" : group;
}

std::string relative_heading(const Json& relative, const std::string& group) {
  std::string heading = relative_label(relative, group) + kSpace + member_text(relative, "name");
  if (truthy(relative.value("inferred", Json()))) {
    std::string via = member_text(relative, "via");
    // An inferred relative with no via, or one inferred via 与户主关系, shows plain 推断; any other via
    // names the route.
    heading += via.empty() || via == "与户主关系" ? std::string(kSpace) + "推断"
                                                  : std::string(kSpace) + "经" + via + "推断";
  }
  if (is_deceased(relative)) heading += std::string(kSpace) + "已故";
  return heading;
}

std::vector<std::pair<std::string, Json>> relatives_in_order(const Json& family) {
  std::vector<std::pair<std::string, Json>> out;
  const Json groups = family.is_object() ? family.value("groups", Json::object()) : Json::object();
  // Groups are emitted in this fixed order. Other keys in groups are ignored, and a group that is
  // not an array is skipped.
  for (const char* group : {"父母", "配偶", "子女", "孙子女", "兄弟姐妹", "其他"}) {
    Json people = groups.is_object() ? groups.value(group, Json::array()) : Json::array();
    if (!people.is_array()) continue;
    std::vector<Json> list(people.begin(), people.end());
    if (std::string(group) == "父母") {
      // Parents are stable-sorted fathers first, then mothers, then anyone else, keeping stored
      // order within each rank.
      auto rank = [](const Json& p) {
        std::string label = relative_label(p, "父母");
        return label == "父亲" ? 0 : label == "母亲" ? 1 : 2;
      };
      std::stable_sort(list.begin(), list.end(),
                       [&rank](const Json& a, const Json& b) { return rank(a) < rank(b); });
    }
    for (auto& person : list) out.emplace_back(group, std::move(person));
  }
  return out;
}

std::string copied_toast(const std::string& label, const std::string& text) {
  // Long copied text is shortened only in the toast, to 36 characters plus an ellipsis.
  std::string shown = utf8_length(text) > 36 ? utf8_prefix(text, 36) + "…" : text;
  return "已复制" + label + "：" + shown;
}

bool copyable(const std::string& value) {
  // Blank, "-" and "无" are the placeholders shown for missing values, so they are not offered for
  // copying.
  std::string t = trim(value);
  return !t.empty() && t != "-" && t != "无";
}

}  // namespace orvel::client
