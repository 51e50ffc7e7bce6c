#pragma once
// Never push a key: the redactor reads what is staged before each commit.
#include <expected>
#include <string>
#include <vector>

#include "gitsync/git.h"

namespace gitsync {

struct StagedKey {
  std::string path;  // as staged; may itself hold the key (show it redacted)
  std::string rule;  // the first redaction rule that matched
};

// The staged files (added or changed against HEAD) whose text or name holds
// a secret. While a merge is being concluded only files that differ from
// both sides are read: what came from the other side is already there.
// Files with a NUL byte in them are not text and are not read.
[[nodiscard]] std::expected<std::vector<StagedKey>, std::string> staged_keys(const Git& git, bool merging);

}  // namespace gitsync
