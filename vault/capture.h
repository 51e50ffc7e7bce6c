#pragma once
// Capturing a note: the one way new text reaches the vault. Scaffolds the
// vault, composes and redacts the note, writes it and indexes it. The note
// is the record and the index only a cache, so once the note is written,
// trouble with the index comes back as a warning, not a failure.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "notefile/error.h"
#include "notefile/folder.h"
#include "notefile/note_format.h"
#include "secrets/redact.h"

namespace vault {

struct CaptureRequest {
  notefile::Folder folder = notefile::Folder::Raw;
  std::string title;
  notefile::Fields fields;  // header fields written after type and title
  std::string body;
  // A vault-relative path to write over, instead of a fresh name made from
  // the title.
  std::optional<std::string> overwrite;
};

struct Captured {
  std::string path;  // vault-relative, forward slashes
  std::vector<secrets::SecretHit> hits;  // every secret redacted before writing
  // Why the written note did not reach the index, when it did not.
  std::optional<std::string> index_warning;
};

// Fails, writing nothing, only when the vault or the note cannot be written.
notefile::Result<Captured> capture(const std::filesystem::path& root, const std::filesystem::path& index_file,
                                   const CaptureRequest& request);

}  // namespace vault
