/*
 * Implements the note verb: it checks for exactly one title, gets the body, and passes title, body
 * and the remaining options to app::capture_note. At a terminal with no --file, the body is typed
 * in the editor, which starts from the filled template when --template is given; otherwise the
 * body is read from the file or standard input. When capture returns composed text, that text is
 * printed with redaction warnings; otherwise report_captured prints the path or JSON report.
 */
#include <unistd.h>

#include "app/note.h"
#include "app/template.h"
#include "cli/editor.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/note_report.h"
#include "cli/verbs.h"
#include "notefile/date.h"
#include "util/unicode.h"

namespace cli {

namespace {

// The body of a new note, typed in the editor from the starting text; an
// empty save cancels.
std::expected<std::string, Fail> edit_new_body(const std::string& start) {
  // Opens the editor on the starting text; an editor failure is returned as is.
  auto session = EditSession::run(start, "new-note.md");
  if (!session) return std::unexpected(session.error());
  // A blank save cancels with code 1 rather than writing an empty note.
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
  // At a terminal with no --file, the body is written in the editor,
  // starting from the template when one is named.
  std::optional<std::string> template_name = flags.value("template");
  std::expected<std::string, Fail> body;
  if (!flags.value("file") && isatty(STDIN_FILENO)) {
    std::string start;
    if (template_name) {
      auto filled = app::fill_template(
          context, *template_name,
          {.title = pos.front(), .date = notefile::today(), .time = notefile::time_of_day(), .body = {}});
      if (!filled) return std::unexpected(filled.error());
      start = std::move(*filled);
      // The template is already filled into the editor text, so the name is cleared and
      // capture_note is not asked to apply it again.
      template_name.reset();
    }
    body = edit_new_body(start);
  } else {
    // With --file, or when standard input is not a terminal, the body comes from the file or stdin
    // under read_body's default 64 MiB limit.
    body = read_body(flags.value("file"));
  }
  if (!body) return std::unexpected(body.error());

  auto result = app::capture_note(context, {.title = pos.front(),
                                            .body = std::move(*body),
                                            .folder = flags.value("folder"),
                                            .tags = flags.tags(),
                                            .url = flags.value("url"),
                                            .overwrite = flags.value("overwrite"),
                                            .dry_run = flags.has("dry-run"),
                                            .template_name = std::move(template_name)});
  if (!result) return std::unexpected(result.error());
  // When capture hands back composed text, only that text and the redaction warning are printed,
  // not the usual capture report.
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
