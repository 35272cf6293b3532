/*
 * Holds the fixed theme table and keeps the chosen theme id in the client settings. Ids are
 * checked against the table before they are stored or returned, and lookups fall back to the first
 * theme, so an unknown id never reaches the colours. get_theme_id resets the stored choice to
 * kDefaultThemeId while the settings lack a truthy theme_gov_v12 flag. set_theme_id writes that
 * flag with every choice, so the reset does not happen again.
 */
#include "client/core/themes.h"

#include <exception>

#include "client/core/client_settings.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

// Ids must match exactly, with no trimming or case folding.
bool is_known(const std::string& id) {
  for (const auto& theme : list_themes()) {
    if (theme.id == id) return true;
  }
  return false;
}

}  // namespace

// The table is built on the first call and lives as long as the program, so the references
// get_theme returns stay valid. Each of the nine entries gives an id, a name, a description, a
// group of four colours, and then 21 colours in the order listed above.
const std::vector<Theme>& list_themes() {
  // Colours in ColorSet order: bg, panel, ink, ink2, muted, line, accent, accent_hover,
  // accent_soft, accent_glow, sidebar, sidebar2, side_text, side_muted, danger, stat, topbar,
  // card_member, card_head, card_head_line, card_deceased.
  static const std::vector<Theme> themes = {
      {"yinxin",
       "政务朱红",
       "正红金饰 · 公文庄重（默认）",
       {"#7A1212", "#C8102E", "#FFF1F0", "#FFFFFF"},
       {"#F5F0EB", "#FFFFFF", "#1A1212", "#5C1A1A", "#8A5A55", "#E8C8C4", "#C8102E",
        "#A50E26", "#FFE0E0", "#E8B84A", "#7A1212", "#9B1B1B", "#FFF5F0", "#F0C8A8",
        "#8B0000", "#FFF5F2", "#FFF8F6", "#FFE8E4", "#FFF0D0", "#C9A227", "#EEEAE8"}},
      {"haiyan",
       "政务海蓝",
       "深蓝白底 · 门户清朗",
       {"#0B2C5A", "#1B6BDB", "#E8F1FC", "#FFFFFF"},
       {"#E8EEF5", "#FFFFFF", "#0A1E36", "#1A3A6A", "#5A7A9A", "#B8D0E8", "#1B6BDB",
        "#1557B8", "#D6E8FF", "#C9A227", "#0B2C5A", "#143A6E", "#F0F6FF", "#A8C8E8",
        "#C8102E", "#F0F6FC", "#F5F8FC", "#DCE8F8", "#FFF0D0", "#C9A227", "#E8EAED"}},
      {"qingshi",
       "青石政务",
       "青绿稳重 · 村务清新",
       {"#0A3D36", "#0D8F82", "#E6F4F1", "#FFFFFF"},
       {"#E6F0ED", "#FFFFFF", "#0A2420", "#1A4A42", "#5A7A74", "#B8D8D0", "#0D8F82",
        "#0A7368", "#D4F0EA", "#C9A227", "#0A3D36", "#0F5248", "#E8FFF8", "#A0D4C8",
        "#C8102E", "#F0F8F6", "#F4FAF8", "#D8EEE8", "#FFF0D0", "#C9A227", "#E8ECEB"}},
      {"daoxiang",
       "金穗公文",
       "暖金正色 · 秋收稳重",
       {"#4A3808", "#C8922A", "#FBF5E8", "#FFFFFF"},
       {"#F5EFE0", "#FFFFFF", "#2A2008", "#6A4E14", "#8A7040", "#E0D0A0", "#C8922A",
        "#A87820", "#F5E6C0", "#E8C56A", "#4A3808", "#6A5018", "#FFF8E8", "#E0C888",
        "#C8102E", "#FAF6EC", "#FAF6EC", "#F0E6C8", "#FFF0D0", "#A87820", "#EEEBE6"}},
      {"qingci",
       "青瓷公文",
       "青瓷蓝灰 · 清爽端正",
       {"#1A3C48", "#2A8A9A", "#E8F4F4", "#FFFFFF"},
       {"#E8F0F0", "#FFFFFF", "#0E2A2E", "#1E4A50", "#5A7A7E", "#B0D0D4", "#2A8A9A",
        "#217080", "#D4ECF0", "#C9A227", "#1A3C48", "#254E5C", "#E8F8F8", "#A0C8D0",
        "#C8102E", "#F0F6F6", "#F4F8F8", "#D8E8E8", "#FFF0D0", "#C9A227", "#E8ECEB"}},
      {"zhuying",
       "松柏政务",
       "深绿端庄 · 松竹书卷",
       {"#14301C", "#1E7A45", "#E8F2EC", "#FFFFFF"},
       {"#E8EFEA", "#FFFFFF", "#0C1610", "#1E4A2C", "#5A7A60", "#B0D0B8", "#1E7A45",
        "#186338", "#D4EAD8", "#C9A227", "#14301C", "#1E4530", "#E8F8EC", "#A0C8A8",
        "#C8102E", "#F0F6F2", "#F4F8F5", "#D8E8DC", "#FFF0D0", "#C9A227", "#EBEEED"}},
      {"chayan",
       "茶褐公文",
       "茶褐沉稳 · 山野政务",
       {"#2A2418", "#6B5A3A", "#F2EDE4", "#FFFFFF"},
       {"#F0EBE3", "#FFFFFF", "#1A1810", "#4A4030", "#7A6A55", "#D0C4B0", "#6B5A3A",
        "#55482E", "#E8DED0", "#C9A227", "#2A2418", "#3E3628", "#F5F0E8", "#C8B898",
        "#C8102E", "#F6F2EC", "#F6F2EC", "#E8E0D4", "#FFF0D0", "#C9A227", "#E9ECE9"}},
      {"yuebai",
       "素灰公文",
       "冷灰克制 · 极简公文",
       {"#1E293B", "#334155", "#EEF2F6", "#FFFFFF"},
       {"#EEF2F6", "#FFFFFF", "#0F172A", "#334155", "#64748B", "#CBD5E1", "#334155",
        "#1E293B", "#E2E8F0", "#C9A227", "#1E293B", "#334155", "#F1F5F9", "#94A3B8",
        "#C8102E", "#F8FAFC", "#F8FAFC", "#E2E8F0", "#FFF0D0", "#C9A227", "#E8EAEC"}},
      {"shihong",
       "柿红公文",
       "暖橙正色 · 乡土政务",
       {"#5C2810", "#C65A2E", "#FFF4EC", "#FFFFFF"},
       {"#F5EBE4", "#FFFFFF", "#1F120C", "#6A3A20", "#9A7058", "#E0C8B0", "#C65A2E",
        "#A84820", "#F5DCC8", "#E8B84A", "#5C2810", "#7A3820", "#FFF4EC", "#E0B898",
        "#C8102E", "#FFF6F0", "#FFF8F4", "#F0DCC8", "#FFF0D0", "#C9A227", "#EEEAE6"}},
  };
  return themes;
}

const Theme& get_theme(const std::string& id) {
  for (const auto& theme : list_themes()) {
    if (theme.id == id) return theme;
  }
  // An unknown id gets the table's first entry.
  return list_themes().front();
}

std::string get_theme_id() {
  Json settings = read_client_settings();
  // Until the flag is set, any stored theme_id is ignored and the default is returned. A failed
  // write is caught, so the default is still returned.
  if (!truthy(settings.value("theme_gov_v12", Json()))) {
    try {
      merge_client_settings(Json{{"theme_id", kDefaultThemeId}, {"theme_gov_v12", 1}});
    } catch (const std::exception&) {
      // The default applies this time; the move is tried again at the next start.
    }
    return kDefaultThemeId;
  }
  // A stored id that is missing or not in the table reads as the default.
  std::string id = json_text(settings.value("theme_id", Json()));
  return is_known(id) ? id : kDefaultThemeId;
}

void set_theme_id(const std::string& id) {
  // Unknown ids are stored as the default. The flag is written too, so get_theme_id uses the
  // stored id from then on. Unlike in get_theme_id, errors from merge_client_settings reach the
  // caller.
  merge_client_settings(
      Json{{"theme_id", is_known(id) ? id : kDefaultThemeId}, {"theme_gov_v12", 1}});
}

void apply_theme_to(ColorSet& set, const std::string& id) {
  // The whole ColorSet is replaced by the theme's colours; an unknown id gives the first theme's
  // colours.
  set = get_theme(id).colors;
}

}  // namespace orvel::client
