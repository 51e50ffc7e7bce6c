#pragma once
// The vault an index file was built from, recorded in the file itself (the
// table vault_binding, one row, which other readers can ignore).
//
// Two vaults given the same index file take turns with it. Opening it for
// a vault it was not built from drops every row (notes, links, full text,
// vectors, link keys) and builds it again from that vault's files, so an
// index never lists, finds or prunes another vault's notes. The index is
// derived data: the other vault gets its rows back, rebuilt, the next time
// it opens the file. An index from before the record existed holds notes
// nobody can attribute; it is rebuilt in the same way.
#include <filesystem>
#include <optional>
#include <string>

#include "notefile/error.h"
#include "store/index.h"
#include "store/reindex.h"

namespace store {

// How vaults are compared: the canonical absolute path of a vault root that
// exists (links resolved), else its lexically normal absolute path.
struct VaultIdentity {
  std::string path;
  bool exists = false;
};
VaultIdentity vault_identity(const std::filesystem::path& root);

// What an index records about its vault.
struct Binding {
  std::string root;  // the vault root as it was given
  std::string identity;  // VaultIdentity::path
  bool exists = false;  // identity taken from an existing directory
  bool filled = false;  // every note of the vault was written since binding
};

// The record, or nothing when the index has none (new, or older than it).
[[nodiscard]] notefile::Result<std::optional<Binding>> read_binding(Index& index);

// Whether the record names the vault at `root`. An identity recorded while
// the vault did not exist yet also answers to that vault once it does.
bool names_vault(const Binding& binding, const std::filesystem::path& root);

// What binding the index to a vault found.
struct Bound {
  enum class Found {
    Same,  // the record named this vault
    None,  // no record and no notes: recorded
    Unrecorded,  // notes without a record: dropped, recorded, rebuilt
    Other,  // another vault's record: dropped, recorded, rebuilt
  };
  Found found = Found::Same;
  std::string previous_root;  // the other vault's root as given (Other)
};

struct BindOptions {
  // Fill the index from the vault's files after its rows were dropped (or
  // when an earlier filling did not finish). Off for a caller that
  // reindexes next anyway and marks it filled then (mark_filled).
  bool fill = true;
  ReindexLimits limits;
};

// Makes the open index the vault's, as the file's comment says, and from
// then on refuses writes through `index` once another process has bound
// the file to another vault. Cheap when the record already names the
// vault: one row read.
[[nodiscard]] notefile::Result<Bound> bind_to_vault(Index& index, const std::filesystem::path& root,
                                                    const BindOptions& options = {});

// Records that the index now holds every note of the vault at `root`
// (after a reindex of it); nothing when it is bound to another vault.
[[nodiscard]] notefile::Result<void> mark_filled(Index& index, const std::filesystem::path& root);

// Index::open, then bind_to_vault.
[[nodiscard]] notefile::Result<Index> open_for_vault(const std::filesystem::path& index_file,
                                                     const std::filesystem::path& root,
                                                     const BindOptions& options = {});

// The one line that says an index belongs to another vault and how to give
// each vault its own.
std::string other_vault_text(const std::string& other_root);

}  // namespace store
