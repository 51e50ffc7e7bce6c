#include "store/tags_query.h"

#include <algorithm>
#include <unordered_map>

#include "notefile/inline_tags.h"
#include "util/unicode.h"

namespace store {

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
  // A note's header tags, then the tags written in its body that its header
  // does not name; a note counts once for each tag.
  auto q = index.connection().prepare(
      "SELECT n.tags, group_concat(t.tag, char(10)) FROM vault_notes n "
      "LEFT JOIN vault_inline_tags t ON t.path = n.path "
      "WHERE n.tags != '' OR t.tag IS NOT NULL GROUP BY n.path");
  if (!q) return std::unexpected(q.error());
  std::unordered_map<std::string, std::int64_t> counts;
  auto r = q->each_row([&](const Statement& row) {
    std::vector<std::string> held;
    if (auto tags = row.text_view(0)) held = split_tags(*tags);
    const std::size_t from_header = held.size();
    std::string_view written = row.bytes(1);
    while (!written.empty()) {
      const std::size_t end = std::min(written.find('\n'), written.size());
      const std::string_view tag = written.substr(0, end);
      // A header tag may be written `#tag`; the body's never are.
      if (std::none_of(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(from_header),
                       [&](const std::string& h) { return h == tag || notefile::tag_name(h) == tag; })) {
        held.emplace_back(tag);
      }
      written.remove_prefix(std::min(end + 1, written.size()));
    }
    for (auto& t : held) ++counts[std::move(t)];
  });
  if (!r) return std::unexpected(r.error());
  std::vector<TagCount> out;
  out.reserve(counts.size());
  for (auto& [tag, n] : counts) out.push_back({tag, n});
  std::sort(out.begin(), out.end(), [](const TagCount& a, const TagCount& b) {
    return a.notes != b.notes ? a.notes > b.notes : a.tag < b.tag;
  });
  return out;
}

}  // namespace store
