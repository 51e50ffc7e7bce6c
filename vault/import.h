#pragma once
// Importing a tree of Markdown notes written by another tool into the vault:
// each note gets this vault's header, goes through secret redaction and is
// written atomically; attachments it references come along, links are
// rewritten where they would no longer resolve. The source tree is only read.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "notefile/error.h"
#include "notefile/folder.h"
#include "store/reindex.h"
#include "vault/import_links.h"

namespace vault {

struct ImportOptions {
  std::filesystem::path source;
  notefile::Folder folder = notefile::Folder::Raw;
  bool dry_run = false;
  // Rewrite notes whose source changed since their import; one changed in
  // the vault too is kept, the source's version written beside it.
  bool update = false;
  std::optional<LinkDialect> dialect;  // detected from the tree when absent
  std::uint64_t max_attachment_bytes = std::uint64_t{64} << 20;
  std::uint64_t max_note_bytes = std::uint64_t{16} << 20;
  store::PhaseProgress progress;  // told of each note read, composed and written, and of the reindex
};

struct ImportReport {
  struct Item {
    std::string source;  // path inside the source tree
    std::string path;  // vault-relative path (empty when none)
    std::string reason;  // why it was skipped, renamed or left alone
  };
  std::string dialect;  // "obsidian", "dendron" or "markdown"
  std::string dialect_from;  // the configuration file, "--links", or empty
  std::vector<Item> imported;  // written as new notes
  std::vector<Item> updated;  // rewritten because the source changed (--update)
  std::vector<Item> unchanged;  // imported before from the same bytes
  std::vector<Item> changed;  // source changed since; left alone without --update
  // Changed at the source and in the vault (--update): path is where the
  // source's version was written, beside the vault copy, which is kept.
  std::vector<Item> conflicts;
  std::vector<Item> skipped;  // not imported at all, with the reason
  std::vector<Item> renamed;  // written under another name than the source's
  std::vector<Item> failed;  // could not be written; nothing of it is in the vault
  std::map<std::string, std::uint64_t> secrets;  // rule name -> count
  std::uint64_t links_rewritten = 0;
  std::vector<Item> dangling;  // source: the note; path: the link as written
  std::uint64_t attachments_copied = 0;
  std::vector<Item> attachments_skipped;  // source: the file; reason
  std::optional<store::ReindexReport> reindexed;
};

// Reads the vault's notes through the index (may be null) to check that
// links resolve, and reindexes what it wrote. Refuses a source that is not a directory, or that is the vault
// or lies inside it (Escapes-style errors carry the displayed path). Failures of single notes are reported,
// not returned.
// Every file is written through `disk`.
[[nodiscard]] notefile::Result<ImportReport> import_tree(const std::filesystem::path& root,
                                                         store::Index* index, const ImportOptions& options,
                                                         disk::Disk& disk = disk::real());

// The refusal message for a source inside the vault.
inline constexpr const char* kSourceInsideVault =
    "is the vault or lies inside it — import reads another tool's notes from outside the vault";

}  // namespace vault
