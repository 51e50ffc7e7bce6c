/*
 * Each path's bytes go into one string with their start offset recorded. finish then sorts an
 * index array by path text and lays out spans in that order, optionally dropping repeats. find
 * binary-searches the sorted spans.
 */
#include "notefile/note_paths.h"

#include <algorithm>

namespace notefile {

// No separator is needed between paths, because a path ends where the next begins. stats_ grows
// only with with_stats_, so it stays parallel to at_.
void NotePaths::Builder::add(std::string_view path, std::optional<FileStat> stat) {
  at_.push_back(text_.size());
  text_ += path;
  if (with_stats_) stats_.push_back(stat);
}

NotePaths NotePaths::Builder::finish(bool drop_repeats) && {
  // The text stays where it was written; only the spans are put in order.
  const std::size_t n = at_.size();
  NotePaths out;
  out.text_ = std::move(text_);
  // For example, "b" then "a" give text "ba" and at_ {0,1}, so span_of(0) is {0,1} and span_of(1)
  // is {1,1}.
  const auto span_of = [&](std::size_t i) {
    const std::uint64_t end = i + 1 < n ? at_[i + 1] : out.text_.size();
    return Span{at_[i], static_cast<std::uint32_t>(end - at_[i])};
  };
  const auto view = [&](const Span& s) { return std::string_view(out.text_).substr(s.at, s.size); };
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  // A stable sort keeps equal paths in the order they were added, so the repeat kept below is the
  // first one, with its stat.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return view(span_of(a)) < view(span_of(b)); });
  out.spans_.reserve(n);
  if (with_stats_) out.stats_.reserve(n);
  for (const std::uint32_t i : order) {
    const Span span = span_of(i);
    // Equal paths are adjacent after sorting, so comparing with the last kept span finds every
    // repeat.
    if (drop_repeats && !out.spans_.empty() && view(out.spans_.back()) == view(span)) continue;
    out.spans_.push_back(span);
    if (with_stats_) out.stats_.push_back(stats_[i]);
  }
  return out;
}

std::optional<std::size_t> NotePaths::find(std::string_view path) const {
  std::size_t lo = 0, hi = spans_.size();
  // Lower bound: lo ends at the first path not less than the target.
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (this->path(mid) < path) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < spans_.size() && this->path(lo) == path) return lo;
  return std::nullopt;
}

}  // namespace notefile
