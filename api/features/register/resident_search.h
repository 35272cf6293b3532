#pragma once
// The resident list's search, served by the search index (db/search_grams.h): a resident is
// found when q is in the name, the identity number or the phone (only whole, for a viewer who
// sees them masked), the house's address or room, the group's name or the head's name, or, for
// a q of Latin letters, when it begins the pinyin of the name or the head's name.

#include <optional>
#include <string_view>

#include "db/search_grams.h"

namespace orvel {

// The join of the residents found to the resident alias r, and its values; nothing when the
// index cannot serve q (a q the index does not fold, or a short part of a number): the list
// then reads every row.
std::optional<db::SqlPart> residents_found(std::string_view q, bool plain);

}  // namespace orvel
