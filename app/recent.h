#pragma once
// Notes by date: the notes changed (or made) since a day, newest first.
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "notefile/notes_parse.h"

namespace app {

enum class DatedBy { modified, created };

struct RecentRequest {
  // YYYY-MM-DD (midnight UTC) or an ISO 8601 date and time; every note when absent.
  std::optional<std::string> since;
  DatedBy by = DatedBy::modified;
  std::optional<std::string> folder;  // a folder's name
  std::vector<std::string> tags;  // every one must be on the note
};

// Every note dated at or after `since`, newest first. Fails with code 2 for
// a `since` that is not a date, an unknown folder or a blank tag.
[[nodiscard]] Expected<std::vector<notefile::Note>> recent(const Context& context,
                                                           const RecentRequest& request);

}  // namespace app
