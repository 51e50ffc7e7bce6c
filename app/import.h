#pragma once
// Bringing another tool's tree of Markdown notes into the vault: the import
// verb.
#include <optional>
#include <string>

#include "app/context.h"
#include "app/notices.h"
#include "notefile/folder.h"
#include "vault/import.h"

namespace app {

struct ImportRequest {
  std::string source;  // the tree's directory
  std::optional<std::string> folder;  // a folder's name; raw when absent
  std::optional<std::string> links;  // a link style's name; guessed when absent
  bool dry_run = false;
  bool update = false;  // re-import notes whose source changed
};

struct ImportOutcome {
  vault::ImportReport report;
  notefile::Folder folder;
};

// Fails with code 2 on an unknown folder or link style. The notes that
// could not be written are in the report's failed list, not a failure.
[[nodiscard]] Expected<ImportOutcome> import_notes(const Context& context, const ImportRequest& request,
                                                   const Notices& notices);

}  // namespace app
