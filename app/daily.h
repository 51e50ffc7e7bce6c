#pragma once
// The day's note: one note per date, titled with the ISO date, that text
// is appended to under a time heading.
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "secrets/redact.h"

namespace app {

struct DailyRequest {
  std::optional<std::string> date;  // YYYY-MM-DD; today when absent
  std::optional<std::string> folder;  // a folder's name; inbox when absent
  // A template in Tools/templates/ the body of a new day's note starts from.
  std::optional<std::string> template_name;
  // Appended under a "## HH:MM" heading; blank text appends nothing.
  std::string text;
};

struct DailyResult {
  std::string path;  // vault-relative
  bool created = false;  // the day had no note before
  bool appended = false;  // the text was added
  std::vector<secrets::SecretHit> hits;  // secrets redacted before writing
  std::optional<std::string> index_warning;  // why the index did not follow
};

// Finds or creates the day's note and appends the text to it. Fails with
// code 2 for a date that does not exist or an unknown folder, with code 1
// when the note cannot be read or written.
[[nodiscard]] Expected<DailyResult> daily_note(const Context& context, DailyRequest request);

}  // namespace app
