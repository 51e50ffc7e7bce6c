#pragma once
// Auditing the vault's files: secrets still standing in note files (put
// there by hand, by another program, or before a redaction rule existed),
// and Markdown files the index never sees.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "notefile/error.h"
#include "store/ambiguous_links.h"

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
  std::uint64_t scanned = 0;  // Markdown files read
  std::vector<AuditFinding> secrets;
  std::vector<std::string> fixed;  // files rewritten with their secrets redacted
  std::vector<Entry> not_indexed;  // Markdown files the index leaves out, and why
  std::vector<Entry> unfixed;  // files holding secrets that could not be rewritten
  // What the vault's trash (`.trash/`, never indexed) holds: files and bytes.
  std::uint64_t trash_files = 0;
  std::uint64_t trash_bytes = 0;
  // Link names several notes answer to (filled from the index, when there is one).
  std::vector<store::AmbiguousTarget> ambiguous;
};

// Reads every Markdown file below the root (hidden directories are not
// entered, links not followed). With `fix`, each file holding a secret is
// replaced atomically by its redacted text. NoVault when the root is not a
// directory.
notefile::Result<AuditReport> audit_vault(const std::filesystem::path& root, bool fix);

// Where the redactor changed a text: for each placeholder it put into
// `redacted`, the line of `original` the secret stood on and the label.
std::vector<std::pair<std::size_t, std::string>> secret_lines(std::string_view original,
                                                              std::string_view redacted);

}  // namespace vault
