#pragma once
// The verb table: one row per verb. Dispatch, flag parsing, the help text's
// verb lines and shell completion all read it; adding a verb is adding a row
// here and a handler file beside it.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/context.h"
#include "cli/fail.h"
#include "cli/flags.h"

namespace cli {

// A verb's handler: its parsed arguments and the places resolved at the
// door in, success or Fail out.
using Handler = Outcome (*)(const Flags&, const app::Context&);

struct Verb {
  std::string_view name;
  // Options that take a value (`--folder F`), without their dashes; `-n`
  // is written as "n".
  std::vector<std::string_view> values;
  // Options that take none (`--json`), without their dashes.
  std::vector<std::string_view> switches;
  // What follows the program name in a usage line, e.g. "links <path> [--json]".
  std::string_view usage;
  // One line saying what the verb does.
  std::string_view summary;
  // The verb's lines in the first section of the help text, exactly as shown.
  // Verbs added later leave it empty and are listed after that section, one
  // line each from `usage` and `summary`.
  std::string_view help;
  Handler handler;
  // For a verb with fixed help lines: what options added since then do,
  // shown with `usage` in the later section.
  std::string_view added = {};
  // Its positional arguments are note paths (shell completion offers them).
  bool note_paths = false;
};

std::span<const Verb> verb_table();
const Verb* find_verb(std::string_view name);

// An option of the program itself rather than of a verb (`--version`); the
// help text lists them in a section of their own after the verbs.
struct ProgramOption {
  std::string_view name;
  std::string_view summary;
};
std::span<const ProgramOption> program_options();

// One verb's lines of the help text, then its options one per line (those
// taking a value followed by VALUE).
std::string verb_help(const Verb& verb);

// The whole help text, ending with one line feed.
std::string help_text();

}  // namespace cli
