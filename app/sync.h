#pragma once
// The vault on many machines, through the user's git: the sync verb.
// `--init URL` makes the vault a repository with that remote (taking the
// remote's notes into an empty vault, joining the two histories when both
// hold notes); a sync then commits the vault's changes, fetches, merges,
// pushes and re-indexes what arrived. The index never travels.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/notices.h"
#include "gitsync/staged_keys.h"
#include "store/reindex.h"

namespace app {

struct SyncRequest {
  std::optional<std::string> init_url;  // --init URL: the remote to sync with
  bool dry_run = false;  // say what would happen; change nothing
  // This machine's name, for the names of conflict copies.
  std::string machine;
};

struct SyncConflict {
  std::string path;  // vault-relative
  // Both sides changed it: the other side's version, written beside it.
  // Empty when one side deleted or renamed it and the other's edit is kept.
  std::string copy;
};

struct SyncResult {
  bool dry_run = false;
  std::optional<std::string> initialised;  // the remote --init set up
  bool cloned = false;  // the vault held no notes and took the remote's
  // What an interrupted sync (or a git run by hand) left and this one
  // finished, e.g. "an interrupted merge".
  std::vector<std::string> finished;
  std::vector<std::string> committed;  // paths of this machine's changes
  std::vector<std::string> pulled;  // paths the other machines' changes touched
  std::size_t pushed = 0;  // commits sent to the remote
  std::vector<SyncConflict> conflicts;
  // A dry run's files that a sync would stop on (they hold a key).
  std::vector<gitsync::StagedKey> keys;
  std::optional<store::ReindexReport> reindexed;
  std::optional<std::string> index_warning;  // why the index did not follow
};

// Fails with code 2 for --init with a remote other than the one set up, and
// with code 1 when the vault is not a repository yet, when git fails (its
// complaint in the message), or when a file to be committed holds a key
// (nothing is committed then; the message names the file and the fix).
[[nodiscard]] Expected<SyncResult> sync_vault(const Context& context, const SyncRequest& request,
                                              const Notices& notices);

}  // namespace app
