#include <unistd.h>

#include "app/note.h"
#include "cli/editor.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/note_report.h"
#include "cli/verbs.h"
#include "util/unicode.h"

namespace cli {

namespace {

// The body of a new note, typed in the editor; an empty save cancels.
std::expected<std::string, Fail> edit_new_body() {
  auto session = EditSession::run("", "new-note.md");
  if (!session) return std::unexpected(session.error());
  if (util::is_blank(session->text())) return fail("the editor saved an empty note — nothing written", 1);
  return session->text();
}

}  // namespace

Outcome cmd_note(const Flags& flags, const app::Context& context) {
  const auto& pos = flags.positional;
  if (pos.empty())
    return fail("a title is required — try `vorna quelm note \"What I learned\" < notes.md`", 2);
  if (pos.size() > 1) {
    std::string joined;
    for (const auto& p : pos) {
      if (!joined.empty()) joined += ' ';
      joined += p;
    }
    return fail("one title only (got " + std::to_string(pos.size()) + ") — quote it: `vorna quelm note \"" +
                    util::to_valid_utf8(joined) + "\"`",
                2);
  }
  // At a terminal with no --file, the body is written in the editor.
  auto body = !flags.value("file") && isatty(STDIN_FILENO) ? edit_new_body() : read_body(flags.value("file"));
  if (!body) return std::unexpected(body.error());

  auto result = app::capture_note(context, {.title = pos.front(),
                                            .body = std::move(*body),
                                            .folder = flags.value("folder"),
                                            .tags = flags.tags(),
                                            .url = flags.value("url"),
                                            .overwrite = flags.value("overwrite"),
                                            .dry_run = flags.has("dry-run")});
  if (!result) return std::unexpected(result.error());
  if (result->composed) {
    out(*result->composed + "\n");
    std::fflush(stdout);
    report_redactions(result->captured.hits);
    return {};
  }
  report_captured(context.places.vault_root, result->captured, flags.json());
  return {};
}

}  // namespace cli
