#pragma once
// How a person reads on the cards of the household dossier and the person card: age, gender,
// the copyable fields, the lines of what the person is entitled to, the closing lines, and a
// relative's label and lines. No widgets here.

#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/json.h"

namespace orvel::client {

// "{n}岁" from the birth date (its first ten characters as YYYY-MM-DD, full years), else from a
// valid identity number; empty when neither gives an age of 0 or more.
std::string age_text(const std::string& birth_date, const std::string& id_card,
                     const Date& today = today_local());

// Whether the record is of a deceased person (flag or life_status "去世").
bool is_deceased(const Json& person, bool deceased_flag = false);

// The gender shown: the stored "男"/"女", else the identity number's, else the stored value,
// else "-".
std::string card_gender(const Json& person);

// The copyable fields of a card, label → value (empty: "-"), in order. area is the household's
// land area for a head (null: the record's); card_no a head card's number, if any.
std::vector<std::pair<std::string, std::string>> person_fields(const Json& person, const Json& area,
                                                               const std::string& card_no);

// What the person has, one line each: veteran, party member, 低保 / 特困 (from the household's
// allowance records), disability with its subsidies. specials holds the person's register
// records (veteran, party_member, disabled); dibao and tekun the household's, or null.
std::vector<std::string> standing_lines(const Json& person, const Json& specials, const Json& dibao,
                                        const Json& tekun);

// "出生 …　　状态 …", "专项 …", the death line, "备注 …": those that apply.
std::vector<std::string> closing_lines(const Json& person);

// The label of a relative of the family view in group: the link relation's word, else by the
// group and the relative's gender.
std::string relative_label(const Json& relative, const std::string& group);

// The relative's heading ("{label}　{name}" with "　推断", "　经{via}推断", "　已故") and its
// number line ("身份证 …").
std::string relative_heading(const Json& relative, const std::string& group);

// The family view's groups in the order shown (父母 father first), with their relatives.
std::vector<std::pair<std::string, Json>> relatives_in_order(const Json& family);

// The toast after a copy: "已复制{label}：{text}", text cut to 36 characters with "…".
std::string copied_toast(const std::string& label, const std::string& text);

// Whether a chip's value may be copied: not empty, "-" or "无" once trimmed.
bool copyable(const std::string& value);

}  // namespace orvel::client
