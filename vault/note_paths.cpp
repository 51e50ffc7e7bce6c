/*
 * Keeps note paths sorted, packed into one string with an (offset, length) span per path, and
 * optionally a stat for each. Builder appends paths in any order and records only where each one
 * starts. finish sorts indices by path and copies the paths into a new packed text in that order,
 * which is what lets find binary-search.
 */
#include "vault/note_paths.h"

#include <algorithm>

namespace vault {

// A path's end is the next recorded offset, or the text size for the last one. Stats are pushed
// only when the builder keeps them, so stats_ stays index-aligned with at_.
void NotePaths::Builder::add(std::string_view path, std::optional<FileStat> stat) {
  at_.push_back(text_.size());
  text_ += path;
  if (with_stats_) stats_.push_back(stat);
}

NotePaths NotePaths::Builder::finish() && {
  const std::size_t n = at_.size();
  const auto path_of = [&](std::size_t i) {
    const std::uint64_t end = i + 1 < n ? at_[i + 1] : text_.size();
    return std::string_view(text_).substr(at_[i], end - at_[i]);
  };
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  // Sorting indices leaves the text in place, and duplicate paths are both kept.
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return path_of(a) < path_of(b); });
  NotePaths out;
  out.text_.reserve(text_.size());
  out.spans_.reserve(n);
  if (with_stats_) out.stats_.reserve(n);
  for (const std::uint32_t i : order) {
    const std::string_view path = path_of(i);
    out.spans_.push_back(Span{out.text_.size(), static_cast<std::uint32_t>(path.size())});
    out.text_ += path;
    if (with_stats_) out.stats_.push_back(stats_[i]);
  }
  return out;
}

NotePaths NotePaths::pack(std::vector<FoundNote> found) {
  bool any_stat = false;
  // Stats are kept for all paths if any note has one, and the others store nullopt.
  for (const FoundNote& f : found) any_stat = any_stat || f.stat.has_value();
  Builder builder(any_stat);
  for (const FoundNote& f : found) builder.add(f.path, f.stat);
  return std::move(builder).finish();
}

std::optional<std::size_t> NotePaths::find(std::string_view path) const {
  std::size_t lo = 0, hi = spans_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    // Lower bound: lo ends at the first path not less than the query, and it counts as a hit only
    // when equal.
    if (this->path(mid) < path) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < spans_.size() && this->path(lo) == path) return lo;
  return std::nullopt;
}

}  // namespace vault
