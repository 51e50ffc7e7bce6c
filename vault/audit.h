#pragma once
// Auditing the vault's files: secrets still standing in note files and in
// the text files beside them (put there by hand, by another program, or
// before a redaction rule existed), files whose names hold a key, and
// Markdown files the index never sees.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "notefile/error.h"
#include "store/ambiguous_links.h"
#include "store/index.h"

namespace vault {

struct AuditFinding {
  std::string path;  // vault-relative
  std::size_t line = 0;  // 1-based line of the secret's first character
  std::string rule;  // the redaction rule's label
};

struct AuditReport {
  struct Entry {
    std::string path;
    std::string reason;
  };
  struct Renamed {
    std::string from;  // as shown: keys as placeholders
    std::string to;
  };
  std::uint64_t scanned = 0;  // Markdown files read
  std::uint64_t others_scanned = 0;  // other text files read (attachments, scripts)
  std::vector<AuditFinding> secrets;
  std::vector<std::string> key_names;  // files whose paths hold a key, as shown
  std::vector<Renamed> renamed;  // of those, the files --fix renamed
  std::vector<std::string> fixed;  // files rewritten with their secrets redacted
  std::vector<Entry> not_indexed;  // Markdown files the index leaves out, and why
  std::vector<Entry> unfixed;  // files holding secrets that could not be rewritten
  // What the vault's trash (`.trash/`, never indexed) holds: files and bytes.
  std::uint64_t trash_files = 0;
  std::uint64_t trash_bytes = 0;
  // Link names several notes answer to (filled from the index, when there is one).
  std::vector<store::AmbiguousTarget> ambiguous;
};

// Reads every Markdown file below the root, and every other file that is
// text (see is_text) up to kMaxAuditedBytes (hidden directories are not
// entered, links not followed). With `fix`, each file whose path holds a
// key is first renamed to a neutral name (rename_key_names; notes' links
// follow, which needs `index`), then each file holding a secret is replaced
// atomically by its redacted text. NoVault when the root is not a
// directory.
notefile::Result<AuditReport> audit_vault(const std::filesystem::path& root, bool fix,
                                          store::Index* index = nullptr);

// Files beside the notes larger than this are not read.
inline constexpr std::uint64_t kMaxAuditedBytes = std::uint64_t{64} << 20;

// Where the redactor changed a text: for each placeholder it put into
// `redacted`, the line of `original` the secret stood on and the label.
std::vector<std::pair<std::size_t, std::string>> secret_lines(std::string_view original,
                                                              std::string_view redacted);

}  // namespace vault
