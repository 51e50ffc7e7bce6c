#include "vault/note_paths.h"

#include <algorithm>

namespace vault {

NotePaths NotePaths::pack(std::vector<FoundNote> found) {
  std::sort(found.begin(), found.end(),
            [](const FoundNote& a, const FoundNote& b) { return a.path < b.path; });
  NotePaths out;
  std::size_t bytes = 0;
  bool any_stat = false;
  for (const FoundNote& f : found) {
    bytes += f.path.size();
    any_stat = any_stat || f.stat.has_value();
  }
  out.text_.reserve(bytes);
  out.spans_.reserve(found.size());
  if (any_stat) out.stats_.reserve(found.size());
  for (FoundNote& f : found) {
    out.spans_.push_back(Span{out.text_.size(), static_cast<std::uint32_t>(f.path.size())});
    out.text_ += f.path;
    if (any_stat) out.stats_.push_back(f.stat);
    std::string().swap(f.path);
  }
  return out;
}

std::optional<std::size_t> NotePaths::find(std::string_view path) const {
  std::size_t lo = 0, hi = spans_.size();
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

}  // namespace vault
