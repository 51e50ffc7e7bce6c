#pragma once
// What a search query asks the full-text tables for. By default a query is
// its words (runs of letters and numbers), each a prefix that must occur,
// as the index's search always read it. With the operators syntax, asked
// for explicitly, a query may also hold "exact phrases", words to leave out
// (`-word`, `NOT word`, `NOT "a phrase"`) and alternatives (`a OR b`):
//   scaling "power law" OR zipf -survey
// finds notes with a word starting with `scaling`, and either the phrase
// `power law` or a word starting with `zipf`, and no word starting with
// `survey`. OR joins the word or phrase on each side of it and binds
// tighter than the implicit AND; OR, NOT and AND are operators only in
// capitals; there are no parentheses.
#include <string>
#include <string_view>
#include <vector>

namespace store {

enum class QuerySyntax {
  words,  // every word is a prefix that must occur
  operators,  // words, "phrases", -word, NOT, OR
};

struct MatchPlan {
  std::string main;  // the match expression for vault_fts; empty: nothing to find
  std::string cjk;  // the same for vault_fts_cjk; empty when the query has no CJK text
  bool only_excluded = false;  // words to leave out, but none to find
};

[[nodiscard]] MatchPlan match_plan(std::string_view query, QuerySyntax syntax);

// The distinct words of the query, operators and signs left out: what the
// query's size is counted by and suggestions are sought for.
[[nodiscard]] std::vector<std::string> query_terms(std::string_view query, QuerySyntax syntax);

}  // namespace store
