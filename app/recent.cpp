/*
 * Lists notes newest first by creation or modification time, reusing list with no effective limit
 * and then dropping those older than an optional since date.
 */
#include "app/recent.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "app/search.h"
#include "notefile/date.h"
#include "util/quote.h"

namespace app {

Expected<std::vector<notefile::Note>> recent(const Context& context, const RecentRequest& request) {
  std::optional<double> since;
  if (request.since) {
    since = notefile::parse_stamp(*request.since);
    if (!since) {
      return failure("not a date: " + util::quoted(*request.since) +
                         " — write it YYYY-MM-DD or as an ISO 8601 date and time, e.g. 2026-03-01T09:00:00Z",
                     2);
    }
  }
  // The largest int64_t is passed as the limit, so the count does not cut the list before it is
  // filtered and sorted.
  auto notes = list(context, {.folder = request.folder,
                              .tags = request.tags,
                              .limit = std::to_string(std::numeric_limits<std::int64_t>::max())});
  if (!notes) return std::unexpected(notes.error());
  const auto date = [&](const notefile::Note& n) {
    return request.by == DatedBy::created ? n.created_at : n.mtime;
  };
  // A note dated exactly at since is kept.
  if (since) std::erase_if(*notes, [&](const notefile::Note& n) { return date(n) < *since; });
  // The stable sort keeps notes with equal dates in the order list gave them.
  std::stable_sort(notes->begin(), notes->end(),
                   [&](const notefile::Note& a, const notefile::Note& b) { return date(a) > date(b); });
  return std::move(*notes);
}

}  // namespace app
