/*
 * Turns a MySQL statement into one SQLite runs by scanning its text, without parsing it. adapt_sql
 * is the way in. A SHOW COLUMNS is replaced whole. Otherwise the ON DUPLICATE KEY UPDATE, FIELD,
 * MySQL-only function and GROUP_CONCAT rewrites run in that order, and the %s placeholders become
 * ? last. The helpers match upper-case keywords case-insensitively at a position, and each caller
 * checks word boundaries itself. Text that no rewrite recognises passes through unchanged.
 */
#include "db/sql_adapter.h"

#include <cctype>
#include <vector>

#include "db/sql_scan.h"

namespace orvel::db {

namespace {

bool is_word(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool is_space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Returns i itself when no blank stands there, which tells callers whether a blank they require
// was found (see the LIKE in rewrite_show_columns).
size_t skip_spaces(std::string_view s, size_t i) {
  while (i < s.size() && is_space(s[i])) ++i;
  return i;
}

// Case-insensitive match of an upper-case ASCII keyword at i.
bool keyword_at(std::string_view s, size_t i, std::string_view kw) {
  // kw must be written in upper case: only the statement's characters are upper-cased, so a
  // lower-case kw never matches. Reading past the end is ruled out first.
  if (i + kw.size() > s.size()) return false;
  for (size_t k = 0; k < kw.size(); ++k) {
    if (std::toupper(static_cast<unsigned char>(s[i + k])) != kw[k]) return false;
  }
  return true;
}

// Keyword at i standing as a whole word on both sides.
bool word_at(std::string_view s, size_t i, std::string_view kw) {
  if (!keyword_at(s, i, kw)) return false;
  // A word character on either side disqualifies the match: ORDERS or REORDER is not ORDER.
  if (i > 0 && is_word(s[i - 1])) return false;
  size_t end = i + kw.size();
  return end >= s.size() || !is_word(s[end]);
}

// Finds kw anywhere, inside longer words too (FIELD in FIELDS), so callers check boundaries
// afterwards. Gives npos when kw is absent.
size_t ifind(std::string_view s, std::string_view kw, size_t from = 0) {
  for (size_t i = from; i + kw.size() <= s.size(); ++i) {
    if (keyword_at(s, i, kw)) return i;
  }
  return std::string_view::npos;
}

// Keyword followed by at least one blank (the \s+ of a pattern); returns the index after the
// blanks, or npos.
size_t keyword_then_spaces(std::string_view s, size_t i, std::string_view kw) {
  // At least one blank must follow: SHOW COLUMNS matches SHOW, but SHOWCOLUMNS does not. Skipping
  // any blanks before i is the caller's job.
  if (!keyword_at(s, i, kw)) return std::string_view::npos;
  size_t j = i + kw.size();
  if (j >= s.size() || !is_space(s[j])) return std::string_view::npos;
  return skip_spaces(s, j);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The parts between top-level commas, each trimmed.
std::vector<std::string> split_outside_quotes(std::string_view s) {
  std::vector<std::string> parts;
  // split_top_level decides what counts as a top-level comma; this only trims each part.
  for (const auto& part : split_top_level(s)) parts.emplace_back(trim(part));
  return parts;
}

// Identifier of word characters, optionally in backticks, at i; returns its end or npos.
size_t read_identifier(std::string_view s, size_t i, std::string* name) {
  // The leading backtick is optional, and the closing one is consumed when present. The name stops
  // at the first non-word character, so `k` gives k and returns the index after the closing tick.
  bool ticked = i < s.size() && s[i] == '`';
  size_t j = ticked ? i + 1 : i;
  size_t start = j;
  while (j < s.size() && is_word(s[j])) ++j;
  if (j == start) return std::string_view::npos;
  *name = std::string(s.substr(start, j - start));
  if (ticked) {
    if (j < s.size() && s[j] == '`') ++j;
  }
  return j;
}

// Rewrites `col = VALUES(col2)` assignments into `col=excluded.col2`.
std::string rewrite_assignments(std::string_view assignments) {
  // Only an assignment that is exactly col = VALUES(col2), blanks allowed, is rewritten:
  // v=VALUES(v) gives v=excluded.v. Others, such as n = n + 1 or v = VALUES(v) + 1, are copied as
  // written. Parts are rejoined with a comma and a space.
  std::string out;
  for (const auto& part : split_outside_quotes(assignments)) {
    std::string_view a = part;
    std::string lhs, rhs;
    size_t i = read_identifier(a, 0, &lhs);
    bool done = false;
    if (i != std::string_view::npos) {
      i = skip_spaces(a, i);
      if (i < a.size() && a[i] == '=') {
        i = skip_spaces(a, i + 1);
        if (keyword_at(a, i, "VALUES")) {
          // Six characters skip VALUES. The blanks after it are optional here, unlike with
          // keyword_then_spaces.
          i = skip_spaces(a, i + 6);
          if (i < a.size() && a[i] == '(') {
            i = skip_spaces(a, i + 1);
            i = read_identifier(a, i, &rhs);
            if (i != std::string_view::npos) {
              i = skip_spaces(a, i);
              // The closing parenthesis must end the assignment, so anything after VALUES(...)
              // keeps the whole part verbatim.
              if (i < a.size() && a[i] == ')' && skip_spaces(a, i + 1) == a.size()) {
                if (!out.empty()) out += ", ";
                out += lhs + "=excluded." + rhs;
                done = true;
              }
            }
          }
        }
      }
    }
    if (!done) {
      if (!out.empty()) out += ", ";
      out += part;
    }
  }
  return out;
}

// One pass of FIELD rewriting over calls whose argument text holds no parenthesis.
std::string rewrite_field_once(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t at = ifind(s, "FIELD", i);
    if (at == std::string_view::npos) break;
    bool rewritten = false;
    if (at == 0 || !is_word(s[at - 1])) {
      size_t open = skip_spaces(s, at + 5);
      if (open < s.size() && s[open] == '(') {
        size_t close = open + 1;
        while (close < s.size() && s[close] != '(' && s[close] != ')') ++close;
        if (close < s.size() && s[close] == ')') {
          auto args = split_outside_quotes(s.substr(open + 1, close - open - 1));
          if (args.size() >= 2) {
            out.append(s.substr(i, at - i));
            out += "(CASE " + args[0];
            for (size_t k = 1; k < args.size(); ++k) {
              out += " WHEN " + args[k] + " THEN " + std::to_string(k);
            }
            out += " ELSE 999 END)";
            i = close + 1;
            rewritten = true;
          }
        }
      }
    }
    if (!rewritten) {
      // Copies the five letters of FIELD and searches again after them, so FIELDS, MYFIELD, or a
      // FIELD not followed by ( passes through unchanged.
      out.append(s.substr(i, at + 5 - i));
      i = at + 5;
    }
  }
  out.append(s.substr(std::min(i, s.size())));
  return out;
}

// Index of the parenthesis closing the one opened just before `from`, nesting counted, quotes
// not; npos when unbalanced.
size_t matching_paren(std::string_view s, size_t from) {
  // Depth starts at 1 because from is just past the opening parenthesis. A parenthesis inside a
  // quoted literal still counts.
  int depth = 1;
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == '(') {
      ++depth;
    } else if (s[i] == ')' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Each backslash is dropped and the character after it kept, and every quote is doubled: the body
// \' gives '''', SQLite's literal of one quote.
std::string sqlite_literal(std::string_view mysql_literal_body) {
  // The separator was written as a MySQL literal body (backslash escapes); SQLite knows only ''.
  std::string out = "'";
  for (size_t i = 0; i < mysql_literal_body.size(); ++i) {
    char c = mysql_literal_body[i];
    if (c == '\\' && i + 1 < mysql_literal_body.size()) c = mysql_literal_body[++i];
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// inner is the text between a GROUP_CONCAT's parentheses; the result is SQLite's call with the
// separator as a second argument. For DISTINCT name ORDER BY name SEPARATOR '; ' it gives
// GROUP_CONCAT(name, '; ').
std::string rewrite_group_concat_call(std::string_view inner) {
  std::string sep = ",";
  std::string_view body = trim(inner);
  // A trailing SEPARATOR '<text>' gives the separator.
  for (size_t at = ifind(body, "SEPARATOR"); at != std::string_view::npos;
       at = ifind(body, "SEPARATOR", at + 1)) {
    if (!word_at(body, at, "SEPARATOR")) continue;
    size_t q = skip_spaces(body, at + 9);
    if (q >= body.size() || body[q] != '\'') continue;
    size_t j = q + 1;
    std::string text;
    while (j < body.size() && body[j] != '\'') {
      // An escaped character is copied together with its backslash, so \' does not end the
      // literal; sqlite_literal removes the backslash later.
      if (body[j] == '\\' && j + 1 < body.size()) {
        text += body[j];
        ++j;
      }
      text += body[j++];
    }
    // Only a literal followed by nothing but blanks is the trailing separator; otherwise the
    // search goes on to a later SEPARATOR.
    if (j < body.size() && skip_spaces(body, j + 1) == body.size()) {
      sep = text;
      body = trim(body.substr(0, at));
      break;
    }
  }
  // Everything from an ORDER BY onward is dropped.
  for (size_t at = ifind(body, "ORDER"); at != std::string_view::npos;
       at = ifind(body, "ORDER", at + 1)) {
    if (!word_at(body, at, "ORDER")) continue;
    size_t by = skip_spaces(body, at + 5);
    // by > at + 5 requires at least one blank between ORDER and BY.
    if (by > at + 5 && word_at(body, by, "BY")) {
      body = trim(body.substr(0, at));
      break;
    }
  }
  // SQLite accepts DISTINCT in an aggregate only with one argument. DISTINCT is therefore kept
  // only with the default comma, which needs no second argument; with any other separator DISTINCT
  // is left out.
  bool comma = sep == ",";
  if (word_at(body, 0, "DISTINCT")) {
    std::string_view expr = trim(body.substr(8));
    if (comma) return "GROUP_CONCAT(DISTINCT " + std::string(expr) + ")";
    return "GROUP_CONCAT(" + std::string(expr) + ", " + sqlite_literal(sep) + ")";
  }
  return "GROUP_CONCAT(" + std::string(body) + ", " + sqlite_literal(sep) + ")";
}

// A quick test, so that calls needing neither a separator nor an order are left as written. It is
// true when SEPARATOR stands as a word anywhere in the statement, or when ORDER BY appears inside
// a GROUP_CONCAT( before the first closing parenthesis after it.
bool group_concat_needs_rewrite(std::string_view s) {
  if (ifind(s, "GROUP_CONCAT(") == std::string_view::npos) return false;
  for (size_t at = ifind(s, "SEPARATOR"); at != std::string_view::npos;
       at = ifind(s, "SEPARATOR", at + 1)) {
    if (word_at(s, at, "SEPARATOR")) return true;
  }
  // An ORDER BY inside a GROUP_CONCAT( before the first closing parenthesis.
  for (size_t at = ifind(s, "GROUP_CONCAT("); at != std::string_view::npos;
       at = ifind(s, "GROUP_CONCAT(", at + 1)) {
    size_t start = at + 13;
    size_t close = s.find(')', start);
    std::string_view inside =
        s.substr(start, close == std::string_view::npos ? s.npos : close - start);
    for (size_t o = ifind(inside, "ORDER"); o != std::string_view::npos;
         o = ifind(inside, "ORDER", o + 1)) {
      size_t by = skip_spaces(inside, o + 5);
      if (by > o + 5 && keyword_at(inside, by, "BY")) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> rewrite_show_columns(std::string_view sql) {
  std::string_view s = trim(sql);
  size_t i = keyword_then_spaces(s, 0, "SHOW");
  if (i == std::string_view::npos) return std::nullopt;
  i = keyword_then_spaces(s, i, "COLUMNS");
  if (i == std::string_view::npos) return std::nullopt;
  i = keyword_then_spaces(s, i, "FROM");
  if (i == std::string_view::npos) return std::nullopt;
  std::string table;
  i = read_identifier(s, i, &table);
  if (i == std::string_view::npos) return std::nullopt;
  std::string select = "SELECT name AS Field FROM pragma_table_info('" + table + "')";
  if (i == s.size()) return select;
  size_t like = skip_spaces(s, i);
  if (like == i) return std::nullopt;
  like = keyword_then_spaces(s, like, "LIKE");
  if (like == std::string_view::npos || like >= s.size() || s[like] != '\'') return std::nullopt;
  size_t end = s.find('\'', like + 1);
  if (end == std::string_view::npos || end + 1 != s.size()) return std::nullopt;
  std::string column(s.substr(like + 1, end - like - 1));
  return select + " WHERE name='" + column + "'";
}

// The first INSERT INTO t (cols) VALUES (vals) ON DUPLICATE KEY UPDATE ... found becomes INSERT
// INTO t (cols) VALUES (vals) ON CONFLICT(first column) DO UPDATE SET ..., so the first listed
// column is taken as the conflicting key. The column and value lists end at their first ')'. A
// value holding a call such as NOW(), or a second row, therefore fails the match, and the search
// moves on. With no match the statement comes back unchanged.
std::string rewrite_on_duplicate(std::string_view sql) {
  for (size_t at = ifind(sql, "INSERT"); at != std::string_view::npos;
       at = ifind(sql, "INSERT", at + 1)) {
    size_t i = keyword_then_spaces(sql, at, "INSERT");
    if (i == std::string_view::npos) continue;
    i = keyword_then_spaces(sql, i, "INTO");
    if (i == std::string_view::npos) continue;
    size_t name_end = i;
    while (name_end < sql.size() && !is_space(sql[name_end]) && sql[name_end] != '(') ++name_end;
    if (name_end == i) continue;
    std::string_view table = sql.substr(i, name_end - i);
    size_t open = skip_spaces(sql, name_end);
    if (open >= sql.size() || sql[open] != '(') continue;
    size_t close = sql.find(')', open + 1);
    if (close == std::string_view::npos) continue;
    std::string_view columns = sql.substr(open + 1, close - open - 1);
    size_t v = skip_spaces(sql, close + 1);
    if (!keyword_at(sql, v, "VALUES")) continue;
    size_t vopen = skip_spaces(sql, v + 6);
    if (vopen >= sql.size() || sql[vopen] != '(') continue;
    size_t vclose = sql.find(')', vopen + 1);
    if (vclose == std::string_view::npos) continue;
    std::string_view values = sql.substr(vopen + 1, vclose - vopen - 1);
    size_t k = skip_spaces(sql, vclose + 1);
    k = keyword_then_spaces(sql, k, "ON");
    if (k == std::string_view::npos) continue;
    k = keyword_then_spaces(sql, k, "DUPLICATE");
    if (k == std::string_view::npos) continue;
    k = keyword_then_spaces(sql, k, "KEY");
    if (k == std::string_view::npos) continue;
    k = keyword_then_spaces(sql, k, "UPDATE");
    if (k == std::string_view::npos) continue;
    std::string_view assignments = sql.substr(k);
    // Trailing blanks and semicolons are cut so they don't end up in the last assignment.
    while (!assignments.empty() && (is_space(assignments.back()) || assignments.back() == ';')) {
      assignments.remove_suffix(1);
    }
    std::vector<std::string> cols;
    for (const auto& c : split_outside_quotes(columns)) cols.push_back(strip_backticks(c));
    std::string joined;
    for (const auto& c : cols) joined += (joined.empty() ? "" : ", ") + c;
    return "INSERT INTO " + std::string(table) + " (" + joined + ") VALUES (" +
           std::string(values) + ") ON CONFLICT(" + (cols.empty() ? std::string() : cols.front()) +
           ") DO UPDATE SET " + rewrite_assignments(assignments);
  }
  return std::string(sql);
}

// Repeats single passes until one changes nothing.
std::string rewrite_field(std::string_view sql) {
  std::string cur(sql);
  for (;;) {
    std::string next = rewrite_field_once(cur);
    if (next == cur) return cur;
    cur = std::move(next);
  }
}

// One left-to-right pass that copies the statement a character at a time, except at the start of a
// word. There, INSERT IGNORE becomes INSERT OR IGNORE, STRAIGHT_JOIN becomes CROSS JOIN,
// CHAR_LENGTH( becomes length(, and CAST(x AS UNSIGNED) becomes CAST(x AS INTEGER).
std::string rewrite_mysql_funcs(std::string_view sql) {
  std::string out;
  size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    bool boundary = i == 0 || !is_word(sql[i - 1]);
    if (boundary && (c == 'I' || c == 'i')) {
      size_t j = keyword_then_spaces(sql, i, "INSERT");
      if (j != std::string_view::npos && word_at(sql, j, "IGNORE")) {
        out += "INSERT OR IGNORE";
        // j is just past the blanks after INSERT, and six more characters skip IGNORE, so the
        // blanks between the two words collapse into the single space written.
        i = j + 6;
        continue;
      }
    }
    // MySQL's join that keeps its tables' order: SQLite's CROSS JOIN does the same.
    if (boundary && (c == 'S' || c == 's') && word_at(sql, i, "STRAIGHT_JOIN")) {
      out += "CROSS JOIN";
      i += 13;
      continue;
    }
    if (boundary && (c == 'C' || c == 'c')) {
      if (keyword_at(sql, i, "CHAR_LENGTH(")) {
        out += "length(";
        i += 12;
        continue;
      }
      if (keyword_at(sql, i, "CAST(")) {
        // Only a CAST whose argument holds no parenthesis qualifies; CAST(f(x) AS UNSIGNED) and
        // casts to other types are copied as they are.
        size_t close = i + 5;
        while (close < sql.size() && sql[close] != '(' && sql[close] != ')') ++close;
        if (close < sql.size() && sql[close] == ')') {
          std::string_view inner = sql.substr(i + 5, close - i - 5);
          // inner must end in <blanks>AS<blanks>UNSIGNED
          std::string_view t = inner;
          if (t.size() >= 8 && keyword_at(t, t.size() - 8, "UNSIGNED")) {
            std::string_view before = t.substr(0, t.size() - 8);
            size_t n = before.size();
            size_t blanks_end = n;
            while (n > 0 && is_space(before[n - 1])) --n;
            // At least one blank must stand between AS and UNSIGNED.
            if (n < blanks_end && n >= 2 && keyword_at(before, n - 2, "AS")) {
              std::string_view expr = before.substr(0, n - 2);
              size_t m = expr.size();
              while (m > 0 && is_space(expr[m - 1])) --m;
              // A blank and a non-empty expression must also stand before AS: CAST(code AS
              // UNSIGNED) gives CAST(code AS INTEGER), with trailing blanks of the expression
              // trimmed.
              if (m < expr.size() && m > 0) {
                out += "CAST(" + std::string(expr.substr(0, m)) + " AS INTEGER)";
                i = close + 1;
                continue;
              }
            }
          }
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// Each GROUP_CONCAT( call, searched for from where the last one ended, is replaced up to its
// matching parenthesis through rewrite_group_concat_call. A call inside another's arguments is
// part of that text and is not rewritten separately. An unbalanced call stops the work, and the
// rest is copied as it is.
std::string rewrite_group_concat(std::string_view sql) {
  if (!group_concat_needs_rewrite(sql)) return std::string(sql);
  std::string out;
  size_t i = 0;
  for (size_t at = ifind(sql, "GROUP_CONCAT("); at != std::string_view::npos;
       at = ifind(sql, "GROUP_CONCAT(", i)) {
    size_t close = matching_paren(sql, at + 13);
    if (close == std::string_view::npos) break;
    out.append(sql.substr(i, at - i));
    out += rewrite_group_concat_call(sql.substr(at + 13, close - at - 13));
    i = close + 1;
  }
  out.append(sql.substr(i));
  return out;
}

std::string adapt_sql(std::string_view sql) {
  // A SHOW COLUMNS is replaced whole and needs none of the rewrites below.
  if (auto show = rewrite_show_columns(sql)) return *show;
  std::string s;
  // Each rewrite runs only when a case-insensitive search finds its keyword, possibly inside a
  // longer word; the rewrites themselves check boundaries.
  if (ifind(sql, "DUPLICATE") != std::string_view::npos) {
    s = rewrite_on_duplicate(sql);
  } else {
    s = std::string(sql);
  }
  if (ifind(s, "FIELD") != std::string_view::npos) s = rewrite_field(s);
  if (ifind(s, "IGNORE") != std::string_view::npos || ifind(s, "CHAR_LENGTH(") != s.npos ||
      ifind(s, "CAST(") != s.npos || ifind(s, "STRAIGHT_JOIN") != s.npos) {
    s = rewrite_mysql_funcs(s);
  }
  // This rewrite makes its own quick test before changing anything.
  s = rewrite_group_concat(s);
  // Placeholders are turned last, so every rewrite sees the %s form; each %s anywhere in the text
  // becomes ?.
  for (size_t at = s.find("%s"); at != std::string::npos; at = s.find("%s", at + 1)) {
    s.replace(at, 2, "?");
  }
  return s;
}

}  // namespace orvel::db
