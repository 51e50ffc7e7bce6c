/*
 * Prints either note paths for a shell script to offer, or a whole completion script. --notes
 * PREFIX takes precedence over any shell name, and each path passes through fields, one per line.
 * A missing or unknown shell name fails with status 2.
 */
#include <string>

#include "app/completion.h"
#include "cli/completion.h"
#include "cli/flags.h"
#include "cli/io.h"
#include "cli/verbs.h"
#include "util/quote.h"

namespace cli {

Outcome cmd_completion(const Flags& flags, const app::Context& context) {
  if (const auto prefix = flags.value("notes")) {
    const auto paths = app::note_paths_starting(context, *prefix);
    std::string text;
    for (const auto& p : fields({paths.begin(), paths.end()})) text += p + "\n";
    out(text);
    return {};
  }
  const std::string shell = flags.positional.empty() ? "" : flags.positional.front();
  if (shell == "bash") {
    out(bash_completion());
  } else if (shell == "zsh") {
    out(zsh_completion());
  } else if (shell == "fish") {
    out(fish_completion());
  } else {
    return fail("completion takes bash, zsh or fish, got " + util::quoted(shell) +
                    " \xE2\x80\x94 try `vorna quelm completion bash`",
                2);
  }
  return {};
}

}  // namespace cli
