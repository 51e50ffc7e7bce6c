/*
 * Handles the program-level words first, then looks up the verb, parses and checks its flags, runs
 * its handler, and turns the outcome into output and an exit status. Verbs that write files first
 * require the redaction pattern table to be usable.
 */
#include "cli/app.h"

#include <algorithm>

#include "cli/environment.h"
#include "cli/io.h"
#include "cli/option_check.h"
#include "cli/verb_table.h"
#include "secrets/redact.h"
#include "util/quote.h"
#include "util/version.h"

namespace cli {

const std::string_view kDescription =
    "quelm — Second Brain vault: note (capture), clip (URL -> note), search/read/list, reindex, "
    "path, doctor, graph (your estate map; --scan = machine layer); app-less, writes "
    "~/.vorna/vault directly";

namespace {

// Compares whole arguments only, so --describe, --help and -h count anywhere in the list, even
// after a verb.
bool any_is(const Args& args, std::string_view word) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a == word; });
}

}  // namespace

int run(const Args& args) {
  // With no arguments at all, the help goes to standard error with status 2; --help prints the
  // same text but exits with 0.
  if (args.empty()) {
    // The help text already ends with its line feed.
    err(help_text());
    return 2;
  }
  if (any_is(args, "--describe")) {
    std::string line(kDescription);
    line += '\n';
    out(line);
    return 0;
  }
  if (any_is(args, "--help") || any_is(args, "-h")) {
    err(help_text());
    return 0;
  }
  // --version is recognised only as the first argument.
  if (args.front() == "--version") {
    out("vorna-quelm " + std::string(util::kVersion) + "\n");
    return 0;
  }
  // The context is built before the verb is looked up, so it is made even for an unknown verb.
  const app::Context context{.places = app::resolve_places(read_environment())};
  const std::string& verb = args.front();
  const Args rest(args.begin() + 1, args.end());
  // This default stands when find_verb finds nothing.
  Outcome result =
      fail("unknown verb " + util::quoted(verb) +
               " — try `vorna quelm note`, `vorna quelm search`, or `vorna quelm --help` for the full list",
           2);
  // A verb that writes the person's files runs only when every text can be
  // checked for keys (a redactor that cannot check replaces a text whole);
  // the others pay nothing for the check at start.
  constexpr std::string_view kWriters[] = {"note", "clip", "mv", "edit", "import", "audit", "mcp", "daily"};
  if (std::find(std::begin(kWriters), std::end(kWriters), verb) != std::end(kWriters)) {
    if (const auto redaction = secrets::pattern_table_status(); !redaction) {
      warn(redaction.error());
      return 1;
    }
  }
  if (const Verb* v = find_verb(verb)) {
    auto flags = Flags::parse(rest, v->values);
    if (flags) {
      const auto checked = check_options(*flags, *v);
      // A failed option check skips the handler, and its error becomes the result.
      result = checked ? v->handler(*flags, context) : std::unexpected(checked.error());
    } else {
      result = std::unexpected(std::move(flags.error()));
    }
  }
  // Standard output is flushed before any warning, so a verb's output comes before the failure
  // message when both streams share a terminal.
  std::fflush(stdout);
  if (result) return 0;
  warn(result.error().message);
  // Each extra line of the error goes to standard error through field, and the error's own code
  // becomes the exit status.
  for (const auto& line : result.error().lines) err(field(line) + "\n");
  return result.error().code;
}

bool is_quelm_clip_name(std::string_view program_name) {
  const auto slash = program_name.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? program_name : program_name.substr(slash + 1);
  return base == "quelm-clip";
}

}  // namespace cli
