#pragma once
// The register lists' searches, served by the search index (db/search_grams.h), each equal to
// the LIKE over its columns it stands for.
//
// A resident is found when q is in the name, the identity number or the phone (only whole, for
// a viewer who sees them masked), the house's address or room, the group's name or the head's
// name, or, for a q of Latin letters, when it begins the pinyin of the name or the head's name.
// A household is found when q is in its number, head's name or actual address, its house's
// address or room or its group's name, or begins the pinyin of the head's name. A house is
// found when q is in its building, unit, room or address.

#include <optional>
#include <string_view>

#include "db/search_grams.h"

namespace orvel {

// The statement of the ids found, which a list reads first (PagedList::found_by), and its
// values; nothing when the index cannot serve q (a q the index does not fold, or a short part
// of a number): the list then reads every row.
std::optional<db::SqlPart> residents_found(std::string_view q, bool plain);
std::optional<db::SqlPart> households_found(std::string_view q);
std::optional<db::SqlPart> houses_found(std::string_view q);

}  // namespace orvel
