/*
 * Reads tags back out of the index. split_tags turns a stored `tags` value into its distinct
 * trimmed items. tag_counts uses it twice: first it counts every note's header items from
 * vault_notes, then it adds each vault_inline_tags row whose note's header does not already name
 * that tag, and last it orders the totals. An error from preparing or stepping is returned at
 * once.
 */
#include "store/tags_query.h"

#include <algorithm>
#include <unordered_map>

#include "notefile/inline_tags.h"
#include "util/unicode.h"

namespace store {

// Example: " a, b,,a , " yields {"a", "b"}, with empty pieces and the repeated a dropped. The loop
// runs while start <= size so the piece after the last comma is read, and "" yields nothing.
std::vector<std::string> split_tags(std::string_view stored) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= stored.size()) {
    std::size_t comma = stored.find(',', start);
    if (comma == std::string_view::npos) comma = stored.size();
    const auto piece = util::trim(stored.substr(start, comma - start));
    if (!piece.empty() && std::find(out.begin(), out.end(), piece) == out.end()) out.emplace_back(piece);
    start = comma + 1;
  }
  return out;
}

notefile::Result<std::vector<TagCount>> tag_counts(Index& index) {
  std::unordered_map<std::string, std::int64_t> counts;
  // The header's tags of every note.
  auto q = index.connection().prepare("SELECT tags FROM vault_notes WHERE tags != ''");
  if (!q) return std::unexpected(q.error());
  auto r = q->each_row([&](const Statement& row) {
    if (auto tags = row.text_view(0)) {
      for (auto& t : split_tags(*tags)) ++counts[std::move(t)];
    }
  });
  if (!r) return std::unexpected(r.error());
  // Then each tag written in a body that the note's header does not name
  // (a header tag may be written `#tag`; the body's never are).
  auto written = index.connection().prepare(
      "SELECT t.tag, n.tags FROM vault_inline_tags t JOIN vault_notes n ON n.path = t.path");
  if (!written) return std::unexpected(written.error());
  r = written->each_row([&](const Statement& row) {
    const auto tag = row.text_view(0);
    const auto header = row.text_view(1);
    if (!tag || !header) return;
    const auto held = split_tags(*header);
    if (std::none_of(held.begin(), held.end(),
                     [&](const std::string& h) { return h == *tag || notefile::tag_name(h) == *tag; })) {
      ++counts[std::string(*tag)];
    }
  });
  if (!r) return std::unexpected(r.error());
  std::vector<TagCount> out;
  out.reserve(counts.size());
  for (auto& [tag, n] : counts) out.push_back({tag, n});
  // Most notes first; equal counts go by tag in byte order, so `#ml` precedes `deep` and `ml`.
  std::sort(out.begin(), out.end(), [](const TagCount& a, const TagCount& b) {
    return a.notes != b.notes ? a.notes > b.notes : a.tag < b.tag;
  });
  return out;
}

}  // namespace store
