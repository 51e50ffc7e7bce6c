#pragma once
// Capturing a note: the one way new text reaches the vault. Scaffolds the
// vault, composes and redacts the note, writes it and indexes it. The note
// is the record and the index only a cache, so once the note is written,
// trouble with the index comes back as a warning, not a failure.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vault/error.h"
#include "vault/folder.h"
#include "vault/note_format.h"
#include "vault/redact.h"

namespace vault {

struct CaptureRequest {
  Folder folder = Folder::Raw;
  std::string title;
  Fields fields;  // header fields written after type and title
  std::string body;
  // A vault-relative path to write over, instead of a fresh name made from
  // the title.
  std::optional<std::string> overwrite;
};

struct Captured {
  std::string path;  // vault-relative, forward slashes
  std::vector<SecretHit> hits;  // every secret redacted before writing
  // Why the written note did not reach the index, when it did not.
  std::optional<std::string> index_warning;
};

// Fails, writing nothing, only when the vault or the note cannot be written.
Result<Captured> capture(const std::filesystem::path& root, const std::filesystem::path& index_file,
                         const CaptureRequest& request);

}  // namespace vault
