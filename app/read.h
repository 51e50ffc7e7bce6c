#pragma once
// Reading one note's text: the read verb.
#include <optional>
#include <string>

#include "app/context.h"

namespace app {

struct ReadRequest {
  std::string path;  // how the note was named: see address_note
  bool digest = false;  // also take the digest of the note's bytes
};

struct ReadResult {
  std::string path;  // as asked, made valid UTF-8
  // The note's text, secrets replaced: a note placed or edited by hand may
  // hold one the program never wrote. The file stays as it is.
  std::string text;
  // With `digest`: the note's version (app/note_digest.h), of the file's
  // bytes as they are, secrets and all.
  std::optional<std::string> digest;
};

[[nodiscard]] Expected<ReadResult> read_note(const Context& context, const ReadRequest& request);

}  // namespace app
