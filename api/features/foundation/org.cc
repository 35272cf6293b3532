/*
 * Reads five organisation keys from app_settings and shapes them into the JSON blocks declared in
 * org.h. read_org gathers the raw texts and build turns them into the answer. The three public
 * functions differ only in whether the intro is included, whether coordinates must also lie in
 * range, and whether a failed read falls back to defaults or throws.
 */
#include "features/foundation/org.h"

#include "base/text.h"
#include "db/settings.h"
#include "db/value.h"

namespace orvel {

namespace {

struct OrgSettings {
  std::string name, code, intro, lat, lng;
};

OrgSettings read_org(db::Connection& conn) {
  OrgSettings s;
  for (const auto& row :
       conn.query("SELECT k, v FROM app_settings WHERE k IN ('village_name', 'village_code', "
                  "'village_intro', 'office_lat', 'office_lng')")) {
    // Values are trimmed, and a key absent from the table leaves its field empty, which build
    // treats as unset.
    std::string k = row.text("k"), v = trim(row.text("v"));
    if (k == "village_name") s.name = v;
    if (k == "village_code") s.code = v;
    if (k == "village_intro") s.intro = v;
    if (k == "office_lat") s.lat = v;
    if (k == "office_lng") s.lng = v;
  }
  return s;
}

Json build(const OrgSettings& s, bool with_intro, bool range_checked) {
  Json out;
  out["village_name"] = s.name;
  out["village_code"] = s.code;
  if (with_intro) out["village_intro"] = s.intro;
  // With no name the product title leads and the default subtitle follows; with a name, the name
  // leads and the product title becomes the subtitle.
  out["display_title"] = s.name.empty() ? kProductTitle : s.name;
  out["subtitle"] = s.name.empty() ? kDefaultSubtitle : kProductTitle;
  out["office_lat"] = nullptr;
  out["office_lng"] = nullptr;
  // Both coordinates must parse, or both stay null. An empty stored text, as a cleared office
  // leaves it, gives null. With range_checked off, a stored lat of 91 still shows in the login
  // block but is null in org_payload.
  auto lat = db::to_double(db::Value(s.lat));
  auto lng = db::to_double(db::Value(s.lng));
  if (lat && lng &&
      (!range_checked || (*lat >= -90 && *lat <= 90 && *lng >= -180 && *lng <= 180))) {
    out["office_lat"] = *lat;
    out["office_lng"] = *lng;
  }
  out["office_label"] = "村委会";
  return out;
}

}  // namespace

Json login_org_block(db::Connection& conn) {
  try {
    return build(read_org(conn), false, false);
  } catch (const std::exception&) {
    return build(OrgSettings{}, false, false);
  }
}

Json login_org_defaults() {
  return build(OrgSettings{}, false, false);
}

Json org_payload(db::Connection& conn) {
  return build(read_org(conn), true, true);
}

}  // namespace orvel
