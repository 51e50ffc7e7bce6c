#pragma once
// Moving a note inside the vault: the note goes to its new path and every
// wikilink in other notes that resolved to it is rewritten so that it still
// does, keeping its heading and alias parts. Every file is written
// atomically; the index is brought up to date in one transaction.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/disk.h"
#include "notefile/error.h"
#include "secrets/redact.h"
#include "store/index.h"

namespace vault {

struct MoveError {
  enum class Kind {
    Vault,  // `error` says what (Escapes, NotFound, NoVault, Io, Index)
    NotANote,  // the file to move is not a note (subject: its path)
    NotNotePath,  // the new path would not be a note (subject: the path)
    TargetExists,  // something stands at the new path (subject: the path)
    NoName,  // no link name would lead to the moved note (subject: its new path)
    KeyInName,  // the new path holds a key or a placeholder (subject: the path as shown)
  };
  Kind kind;
  notefile::VaultError error;
  std::string subject;

  std::string display() const;
};

struct NoteRewrite {
  std::string path;  // vault-relative
  std::string text;  // the whole new text, redacted
};

struct MovePlan {
  std::string from;  // vault-relative, as the index names notes
  std::string to;
  std::string moved_text;  // the note's text at its new path, redacted
  std::vector<NoteRewrite> rewrites;  // the other notes that change, by path
  std::vector<secrets::SecretHit> hits;  // redactions in the texts to be written
  std::string from_title;  // the note's title before the move
  std::string to_title;  // and after it
};

// Works out a move without writing anything.
std::expected<MovePlan, MoveError> plan_move(const std::filesystem::path& root, store::Index& index,
                                             std::string_view from, std::string_view to);

struct MoveOutcome {
  std::vector<std::string> rewritten;  // the other notes written
  std::optional<notefile::VaultError> index_error;  // the files moved, the index did not follow
};

struct MoveFailure {
  notefile::VaultError error;
  bool target_written = false;  // the note already stands at its new path
  std::vector<std::string> rewritten;  // other notes already written
};

// Writes the new note and each rewritten note (all texts to temporary files
// first, flushed together, then renamed into place one by one, the new note
// first and only if nothing stands at its path), then removes the old file,
// then updates the index. Every file operation goes through `disk`.
[[nodiscard]] std::expected<MoveOutcome, MoveFailure> apply_move(const std::filesystem::path& root,
                                                                 store::Index& index, const MovePlan& plan,
                                                                 disk::Disk& disk = disk::real());

// The text with every wikilink target for which `replacement` gives a name
// replaced by that name (heading and alias parts kept). Code is left alone:
// fenced blocks (``` or ~~~), indented code blocks and inline code spans.
std::string rewrite_wikilinks(std::string_view text,
                              const std::function<std::optional<std::string>(std::string_view)>& replacement);

}  // namespace vault
