#pragma once
// A structured change to one note, made without an editor: its body
// replaced, text appended or prepended, the section under a heading
// replaced, header fields set or removed. The MCP server's edit tool; the
// command line could offer the same.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "notefile/note_edits.h"
#include "secrets/redact.h"

namespace app {

// What happens to the body; none leaves it as it is.
enum class BodyChange { none, replace, append, prepend, section };

struct NoteEditRequest {
  std::string path;  // vault-relative
  BodyChange change = BodyChange::none;
  std::string text;  // the new body, the text added, or the section's new content
  std::string heading;  // with BodyChange::section: the heading whose section is replaced
  std::vector<notefile::FieldChange> fields;  // header fields to set or remove
  // The digest of the note as it was read (app/note_digest.h); a note that no
  // longer has it is not written.
  std::optional<std::string> expected_digest;
  bool dry_run = false;  // compose the new text, write nothing
};

struct NoteEditResult {
  std::string path;  // as the index holds it
  bool changed = false;  // false: the edit left the text as it was
  std::string digest;  // of the note as it now is (or would be)
  std::optional<std::string> composed;  // with dry_run: the new text
  std::vector<secrets::SecretHit> hits;  // secrets redacted before writing
  std::optional<std::string> index_warning;  // why the index did not follow
};

// Fails with code 2 for a request that cannot be made (no heading, a bad
// field name, a blank result), with code 1 when the note is missing, was
// changed since it was read (the digest differs) or cannot be written.
[[nodiscard]] Expected<NoteEditResult> edit_note(const Context& context, const NoteEditRequest& request);

}  // namespace app
