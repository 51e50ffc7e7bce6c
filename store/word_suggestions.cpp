/*
 * Finds near spellings of query words among the indexed words. nearest_words lowercases each
 * non-CJK term into code points and allows one edit for terms of up to four code points, two
 * beyond. From an fts5vocab view of vault_fts it reads only the words sharing the term's first
 * character, each with its document count. A term that is a prefix of any such word counts as
 * found; otherwise words within its allowance are kept and ranked by distance, then document
 * count, then spelling, three at most.
 */
#include "store/word_suggestions.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>

#include "store/cjk_text.h"
#include "util/unicode.h"

namespace store {

namespace {

std::u32string code_points(std::string_view text) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(util::decode_utf8(text, pos));
  return out;
}

// The edit distance of a and b, or more than `most` once it cannot be
// `most` or less.
std::size_t distance(const std::u32string& a, const std::u32string& b, std::size_t most) {
  const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (gap > most) return most + 1;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
      best = std::min(best, row[j]);
    }
    if (best > most) return most + 1;
  }
  return row[b.size()];
}

struct Sought {
  std::string term;
  std::u32string lower;
  std::size_t most = 0;
  bool found = false;  // some indexed word starts with it
  std::vector<std::tuple<std::size_t, std::int64_t, std::string>> near;  // distance, -notes, word
};

}  // namespace

notefile::Result<std::vector<Suggestion>> nearest_words(Index& index, const std::vector<std::string>& terms) {
  std::vector<Sought> sought;
  for (const auto& t : terms) {
    if (has_cjk(t)) continue;
    Sought s;
    s.term = t;
    s.lower = code_points(util::to_lower(t));
    s.most = s.lower.size() <= 4 ? 1 : 2;
    sought.push_back(std::move(s));
  }
  std::vector<Suggestion> out;
  if (sought.empty()) return out;
  Connection& db = index.connection();
  if (auto r = db.exec(
          "CREATE VIRTUAL TABLE IF NOT EXISTS temp.vault_fts_words USING fts5vocab(main, vault_fts, row)");
      !r) {
    return std::unexpected(r.error());
  }
  // Only the words with the term's first character are read: reading the
  // whole vocabulary takes a pass over every document list (0.2 s for 5,000
  // notes), one first character about a tenth of it.
  auto q = db.prepare("SELECT term, doc FROM temp.vault_fts_words WHERE term >= ?1 AND term < ?2");
  if (!q) return std::unexpected(q.error());
  for (Sought& s : sought) {
    std::string low;
    util::append_utf8(low, s.lower[0]);
    std::string high = low;
    // Adding one to the last byte of the first character's UTF-8 gives the bound just past every
    // word starting with it (low `c`, high `d`). That byte is at most 0xBF, so it never wraps.
    high.back() = static_cast<char>(static_cast<unsigned char>(high.back()) + 1);
    auto r = q->bind(1, low);
    if (r) r = q->bind(2, high);
    if (r) {
      r = q->each_row([&](const Statement& row) {
        const auto word = row.text_view(0);
        const auto notes = row.integer(1);
        if (!word || !notes) return;
        const std::u32string w = code_points(*word);
        if (w.starts_with(s.lower)) {
          s.found = true;
        } else if (const std::size_t d = distance(s.lower, w, s.most); d <= s.most) {
          // Note counts are negated so the ascending sort puts the most used word first among
          // equal distances.
          s.near.emplace_back(d, -*notes, std::string(*word));
        }
      });
    }
    // Resetting before the error check clears the bindings and readies the statement for the next
    // term.
    q->reset();
    if (!r) return std::unexpected(r.error());
  }
  for (Sought& s : sought) {
    if (s.found || s.near.empty()) continue;
    std::sort(s.near.begin(), s.near.end());
    Suggestion g{s.term, {}};
    for (std::size_t i = 0; i < s.near.size() && i < 3; ++i) g.words.push_back(std::get<2>(s.near[i]));
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace store
