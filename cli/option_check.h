#pragma once
// Options that are almost one of the verb's own: refused rather than
// ignored, so a typo cannot turn a dry run into a write.
#include <expected>

#include "cli/fail.h"
#include "cli/flags.h"
#include "cli/verb_table.h"

namespace cli {

// Fails with a usage failure (code 2) when a switch the verb does not know
// is a near miss of one of its options (`--dryrun`, `--tag`, `--JSON`), or
// joins one of its options to a value with `=` (`--folder=inbox`). Names
// far from every option of the verb stay accepted and ignored.
std::expected<void, Fail> check_options(const Flags& flags, const Verb& verb);

}  // namespace cli
