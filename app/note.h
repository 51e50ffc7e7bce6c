#pragma once
// Capturing a note from text a person or an agent gives: the note verb.
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "secrets/redact.h"
#include "vault/capture.h"

namespace app {

struct NoteRequest {
  std::string title;
  // The note's Markdown. A header block at its start (`key: value` lines
  // and a blank line) becomes header fields after the note's own.
  std::string body;
  std::optional<std::string> folder;  // a folder's name; raw when absent
  std::vector<std::string> tags;
  std::optional<std::string> url;  // recorded as source-url when not empty
  // A vault-relative path to write over instead of a fresh name.
  std::optional<std::string> overwrite;
  bool dry_run = false;  // compose the note, write nothing
  // A template in Tools/templates/ the body starts from; the body given
  // goes at its {{body}}.
  std::optional<std::string> template_name;
};

struct NoteResult {
  // With dry_run: the note as it would be written; `captured.path` is empty.
  std::optional<std::string> composed;
  vault::Captured captured;  // its hits include those of a lifted header
};

// Fails with code 2 on a blank body, an unknown folder or a template name
// that is not a file name, with code 1 for a missing template, with code 1 when
// the vault or the note cannot be written.
[[nodiscard]] Expected<NoteResult> capture_note(const Context& context, NoteRequest request);

}  // namespace app
