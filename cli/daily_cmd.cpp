// daily: the day's note. Text on standard input is appended under a time
// heading; at a terminal with no input the note opens in the editor.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/daily.h"
#include "cli/edit_session_flow.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/note_report.h"
#include "cli/verbs.h"
#include "render/redacted.h"
#include "util/json.h"

namespace cli {

Outcome cmd_daily(const Flags& flags, const app::Context& context) {
  // A positional word is rejected with status 2 before any input is read.
  if (!flags.positional.empty()) {
    return fail("daily takes no title — the date is its title; pick another day with --date YYYY-MM-DD", 2);
  }
  // Editor mode runs only when --file is absent and standard input is a terminal; piped input,
  // even empty input, is read as text instead.
  const bool at_terminal = !flags.value("file") && isatty(STDIN_FILENO);
  std::string text;
  if (!at_terminal) {
    auto body = read_body(flags.value("file"));
    if (!body) return std::unexpected(body.error());
    text = std::move(*body);
  }
  // daily_note runs first in both modes, with empty text in editor mode, and its path is what the
  // editor then opens.
  auto day = app::daily_note(context, {.date = flags.value("date"),
                                       .folder = flags.value("folder"),
                                       .template_name = flags.value("template"),
                                       .text = std::move(text)});
  if (!day) return std::unexpected(day.error());
  if (at_terminal) {
    auto edited = edit_and_save(context, day->path);
    if (!edited) return std::unexpected(edited.error());
    // Redactions made while saving the edit join those from daily_note, so they are reported
    // together; an index warning from the save replaces any earlier one.
    day->hits.insert(day->hits.end(), edited->saved.hits.begin(), edited->saved.hits.end());
    if (edited->saved.index_warning) day->index_warning = edited->saved.index_warning;
  }
  if (flags.json()) {
    util::Json j = util::Json::object();
    j["path"] = day->path;
    j["created"] = day->created;
    j["appended"] = day->appended;
    // Only the count of redactions goes into the JSON, and its strings are redacted before
    // printing.
    j["redactions"] = day->hits.size();
    render::redact_strings(j);
    out(util::dump(j) + "\n");
  } else {
    out(field(day->path) + "\n");
  }
  // Output is flushed before the redaction report and the index warning, so the path prints first.
  std::fflush(stdout);
  report_redactions(day->hits);
  if (day->index_warning) {
    warn("note written but not indexed (" + *day->index_warning + ") — run `vorna quelm reindex --all`");
  }
  return {};
}

}  // namespace cli
