// help: the help text on standard output, or one verb's usage and options.
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verb_table.h"
#include "cli/verbs.h"
#include "util/quote.h"

namespace cli {

Outcome cmd_help(const Flags& flags, const app::Context& /*context*/) {
  if (flags.positional.empty()) {
    out(help_text());
    return {};
  }
  if (flags.positional.size() > 1) return fail("help takes one verb — e.g. `vorna quelm help note`", 2);
  const std::string& name = flags.positional.front();
  const Verb* verb = find_verb(name);
  if (!verb) {
    return fail("unknown verb " + util::quoted(name) + " — `vorna quelm help` lists them all", 2);
  }
  out(verb_help(*verb));
  return {};
}

}  // namespace cli
