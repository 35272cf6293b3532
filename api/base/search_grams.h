#pragma once
// The pieces of text a search index keeps of a value, so that "contains q" is found by looking
// up one piece instead of reading every value.
//
// Both databases compare LIKE's text with rules of their own (MySQL folds case and accents by
// its collation, SQLite folds ASCII case), and the index must never miss a row either of them
// matches. Pieces are therefore kept only of values made of characters those rules leave
// alone apart from ASCII case, which is folded here: ASCII, and the CJK ideographs for names
// and addresses. A value with any other character keeps the empty piece instead, which every
// search reads and checks with LIKE itself.
//
// Names and addresses (printable ASCII and ideographs) keep every character and every pair of
// characters. Identity numbers and phones (digits and x) keep every three characters (pairs of
// digits would each name half the register); a shorter q cannot be served. A q is looked up by
// its last piece, and a longer one also by up to two more of its pieces: only the rows holding
// all of them are candidates, each checked with LIKE.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

enum class GramKind { words, numbers };

// The pieces of a value, each once ("" alone for a value the index cannot fold).
std::vector<std::string> grams_of(std::string_view value, GramKind kind);

// Pieces every value containing a trimmed q holds, unless the index could not fold it, the
// last of q first. "" alone: only the values the index could not fold can contain q. Nothing
// when the index cannot serve q.
std::optional<std::vector<std::string>> gram_probes(std::string_view q, GramKind kind);

}  // namespace orvel
