#pragma once
// Clipping a page into a note: the clip and extract verbs.
#include <optional>
#include <string>
#include <vector>

#include "app/context.h"
#include "clip/pipeline.h"
#include "vault/capture.h"

namespace app {

struct ClipRequest {
  std::string url;  // fetched unless html is given; the page's address
  // The page's text, already read and decoded to UTF-8 (extract, or clip
  // with a page file): nothing is fetched.
  std::optional<std::string> html;
  bool write = false;  // file the clip as a note
  std::optional<std::string> folder;  // with write: a folder's name
  std::vector<std::string> tags;  // with write
  // With write: when a note already holds the page's address, write nothing.
  bool skip_existing = false;
};

struct ClipOutcome {
  clip::ClipResult clip;
  std::optional<vault::Captured> captured;  // with write
  // With write: the notes that already held the page's address (as given or
  // as fetched), by path; the new note is not among them.
  std::vector<std::string> existing;
  bool skipped = false;  // skip_existing found one: nothing was written
};

// Fails with code 1 when the page cannot be fetched or read, or the note
// cannot be written; with code 2 on an unknown folder.
[[nodiscard]] Expected<ClipOutcome> clip_page(const Context& context, ClipRequest request);

// The note a clip makes, typed raw, nothing redacted or stored.
[[nodiscard]] std::string clip_note_markdown(const clip::ClipResult& result);

}  // namespace app
