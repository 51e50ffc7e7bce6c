/*
 * Turns a search query into FTS5 match expressions for the main full-text table and, when the
 * query holds CJK text, for the CJK one. In the operators syntax, parse splits the query into
 * groups of alternatives that must all match, plus a list of excluded items. render rebuilds that
 * structure as one expression, passing each term through a Shape so the same parse serves both
 * tables. query_terms reads the same parse to list the words a query contains.
 */
#include "store/search_syntax.h"

#include <functional>

#include "store/cjk_text.h"
#include "store/index.h"
#include "util/unicode.h"

namespace store {

namespace {

// A word (its terms, each a prefix) or an exact phrase.
struct Item {
  // Filled by tokens(); when one word yields more than one term, render wraps them in parentheses.
  std::vector<std::string> terms;
  bool phrase = false;
};

struct Parsed {
  std::vector<std::vector<Item>> groups;  // all must match; within one, any
  std::vector<Item> excluded;
};

bool space_at(std::string_view text, std::size_t pos) {
  return util::is_white_space(util::decode_utf8(text, pos));
}

// For `a OR b c -d` this gives groups [[a, b], [c]] and excluded [d]. An unclosed quote runs the
// phrase to the end of the query, and an OR with no group before it is dropped. An operator word
// preceded by `-` is an ordinary excluded word. Items whose text yields no tokens are skipped.
Parsed parse(std::string_view q) {
  Parsed p;
  bool pending_or = false;
  bool pending_not = false;
  std::size_t i = 0;
  while (i < q.size()) {
    if (space_at(q, i)) {
      util::decode_utf8(q, i);
      continue;
    }
    bool negate = std::exchange(pending_not, false);
    if (q[i] == '-' && i + 1 < q.size() && !space_at(q, i + 1)) {
      negate = true;
      ++i;
    }
    Item item;
    std::string_view text;
    if (q[i] == '"') {
      std::size_t close = q.find('"', i + 1);
      if (close == std::string_view::npos) close = q.size();
      text = q.substr(i + 1, close - i - 1);
      item.phrase = true;
      // close may be q.size(), which puts i one past the end; the loop test still stops there.
      i = close + 1;
    } else {
      const std::size_t start = i;
      while (i < q.size() && q[i] != '"' && !space_at(q, i)) util::decode_utf8(q, i);
      text = q.substr(start, i - start);
      if (!negate && (text == "OR" || text == "NOT" || text == "AND")) {
        pending_or = text == "OR" && !p.groups.empty();
        pending_not = text == "NOT";
        continue;
      }
    }
    item.terms = tokens(text);
    if (item.terms.empty()) continue;
    if (negate) {
      p.excluded.push_back(std::move(item));
    } else if (std::exchange(pending_or, false)) {
      p.groups.back().push_back(std::move(item));
    } else {
      p.groups.push_back({std::move(item)});
    }
  }
  return p;
}

using Shape = std::function<std::string(const std::string&)>;

std::string render(const Item& item, const Shape& shape) {
  if (item.phrase) {
    std::string joined;
    for (const auto& t : item.terms) joined += (joined.empty() ? "" : " ") + shape(t);
    return "\"" + joined + "\"";
  }
  std::vector<std::string> shaped;
  for (const auto& t : item.terms) shaped.push_back(shape(t));
  const std::string expr = fts_match_expr(shaped);
  return item.terms.size() > 1 ? "(" + expr + ")" : expr;
}

std::string render(const Parsed& p, const Shape& shape) {
  std::string out;
  for (const auto& group : p.groups) {
    if (!out.empty()) out += " AND ";
    std::string any;
    for (const auto& item : group) any += (any.empty() ? "" : " OR ") + render(item, shape);
    out += group.size() > 1 ? "(" + any + ")" : any;
  }
  // FTS5's NOT needs an operand on its left, so a query of exclusions alone renders to nothing,
  // and match_plan flags it as only_excluded.
  if (out.empty()) return out;
  if (!p.excluded.empty()) out = "(" + out + ")";
  for (const auto& item : p.excluded) out += " NOT " + render(item, shape);
  return out;
}

const Shape kAsWritten = [](const std::string& t) { return t; };
const Shape kSpaced = [](const std::string& t) { return spaced_cjk(t); };

bool any_cjk(const std::vector<std::string>& terms) {
  for (const auto& t : terms) {
    if (has_cjk(t)) return true;
  }
  return false;
}

}  // namespace

MatchPlan match_plan(std::string_view query, QuerySyntax syntax) {
  MatchPlan plan;
  if (syntax == QuerySyntax::words) {
    const auto terms = distinct_terms(tokens(query));
    plan.main = fts_match_expr(terms);
    if (any_cjk(terms)) {
      std::vector<std::string> spaced;
      for (const auto& t : terms) spaced.push_back(spaced_cjk(t));
      plan.cjk = fts_match_expr(spaced);
    }
    return plan;
  }
  const Parsed parsed = parse(query);
  plan.main = render(parsed, kAsWritten);
  plan.only_excluded = plan.main.empty() && !parsed.excluded.empty();
  // query_terms includes excluded terms, so a CJK word that is only to be left out still gets a
  // CJK expression.
  if (!plan.main.empty() && any_cjk(query_terms(query, syntax))) plan.cjk = render(parsed, kSpaced);
  return plan;
}

std::vector<std::string> query_terms(std::string_view query, QuerySyntax syntax) {
  if (syntax == QuerySyntax::words) return distinct_terms(tokens(query));
  const Parsed parsed = parse(query);
  std::vector<std::string> terms;
  for (const auto& group : parsed.groups) {
    for (const auto& item : group) terms.insert(terms.end(), item.terms.begin(), item.terms.end());
  }
  for (const auto& item : parsed.excluded) terms.insert(terms.end(), item.terms.begin(), item.terms.end());
  return distinct_terms(std::move(terms));
}

}  // namespace store
